#include "platform/sockets/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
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

// What the layer keeps per socket between line receives.
struct ReceiveState {
  LineBuffer buffer;
  bool peer_closed = false;
};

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
    if (states_.erase(socket) != 0) epoch_.fetch_add(1, std::memory_order_release);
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
};

ReceiveStates& receive_states() {
  static ReceiveStates states;
  return states;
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

// Waits for a connect that a signal interrupted and returns its outcome as an errno value.
int finish_interrupted_connect(SocketHandle socket) {
  pollfd pfd{socket, POLLOUT, 0};
  while (poll(&pfd, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// Connects a new socket to one resolved address; returns the socket or kInvalidSocket with
// `*error` set.
SocketHandle connect_address(const addrinfo& address, int* error) {
  SocketHandle socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) {
    *error = errno;
    return kInvalidSocket;
  }
  int result = ::connect(socket, address.ai_addr, address.ai_addrlen) == 0 ? 0 : errno;
  if (result == EINTR) result = finish_interrupted_connect(socket);
  if (result == 0) return socket;
  *error = result;
  ::close(socket);
  return kInvalidSocket;
}

bool port_in_range(int port, int lowest) { return port >= lowest && port <= 65535; }

bool is_listening(SocketHandle socket) {
  int listening = 0;
  socklen_t length = sizeof listening;
  return getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
}

// Waits until `socket` has bytes to read or `deadline` passes. Returns 0 when it may be read
// (or the deadline passed; the caller's next read tells), otherwise an errno value.
int wait_readable(SocketHandle socket, Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  pollfd pfd{socket, POLLIN, 0};
  if (poll(&pfd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return errno;
  return 0;
}

// Reads what has arrived into the socket's buffer until a line is complete, the peer closes,
// the socket fails or the deadline passes.
ReceiveStatus fill_until_line(SocketHandle socket, ReceiveState& state, std::string* line,
                              Clock::time_point deadline) {
  for (;;) {
    char* space = state.buffer.prepare(kReceiveChunk);
    const ssize_t n = recv(socket, space, kReceiveChunk, MSG_DONTWAIT);
    const int error = errno;
    state.buffer.commit(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n > 0) {
      if (state.buffer.take_line(line)) return ReceiveStatus::kLine;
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

}  // namespace

bool initialise() {
  t_last_error = 0;
  return true;
}

SocketHandle connect_to(std::string_view host, int port) {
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
    socket = connect_address(*a, &error);
  }
  freeaddrinfo(addresses);
  if (socket == kInvalidSocket) return fail(error, kInvalidSocket);
  return adopt_connected(socket);
}

SocketHandle listen_on(int port) {
  if (!port_in_range(port, 0)) return fail(EINVAL, kInvalidSocket);
  SocketHandle socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return fail(errno, kInvalidSocket);
  int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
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

SocketHandle accept_connection(SocketHandle listener) {
  for (;;) {
    const SocketHandle socket = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket >= 0) return adopt_connected(socket);
    // A signal, or a client that gave up while queued: wait for the next one.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return fail(errno, kInvalidSocket);
  }
}

bool send_bytes(SocketHandle socket, std::string_view bytes) {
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
  ReceiveStatus status = ReceiveStatus::kLine;
  if (!state->buffer.take_line(line)) {
    status = state->peer_closed ? ReceiveStatus::kClosed
                                : fill_until_line(socket, *state, line, Clock::now() + timeout);
  }
  switch (status) {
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
  // close() alone does not wake a thread blocked in accept() on Linux; shutdown() does.
  if (is_listening(socket)) ::shutdown(socket, SHUT_RDWR);
  if (::close(socket) != 0) return fail(errno, false);
  t_last_error = 0;
  return true;
}

int last_error() { return t_last_error; }

}  // namespace zb::sockets
