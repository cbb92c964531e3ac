// Start-up of the translator program: from starting build/bin/lomvar to its main window shown
// (mapped on a private X server), and its resident memory at that moment. Each iteration starts
// a new process and closes it again through the window's close request (not timed).
#include <benchmark/benchmark.h>

#include <chrono>

#include "tests/gui/x_session.h"

namespace {

using lomvar::xtest::Child;

lomvar::xtest::XServer& server() {
  static lomvar::xtest::XServer s;
  return s;
}

void BM_StartupToMainWindow(benchmark::State& state) {
  lomvar::xtest::XClient x;
  if (!x.connect(server().display())) {
    state.SkipWithError("no X server");
    return;
  }
  double rss_sum = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Child app = lomvar::xtest::spawn(
        {LOMVAR_BIN}, {"DISPLAY=" + server().display(), "QT_QPA_PLATFORM=xcb"}, "/tmp");
    const uint32_t w = x.wait_for_window("Lomvar", 10000, 1);
    const auto shown = std::chrono::steady_clock::now();
    const long rss = lomvar::xtest::resident_bytes(app);
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    if (!w || rss < 0) {
      lomvar::xtest::wait_exit(app, 0);
      state.SkipWithError("main window not shown");
      return;
    }
    rss_sum += static_cast<double>(rss);
    ++runs;
    x.close_window(w);
    if (lomvar::xtest::wait_exit(app, 10000) != 0) {
      state.SkipWithError("program did not end with status 0");
      return;
    }
  }
  state.counters["rss_MB"] = rss_sum / runs / (1024.0 * 1024.0);
}
BENCHMARK(BM_StartupToMainWindow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!server().start()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
