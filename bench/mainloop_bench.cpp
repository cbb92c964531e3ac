// The main loop firing one circuit with one branch of ten resistances: resistance firings per
// second, with the reactions as C++ functions and as zbsh code blocks (DEFINE).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/core/circuits.h"
#include "framework/core/eval.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/mainloop.h"
#include "framework/core/reactions.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/framework.h"

namespace {

constexpr int kResistances = 10;
constexpr int64_t kFiringsPerRun = 100'000;  // one ZB_FIREON run, ended by ZB_SHUTDOWN

int64_t firings = 0;
int64_t target = 0;

// A fresh framework state with server S, circuit C (on), branch B (on) and resistances R1-R10,
// each registered under its address with the call string NAMEk().
void build_tree(const std::string& name) {
  zb::register_all_functions();
  zb::ZB_ON();
  zb::eval("ZB_NEWSERVER(\"S\", \"Slave\", \"000\")");
  zb::set_global("ZB_FLAG3", zb::Value(2));
  zb::eval("ZB_NEWCIRCUIT(\"C\")");
  zb::eval("ZB_MSWITCH(\"ON\")");
  zb::eval("ZB_NEWBRANCH(\"B\")");
  zb::eval("ZB_BSWITCH(\"ON\")");
  for (int k = 1; k <= kResistances; ++k) {
    std::string r = "R" + std::to_string(k);
    zb::ZB_NRESIS(std::vector<zb::Value>{r});
    zb::ZB_NEWR(std::vector<zb::Value>{name + std::to_string(k) + "()", "Circuits\\C\\B\\" + r});
  }
}

// Runs ZB_FIREON until kFiringsPerRun more resistances have fired; the reactions shut the
// server down when `target` is reached.
void run_loop(benchmark::State& state) {
  for (auto _ : state) {
    zb::server_slot(zb::SRV_SHUTDOWN) = zb::Value(false);
    target = firings + kFiringsPerRun;
    zb::ZB_FIREON();
  }
  state.SetItemsProcessed(state.iterations() * kFiringsPerRun);
}

void BM_FireNativeReactions(benchmark::State& state) {
  build_tree("NATIVE");
  for (int k = 1; k <= kResistances; ++k)
    zb::register_function("NATIVE" + std::to_string(k), [](zb::Args) {
      if (++firings >= target) zb::ZB_SHUTDOWN();
      return zb::Value();
    });
  run_loop(state);
}
BENCHMARK(BM_FireNativeReactions)->Unit(benchmark::kMillisecond);

void BM_FireCodeBlockReactions(benchmark::State& state) {
  build_tree("BLOCK");
  zb::set_global("FIRED", zb::Value(0));
  zb::set_global("TARGET", zb::Value(0));
  for (int k = 1; k <= kResistances; ++k)
    zb::eval("DEFINE(\"BLOCK" + std::to_string(k) +
             "\", {|| FIRED := FIRED + 1, IIF(FIRED >= TARGET, ZB_SHUTDOWN(), NIL)})");
  for (auto _ : state) {
    zb::server_slot(zb::SRV_SHUTDOWN) = zb::Value(false);
    zb::set_global("TARGET", zb::Value(zb::global("FIRED").integer() + kFiringsPerRun));
    zb::ZB_FIREON();
  }
  state.SetItemsProcessed(state.iterations() * kFiringsPerRun);
}
BENCHMARK(BM_FireCodeBlockReactions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
