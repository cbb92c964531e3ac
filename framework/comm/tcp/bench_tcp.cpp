// The TCP transport on loopback, each figure next to a plain socket doing the same job in the
// same run, so that the transport's cost shows as a ratio:
//   Stream:      a client thread keeps sending data lines; the listener's engine passes
//                dispatch them to a reaction (lines per second), against plain recv() of the
//                same bytes. trace:0 keeps the console trace of every line in the console's
//                capture buffer (emptied after each batch), trace:1 writes it to a file.
//   StreamIdle:  the same stream, trace in memory, with 0, 10, 100 or 1,000 idle clients
//                connected and accepted besides the sender.
//   Connect:     1,000 clients connect and greet at once; time until the listener has accepted
//                all of them and each has its answer.
//   RoundTrip:   one data line goes to the listener, whose reaction answers with ZB_CSD; the
//                client waits for the answer (time per round trip), against a plain echo thread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/comm/tcp/tcp.h"
#include "framework/comm/tcp/tcp_test_support.h"
#include "framework/comm/tcp/vars.h"
#include "framework/core/eval.h"
#include "framework/core/functions.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/framework.h"
#include "platform/console/console.h"
#include "platform/threads/threads.h"

namespace zb::tcp {
namespace {

using testing::Peer;
using Clock = std::chrono::steady_clock;

constexpr int kBatchLines = 256;
constexpr int kConnectClients = 1000;

std::string make_line(int number) {
  std::string line = "DATA " + std::to_string(number) + " ";
  line.resize(62, 'x');
  return line + "\r\n";
}

std::string make_batch() {
  std::string batch;
  for (int i = 0; i < kBatchLines; ++i) batch += make_line(i);
  return batch;
}

// Closes `socket` with a reset, so that a thread blocked in a send on the other end returns at
// once with an error instead of waiting for the window to open again.
void close_with_reset(sockets::SocketHandle socket) {
  linger hard{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  sockets::close_socket(socket);
}

// Raises the soft limit of open descriptors to at least `count` (up to the hard limit);
// returns whether the process may now hold that many.
bool allow_descriptors(rlim_t count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= count) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < count) return false;
  limit.rlim_cur = count;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Where the console trace goes while a benchmark runs: the console's capture buffer, or a
// file (standard output and error both go to it). drain() empties either.
class ConsoleSink {
 public:
  explicit ConsoleSink(bool to_file) : to_file_(to_file) {
    if (!to_file_) {
      platform::console::begin_capture();
      return;
    }
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    char path[] = "/tmp/bench_tcp-trace-XXXXXX";
    file_ = mkstemp(path);
    if (file_ < 0) return;
    unlink(path);
    fcntl(file_, F_SETFL, fcntl(file_, F_GETFL) | O_APPEND);
    dup2(file_, STDOUT_FILENO);
    dup2(file_, STDERR_FILENO);
  }
  ~ConsoleSink() {
    if (!to_file_) {
      platform::console::end_capture();
      return;
    }
    if (file_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, STDOUT_FILENO);
    dup2(saved_err_, STDERR_FILENO);
    close(saved_out_);
    close(saved_err_);
    close(file_);
  }
  bool ok() const { return !to_file_ || file_ >= 0; }
  // Drops what the sink holds, so that it does not grow without end.
  void drain() {
    if (to_file_) {
      platform::console::flush();
      (void)!ftruncate(file_, 0);
      return;
    }
    platform::console::end_capture();
    platform::console::begin_capture();
  }

 private:
  bool to_file_;
  int file_ = -1;
  int saved_out_ = -1;
  int saved_err_ = -1;
};

// Makes the framework a listener server "LSN" bound to a port the system chose, whose
// receive-veto reaction is `reaction`. The console is being captured.
void bind_listener(NativeFn reaction) {
  register_all_functions();
  ZB_ON();
  register_function("BENCH_REACTION", std::move(reaction));
  ZB_NEWSERVER(std::vector<Value>{"LSN", "Master", "001"});
  testing::define_veto("RECV", "BENCH_REACTION");
  eval("ZB_RECVETO(\"RECV\")");
  eval("ZB_SVSL(\"4\")");
  eval("ZB_VSL4BIND(\"0\")");
}

size_t accepted_clients() { return socket_list(vars().server_clients).size(); }

// Connects `count` clients that greet and runs engine passes until the listener has accepted
// them all; a few at a time, within the listen backlog. Returns false when one is not
// accepted within 10 s.
bool connect_clients(int count, std::vector<std::unique_ptr<Peer>>* peers) {
  constexpr int kGroup = 8;
  for (int done = 0; done < count;) {
    const size_t before = accepted_clients();
    const int group = std::min(kGroup, count - done);
    for (int i = 0; i < group; ++i) {
      peers->push_back(std::make_unique<Peer>(testing::listener_port()));
      peers->back()->greet("IDLE" + std::to_string(done + i));
    }
    done += group;
    const bool all = testing::run_engine_until([&] {
      return accepted_clients() == before + static_cast<size_t>(group) &&
             listen_state() == LS_CONNECTED;
    });
    if (!all) return false;
    for (auto it = peers->end() - group; it != peers->end(); ++it) {
      if ((*it)->line() != "Connection Accepted") return false;
    }
  }
  return true;
}

// A listener whose receive-veto reaction is `reaction`, with one client connected and
// accepted (the sender, first in the client list) and `idle` more clients that never send.
class Listener {
 public:
  explicit Listener(NativeFn reaction, int idle = 0) {
    platform::console::begin_capture();
    bind_listener(std::move(reaction));
    std::vector<std::unique_ptr<Peer>> first;
    ok_ = connect_clients(1, &first) && connect_clients(idle, &idle_);
    client_ = std::move(first.front());
    platform::console::end_capture();
  }
  ~Listener() {
    platform::console::begin_capture();
    testing::close_transport();
    platform::console::end_capture();
  }
  bool ok() const { return ok_; }
  Peer& client() { return *client_; }

 private:
  std::unique_ptr<Peer> client_;
  std::vector<std::unique_ptr<Peer>> idle_;
  bool ok_ = false;
};

// Two ends of a plain loopback connection.
struct Pair {
  Pair() {
    const sockets::SocketHandle listener = sockets::listen_on(0);
    near = sockets::connect_to("127.0.0.1", sockets::bound_port(listener));
    far = sockets::accept_connection(listener);
    sockets::close_socket(listener);
  }
  ~Pair() {
    if (sockets::is_valid(near)) sockets::close_socket(near);
    if (sockets::is_valid(far)) sockets::close_socket(far);
  }
  // Ends a sender on `near`, blocked in a send or not.
  void stop_near_sender() {
    close_with_reset(far);
    far = sockets::kInvalidSocket;
  }
  sockets::SocketHandle near = sockets::kInvalidSocket;
  sockets::SocketHandle far = sockets::kInvalidSocket;
};

// Keeps sending batches on `socket` until a send fails (the far end closed).
threads::Thread start_sender(sockets::SocketHandle socket) {
  return threads::start_thread([socket] {
    const std::string batch = make_batch();
    while (sockets::send_bytes(socket, batch)) {
    }
  });
}

// The stream from the listener's first client, `idle` idle clients besides, the trace in
// memory or in a file.
void run_stream(benchmark::State& state, int idle, bool trace_to_file) {
  int64_t arrived = 0;
  Listener listener(
      [&](Args) {
        ++arrived;
        return Value();
      },
      idle);
  if (!listener.ok()) return state.SkipWithError("clients not accepted");
  const Value sender_end = vars().server_clients.items()[0];
  threads::Thread sender = start_sender(listener.client().socket());
  {
    ConsoleSink sink(trace_to_file);
    if (!sink.ok()) return state.SkipWithError("no trace file");
    int64_t target = 0;
    for (auto _ : state) {
      target += kBatchLines;
      while (arrived < target) ZB_VSL4ENGINE({});
      sink.drain();
    }
    // Ends the sender, blocked in a send or not.
    close_with_reset(socket_of(sender_end));
    socket_list(vars().server_clients).erase(socket_list(vars().server_clients).begin());
    sender.join();
  }
  state.SetItemsProcessed(state.iterations() * kBatchLines);
}

void BM_StreamListener(benchmark::State& state) { run_stream(state, 0, state.range(0) != 0); }
BENCHMARK(BM_StreamListener)->ArgName("trace")->Arg(0)->Arg(1)->UseRealTime();

void BM_StreamIdleClients(benchmark::State& state) {
  const int idle = static_cast<int>(state.range(0));
  if (!allow_descriptors(2 * static_cast<rlim_t>(idle) + 64)) {
    return state.SkipWithError("not enough descriptors allowed");
  }
  run_stream(state, idle, false);
}
BENCHMARK(BM_StreamIdleClients)
    ->ArgName("idle")
    ->Arg(0)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->UseRealTime();

void BM_StreamPlainRecv(benchmark::State& state) {
  Pair pair;
  if (!sockets::is_valid(pair.far)) return state.SkipWithError("no loopback connection");
  threads::Thread sender = start_sender(pair.near);
  char buffer[64 * 1024];
  int64_t lines = 0;
  int64_t target = 0;
  for (auto _ : state) {
    target += kBatchLines;
    while (lines < target) {
      const ssize_t n = recv(pair.far, buffer, sizeof buffer, 0);
      if (n <= 0) {
        state.SkipWithError("connection lost");
        break;
      }
      for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
    }
  }
  pair.stop_near_sender();
  sender.join();
  state.SetItemsProcessed(state.iterations() * kBatchLines);
}
BENCHMARK(BM_StreamPlainRecv)->UseRealTime();

// One iteration: a fresh listener; a thread connects kConnectClients clients one after the
// other, each greeting at once, then reads every answer; the main thread runs engine passes.
// The time is from the first connect until the listener has accepted every client and every
// client has its answer. Set-up and tear-down are not timed.
void BM_ConnectClients(benchmark::State& state) {
  if (!allow_descriptors(2 * kConnectClients + 64)) {
    return state.SkipWithError("not enough descriptors allowed");
  }
  for (auto _ : state) {
    platform::console::begin_capture();
    bind_listener([](Args) { return Value(); });
    const int port = testing::listener_port();
    std::atomic<int> answered{0};
    std::atomic<bool> release{false};
    const Clock::time_point start = Clock::now();
    threads::Thread clients = threads::start_thread([&] {
      std::vector<std::unique_ptr<Peer>> peers;
      for (int i = 0; i < kConnectClients; ++i) {
        peers.push_back(std::make_unique<Peer>(port));
        peers.back()->greet("C" + std::to_string(i));
      }
      for (auto& peer : peers) {
        if (peer->line(std::chrono::seconds(10)) == "Connection Accepted") ++answered;
      }
      // The clients stay connected until the listener has been looked at.
      testing::wait_until([&] { return release.load(); }, std::chrono::seconds(70));
    });
    const bool all = testing::run_engine_until(
        [&] {
          return answered.load() == kConnectClients && accepted_clients() == kConnectClients &&
                 listen_state() == LS_CONNECTED;
        },
        std::chrono::seconds(60));
    const std::chrono::duration<double> took = Clock::now() - start;
    release = true;
    clients.join();
    testing::close_transport();
    platform::console::end_capture();
    if (!all) {
      state.SkipWithError("not every client was accepted");
      break;
    }
    state.SetIterationTime(took.count());
  }
}
BENCHMARK(BM_ConnectClients)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RoundTripListener(benchmark::State& state) {
  // The reaction answers every data line; the listener runs on a thread of its own here,
  // which alone uses the framework until it is joined.
  Listener listener([](Args) {
    const Value answer("pong");
    return ZB_VSL4SENDDATA(Args(&answer, 1));
  });
  if (!listener.ok()) return state.SkipWithError("no accepted client");
  std::atomic<bool> stop{false};
  threads::Thread engine = threads::start_thread([&] {
    platform::console::begin_capture();
    while (!stop.load()) {
      for (int i = 0; i < 64; ++i) ZB_VSL4ENGINE({});
      platform::console::end_capture();
      platform::console::begin_capture();
    }
    platform::console::end_capture();
  });
  const std::string ping = make_line(7);
  for (auto _ : state) {
    listener.client().send(ping);
    if (listener.client().line() != "pong") {
      state.SkipWithError("no answer");
      break;
    }
  }
  stop = true;
  engine.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTripListener)->UseRealTime();

void BM_RoundTripPlainEcho(benchmark::State& state) {
  Pair pair;
  if (!sockets::is_valid(pair.far)) return state.SkipWithError("no loopback connection");
  threads::Thread echo = threads::start_thread([far = pair.far] {
    char buffer[64];
    for (;;) {
      size_t got = 0;
      while (got < sizeof buffer) {
        const ssize_t n = recv(far, buffer + got, sizeof buffer - got, 0);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
      }
      if (send(far, buffer, sizeof buffer, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof buffer)) {
        return;
      }
    }
  });
  const std::string ping = make_line(7);
  char back[64];
  for (auto _ : state) {
    send(pair.near, ping.data(), ping.size(), MSG_NOSIGNAL);
    size_t got = 0;
    while (got < sizeof back) {
      const ssize_t n = recv(pair.near, back + got, sizeof back - got, 0);
      if (n <= 0) return state.SkipWithError("no echo");
      got += static_cast<size_t>(n);
    }
  }
  sockets::close_socket(pair.near);
  pair.near = sockets::kInvalidSocket;
  echo.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTripPlainEcho)->UseRealTime();

}  // namespace
}  // namespace zb::tcp

BENCHMARK_MAIN();
