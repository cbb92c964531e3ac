#include "platform/sockets/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/sockets/line_buffer.h"

namespace zb::sockets {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes asked of the operating system per receive call.
constexpr std::size_t kReceiveChunk = 64 * 1024;

thread_local int t_last_error = 0;

// Records `code` as the calling thread's last error and returns `result`, so that failure
// paths read as one statement.
template <typename T>
T fail(int code, T result) {
  t_last_error = code;
  return result;
}

std::atomic<std::size_t> g_line_limit{kDefaultLineLimit};
std::atomic<std::uint64_t> g_close_count{0};

// What the layer keeps per socket between calls: received bytes not yet handed out as lines,
// and bytes to send that the operating system did not take yet.
struct ReceiveState {
  LineBuffer buffer;
  bool peer_closed = false;
  std::string out;  // output queue; bytes before out_start were sent already
  std::size_t out_start = 0;

  std::size_t queued() const { return out.size() - out_start; }
  void drop_output() {
    std::string().swap(out);
    out_start = 0;
  }
};

// Sockets of the calling thread whose receive buffer holds bytes, indexed by handle: lets a
// check for a buffered line skip every socket that has none without a lookup. t_buffered_list
// holds every handle whose flag is set (and maybe some cleared since), so that the sockets with
// bytes are found without a walk over every handle; t_listed tells which handles it holds.
thread_local std::vector<char> t_buffered;
thread_local std::vector<char> t_listed;
thread_local std::vector<SocketHandle> t_buffered_list;

void note_buffered(SocketHandle socket, bool buffered) {
  if (socket < 0) return;
  const auto index = static_cast<std::size_t>(socket);
  if (!buffered && index >= t_buffered.size()) return;
  if (index >= t_buffered.size()) {
    t_buffered.resize(index + 64, 0);
    t_listed.resize(index + 64, 0);
  }
  t_buffered[index] = buffered ? 1 : 0;
  if (buffered && !t_listed[index]) {
    t_listed[index] = 1;
    t_buffered_list.push_back(socket);
  }
}

// The receive states of all sockets, keyed by handle. The map is shared by every thread and
// guarded by the mutex; each state is used only by the thread that owns its socket.
//
// A line receive is often answered from bytes already buffered, so each thread remembers the
// last state it asked for and skips the lock while no state has been forgotten since (the
// epoch counts forgets). The remembered reference also keeps a state alive that another thread
// forgets while its owner is still receiving.
class ReceiveStates {
 public:
  // The state of `socket`, created empty on first use. Valid until the calling thread's next
  // call of get().
  ReceiveState* get(SocketHandle socket) {
    thread_local Remembered last;
    if (last.state && last.socket == socket &&
        last.epoch == epoch_.load(std::memory_order_acquire)) {
      return last.state.get();
    }
    std::lock_guard lock(mutex_);
    std::shared_ptr<ReceiveState>& state = states_[socket];
    if (!state) state = std::make_shared<ReceiveState>();
    last = {socket, epoch_.load(std::memory_order_relaxed), state};
    return state.get();
  }

  void forget(SocketHandle socket) {
    std::lock_guard lock(mutex_);
    queued_.erase(socket);
    if (states_.erase(socket) != 0) epoch_.fetch_add(1, std::memory_order_release);
  }

  // Records whether `socket` has bytes in its output queue.
  void note_queued(SocketHandle socket, bool queued) {
    std::lock_guard lock(mutex_);
    if (queued) {
      queued_.insert(socket);
    } else {
      queued_.erase(socket);
    }
  }

  std::vector<SocketHandle> queued() {
    std::lock_guard lock(mutex_);
    return {queued_.begin(), queued_.end()};
  }

 private:
  struct Remembered {
    SocketHandle socket = kInvalidSocket;
    std::uint64_t epoch = 0;
    std::shared_ptr<ReceiveState> state;
  };

  std::mutex mutex_;
  std::atomic<std::uint64_t> epoch_{0};
  std::unordered_map<SocketHandle, std::shared_ptr<ReceiveState>> states_;
  std::set<SocketHandle> queued_;  // sockets whose output queue is not empty
};

// Never destroyed: queued output is sent from an exit handler, after static objects made
// later than that handler's registration are gone.
ReceiveStates& receive_states() {
  static ReceiveStates* const states = new ReceiveStates;
  return *states;
}

// Settings every connected socket gets. Lines are small and often answered at once, so
// segments go out without waiting to be merged (no Nagle delay on top of the 100 ms receive).
void configure_connected(SocketHandle socket) {
  int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A handle number may come back from the operating system after a close that bypassed this
// layer; a new socket must not inherit bytes buffered for the old one.
SocketHandle adopt_connected(SocketHandle socket) {
  receive_states().forget(socket);
  configure_connected(socket);
  t_last_error = 0;
  return socket;
}

using Deadline = Clock::time_point;

// Milliseconds left until `deadline`, 0 once it has passed.
int millis_left(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until a connect in progress ends or `deadline` passes; returns its outcome as an errno
// value (ETIMEDOUT when the deadline passed).
int finish_connect(SocketHandle socket, Deadline deadline) {
  pollfd pfd{socket, POLLOUT, 0};
  for (;;) {
    const int ready = poll(&pfd, 1, millis_left(deadline));
    if (ready > 0) break;
    if (ready == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

bool set_blocking(SocketHandle socket, bool blocking) {
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0) return false;
  return fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// Connects a new socket to one resolved address, waiting until `deadline` at most; returns the
// socket (in blocking mode: every wait of this layer is bounded by its own time-out or flag)
// or kInvalidSocket with `*error` set.
SocketHandle connect_address(const addrinfo& address, Deadline deadline, int* error) {
  SocketHandle socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) {
    *error = errno;
    return kInvalidSocket;
  }
  int result = ::connect(socket, address.ai_addr, address.ai_addrlen) == 0 ? 0 : errno;
  if (result == EINPROGRESS || result == EINTR) result = finish_connect(socket, deadline);
  if (result == 0 && !set_blocking(socket, true)) result = errno;
  if (result == 0) return socket;
  *error = result;
  ::close(socket);
  return kInvalidSocket;
}

bool port_in_range(int port, int lowest) { return port >= lowest && port <= 65535; }

// Waits until `socket` has bytes to read or `deadline` passes. Returns 0 when it may be read
// (or the deadline passed; the caller's next read tells), otherwise an errno value.
int wait_readable(SocketHandle socket, Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  pollfd pfd{socket, POLLIN, 0};
  if (poll(&pfd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return errno;
  return 0;
}

// Takes the next buffered line into `*line`: kLine, kTooLong (the bytes are dropped), or
// kTimeout when no complete line is buffered (then kTooLong when the part line is already
// longer than the limit).
ReceiveStatus take_buffered_line(ReceiveState& state, std::string* line) {
  const std::size_t limit = g_line_limit.load(std::memory_order_relaxed);
  if (state.buffer.take_line(line)) {
    if (line->size() <= limit) return ReceiveStatus::kLine;
    line->clear();
    return fail(EMSGSIZE, ReceiveStatus::kTooLong);
  }
  if (state.buffer.pending() <= limit) return ReceiveStatus::kTimeout;
  state.buffer.take_rest();
  return fail(EMSGSIZE, ReceiveStatus::kTooLong);
}

// Reads what has arrived into the socket's buffer until a line is complete, the peer closes,
// the socket fails, the line passes the limit or the deadline passes.
ReceiveStatus fill_until_line(SocketHandle socket, ReceiveState& state, std::string* line,
                              Clock::time_point deadline) {
  for (;;) {
    char* space = state.buffer.prepare(kReceiveChunk);
    const ssize_t n = recv(socket, space, kReceiveChunk, MSG_DONTWAIT);
    const int error = errno;
    state.buffer.commit(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n > 0) {
      const ReceiveStatus taken = take_buffered_line(state, line);
      if (taken != ReceiveStatus::kTimeout) return taken;
      if (Clock::now() >= deadline) return ReceiveStatus::kTimeout;
      continue;
    }
    if (n == 0) {
      state.peer_closed = true;
      return ReceiveStatus::kClosed;
    }
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) return fail(error, ReceiveStatus::kError);
    if (Clock::now() >= deadline) return ReceiveStatus::kTimeout;
    if (const int wait_error = wait_readable(socket, deadline); wait_error != 0) {
      return fail(wait_error, ReceiveStatus::kError);
    }
  }
}

// Sends from the front of the queue without blocking. Returns 0, or the errno of a failure.
int send_queued(SocketHandle socket, ReceiveState& state) {
  while (state.queued() > 0) {
    const ssize_t n = send(socket, state.out.data() + state.out_start, state.queued(),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      return errno;
    }
    state.out_start += static_cast<std::size_t>(n);
  }
  state.out.clear();
  state.out_start = 0;
  return 0;
}

// Keeps the queue's storage from growing with bytes already sent.
void compact_queue(ReceiveState& state) {
  if (state.out_start == 0 || state.out_start * 2 < state.out.size()) return;
  state.out.erase(0, state.out_start);
  state.out_start = 0;
}

// Records the outcome of sending from the queue; false with the error on failure.
bool settle_queue(SocketHandle socket, ReceiveState& state, int error) {
  if (error != 0) state.drop_output();
  compact_queue(state);
  receive_states().note_queued(socket, state.queued() > 0);
  if (error != 0) return fail(error, false);
  t_last_error = 0;
  return true;
}

}  // namespace

bool initialise() {
  t_last_error = 0;
  return true;
}

SocketHandle connect_to(std::string_view host, int port, std::chrono::milliseconds timeout) {
  const Deadline deadline = Clock::now() + timeout;
  if (!port_in_range(port, 1)) return fail(EINVAL, kInvalidSocket);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const int resolved =
      getaddrinfo(std::string(host).c_str(), std::to_string(port).c_str(), &hints, &addresses);
  if (resolved != 0) return fail(resolved == EAI_SYSTEM ? errno : EHOSTUNREACH, kInvalidSocket);
  int error = EHOSTUNREACH;
  SocketHandle socket = kInvalidSocket;
  for (const addrinfo* a = addresses; a != nullptr && socket == kInvalidSocket; a = a->ai_next) {
    socket = connect_address(*a, deadline, &error);
  }
  freeaddrinfo(addresses);
  if (socket == kInvalidSocket) return fail(error, kInvalidSocket);
  return adopt_connected(socket);
}

std::vector<std::string> resolve_ipv4(std::string_view host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  const int resolved = getaddrinfo(std::string(host).c_str(), nullptr, &hints, &addresses);
  if (resolved != 0) {
    return fail(resolved == EAI_SYSTEM ? errno : EHOSTUNREACH, std::vector<std::string>());
  }
  std::vector<std::string> dotted;
  for (const addrinfo* a = addresses; a != nullptr; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    if (std::find(dotted.begin(), dotted.end(), text) == dotted.end()) dotted.emplace_back(text);
  }
  freeaddrinfo(addresses);
  t_last_error = 0;
  return dotted;
}

SocketHandle listen_on(int port, std::string_view local_address) {
  if (!port_in_range(port, 0)) return fail(EINVAL, kInvalidSocket);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, std::string(local_address).c_str(), &address.sin_addr) != 1) {
    return fail(EINVAL, kInvalidSocket);
  }
  SocketHandle socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return fail(errno, kInvalidSocket);
  int on = 1;
  if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket, kListenBacklog) != 0) {
    const int error = errno;
    ::close(socket);
    return fail(error, kInvalidSocket);
  }
  receive_states().forget(socket);
  t_last_error = 0;
  return socket;
}

int bound_port(SocketHandle socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail(errno, -1);
  }
  if (address.sin_family != AF_INET) return fail(EAFNOSUPPORT, -1);
  t_last_error = 0;
  return ntohs(address.sin_port);
}

std::string peer_address(SocketHandle socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail(errno, std::string());
  }
  if (address.sin_family != AF_INET) return fail(EAFNOSUPPORT, std::string());
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  t_last_error = 0;
  return text;
}

SocketHandle accept_connection(SocketHandle listener) {
  for (;;) {
    const SocketHandle socket = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket >= 0) return adopt_connected(socket);
    // A signal, or a client that gave up while queued: wait for the next one.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return fail(errno, kInvalidSocket);
  }
}

bool connection_waiting(SocketHandle listener) {
  pollfd fd{listener, POLLIN, 0};
  return poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
}

bool is_listening(SocketHandle listener) {
  int listening = 0;
  socklen_t length = sizeof listening;
  if (getsockopt(listener, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0) {
    return fail(errno, false);
  }
  t_last_error = 0;
  return listening != 0;
}

Waiting lines_waiting(SocketHandle socket, int count) {
  thread_local std::vector<char> look(kLookLimit);
  ssize_t n;
  do {
    n = recv(socket, look.data(), look.size(), MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno, Waiting::kEnd);
  t_last_error = 0;
  if (n == 0) return Waiting::kEnd;  // the peer closed before sending anything
  if (n < 0) return Waiting::kNothing;
  if (static_cast<std::size_t>(n) == look.size()) return Waiting::kLines;
  int lines = 0;
  for (ssize_t i = 1; i < n && lines < count; ++i) {
    if (look[static_cast<std::size_t>(i - 1)] == '\r' &&
        look[static_cast<std::size_t>(i)] == '\n') {
      ++lines;
    }
  }
  if (lines >= count) return Waiting::kLines;
  // Part of the lines: has the peer finished sending, or may the rest still come?
  pollfd fd{socket, POLLRDHUP, 0};
  const bool ended = poll(&fd, 1, 0) == 1 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  return ended ? Waiting::kEnd : Waiting::kPart;
}

std::vector<SocketHandle> wait_readable(const std::vector<SocketHandle>& sockets,
                                        std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  fds.reserve(sockets.size());
  for (SocketHandle s : sockets) fds.push_back(pollfd{s, POLLIN, 0});
  std::vector<SocketHandle> ready;
  const int n =
      poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(timeout.count(), 0)));
  if (n < 0) return fail(errno, ready);
  t_last_error = 0;
  for (const pollfd& fd : fds) {
    if (fd.revents != 0) ready.push_back(fd.fd);
  }
  return ready;
}

// Sends all of `bytes`, blocking while the peer's window is full; 0 or the errno of a failure.
int send_all(SocketHandle socket, std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    sent += static_cast<std::size_t>(n);
  }
  return 0;
}

bool send_bytes(SocketHandle socket, std::string_view bytes) {
  if (socket >= 0 && queued_bytes(socket) > 0) {
    ReceiveState& state = *receive_states().get(socket);
    const std::string queued = state.out.substr(state.out_start);
    state.drop_output();
    receive_states().note_queued(socket, false);
    if (const int error = send_all(socket, queued); error != 0) return fail(error, false);
  }
  std::size_t sent = 0;
  do {
    const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno, false);
    }
    sent += static_cast<std::size_t>(n);
  } while (sent < bytes.size());
  t_last_error = 0;
  return true;
}

ReceiveStatus receive_line_status(SocketHandle socket, std::string* line,
                                  std::chrono::milliseconds timeout) {
  line->clear();
  if (socket < 0) return fail(EBADF, ReceiveStatus::kError);
  ReceiveState* const state = receive_states().get(socket);
  ReceiveStatus status = take_buffered_line(*state, line);
  if (status == ReceiveStatus::kTimeout) {
    status = state->peer_closed ? ReceiveStatus::kClosed
                                : fill_until_line(socket, *state, line, Clock::now() + timeout);
  }
  note_buffered(socket, state->buffer.pending() > 0);
  switch (status) {
    case ReceiveStatus::kTooLong:
      break;
    case ReceiveStatus::kLine:
      t_last_error = 0;
      break;
    case ReceiveStatus::kTimeout:
      t_last_error = ETIMEDOUT;
      break;
    case ReceiveStatus::kClosed:
      t_last_error = ENOTCONN;
      break;
    case ReceiveStatus::kError:
      // Not a socket at all: keep no state for it.
      if (t_last_error == EBADF || t_last_error == ENOTSOCK) receive_states().forget(socket);
      break;
  }
  return status;
}

std::string receive_line(SocketHandle socket) {
  std::string line;
  receive_line_status(socket, &line);
  return line;
}

void set_line_limit(std::size_t bytes) { g_line_limit.store(bytes, std::memory_order_relaxed); }

std::size_t line_limit() { return g_line_limit.load(std::memory_order_relaxed); }

std::vector<SocketHandle> sockets_with_buffered_bytes() {
  std::erase_if(t_buffered_list, [](SocketHandle s) {
    const auto index = static_cast<std::size_t>(s);
    if (t_buffered[index]) return false;
    t_listed[index] = 0;
    return true;
  });
  return t_buffered_list;
}

bool has_buffered_line(SocketHandle socket) {
  if (socket < 0 || static_cast<std::size_t>(socket) >= t_buffered.size()) return false;
  if (!t_buffered[static_cast<std::size_t>(socket)]) return false;
  return receive_states().get(socket)->buffer.has_line();
}

bool queue_bytes(SocketHandle socket, std::string_view bytes) {
  if (socket < 0) return fail(EBADF, false);
  ReceiveState& state = *receive_states().get(socket);
  const bool was_empty = state.queued() == 0;
  state.out.append(bytes);
  const int error = send_queued(socket, state);
  if (error == 0 && was_empty && state.queued() == 0) {
    t_last_error = 0;
    return true;
  }
  return settle_queue(socket, state, error);
}

std::size_t queued_bytes(SocketHandle socket) {
  if (socket < 0) return 0;
  return receive_states().get(socket)->queued();
}

bool flush_queued(SocketHandle socket) {
  if (socket < 0) return fail(EBADF, false);
  ReceiveState& state = *receive_states().get(socket);
  if (state.queued() == 0) {
    receive_states().note_queued(socket, false);
    t_last_error = 0;
    return true;
  }
  return settle_queue(socket, state, send_queued(socket, state));
}

std::vector<SocketHandle> sockets_with_queued_output() { return receive_states().queued(); }

void flush_all_queued(std::chrono::milliseconds limit) {
  Deadline deadline = Clock::now() + limit;
  std::size_t left_before = SIZE_MAX;
  for (;;) {
    std::vector<pollfd> waiting;
    std::size_t left = 0;
    for (SocketHandle s : sockets_with_queued_output()) {
      if (!flush_queued(s) || queued_bytes(s) == 0) continue;
      waiting.push_back({s, POLLOUT, 0});
      left += queued_bytes(s);
    }
    if (waiting.empty()) return;
    if (left < left_before) deadline = Clock::now() + limit;  // the peers are still taking
    left_before = left;
    if (millis_left(deadline) == 0) return;
    if (poll(waiting.data(), waiting.size(), millis_left(deadline)) < 0 && errno != EINTR) return;
  }
}

std::uint64_t close_count() { return g_close_count.load(std::memory_order_acquire); }

std::string take_partial_line(SocketHandle socket) {
  t_last_error = 0;
  if (socket < 0) return fail(EBADF, std::string());
  return receive_states().get(socket)->buffer.take_rest();
}

bool shutdown_socket(SocketHandle socket) {
  if (::shutdown(socket, SHUT_RDWR) != 0) return fail(errno, false);
  t_last_error = 0;
  return true;
}

bool close_socket(SocketHandle socket) {
  if (socket < 0) return fail(EBADF, false);
  receive_states().forget(socket);
  note_buffered(socket, false);
  g_close_count.fetch_add(1, std::memory_order_acq_rel);
  // close() alone does not wake a thread blocked in accept() on Linux; shutdown() does.
  if (is_listening(socket)) ::shutdown(socket, SHUT_RDWR);
  if (::close(socket) != 0) return fail(errno, false);
  t_last_error = 0;
  return true;
}

int last_error() { return t_last_error; }

}  // namespace zb::sockets
