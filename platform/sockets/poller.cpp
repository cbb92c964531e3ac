/*
 * Waits for input on many sockets through epoll while sending queued output and listening for
 * wake-ups. watch() stores the wanted sockets and sync() brings epoll in line with them; wait()
 * then polls the epoll set, the wake eventfd and the sockets with unsent output together, and adds
 * sockets whose next line is already buffered.
 */
#include "platform/sockets/poller.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

namespace zb::sockets {
namespace {

constexpr std::uint32_t kInputEvents = EPOLLIN | EPOLLRDHUP;

void add(int epoll, SocketHandle socket) {
  epoll_event event{};
  event.events = kInputEvents;
  event.data.fd = socket;
  epoll_ctl(epoll, EPOLL_CTL_ADD, socket, &event);
}

}  // namespace

Poller::Poller()
    : epoll_(epoll_create1(EPOLL_CLOEXEC)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Poller::~Poller() {
  if (epoll_ >= 0) ::close(epoll_);
  if (wake_ >= 0) ::close(wake_);
}

void Poller::watch(const std::vector<SocketHandle>& sockets) {
  if (sockets == watched_) return;
  watched_ = sockets;
  sync();
}

// Registers only the differences. With 3 and 4 registered, watching {5, 3, 5, -1} becomes {3, 5}:
// 4 is removed and 5 added. registered_ must stay sorted and unique for set_difference here and
// binary_search in buffered_lines().
void Poller::sync() {
  std::vector<SocketHandle> wanted = watched_;
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  wanted.erase(wanted.begin(), std::lower_bound(wanted.begin(), wanted.end(), 0));
  std::vector<SocketHandle> gone, added;
  std::set_difference(registered_.begin(), registered_.end(), wanted.begin(), wanted.end(),
                      std::back_inserter(gone));
  std::set_difference(wanted.begin(), wanted.end(), registered_.begin(), registered_.end(),
                      std::back_inserter(added));
  for (SocketHandle s : gone) epoll_ctl(epoll_, EPOLL_CTL_DEL, s, nullptr);
  for (SocketHandle s : added) add(epoll_, s);
  registered_ = std::move(wanted);
}

void Poller::rebuild() {
  // Read before registering, so a close counted during the rebuild causes another one at the next
  // wait().
  closes_seen_ = close_count();
  if (epoll_ >= 0) ::close(epoll_);
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  registered_.clear();
  sync();
}

std::vector<SocketHandle> Poller::buffered_lines() const {
  std::vector<SocketHandle> ready;
  for (SocketHandle s : sockets_with_buffered_bytes()) {
    if (std::binary_search(registered_.begin(), registered_.end(), s) && has_buffered_line(s)) {
      ready.push_back(s);
    }
  }
  return ready;
}

std::vector<SocketHandle> Poller::wait(std::chrono::milliseconds timeout) {
  // A closed handle leaves the kernel's set by itself, and its number may come back for a new
  // socket that the kernel would then not watch: start afresh after any close.
  if (close_count() != closes_seen_) rebuild();
  std::vector<pollfd>& fds = fds_;
  fds.assign({{epoll_, POLLIN, 0}, {wake_, POLLIN, 0}});
  for (SocketHandle s : sockets_with_queued_output()) {
    if (flush_queued(s) && queued_bytes(s) > 0) fds.push_back({s, POLLOUT, 0});
  }
  std::vector<SocketHandle> ready = buffered_lines();
  // Buffered bytes have already left the kernel, so epoll would not report them: a ready line
  // turns the wait into a quick check. A negative timeout counts as 0.
  const int wait_ms = ready.empty() ? static_cast<int>(std::max<int64_t>(timeout.count(), 0)) : 0;
  if (poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) return ready;
  for (std::size_t i = 2; i < fds.size(); ++i) {
    if (fds[i].revents != 0) flush_queued(fds[i].fd);
  }
  if (fds[1].revents & POLLIN) {
    std::uint64_t count = 0;
    (void)!read(wake_, &count, sizeof count);
  }
  if (!(fds[0].revents & POLLIN)) return ready;
  // epoll_wait needs room for at least one event. Sockets beyond 1024 are not lost: registration
  // is level-triggered, so they are reported by a later wait().
  const std::size_t room = std::clamp<std::size_t>(registered_.size(), 1, 1024);
  if (events_.size() < room) events_.resize(room);
  const int n = epoll_wait(epoll_, events_.data(), static_cast<int>(room), 0);
  for (int i = 0; i < n; ++i) ready.push_back(events_[i].data.fd);
  return ready;
}

// The eventfd keeps its count until wait() reads it, so a wake sent before the wait begins still
// ends it, and several merge into one.
void Poller::wake() {
  const std::uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
}

}  // namespace zb::sockets
