// The TCP transport on loopback, each figure next to a plain socket doing the same job in the
// same run, so that the transport's cost shows as a ratio:
//   Stream:    a client thread keeps sending data lines; the listener's engine passes dispatch
//              them to a reaction (lines per second), against plain recv() of the same bytes.
//   RoundTrip: one data line goes to the listener, whose reaction answers with ZB_CSD; the
//              client waits for the answer (time per round trip), against a plain echo thread.
// The console trace of every line is part of the work. For the stream, devnull:0 keeps it in
// the console's capture buffer (emptied after each batch) and devnull:1 writes it to /dev/null;
// the round trip keeps it in the capture buffer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>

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

constexpr int kBatchLines = 256;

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

// Where the console trace goes while a benchmark runs.
class ConsoleSink {
 public:
  explicit ConsoleSink(bool devnull) : devnull_(devnull) {
    if (!devnull_) {
      platform::console::begin_capture();
      return;
    }
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  ~ConsoleSink() {
    if (!devnull_) {
      platform::console::end_capture();
      return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, STDOUT_FILENO);
    dup2(saved_err_, STDERR_FILENO);
    close(saved_out_);
    close(saved_err_);
  }
  // Drops what the capture holds, so that it does not grow without end.
  void drain() {
    if (devnull_) return;
    platform::console::end_capture();
    platform::console::begin_capture();
  }

 private:
  bool devnull_;
  int saved_out_ = -1;
  int saved_err_ = -1;
};

// A listener server "LSN" bound to a port the system chose, whose receive-veto reaction is
// `reaction`, with one client connected and accepted.
class Listener {
 public:
  explicit Listener(NativeFn reaction) {
    register_all_functions();
    ZB_ON();
    register_function("BENCH_REACTION", std::move(reaction));
    ZB_NEWSERVER(std::vector<Value>{"LSN", "Master", "001"});
    testing::define_veto("RECV", "BENCH_REACTION");
    eval("ZB_RECVETO(\"RECV\")");
    platform::console::begin_capture();
    eval("ZB_SVSL(\"4\")");
    eval("ZB_VSL4BIND(\"0\")");
    client_ = std::make_unique<Peer>(testing::listener_port());
    client_->greet("CLI");
    testing::run_engine_until([] { return listen_state() == LS_CONNECTED; });
    ok_ = client_->line() == "Connection Accepted";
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
    sockets::close_socket(near);
    sockets::close_socket(far);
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

void BM_StreamListener(benchmark::State& state) {
  int64_t arrived = 0;
  Listener listener([&](Args) {
    ++arrived;
    return Value();
  });
  if (!listener.ok()) return state.SkipWithError("no accepted client");
  const Value accepted = vars().server_clients.items()[0];
  threads::Thread sender = start_sender(listener.client().socket());
  {
    ConsoleSink sink(state.range(0) != 0);
    int64_t target = 0;
    for (auto _ : state) {
      target += kBatchLines;
      while (arrived < target) ZB_VSL4ENGINE({});
      sink.drain();
    }
    // Ends the sender: closing the listener's end with unread bytes resets the connection.
    sockets::close_socket(socket_of(accepted));
    vars().server_clients = Value::array();
    sender.join();
  }
  state.SetItemsProcessed(state.iterations() * kBatchLines);
}
BENCHMARK(BM_StreamListener)->ArgName("devnull")->Arg(0)->Arg(1)->UseRealTime();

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
      if (n <= 0) return state.SkipWithError("connection lost");
      for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
    }
  }
  sockets::shutdown_socket(pair.far);
  sender.join();
  state.SetItemsProcessed(state.iterations() * kBatchLines);
}
BENCHMARK(BM_StreamPlainRecv)->UseRealTime();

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
  sockets::shutdown_socket(pair.near);
  echo.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTripPlainEcho)->UseRealTime();

}  // namespace
}  // namespace zb::tcp

BENCHMARK_MAIN();
