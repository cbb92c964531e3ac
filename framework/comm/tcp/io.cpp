#include "framework/comm/tcp/io.h"

#include <cerrno>

#include "framework/comm/tcp/settings.h"

namespace zb::tcp {

bool over_queue_limit(sockets::SocketHandle socket) {
  return sockets::queued_bytes(socket) > settings().queue_limit;
}

int send_line(sockets::SocketHandle socket, std::string_view bytes) {
  if (socket >= 0 && over_queue_limit(socket)) return ENOBUFS;
  sockets::queue_bytes(socket, bytes);
  return sockets::last_error();
}

// Never destroyed: the accept thread may still wake the poller while the process exits, and a
// destructor would close the descriptor under it.
sockets::Poller& poller() {
  static sockets::Poller* const p = new sockets::Poller;
  return *p;
}

}  // namespace zb::tcp
