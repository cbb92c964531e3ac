// Lines per second through the line receiver on loopback, each next to a plain loopback
// transfer of the same bytes, so that the cost of the layer shows as a ratio:
//   Stream: one side sends a batch of lines, the other takes them in (receive_line against
//           plain recv() of the same number of bytes).
//   Echo:   one line at a time goes to an echo thread and back (receive_line and send_bytes on
//           both ends against plain recv()/send() on both ends).
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <string>

#include "platform/sockets/sockets.h"
#include "platform/threads/threads.h"

namespace zb::sockets {
namespace {

constexpr int kLineBytes = 64;    // CR LF included
constexpr int kBatchLines = 256;  // 16 KB per batch: fits the loopback buffers unread

std::string make_line(int number) {
  std::string line = "DATA " + std::to_string(number) + " ";
  line.resize(kLineBytes - 2, 'x');
  return line + "\r\n";
}

// Two ends of one loopback connection.
struct Pair {
  Pair() {
    initialise();
    const SocketHandle listener = listen_on(0);
    near = connect_to("127.0.0.1", bound_port(listener));
    far = accept_connection(listener);
    close_socket(listener);
  }
  ~Pair() {
    close_socket(near);
    close_socket(far);
  }
  bool ok() const { return is_valid(near) && is_valid(far); }

  SocketHandle near = kInvalidSocket;
  SocketHandle far = kInvalidSocket;
};

std::string make_batch() {
  std::string batch;
  for (int i = 0; i < kBatchLines; ++i) batch += make_line(i);
  return batch;
}

// Reads exactly `n` bytes with plain recv(); false when the connection ends first.
bool recv_exactly(SocketHandle s, char* into, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = recv(s, into + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

void BM_StreamLineReceiver(benchmark::State& state) {
  Pair pair;
  if (!pair.ok()) return state.SkipWithError("no loopback connection");
  const std::string batch = make_batch();
  std::string line;
  for (auto _ : state) {
    send_bytes(pair.near, batch);
    for (int i = 0; i < kBatchLines; ++i) {
      if (receive_line_status(pair.far, &line) != ReceiveStatus::kLine) {
        return state.SkipWithError("line lost");
      }
      benchmark::DoNotOptimize(line.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatchLines);
}
BENCHMARK(BM_StreamLineReceiver);

void BM_StreamPlainRecv(benchmark::State& state) {
  Pair pair;
  if (!pair.ok()) return state.SkipWithError("no loopback connection");
  const std::string batch = make_batch();
  std::string into(batch.size(), '\0');
  for (auto _ : state) {
    send_bytes(pair.near, batch);
    if (!recv_exactly(pair.far, into.data(), into.size())) return state.SkipWithError("lost");
    benchmark::DoNotOptimize(into.data());
  }
  state.SetItemsProcessed(state.iterations() * kBatchLines);
}
BENCHMARK(BM_StreamPlainRecv);

void BM_EchoLineReceiver(benchmark::State& state) {
  Pair pair;
  if (!pair.ok()) return state.SkipWithError("no loopback connection");
  threads::Thread echo = threads::start_thread([far = pair.far] {
    std::string line;
    for (;;) {
      const ReceiveStatus status = receive_line_status(far, &line);
      if (status == ReceiveStatus::kTimeout) continue;
      if (status != ReceiveStatus::kLine || !send_bytes(far, line + "\r\n")) return;
    }
  });
  const std::string out = make_line(7);
  std::string back;
  for (auto _ : state) {
    send_bytes(pair.near, out);
    if (receive_line_status(pair.near, &back) != ReceiveStatus::kLine) {
      state.SkipWithError("no echo");
      break;
    }
  }
  shutdown_socket(pair.near);
  echo.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EchoLineReceiver)->UseRealTime();

void BM_EchoPlain(benchmark::State& state) {
  Pair pair;
  if (!pair.ok()) return state.SkipWithError("no loopback connection");
  threads::Thread echo = threads::start_thread([far = pair.far] {
    char buffer[kLineBytes];
    while (recv_exactly(far, buffer, sizeof buffer)) {
      if (send(far, buffer, sizeof buffer, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof buffer)) {
        return;
      }
    }
  });
  const std::string out = make_line(7);
  char back[kLineBytes];
  for (auto _ : state) {
    send(pair.near, out.data(), out.size(), MSG_NOSIGNAL);
    if (!recv_exactly(pair.near, back, sizeof back)) {
      state.SkipWithError("no echo");
      break;
    }
  }
  shutdown_socket(pair.near);
  echo.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EchoPlain)->UseRealTime();

}  // namespace
}  // namespace zb::sockets

BENCHMARK_MAIN();
