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

sockets::Poller& poller() {
  static sockets::Poller p;
  return p;
}

}  // namespace zb::tcp
