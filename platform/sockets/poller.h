// Waiting for input on many sockets at once.
#pragma once

#include <poll.h>
#include <sys/epoll.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/sockets/sockets.h"

namespace zb::sockets {

// A set of connected sockets waited on together, so that a socket without input costs nothing
// while it waits. Level-triggered: a socket stays ready until its input has been read.
//
// Threads: one thread owns a Poller (the thread that owns its sockets) and calls watch() and
// wait(); any thread may call wake().
class Poller {
 public:
  Poller();
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  // Makes `sockets` the watched set. Cheap when the list is the same as last time; a caller
  // that knows the set did not change need not call it before each wait().
  void watch(const std::vector<SocketHandle>& sockets);

  // Sends queued output of every socket (sockets::flush_queued) and waits up to `timeout`
  // until a watched socket has input, a complete line already buffered, end of stream or an
  // error, or until wake() is called; queued output keeps going out while it waits. Returns
  // the watched sockets found ready, in no particular order (empty after a time-out or a wake).
  std::vector<SocketHandle> wait(std::chrono::milliseconds timeout);

  // Ends a wait() in progress, or the next one, at once. Any thread.
  void wake();

 private:
  void sync();
  void rebuild();
  std::vector<SocketHandle> buffered_lines() const;

  int epoll_ = -1;
  int wake_ = -1;
  std::vector<SocketHandle> watched_;     // as last given
  std::vector<SocketHandle> registered_;  // sorted: what the kernel watches
  std::uint64_t closes_seen_ = 0;
  std::vector<pollfd> fds_;          // reused by every wait()
  std::vector<epoll_event> events_;  // reused by every wait()
};

}  // namespace zb::sockets
