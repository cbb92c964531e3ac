// Benchmarks of the data model: loading and walking a large subshell, and searching a large
// virtual data file.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "framework/data/address.h"
#include "framework/data/atoms.h"
#include "framework/data/elements.h"
#include "framework/data/subshells.h"
#include "framework/data/vdf.h"
#include "framework/framework_test_support.h"

namespace zb {
namespace {

constexpr int kElectrons = 10000;

// Calls the native function directly, which keeps script parsing and lookup by name out of the
// measured time.
Value call(Value (*fn)(Args), std::vector<Value> args = {}) { return fn(args); }

void data_section() {
  testing::fresh_state();
  call(ZB_NEWSERVER, {"S1", "Slave", "000"});
  // With ZB_FLAG3 at 1 the channel step does nothing, and the other two flags at 1 make the calls
  // create records.
  set_global("ZB_FLAG3", Value(1));
  set_global("ZB_FLAG", Value(1));
  set_global("ZB_FLAG2", Value(1));
}

void select(const char* atom, const char* shell, const char* subshell) {
  call(ZB_SELECT, {1, atom});
  call(ZB_SELECT, {2, shell});
  call(ZB_SELECT, {3, subshell});
}

// A subshell of 10,000 variables, loaded into globals and walked element by element.
void BM_LoadAndWalkSubshell(benchmark::State& state) {
  data_section();
  call(ZB_NEWATOM, {"OTHER"});
  call(ZB_NEWSHELL, {"S"});
  call(ZB_NEWSUBSHELL, {"SS"});
  // An electron of another subshell placed first, so the load has to tell records apart by owner.
  call(ZB_NEWVAR, {"NOISE", 1, 0});
  call(ZB_NEWATOM, {"BIG"});
  call(ZB_NEWSHELL, {"SHELL"});
  call(ZB_NEWSUBSHELL, {"SUB"});
  // Every tenth electron has type 2, the others type 1. The value equals the index, which gives
  // the walk a sum to check.
  for (int i = 0; i < kElectrons; ++i)
    call(ZB_NEWVAR, {"V" + std::to_string(i), i % 10 == 0 ? 2 : 1, i});
  select("BIG", "SHELL", "SUB");
  for (auto _ : state) {
    call(ZB_LOADSUBSHELL);
    call(ZB_GTFE);
    int64_t n = call(ZB_AEC).integer();
    int64_t sum = 0;
    for (int64_t i = 0; i < n; ++i) {
      benchmark::DoNotOptimize(call(ZB_ENAME));
      sum += call(ZB_EVALUE).integer();
      call(ZB_GTNE);
    }
    // The values 0 to 9,999 add up to 10,000 * 9,999 / 2 = 49,995,000; a skipped or repeated
    // element would normally change that sum.
    if (n != kElectrons || sum != int64_t{kElectrons} * (kElectrons - 1) / 2)
      state.SkipWithError("wrong walk");
  }
  state.SetItemsProcessed(state.iterations() * kElectrons);
}
BENCHMARK(BM_LoadAndWalkSubshell)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// A virtual data file of 10,000 records searched with a two-field condition that only the last
// record satisfies.
void BM_SearchAbout(benchmark::State& state) {
  data_section();
  call(ZB_NEWATOM, {"FILES"});
  call(ZB_NEWSHELL, {"STRUCT"});
  call(ZB_NEWSUBSHELL, {"PEOPLE"});
  call(ZB_NEWVAR, {"NAME_C_20", 1});
  call(ZB_NEWVAR, {"AGE_N_3", 1});
  // The second PEOPLE subshell, under DATA, stays empty and receives the records; the one under
  // STRUCT defines the fields.
  call(ZB_NEWSHELL, {"DATA"});
  call(ZB_NEWSUBSHELL, {"PEOPLE"});
  call(ZB_NVDF, {"PEOPLE", "FILES", "STRUCT", "PEOPLE", "FILES", "DATA", "PEOPLE"});
  call(ZB_OVDF, {"PEOPLE"});
  for (int i = 0; i < kElectrons; ++i) {
    call(ZB_ADDNR);
    // Fields are filled through globals named without the type and length suffix, then ZB_UR
    // writes them to the record just added.
    set_global("NAME", Value(i == kElectrons - 1 ? "ZED" : "P" + std::to_string(i)));
    set_global("AGE", Value(i % 90));
    call(ZB_UR);
  }
  // AGE is i % 90 and so never negative: the first half holds for each record and the name
  // decides.
  const Value condition("AGE >= 0 .AND. NAME = 'ZED'");
  for (auto _ : state) {
    call(ZB_SEARABOUT, {condition});
    // The match is the last record, so its number must be 10,000, which shows that the search went
    // through the whole file.
    if (!call(ZB_TAR).logical() || call(ZB_GRN).integer() != kElectrons)
      state.SkipWithError("wrong search result");
  }
  state.SetItemsProcessed(state.iterations() * kElectrons);
}
BENCHMARK(BM_SearchAbout)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace zb

BENCHMARK_MAIN();
