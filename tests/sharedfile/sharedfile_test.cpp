// The shared-file transport between real zbsh processes: concurrent writers, a writer killed
// in the middle of a storm, a mailbox corrupted under a polling server, and two server
// programs holding a conversation. Every process is waited for with a deadline and killed when
// it overstays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbf/dbf.h"
#include "tests/support/shell.h"

namespace {

using namespace std::chrono_literals;
using zb::testing::run_shell;
using Clock = std::chrono::steady_clock;

std::string env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}
std::string zbsh() { return env("ZB_BIN", ZB_BIN_DIR) + "/zbsh"; }
std::string source(const std::string& rel) { return env("ZB_SOURCE", ZB_SOURCE_DIR) + "/" + rel; }
std::string script(const std::string& name) { return source("tests/sharedfile/" + name); }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

// A zbsh process with its standard output and error in files.
struct Proc {
  pid_t pid = -1;
  std::string out, err;
  int status = -1;  // exit status, or -1 - signal when killed by a signal
  bool finished = false;

  std::string stdout_text() const { return slurp(out); }
  std::string stderr_text() const { return slurp(err); }
};

Proc start(const std::string& dir, const std::string& tag, std::vector<std::string> args) {
  Proc p;
  p.out = dir + "/" + tag + ".out";
  p.err = dir + "/" + tag + ".err";
  args.insert(args.begin(), zbsh());
  // Opened (and emptied) before the fork, so that nothing an earlier process left there is
  // read as this one's output.
  const int o = ::open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int e = ::open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  p.pid = ::fork();
  if (p.pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::setsid();  // no controlling terminal: the console never waits for a key
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(o);
  ::close(e);
  return p;
}

// Waits for `p` until `deadline`; kills it when it is still running then. True when it ended
// by itself.
bool finish(Proc& p, Clock::time_point deadline) {
  while (!p.finished) {
    int raw = 0;
    const pid_t r = ::waitpid(p.pid, &raw, WNOHANG);
    if (r == p.pid) {
      p.finished = true;
      p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1 - WTERMSIG(raw);
      return true;
    }
    if (Clock::now() > deadline) {
      ::kill(p.pid, SIGKILL);
      ::waitpid(p.pid, &raw, 0);
      p.finished = true;
      p.status = -1 - SIGKILL;
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Waits until `ready(p)` holds (or the deadline passes, or p ends); true when it holds.
template <typename Ready>
bool await(const Proc& p, Ready ready, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (ready(p)) return true;
    int raw = 0;
    if (::waitpid(p.pid, &raw, WNOHANG | WNOWAIT) == p.pid) return ready(p);
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// One mailbox record as read through the table layer.
struct Message {
  std::string op, r1, r2, r3, r4, r5;
  bool deleted = false;
};

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<Message> read_mailbox(const std::string& path) {
  std::unique_ptr<platform::dbf::Table> t;
  platform::dbf::Status s = platform::dbf::Table::open(path, platform::dbf::OpenMode::kShared, t);
  EXPECT_TRUE(s.ok) << s.message;
  std::vector<Message> out;
  if (!s.ok) return out;
  for (int64_t n = 1; n <= t->record_count(); ++n) {
    EXPECT_TRUE(t->go_to(n).ok);
    Message m;
    std::string* dst[] = {&m.op, &m.r1, &m.r2, &m.r3, &m.r4, &m.r5};
    const char* names[] = {"OP_CODE", "ZB_R1", "ZB_R2", "ZB_R3", "ZB_R4", "ZB_R5"};
    for (int i = 0; i < 6; ++i) {
      t->read_field(names[i], *dst[i]);
      if (i != 4) *dst[i] = rtrim(*dst[i]);
    }
    m.deleted = t->deleted();
    out.push_back(m);
  }
  return out;
}

class SharedFileProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::string(::testing::TempDir()) + "zb_mailbox.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    Proc make = start(dir_, "create", {source("tools/zbsh/examples/create-tables.zb"), dir_});
    ASSERT_TRUE(finish(make, Clock::now() + 20s));
    ASSERT_EQ(make.status, 0) << make.stderr_text();
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string mailbox() const { return dir_ + "/ZB2.DBF"; }
  Proc writer(int id, int count) {
    return start(dir_, "w" + std::to_string(id),
                 {script("writer.zb"), dir_, std::to_string(id), std::to_string(count)});
  }
  // Record numbers a writer reported as committed (one per console line; a line break comes
  // before each line, so the last number may run into the error report that follows it).
  static std::vector<int64_t> committed(const Proc& p) {
    std::vector<int64_t> out;
    for (const std::string& l : lines_of(p.stderr_text())) {
      const size_t digits = l.find_first_not_of("0123456789");
      if (digits == std::string::npos || (digits > 0 && l.substr(digits) == "Runtime Error"))
        out.push_back(std::stoll(l.substr(0, digits)));
    }
    return out;
  }
  // Checks that record `n` holds message `i` of writer `id`, as writer.zb writes it.
  static void expect_message(const Message& m, int id, int64_t i) {
    EXPECT_EQ(m.op, "3");
    EXPECT_EQ(m.r1, "W" + std::to_string(id));
    EXPECT_EQ(m.r2, "READER");
    EXPECT_EQ(m.r3, "w" + std::to_string(id) + "-" + std::to_string(i));
    char conn[16];
    std::snprintf(conn, sizeof conn, "%10d", id);
    EXPECT_EQ(m.r4, conn);
    EXPECT_EQ(m.r5, "FALSE");
    EXPECT_FALSE(m.deleted);
  }

  std::string dir_;
};

TEST_F(SharedFileProcesses, EightWritersAppendEightThousandIntactRecords) {
  std::vector<Proc> writers;
  for (int id = 1; id <= 8; ++id) writers.push_back(writer(id, 1000));
  const auto deadline = Clock::now() + 120s;
  std::set<int64_t> all;
  for (int id = 1; id <= 8; ++id) {
    Proc& w = writers[id - 1];
    ASSERT_TRUE(finish(w, deadline)) << "writer " << id << " overstayed";
    EXPECT_EQ(w.status, 0) << w.stderr_text();
    EXPECT_EQ(w.stderr_text().find("Lock Process Failed"), std::string::npos);
    EXPECT_EQ(w.stdout_text(), "sent 1000\n");
    std::vector<int64_t> recs = committed(w);
    EXPECT_EQ(recs.size(), 1000u);
    all.insert(recs.begin(), recs.end());
  }
  EXPECT_EQ(all.size(), 8000u);
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), 8000);

  // Every record intact, each writer's messages in its own order.
  std::vector<Message> box = read_mailbox(mailbox());
  ASSERT_EQ(box.size(), 8000u);
  std::map<int, int64_t> next;
  for (const Message& m : box) {
    const int id = m.r1.size() > 1 ? std::atoi(m.r1.c_str() + 1) : 0;
    ASSERT_TRUE(id >= 1 && id <= 8) << m.r1;
    expect_message(m, id, ++next[id]);
  }
  for (int id = 1; id <= 8; ++id) EXPECT_EQ(next[id], 1000);

  // The same in a reader that is not ours, and all eight servers in the server table.
  int status = 0;
  std::vector<std::string> dump = lines_of(run_shell("dbfdump '" + mailbox() + "'", status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(dump.size(), 8001u);
  std::set<std::string> texts;
  for (size_t i = 1; i < dump.size(); ++i) {
    std::istringstream fields(dump[i]);
    std::string op, r1, r2, r3, r4, r5, extra;
    fields >> op >> r1 >> r2 >> r3 >> r4 >> r5;
    EXPECT_TRUE(op == "3" && r2 == "READER" && r5 == "FALSE" && !(fields >> extra)) << dump[i];
    EXPECT_EQ(r3.substr(0, r1.size()), "w" + r1.substr(1)) << dump[i];
    texts.insert(r3);
  }
  EXPECT_EQ(texts.size(), 8000u);
  dump = lines_of(run_shell("dbfdump '" + dir_ + "/ZB1.DBF'", status));
  EXPECT_EQ(dump.size(), 9u);
}

TEST_F(SharedFileProcesses, WriterKilledMidStormLeavesAnOpenableTableWithEveryCommittedRecord) {
  std::vector<Proc> writers;
  for (int id = 1; id <= 4; ++id) writers.push_back(writer(id, 1000));
  Proc& victim = writers[0];
  ASSERT_TRUE(await(
      victim, [](const Proc& p) { return committed(p).size() >= 100; }, 30s));
  ::kill(victim.pid, SIGKILL);
  finish(victim, Clock::now() + 10s);
  EXPECT_EQ(victim.status, -1 - SIGKILL);
  const auto deadline = Clock::now() + 120s;
  for (size_t i = 1; i < writers.size(); ++i) {
    ASSERT_TRUE(finish(writers[i], deadline));
    EXPECT_EQ(writers[i].status, 0) << writers[i].stderr_text();
  }
  // The killed writer's locks went with it: a new writer appends at once.
  Proc late = writer(5, 10);
  ASSERT_TRUE(finish(late, Clock::now() + 20s));
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(late.stderr_text().find("Lock Process Failed"), std::string::npos);

  std::vector<Message> box = read_mailbox(mailbox());
  size_t reported = 0;
  for (size_t w = 0; w < writers.size(); ++w) {
    const std::vector<int64_t> recs = committed(writers[w]);
    reported += recs.size();
    for (size_t i = 0; i < recs.size(); ++i) {
      ASSERT_GE(recs[i], 1) << "writer " << w + 1 << " reported a send that wrote nothing";
      ASSERT_LE(recs[i], static_cast<int64_t>(box.size()));
      expect_message(box[recs[i] - 1], static_cast<int>(w + 1), static_cast<int64_t>(i + 1));
    }
  }
  reported += committed(late).size();
  // At most the one record the killed writer was filling in when it died is not reported.
  EXPECT_GE(box.size(), reported);
  EXPECT_LE(box.size(), reported + 1);
  int status = 0;
  run_shell("dbfdump '" + mailbox() + "' >/dev/null", status);
  EXPECT_EQ(status, 0);
}

// A writer fills up a small file system that holds the mailbox while a reader takes its messages:
// its last send fails with the write error, and exactly the messages it reported committed are
// in the mailbox and delivered, each once; the failed one is neither.
TEST_F(SharedFileProcesses, SendOnAFullDiskIsCommittedWholeOrNotAtAll) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string full = dir_ + "/full";
  ASSERT_EQ(::mkdir(full.c_str(), 0700), 0);
  if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{full};
  Proc make = start(dir_, "create", {source("tools/zbsh/examples/create-tables.zb"), full});
  ASSERT_TRUE(finish(make, Clock::now() + 20s));
  ASSERT_EQ(make.status, 0) << make.stderr_text();
  Proc reader = start(dir_, "reader", {script("reader.zb"), full});
  ASSERT_TRUE(await(
      reader, [](const Proc& p) { return p.stdout_text() == "ready\n"; }, 20s))
      << reader.stderr_text();
  Proc w = start(dir_, "w1", {script("writer.zb"), full, "1", "100000", dir_ + "/ErrorLog.htm"});
  ASSERT_TRUE(finish(w, Clock::now() + 60s));
  EXPECT_EQ(w.status, 1);
  EXPECT_NE(w.stderr_text().find("Error DBF/1011  Write error: " + full + "/ZB2.DBF"),
            std::string::npos)
      << w.stderr_text();
  const std::vector<int64_t> recs = committed(w);
  ASSERT_GT(recs.size(), 50u);
  ASSERT_TRUE(finish(reader, Clock::now() + 90s));
  EXPECT_EQ(reader.status, 0) << reader.stderr_text();
  std::string delivered = "ready\n{";
  for (size_t i = 1; i <= recs.size(); ++i)
    delivered += (i > 1 ? ", \"w1-" : "\"w1-") + std::to_string(i) + "\"";
  EXPECT_EQ(reader.stdout_text(), delivered + "}\n");
  const std::vector<Message> box = read_mailbox(full + "/ZB2.DBF");
  ASSERT_EQ(box.size(), recs.size());
  for (size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i], static_cast<int64_t>(i + 1));
    EXPECT_EQ(box[i].r3, "w1-" + std::to_string(i + 1));
    EXPECT_TRUE(box[i].deleted) << "record " << i + 1 << " was not taken";
  }
  // Nothing after the last committed record but the end mark (the header is 225 bytes).
  EXPECT_EQ(slurp(full + "/ZB2.DBF").size(), 225 + 311 * recs.size() + 1);
}

// A damaged mailbox makes the polling program end with the run-time error report: exit status
// 1, the report on standard error, never a signal and never a hang.
TEST_F(SharedFileProcesses, CorruptedOrTruncatedMailboxEndsThePollerWithTheErrorReport) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> damage;
  } cases[] = {
      {"truncated to nothing",
       [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
      {"truncated inside the header",
       [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 40), 0); }},
      {"records cut short",
       [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 226 + 300), 0); }},
      {"header overwritten",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.write("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12);
       }},
      {"replaced by text",
       [](const std::string& p) { std::ofstream(p) << "not a table at all\n"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Proc fill = writer(1, 3);  // three records of 311 bytes after a 226-byte header
    ASSERT_TRUE(finish(fill, Clock::now() + 20s));
    Proc poller = start(dir_, "poller", {script("poller.zb"), dir_, "20"});
    ASSERT_TRUE(await(
        poller, [](const Proc& p) { return p.stdout_text() == "ready\n"; }, 20s))
        << poller.stderr_text();
    c.damage(mailbox());
    EXPECT_TRUE(finish(poller, Clock::now() + 10s)) << "the poller went on polling";
    EXPECT_EQ(poller.status, 1);
    // Mostly the next pass cannot open it; damage that lands while a pass has it open shows
    // as a read error instead.
    const std::string report = poller.stderr_text();
    EXPECT_TRUE(report.find("Error DBF/1001  Open error: " + mailbox()) != std::string::npos ||
                report.find("Error DBF/1010  Read error: " + mailbox()) != std::string::npos)
        << report;
    EXPECT_EQ(poller.stdout_text(), "ready\n");
    Proc make = start(dir_, "create", {source("tools/zbsh/examples/create-tables.zb"), dir_});
    ASSERT_TRUE(finish(make, Clock::now() + 20s));
  }
  // Damaged before the program starts: the first pass reports it.
  ASSERT_EQ(::truncate(mailbox().c_str(), 100), 0);
  Proc poller = start(dir_, "poller", {script("poller.zb"), dir_, "20"});
  EXPECT_TRUE(finish(poller, Clock::now() + 10s));
  EXPECT_EQ(poller.status, 1);
  EXPECT_NE(poller.stderr_text().find("Open error"), std::string::npos) << poller.stderr_text();
}

// Two server programs talk: request, accept and greeting, twenty data strings and a veto one
// way, the veto's answer the other way, disconnect. Nothing is lost, every processed record is
// marked deleted, and the request record carries the answer.
TEST_F(SharedFileProcesses, TwoServerProgramsHoldAConversation) {
  Proc b = start(dir_, "b", {script("server_b.zb"), dir_});
  ASSERT_TRUE(await(
      b, [](const Proc& p) { return p.stdout_text() == "ready\n"; }, 20s))
      << b.stderr_text();
  Proc a = start(dir_, "a", {script("server_a.zb"), dir_});
  const auto deadline = Clock::now() + 60s;
  ASSERT_TRUE(finish(a, deadline)) << a.stdout_text() << a.stderr_text();
  ASSERT_TRUE(finish(b, deadline)) << b.stdout_text() << b.stderr_text();
  EXPECT_EQ(a.status, 0) << a.stderr_text();
  EXPECT_EQ(b.status, 0) << b.stderr_text();
  EXPECT_EQ(a.stdout_text(), ".T.\n{1}\ndone\n{\"data\", \"data\"}\n{\"welcome\", \"pong\"}\n");
  std::string data_log, blocks;
  for (int i = 1; i <= 20; ++i) {
    data_log += ", \"data\"";
    blocks += std::string(i > 1 ? ", " : "") + "\"" +
              (i == 7 ? "padded" : "a" + std::to_string(i)) + "\"";
  }
  EXPECT_EQ(b.stdout_text(), "ready\ndone\n{\"request from SERVERA Slave 001\"" + data_log +
                                 ", \"veto\", \"PING\"}\n{" + blocks + "}\n{}\n");
  EXPECT_EQ(a.stderr_text() + b.stderr_text(), "");

  std::vector<Message> box = read_mailbox(mailbox());
  ASSERT_EQ(box.size(), 25u);
  EXPECT_EQ(box[0].op, "1");
  EXPECT_EQ(box[0].r4, "SERVERB   ");
  EXPECT_EQ(box[0].r5, "TRUE");
  EXPECT_EQ(box[1].r3, "welcome");
  EXPECT_EQ(box[8].r3, "  padded");
  EXPECT_EQ(box[22].op + box[22].r3, "2PING");
  EXPECT_EQ(box[23].r1 + ">" + box[23].r2 + ":" + box[23].r3, "SERVERB>SERVERA:pong");
  EXPECT_EQ(box[24].op, "4");
  for (size_t i = 1; i < box.size(); ++i) EXPECT_EQ(box[i].r4, "         1") << i + 1;
  for (size_t i = 0; i < box.size(); ++i) EXPECT_TRUE(box[i].deleted) << "record " << i + 1;
}

}  // namespace
