// The shared-file transport on a real disk: messages delivered per second from one process to
// another (sender commits every message to disk, the receiver polls one record per pass, calls
// its data reaction, stores the data block and marks the record deleted), the cost of one
// polling pass that finds nothing new, of one committed send on its own, and of a receiver
// taking messages that are all there already.
//
// Beside them, the ceiling: a plain loop that writes one record-sized block at the end of a
// file in the same folder and flushes it (pwrite + fdatasync), as a send must at least do.
//
// Every rate is per second of wall-clock time (on a disk a flush mostly waits, using little
// processor time). Run with --benchmark_repetitions=N to get medians. ZB_BENCH_DIR names the
// folder for the tables (default: a new folder in /tmp). bench/mailbox-figures.sh runs it on
// disk, on tmpfs and pinned to two cores, and counts system calls per message.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "framework/comm/mailbox.h"
#include "framework/comm/vetos.h"
#include "framework/core/eval.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/core/workareas.h"
#include "framework/framework.h"
#include "platform/dbf/dbf.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t delivered = 0;
int64_t sender = 0, receiver = 0;
std::string dir;

void veto(const std::string& name, const std::string& call, const std::string& res) {
  zb::set_global("ZB_FLAG3", zb::Value(3));
  zb::eval("ZB_NEWVETO(\"" + name + "\")");
  zb::Value& v = zb::global("ZB_VETOS").arr().back();
  zb::slot(v, zb::VETO_CIRCUIT) = zb::Value("C");
  zb::slot(v, zb::VETO_BRANCH) = zb::Value("B");
  zb::slot(v, zb::VETO_RESISTANCE) = zb::Value(res);
  zb::eval("ZB_NEWR(\"" + call + "\", \"Circuits\\C\\B\\" + res + "\")");
}

// Two servers of this process on one mailbox, with an accepted connection from SENDER to
// RECEIVER. A forked child acts as the sender; this process polls as the receiver.
void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  if (const char* d = std::getenv("ZB_BENCH_DIR")) {
    dir = d;
  } else {
    std::string tmpl = "/tmp/zb_bench.XXXXXX";
    dir = ::mkdtemp(tmpl.data());
    std::atexit([] { std::system(("rm -rf '" + dir + "'").c_str()); });
  }
  zb::register_all_functions();
  zb::ZB_ON();
  zb::register_function("ONRECV", [](zb::Args) {
    if (zb::eval("ZB_RTCON()").logical()) zb::eval("ZB_ACCCON()");
    if (zb::eval("ZB_RTSD()").logical()) ++delivered;
    return zb::Value();
  });
  using platform::dbf::FieldSpec;
  platform::dbf::create_table(
      dir + "/ZB1.DBF", {{"ZB_F1", 'C', 20, 0}, {"ZB_F2", 'C', 20, 0}, {"ZB_F3", 'C', 20, 0}});
  platform::dbf::create_table(dir + "/ZB2.DBF", {{"OP_CODE", 'C', 1, 0},
                                                 {"ZB_R1", 'C', 20, 0},
                                                 {"ZB_R2", 'C', 20, 0},
                                                 {"ZB_R3", 'C', 254, 0},
                                                 {"ZB_R4", 'C', 10, 0},
                                                 {"ZB_R5", 'C', 5, 0}});
  zb::eval("ZB_SVSP(\"" + dir + "\")");
  zb::eval("ZB_SVSL(\"2\")");
  zb::ZB_NEWSERVER(std::vector<zb::Value>{"SENDER", "Slave", "001"});
  sender = zb::global("ZB_AS").integer();
  zb::ZB_NEWSERVER(std::vector<zb::Value>{"RECEIVER", "Master", "002"});
  receiver = zb::global("ZB_AS").integer();
  veto("RECV", "ONRECV()", "RECV");
  zb::set_global("ZB_FLAG3", zb::Value(3));
  zb::eval("ZB_NEWCHANNEL(\"IN\")");
  zb::Value& ch = zb::global("ZB_CHANNELS").arr().back();
  zb::slot(ch, zb::CH_ATOM) = zb::Value("DATA");
  zb::slot(ch, zb::CH_SHELL) = zb::Value("K");
  zb::slot(ch, zb::CH_SUBSHELL) = zb::Value("P");
  zb::global("ZB_ATOMS").arr().push_back(zb::Value::array({receiver, 1, "DATA"}));
  zb::global("ZB_SHELLS").arr().push_back(zb::Value::array({receiver, 1, 1, "K"}));
  zb::global("ZB_SUBSHELLS").arr().push_back(zb::Value::array({receiver, 1, 1, 1, "P"}));
  zb::eval("ZB_SICH(\"IN\")");
  zb::eval("ZB_RECVETO(\"RECV\")");
  zb::eval("ZB_CVSER()");  // the receiver's first pass
  zb::set_global("ZB_AS", zb::Value(sender));
  zb::sysmem(zb::SM_TARGETS) = zb::Value::array({"RECEIVER"});
  zb::Value none[] = {zb::Value("1"), zb::Value("RECEIVER"), zb::Value("")};
  zb::Value r = zb::ZB_VSL2WRITEMSG(zb::Args(none, 3));
  zb::eval("ZB_CVFILE()");
  zb::server_slot(zb::SRV_CONNECTION_NO) = r;
  zb::set_global("ZB_AS", zb::Value(receiver));
  zb::eval("ZB_CVSER()");  // takes the request and accepts it
}

// Another process sends `n` data messages; this one takes them, polling one record per pass.
// With `backlog`, the sender has finished before the first pass. Returns the seconds from the
// start (of the sender, or with `backlog` of the first pass) until the last message was taken,
// or a negative number when they were not all taken within 60 s.
double deliver(int64_t n, bool backlog) {
  zb::eval("ZB_CVFILE()");  // no shared descriptor (and its locks) goes to the child
  delivered = 0;
  auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    zb::set_global("ZB_AS", zb::Value(sender));
    zb::sysmem(zb::SM_TARGETS) = zb::Value::array({"RECEIVER"});
    for (int64_t i = 0; i < n; ++i) zb::eval("ZB_CSD(\"message " + std::to_string(i) + "\")");
    ::_exit(0);
  }
  int status = 0;
  if (backlog) {
    ::waitpid(child, &status, 0);
    start = Clock::now();
  }
  zb::set_global("ZB_AS", zb::Value(receiver));
  const auto deadline = start + std::chrono::seconds(60);
  while (delivered < n && Clock::now() < deadline) zb::ZB_CVSER({});
  const auto end = Clock::now();
  if (!backlog) ::waitpid(child, &status, 0);
  return delivered < n ? -1 : std::chrono::duration<double>(end - start).count();
}

// Times deliver(n, backlog) for each iteration, n = the benchmark's argument.
void time_deliveries(benchmark::State& state, bool backlog, const char* failure) {
  setup();
  for (auto _ : state) {
    const double seconds = deliver(state.range(0), backlog);
    if (seconds < 0) state.SkipWithError(failure);
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Sender and receiver at work together.
void BM_DeliveredAcrossProcesses(benchmark::State& state) {
  time_deliveries(state, false, "messages were not delivered in 60 s");
}
BENCHMARK(BM_DeliveredAcrossProcesses)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The receiver alone, taking messages that were all committed before it started.
void BM_ReceiveCommittedBacklog(benchmark::State& state) {
  time_deliveries(state, true, "messages were not taken in 60 s");
}
BENCHMARK(BM_ReceiveCommittedBacklog)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The ceiling: one 311-byte block (a mailbox record) appended with pwrite and flushed with
// fdatasync, in the mailbox's folder.
void BM_PlainWriteAndFlush(benchmark::State& state) {
  setup();
  const std::string path = dir + "/plain.dat";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) state.SkipWithError("cannot create the plain file");
  const std::string block(311, 'x');
  off_t at = 0;
  for (auto _ : state) {
    if (::pwrite(fd, block.data(), block.size(), at) != static_cast<ssize_t>(block.size()) ||
        ::fdatasync(fd) != 0) {
      state.SkipWithError("write failed");
      break;
    }
    at += static_cast<off_t>(block.size());
  }
  ::close(fd);
  ::unlink(path.c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainWriteAndFlush)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor: the bare system calls that the mailbox's sequence needs, on a mailbox-shaped table
// in the same folder, with nothing else around them. A send: the table lock, the record (with the
// end mark after it) in one pwrite, the record count in one more, fdatasync, unlock. A taken
// record: fstat (is there more?), the record in one pread, its record lock, the deleted flag in
// one pwrite, unlock. Whatever a real send or take costs above these is ours to cut.
struct FloorTable {
  int fd = -1;
  int64_t header = 0, length = 0, count = 0;

  explicit FloorTable(const std::string& path) {
    platform::dbf::create_table(path, {{"OP_CODE", 'C', 1, 0},
                                       {"ZB_R1", 'C', 20, 0},
                                       {"ZB_R2", 'C', 20, 0},
                                       {"ZB_R3", 'C', 254, 0},
                                       {"ZB_R4", 'C', 10, 0},
                                       {"ZB_R5", 'C', 5, 0}});
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    unsigned char h[12] = {};
    if (fd < 0 || ::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return;
    header = h[8] | (h[9] << 8);
    length = h[10] | (h[11] << 8);
  }
  ~FloorTable() {
    if (fd >= 0) ::close(fd);
  }
  bool ok() const { return fd >= 0 && length > 0; }

  static bool lock(int fd, short type, int64_t start, int64_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
  }

  // One send as the sequence has it; false when a call failed (a held lock included).
  bool send(const std::string& record) {
    if (!lock(fd, F_WRLCK, platform::dbf::kLockBase, platform::dbf::kTableLockLength)) return false;
    const unsigned char n[4] = {static_cast<unsigned char>(count + 1),
                                static_cast<unsigned char>((count + 1) >> 8),
                                static_cast<unsigned char>((count + 1) >> 16),
                                static_cast<unsigned char>((count + 1) >> 24)};
    const bool ok = ::pwrite(fd, record.data(), record.size(), header + count * length) ==
                        static_cast<ssize_t>(record.size()) &&
                    ::pwrite(fd, n, 4, 4) == 4 && ::fdatasync(fd) == 0;
    lock(fd, F_UNLCK, platform::dbf::kLockBase, platform::dbf::kTableLockLength);
    count += ok;
    return ok;
  }

  // Takes record `n` (1-based) if the file holds it: true when it was taken.
  bool take(int64_t n, std::string& buf) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < header + n * length) return false;
    const int64_t at = header + (n - 1) * length;
    if (::pread(fd, buf.data(), buf.size(), at) != static_cast<ssize_t>(buf.size())) return false;
    if (!lock(fd, F_WRLCK, platform::dbf::kLockBase + n, 1)) return false;
    const bool ok = ::pwrite(fd, "*", 1, at) == 1;
    lock(fd, F_UNLCK, platform::dbf::kLockBase + n, 1);
    return ok;
  }
};

// A record as a send writes it: the bytes of one message and the end mark after them.
std::string floor_record(const FloorTable& t) {
  std::string r(static_cast<size_t>(t.length), ' ');
  r.replace(0, 14, " 3SENDER      ");
  return r + '\x1A';
}

void BM_FloorSend(benchmark::State& state) {
  setup();
  const std::string path = dir + "/FLOOR.DBF";
  FloorTable t(path);
  if (!t.ok()) state.SkipWithError("cannot make the floor table");
  const std::string record = floor_record(t);
  for (auto _ : state) {
    if (!t.send(record)) {
      state.SkipWithError("a send failed");
      break;
    }
  }
  ::unlink(path.c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloorSend)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_FloorTake(benchmark::State& state) {
  setup();
  const std::string path = dir + "/FLOOR.DBF";
  FloorTable t(path);
  if (!t.ok()) state.SkipWithError("cannot make the floor table");
  constexpr int64_t kBacklog = 4096;  // taken over and over: the flag is written each time
  if (::ftruncate(t.fd, t.header + kBacklog * t.length + 1) != 0)
    state.SkipWithError("cannot grow the floor table");
  std::string buf(static_cast<size_t>(t.length), ' ');
  int64_t n = 0;
  for (auto _ : state) {
    if (!t.take(n % kBacklog + 1, buf)) {
      state.SkipWithError("a take failed");
      break;
    }
    ++n;
  }
  ::unlink(path.c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloorTake)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor from process to process: a forked child sends `n` floor messages (retrying a send
// while the receiver holds a record lock), this process takes each one as soon as the file holds
// it and its record lock can be had.
void BM_FloorDelivered(benchmark::State& state) {
  setup();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    const std::string path = dir + "/FLOOR.DBF";
    FloorTable t(path);
    if (!t.ok()) {
      state.SkipWithError("cannot make the floor table");
      break;
    }
    const std::string record = floor_record(t);
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
      t.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);  // its own open: its own locks
      const auto give_up = Clock::now() + std::chrono::seconds(60);
      for (int64_t i = 0; i < n && Clock::now() < give_up;) i += t.send(record);
      ::_exit(0);
    }
    std::string buf(static_cast<size_t>(t.length), ' ');
    const auto deadline = start + std::chrono::seconds(60);
    int64_t taken = 0;
    while (taken < n && Clock::now() < deadline) taken += t.take(taken + 1, buf);
    const auto end = Clock::now();
    int status = 0;
    ::waitpid(child, &status, 0);
    ::unlink(path.c_str());
    if (taken < n) state.SkipWithError("floor messages were not taken in 60 s");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FloorDelivered)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The sender alone: one message appended under the table lock and committed to disk.
void BM_SendOneCommittedMessage(benchmark::State& state) {
  setup();
  zb::set_global("ZB_AS", zb::Value(sender));
  zb::sysmem(zb::SM_TARGETS) = zb::Value::array({"RECEIVER"});
  zb::Value text("message");
  for (auto _ : state) zb::call_function("ZB_CSD", zb::Args(&text, 1));
  state.SetItemsProcessed(state.iterations());
  // Let the receiver catch up, so that later runs start on an empty backlog.
  zb::set_global("ZB_AS", zb::Value(receiver));
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    const int64_t before = zb::server_slot(zb::SRV_MAIL_POS).integer();
    zb::ZB_CVSER({});
    if (zb::server_slot(zb::SRV_MAIL_POS).integer() == before || Clock::now() > deadline) break;
  }
}
BENCHMARK(BM_SendOneCommittedMessage)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A polling pass that finds nothing new: one fstat of the parked mailbox, whose size and time
// are those of the last pass.
void BM_PollNothingNew(benchmark::State& state) {
  setup();
  zb::set_global("ZB_AS", zb::Value(receiver));
  zb::ZB_CVSER({});
  for (auto _ : state) zb::ZB_CVSER({});
}
BENCHMARK(BM_PollNothingNew)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
