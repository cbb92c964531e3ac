// Lookups by name at 1,000 and 100,000 records: the record looked for is the last one, so a
// scan from the first record would pass all the others.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/core/circuits.h"
#include "framework/core/eval.h"
#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/framework.h"

namespace {

void fresh_server() {
  zb::register_all_functions();
  zb::ZB_ON();
  zb::eval("ZB_NEWSERVER(\"S\", \"Slave\", \"000\")");
  zb::set_global("ZB_FLAG3", zb::Value(2));
}

// ZB_WCIRCUIT among `n` circuits of the active server.
void BM_SelectCircuit(benchmark::State& state) {
  fresh_server();
  for (int64_t i = 1; i <= state.range(0); ++i)
    zb::ZB_NEWCIRCUIT(std::vector<zb::Value>{"C" + std::to_string(i)});
  zb::Value name(" c" + std::to_string(state.range(0)) + " ");
  for (auto _ : state) benchmark::DoNotOptimize(zb::ZB_WCIRCUIT(zb::Args(&name, 1)));
  if (zb::server_slot(zb::SRV_SEL_CIRCUIT).integer() != state.range(0))
    state.SkipWithError("wrong circuit selected");
}
BENCHMARK(BM_SelectCircuit)->Arg(1000)->Arg(100000);

// ZB_WBRANCH among `n` branches of the selected circuit.
void BM_SelectBranch(benchmark::State& state) {
  fresh_server();
  zb::ZB_NEWCIRCUIT(std::vector<zb::Value>{"C"});
  for (int64_t i = 1; i <= state.range(0); ++i)
    zb::ZB_NEWBRANCH(std::vector<zb::Value>{"B" + std::to_string(i)});
  zb::eval("ZB_WCIRCUIT(\"C\")");
  zb::Value name("b" + std::to_string(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zb::ZB_WBRANCH(zb::Args(&name, 1)));
  if (zb::server_slot(zb::SRV_SEL_BRANCH).integer() != state.range(0))
    state.SkipWithError("wrong branch selected");
}
BENCHMARK(BM_SelectBranch)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
