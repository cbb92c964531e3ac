// The evaluator against Lua 5.4 and Python 3 doing the same loops: 1,000,000 calls of a
// defined function, a string-building loop and an array-walking loop. zbsh code runs in this
// process; lua5.4 and python3 run as child processes that time their own loop, so their start
// is not counted. Every loop is timed in processor time of its own process (Lua's os.clock,
// Python's process_time, the zbsh loop's CLOCK_PROCESS_CPUTIME_ID), so that other work on a
// shared machine does not count. Compare the medians of one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "framework/core/eval.h"
#include "framework/core/globals.h"
#include "framework/core/state.h"
#include "framework/framework.h"
#include "platform/process/process.h"

namespace {

struct Job {
  const char* setup;   // zbsh lines run once
  const char* loop;    // the zbsh line timed
  const char* lua;     // a Lua chunk that prints the seconds its loop took
  const char* python;  // the same in Python
};

const Job kCalls{"DEFINE(\"F\", {|x| x + 1})\nn := 0",
                 "ASCAN(ARRAY(1000000), {|x| n := F(n), .F.})",
                 "local function f(x) return x + 1 end local n = 0 local t = os.clock() "
                 "for i = 1, 1000000 do n = f(n) end print(os.clock() - t)",
                 "import time\ndef f(x):\n    return x + 1\nt = time.process_time()\nn = 0\n"
                 "for i in range(1000000):\n    n = f(n)\nprint(time.process_time() - t)\n"};

const Job kStrings{
    "s := \"\"\nDEFINE(\"BUILD\", {|| s := \"\", ASCAN(ARRAY(20000), {|x| s := s + \"ab\", .F.})})",
    "BUILD()",
    "local t = os.clock() local s = '' for i = 1, 20000 do s = s .. 'ab' end "
    "print(os.clock() - t)",
    "import time\nt = time.process_time()\ns = ''\nfor i in range(20000):\n    s = s + 'ab'\n"
    "print(time.process_time() - t)\n"};

const Job kArray{
    "a := ARRAY(1000000)\nk := 0\nASCAN(a, {|x| k := k + 1, a[k] := k, .F.})\ntotal := 0\n"
    "DEFINE(\"WALK\", {|| total := 0, ASCAN(a, {|x| total := total + x, .F.})})",
    "WALK()",
    "local a = {} for i = 1, 1000000 do a[i] = i end local t = os.clock() local total = 0 "
    "for i = 1, #a do total = total + a[i] end print(os.clock() - t)",
    "import time\na = list(range(1, 1000001))\nt = time.process_time()\ntotal = 0\n"
    "for x in a:\n    total = total + x\nprint(time.process_time() - t)\n"};

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void run_zbsh(benchmark::State& state, const Job& job) {
  zb::register_all_functions();
  zb::ZB_ON();
  std::string setup = job.setup;
  for (size_t b = 0, e; b < setup.size(); b = e + 1) {
    e = setup.find('\n', b);
    if (e == std::string::npos) e = setup.size();
    zb::eval(setup.substr(b, e - b));
  }
  for (auto _ : state) {
    double start = cpu_seconds();
    benchmark::DoNotOptimize(zb::eval(job.loop));
    state.SetIterationTime(cpu_seconds() - start);
  }
}

// Runs `program` with the chunk in a file and takes the seconds it prints as the iteration time.
void run_child(benchmark::State& state, const char* program, const char* chunk) {
  std::string file = "/tmp/zb_bench_eval_" + std::to_string(getpid());
  if (FILE* f = std::fopen(file.c_str(), "w")) {
    std::fputs(chunk, f);
    std::fclose(f);
  }
  std::string command = std::string(program) + " " + file + " 2>/dev/null";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    double seconds = -1;
    if (p) {
      if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
      pclose(p);
    }
    if (seconds < 0) {
      state.SkipWithError((std::string(program) + " is not installed or failed").c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
  std::remove(file.c_str());
}

void BM_CallsZbsh(benchmark::State& s) { run_zbsh(s, kCalls); }
void BM_CallsLua(benchmark::State& s) { run_child(s, "lua5.4", kCalls.lua); }
void BM_CallsPython(benchmark::State& s) { run_child(s, "python3", kCalls.python); }
void BM_StringsZbsh(benchmark::State& s) { run_zbsh(s, kStrings); }
void BM_StringsLua(benchmark::State& s) { run_child(s, "lua5.4", kStrings.lua); }
void BM_StringsPython(benchmark::State& s) { run_child(s, "python3", kStrings.python); }
void BM_ArrayZbsh(benchmark::State& s) { run_zbsh(s, kArray); }
void BM_ArrayLua(benchmark::State& s) { run_child(s, "lua5.4", kArray.lua); }
void BM_ArrayPython(benchmark::State& s) { run_child(s, "python3", kArray.python); }

BENCHMARK(BM_CallsZbsh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CallsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CallsPython)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_StringsZbsh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_StringsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_StringsPython)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ArrayZbsh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ArrayLua)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ArrayPython)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
