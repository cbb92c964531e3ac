// Sending on the transport's sockets without blocking, and the one wait for input on all of
// them. Main thread only, except where a comment says otherwise.
#pragma once
#include <string_view>

#include "platform/sockets/poller.h"
#include "platform/sockets/sockets.h"

namespace zb::tcp {

// Sends `bytes` on `socket` without blocking: what the operating system does not take at once
// waits in the socket's output queue and goes out during later engine passes. A socket whose
// queue already holds more than the queue limit takes nothing more (ENOBUFS); the engine closes
// it. Returns the socket error code: 0, or the errno of the failure.
int send_line(sockets::SocketHandle socket, std::string_view bytes);

// True when `socket` holds more unsent bytes than the queue limit.
bool over_queue_limit(sockets::SocketHandle socket);

// The poller that engine passes wait on. Its wake() may be called from any thread.
sockets::Poller& poller();

}  // namespace zb::tcp
