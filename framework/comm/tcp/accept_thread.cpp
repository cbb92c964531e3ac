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

#include "framework/comm/tcp/greetings.h"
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

// Who may connect, as the accept thread running on this thread was told when it started.
struct Admission {
  bool restricted = false;
  std::vector<AddressBlock> allow;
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
  auto admission = std::make_shared<Admission>(Admission{settings().allow_set, settings().allow});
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
    auto joins = std::find_if(report->writes.begin(), report->writes.end(),
                              [](const Write& w) { return w.variable == SV_SERVER_CLIENTS; });
    if (joins == report->writes.end()) {
      for (const Write& write : report->writes) apply(write);
      continue;
    }
    // A new client's writes take effect once it has greeted.
    hold_for_greeting(static_cast<sockets::SocketHandle>(joins->value),
                      [writes = std::move(report->writes)] {
                        for (const Write& write : writes) apply(write);
                      });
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
  // Connections that queued up meanwhile come along, each handed over as it is taken and given
  // its own handshake once it has greeted: a burst of clients then costs one thread per
  // kAcceptBurst clients instead of one each. The thread never waits for a greeting.
  auto hand_over = [&](sockets::SocketHandle client) {
    trace("after accept");
    // Every line receive of the socket layer waits at most its 100 ms time-out: nothing to set.
    trace("Send welcome");
    write_reference(args[SV_CURRENT_CLIENT], socket_value(client));
    write_reference(args[SV_LISTEN_STATE], Value(static_cast<int>(LS_HANDSHAKE)));
    write_reference(args[SV_SERVER_CLIENTS], socket_value(client));
  };
  hand_over(first);
  for (int taken = 1; taken < kAcceptBurst; ++taken) {
    const sockets::SocketHandle client = accept_waiting(listener);
    if (!sockets::is_valid(client)) break;
    hand_over(client);
  }
  write_reference(args[SV_WAIT_CONNECTION], Value(true));
  return Value();
}

}  // namespace zb
