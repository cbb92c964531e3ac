#include "framework/comm/tcp/accept_thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/comm/tcp/io.h"
#include "framework/comm/tcp/settings.h"
#include "framework/comm/tcp/trace_lines.h"
#include "framework/comm/tcp/vars.h"
#include "framework/core/trace.h"
#include "platform/sockets/sockets.h"
#include "platform/threads/hand_over.h"
#include "platform/threads/threads.h"

namespace zb {
namespace tcp {
namespace {

// One write of the accept thread to a shared variable.
struct Write {
  SharedVariable variable;
  int64_t value;  // a socket, a state, or 1 / 0 for true / false
};

// What an accept thread hands to the main thread: a trace line, or all of its writes.
struct Report {
  std::string trace;
  std::vector<Write> writes;
};

using ReportQueue = threads::HandOver<Report>;

// One accept thread's side of the shared variables.
class ThreadShares {
 public:
  ThreadShares(sockets::SocketHandle listener, std::shared_ptr<ReportQueue> queue)
      : listener_(listener), queue_(std::move(queue)) {}

  sockets::SocketHandle listener() const { return listener_; }

  // Accept thread: holds a write back. The writes for one client end with its socket joining
  // the client list; they are then handed over together, and the main thread's wait is ended.
  void record(SharedVariable variable, int64_t value) {
    writes_.push_back({variable, value});
    if (variable == SV_SERVER_CLIENTS) {
      queue_->put(Report{{}, std::move(writes_)});
      writes_.clear();
      poller().wake();
    }
  }

  // Accept thread: hands a trace line over at once.
  void post_trace(std::string line) { queue_->put(Report{std::move(line), {}}); }

  // Accept thread, at its end: hands every held write over in one piece.
  void finish() {
    if (!writes_.empty()) queue_->put(Report{{}, std::move(writes_)});
    writes_.clear();
  }

 private:
  const sockets::SocketHandle listener_;
  std::vector<Write> writes_;
  const std::shared_ptr<ReportQueue> queue_;
};

std::atomic<int> g_running{0};

// Who may connect, and how long a new client's greeting is waited for, as the accept thread
// running on this thread was told when it started.
struct Admission {
  bool restricted = false;
  std::vector<AddressBlock> allow;
  std::chrono::milliseconds greeting_wait{0};
};
thread_local const Admission* t_admission = nullptr;

// The most connections one accept thread hands over: the one it waited for and those that were
// already waiting behind it.
constexpr int kAcceptBurst = 64;

// How long the accept thread waits before it tries again after a failed accept that may pass
// (out of descriptors or memory, a connection that failed while queued).
constexpr std::chrono::milliseconds kAcceptRetryPause{100};

// True for accept failures that leave the listening socket usable.
bool is_passing_failure(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENONET:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENOPROTOOPT:
    case EOPNOTSUPP:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

// True when `client` comes from a peer that may connect; a stranger is closed at once, with a
// trace line.
bool admitted(sockets::SocketHandle client) {
  if (!t_admission || !t_admission->restricted) return true;
  const std::string peer = sockets::peer_address(client);
  if (is_allowed(t_admission->allow, peer)) return true;
  trace("Connection Refused From : " + visible(peer));
  sockets::close_socket(client);
  return false;
}

// Waits for the next connection from a peer that may connect. A stranger is closed at once
// with a trace line; a failure that may pass is traced once and retried after a pause.
// Returns kInvalidSocket when the listener is gone or not listening.
sockets::SocketHandle accept_admitted(sockets::SocketHandle listener) {
  bool failing = false;
  for (;;) {
    const sockets::SocketHandle client = sockets::accept_connection(listener);
    if (!sockets::is_valid(client)) {
      const int error = sockets::last_error();
      if (!is_passing_failure(error)) {
        trace("Accept Failed, Error Code : " + std::to_string(error));
        return sockets::kInvalidSocket;
      }
      if (!failing) trace("Accept Failed, Error Code : " + std::to_string(error) + ", Retrying");
      failing = true;
      std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    failing = false;
    if (admitted(client)) return client;
  }
}

// Takes the next connection that is already waiting, from a peer that may connect, without
// waiting for one. Returns kInvalidSocket when none is waiting or an accept fails (a failure
// that lasts is met again, and traced, by the next accept thread).
sockets::SocketHandle accept_waiting(sockets::SocketHandle listener) {
  while (sockets::connection_waiting(listener)) {
    const sockets::SocketHandle client = sockets::accept_connection(listener);
    if (!sockets::is_valid(client)) return sockets::kInvalidSocket;
    if (admitted(client)) return client;
  }
  return sockets::kInvalidSocket;
}

// The greeting a client sends first: its name, type and eigen value, a line each.
constexpr int kGreetingLines = 3;

// How often a greeting that has partly arrived is looked at again.
constexpr std::chrono::milliseconds kGreetingLook{10};

// The longest wait between two looks at the held connections and the listener.
constexpr std::chrono::milliseconds kStopLook{100};

// New connections held by the accept thread until their greetings are in.
//
// The main thread reads a client's greeting in one engine pass, a line receive of 100 ms for
// each line. A client that is slow to send it (a busy machine, a program that connects and then
// gets no processor for a while) would have its greeting read partly or not at all, and the rest
// taken as data lines. So the accept thread hands a client over only once its three lines have
// arrived, it has closed, or the greeting wait has passed (then the handshake reads what there
// is, as before). Meanwhile the main thread keeps serving the clients it has, and connections
// that arrive are taken too (up to kAcceptBurst in all), each handed over when it has greeted.
class Greetings {
 public:
  explicit Greetings(sockets::SocketHandle listener) : listener_(listener) {}

  // Holds a new connection until it has greeted.
  void take(sockets::SocketHandle client) {
    trace("after accept");
    // Every line receive of the socket layer waits at most its 100 ms time-out: nothing to set.
    trace("Send welcome");
    const std::chrono::milliseconds wait = t_admission ? t_admission->greeting_wait : kNoWait;
    held_.push_back({client, Clock::now() + wait});
    ++taken_;
  }

  // Hands each held client to `hand_over` once it has greeted, taking the connections that
  // arrive meanwhile, until none is held. When the listener stops, the clients still held are
  // closed: the main thread never saw them.
  template <typename HandOver>
  void hand_over_when_greeted(HandOver hand_over) {
    while (!held_.empty()) {
      if (!sockets::is_listening(listener_)) return close_held();
      take_waiting();
      bool partly = false;
      std::vector<sockets::SocketHandle> watch;  // what may end the wait: new bytes, a client
      std::erase_if(held_, [&](const Held& h) {
        const sockets::Waiting w = sockets::lines_waiting(h.socket, kGreetingLines);
        const bool done = w == sockets::Waiting::kLines || w == sockets::Waiting::kEnd ||
                          Clock::now() >= h.deadline;
        if (done) {
          hand_over(h.socket);
        } else if (w == sockets::Waiting::kPart) {
          partly = true;
        } else {
          watch.push_back(h.socket);
        }
        return done;
      });
      if (held_.empty()) return;
      if (taken_ < kAcceptBurst) watch.push_back(listener_);
      sockets::wait_readable(watch, partly ? kGreetingLook : next_look());
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kNoWait{0};

  struct Held {
    sockets::SocketHandle socket;
    Clock::time_point deadline;
  };

  void take_waiting() {
    while (taken_ < kAcceptBurst) {
      const sockets::SocketHandle client = accept_waiting(listener_);
      if (!sockets::is_valid(client)) return;
      take(client);
    }
  }

  // How long to wait before looking again: until the first deadline, and no longer than
  // kStopLook, so that a listener stopped while the burst is full is noticed soon.
  std::chrono::milliseconds next_look() const {
    Clock::time_point first = held_.front().deadline;
    for (const Held& h : held_) first = std::min(first, h.deadline);
    return std::min(kStopLook, std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()));
  }

  void close_held() {
    for (const Held& h : held_) sockets::close_socket(h.socket);
    held_.clear();
  }

  const sockets::SocketHandle listener_;
  std::vector<Held> held_;  // in order of acceptance
  int taken_ = 0;
};

std::shared_ptr<ReportQueue>& current_queue() {
  static std::shared_ptr<ReportQueue> queue = std::make_shared<ReportQueue>();
  return queue;
}

Value reference(const std::shared_ptr<ThreadShares>& shares, SharedVariable variable,
                const char* name) {
  auto block = std::make_shared<Block>();
  block->text = std::string("@") + name;
  block->call = [shares, variable](Args args) -> Value {
    if (args.empty()) {
      return variable == SV_MY_SOCKET ? socket_value(shares->listener()) : Value();
    }
    const Value& v = args[0];
    shares->record(variable, v.is_logical() ? (v.logical() ? 1 : 0) : v.integer());
    return Value();
  };
  return Value(BlockRef(std::move(block)));
}

Value read_reference(const Value& ref) { return ref.block()->call({}); }

void write_reference(const Value& ref, const Value& v) { ref.block()->call(Args(&v, 1)); }

bool are_references(Args args) {
  if (args.size() < SV_COUNT) return false;
  for (size_t i = 0; i < SV_COUNT; ++i) {
    if (!args[i].is_block() || !args[i].block()) return false;
  }
  return true;
}

void apply(const Write& write) {
  Vars& v = vars();
  switch (write.variable) {
    case SV_CURRENT_CLIENT:
      v.current_client = Value(write.value);
      break;
    case SV_LISTEN_STATE:
      v.is_listen = Value(write.value);
      break;
    case SV_SERVER_CLIENTS:
      socket_list(v.server_clients).push_back(Value(write.value));
      pending_handshakes().push_back(static_cast<sockets::SocketHandle>(write.value));
      break;
    case SV_WAIT_CONNECTION:
      v.wait_connection = Value(write.value != 0);
      break;
    default:
      break;  // VSL4_MYSOCKET is only read
  }
}

}  // namespace

bool start_accept_thread() {
  auto admission = std::make_shared<Admission>(
      Admission{settings().allow_set, settings().allow, settings().connect_timeout});
  auto shares = std::make_shared<ThreadShares>(socket_of(vars().my_socket), current_queue());
  std::vector<Value> refs = {
      reference(shares, SV_MY_SOCKET, "VSL4_MYSOCKET"),
      reference(shares, SV_CURRENT_CLIENT, "VSL4_OSOCKETCLIENT"),
      reference(shares, SV_LISTEN_STATE, "VSL4_ISLISTEN"),
      reference(shares, SV_SERVER_CLIENTS, "VSL4_SCONSARR"),
      reference(shares, SV_WAIT_CONNECTION, "VSL4_WAITCONNECTION"),
  };
  g_running.fetch_add(1);
  const bool started = threads::start_detached([refs, shares, admission] {
    {
      TraceRedirect redirect([&shares](std::string line) { shares->post_trace(std::move(line)); });
      t_admission = admission.get();
      ZB_VSL4ACCEPT(Args(refs));
      t_admission = nullptr;
    }
    shares->finish();
    poller().wake();
    g_running.fetch_sub(1);
  });
  if (!started) {
    g_running.fetch_sub(1);
    trace("Accept Thread Not Started");
  }
  return started;
}

void apply_accept_reports() {
  ReportQueue& queue = *current_queue();
  while (std::optional<Report> report = queue.take()) {
    if (!report->trace.empty()) trace(report->trace);
    for (const Write& write : report->writes) apply(write);
  }
}

void reset_accept_hand_over() { current_queue() = std::make_shared<ReportQueue>(); }

int running_accept_threads() { return g_running.load(); }

}  // namespace tcp

Value ZB_VSL4ACCEPT(Args args) {
  using namespace tcp;
  if (!are_references(args)) return Value();
  trace("before accept");
  const sockets::SocketHandle listener = socket_of(read_reference(args[SV_MY_SOCKET]));
  const sockets::SocketHandle first = accept_admitted(listener);
  if (!sockets::is_valid(first)) return Value();
  // Connections that queue up meanwhile come along, each handed over once it has greeted and
  // given its own handshake later: a burst of clients then costs one thread per kAcceptBurst
  // clients instead of one each.
  Greetings greetings(listener);
  greetings.take(first);
  greetings.hand_over_when_greeted([&](sockets::SocketHandle client) {
    write_reference(args[SV_CURRENT_CLIENT], socket_value(client));
    write_reference(args[SV_LISTEN_STATE], Value(static_cast<int>(LS_HANDSHAKE)));
    write_reference(args[SV_SERVER_CLIENTS], socket_value(client));
  });
  write_reference(args[SV_WAIT_CONNECTION], Value(true));
  return Value();
}

}  // namespace zb
