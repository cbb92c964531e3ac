// ZB_CALLR and ZB_GRFUNC of a registered reaction with 10, 1,000 and 100,000 reactions
// registered, and evaluation of a parsed condition against globals. The calls by address also
// report the heap allocations made per call ("allocs").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <new>

#include "framework/core/eval.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/reactions.h"
#include "framework/core/state.h"
#include "framework/framework.h"

namespace {
int64_t allocations = 0;
}  // namespace

// Every allocation of the program is counted. The replacements stay out of line, so that the
// compiler does not see malloc() and free() meet the new and delete it pairs them with, and warn.
[[gnu::noinline]] void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

int64_t counter = 0;

// The allocations made per iteration while `state` ran, as a counter of the benchmark.
class AllocationCount {
 public:
  explicit AllocationCount(benchmark::State& state) : state_(state), start_(allocations) {}
  ~AllocationCount() {
    state_.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations - start_),
                                                   benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  int64_t start_;
};

// A fresh state with `entries` reactions of server 1; the one called is registered last, so a
// scan of the registry would pass all the others first.
void setup_registry(int64_t entries = 10) {
  zb::register_all_functions();
  zb::ZB_ON();
  zb::set_global("ZB_AS", zb::Value(1));
  zb::register_function("BUMP", [](zb::Args) {
    ++counter;
    return zb::Value();
  });
  for (int64_t i = 1; i < entries; ++i)
    zb::ZB_NEWR(std::vector<zb::Value>{"BUMP()", "Circuits\\C\\B\\R" + std::to_string(i)});
  zb::ZB_NEWR(std::vector<zb::Value>{"BUMP()", "Circuits\\C\\B\\TARGET"});
}

// Calls `fn` with the address `text` in the benchmark's loop, once before it so that the answer
// is remembered, and counts the allocations of the loop.
void call_repeatedly(benchmark::State& state, zb::Value (*fn)(zb::Args), const char* text) {
  setup_registry(state.range(0));
  zb::Value address(text);
  fn(zb::Args(&address, 1));
  AllocationCount allocs(state);
  for (auto _ : state) benchmark::DoNotOptimize(fn(zb::Args(&address, 1)));
}

void BM_Callr(benchmark::State& state) {
  call_repeatedly(state, zb::ZB_CALLR, "Circuits\\C\\B\\TARGET");
}
BENCHMARK(BM_Callr)->Arg(10)->Arg(1000)->Arg(100000);

// The same call with an argument list written after the address, as "...\\TARGET(7)" calls
// "BUMP(7)".
void BM_CallrWithArguments(benchmark::State& state) {
  call_repeatedly(state, zb::ZB_CALLR, "Circuits\\C\\B\\TARGET(7)");
}
BENCHMARK(BM_CallrWithArguments)->Arg(10);

// Calls that go round `state.range(0)` addresses of 1,000 registered reactions in turn, as a main
// loop firing many resistances does.
void BM_CallrInTurn(benchmark::State& state) {
  setup_registry(1000);
  std::vector<zb::Value> addresses;
  for (int64_t i = 1; i <= state.range(0); ++i)
    addresses.emplace_back("Circuits\\C\\B\\R" + std::to_string(i));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zb::ZB_CALLR(zb::Args(&addresses[next], 1)));
    if (++next == addresses.size()) next = 0;
  }
}
BENCHMARK(BM_CallrInTurn)->Arg(10)->Arg(100)->Arg(900);

void BM_Grfunc(benchmark::State& state) {
  call_repeatedly(state, zb::ZB_GRFUNC, "Circuits\\C\\B\\TARGET");
}
BENCHMARK(BM_Grfunc)->Arg(10)->Arg(1000)->Arg(100000);

void BM_DirectStdFunction(benchmark::State& state) {
  std::function<zb::Value(zb::Args)> fn = [](zb::Args) {
    ++counter;
    return zb::Value();
  };
  benchmark::DoNotOptimize(fn);
  for (auto _ : state) benchmark::DoNotOptimize(fn(zb::Args{}));
}
BENCHMARK(BM_DirectStdFunction);

void BM_ParsedCondition(benchmark::State& state) {
  setup_registry();
  zb::set_global("AGE", zb::Value(31));
  zb::set_global("NAME", zb::Value("BOBBY"));
  zb::ParseResult r = zb::parse_expression("AGE > 30 .AND. NAME = \"BOB\"");
  for (auto _ : state) benchmark::DoNotOptimize(zb::evaluate(r.expr));
}
BENCHMARK(BM_ParsedCondition);

void BM_ConditionByText(benchmark::State& state) {
  setup_registry();
  zb::set_global("AGE", zb::Value(31));
  zb::set_global("NAME", zb::Value("BOBBY"));
  for (auto _ : state) benchmark::DoNotOptimize(zb::eval("AGE > 30 .AND. NAME = \"BOB\""));
}
BENCHMARK(BM_ConditionByText);

}  // namespace

BENCHMARK_MAIN();
