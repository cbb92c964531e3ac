// Locks and shared opens between real processes (fork). Children report through exit codes and
// a pipe; every wait has a deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "platform/dbf/dbf.h"
#include "platform/dbf/dbf_test_support.h"

namespace platform::dbf {
namespace {

using namespace std::chrono_literals;
using testing::TableTest;

// One direction of a conversation between processes, a byte at a time.
class Channel {
 public:
  Channel() { EXPECT_EQ(::pipe2(fd_, O_CLOEXEC), 0); }
  ~Channel() {
    ::close(fd_[0]);
    ::close(fd_[1]);
  }
  void send(char c) { (void)!::write(fd_[1], &c, 1); }
  void send_int(int v) { (void)!::write(fd_[1], &v, sizeof v); }
  // The next byte, or 0 when none arrives within `limit`.
  char receive(std::chrono::milliseconds limit = 10s) {
    char c = 0;
    return read_exact(&c, 1, limit) ? c : 0;
  }
  bool receive_int(int& v, std::chrono::milliseconds limit = 10s) {
    return read_exact(reinterpret_cast<char*>(&v), sizeof v, limit);
  }

 private:
  bool read_exact(char* out, size_t n, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    size_t got = 0;
    while (got < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_[0], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t r = ::read(fd_[0], out + got, n - got);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
  int fd_[2];
};

// Runs `body` in a child process that exits with its result.
pid_t spawn(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

// Exit status of `pid`, -1 when it did not exit normally.
int wait_exit(pid_t pid) {
  int raw = 0;
  if (::waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

const std::vector<FieldSpec> kLog = {{"WHO", 'N', 2, 0}, {"SEQ", 'N', 6, 0}, {"TEXT", 'C', 20, 0}};

std::string text_for(int who, int seq) {
  return "p" + std::to_string(who) + "-" + std::to_string(seq);
}

class SharedTable : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    path_ = file("log.dbf");
    ASSERT_TRUE(create_table(path_, kLog).ok);
  }
  std::unique_ptr<Table> open(OpenMode mode = OpenMode::kShared) {
    std::unique_ptr<Table> t;
    const Status s = Table::open(path_, mode, t);
    EXPECT_TRUE(s.ok) << s.message;
    return t;
  }
  // Child: holds a lock chosen by `take` until told 'R', then releases it and exits.
  pid_t hold_lock(Channel& to_parent, Channel& to_child,
                  const std::function<Status(Table&)>& take) {
    return spawn([&] {
      std::unique_ptr<Table> t;
      if (!Table::open(path_, OpenMode::kShared, t).ok || !take(*t).ok) return 1;
      to_parent.send('L');
      if (to_child.receive() != 'R') return 2;
      t->unlock();
      return 0;
    });
  }
  std::string path_;
};

TEST_F(SharedTable, TableLockHeldElsewhereBlocksLocksAndAppends) {
  Channel up, down;
  const pid_t child = hold_lock(up, down, [](Table& t) { return t.lock_table(); });
  ASSERT_EQ(up.receive(), 'L');
  auto t = open();
  Status s = t->lock_table();
  EXPECT_EQ(s.gen_code, kGenLock);
  EXPECT_EQ(s.os_code, EAGAIN);
  EXPECT_FALSE(t->table_locked());
  EXPECT_EQ(t->lock_record(1).os_code, EAGAIN);
  s = t->append_blank();
  EXPECT_EQ(s.gen_code, kGenAppendLock);
  EXPECT_EQ(t->record_count(), 0);

  const auto start = std::chrono::steady_clock::now();
  s = retry_lock([&] { return t->lock_table(); }, 100ms);
  EXPECT_FALSE(s.ok);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

  down.send('R');  // the child lets go while we keep retrying, however slowly it is scheduled
  s = retry_lock([&] { return t->lock_table(); }, 20000ms);
  EXPECT_TRUE(s.ok) << s.message;
  EXPECT_TRUE(t->table_locked());
  EXPECT_EQ(wait_exit(child), 0);
}

// True once another open of `path` holds a lock on the waiting byte (an open waits in turn).
bool someone_waits(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kWaitByte;
  fl.l_len = 1;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// A writer waits for the table lock while its holder keeps writing for longer than the
// patience; when the holder lets go, the holder cannot take it straight back: the waiter goes
// first.
TEST_F(SharedTable, AWaitingOpenGoesFirstAndWaitsAsLongAsTheHolderWrites) {
  auto t = open();
  ASSERT_TRUE(t->lock_table().ok);
  ASSERT_TRUE(t->append_blank().ok);
  Channel up, down;
  const pid_t child = spawn([&] {
    std::unique_ptr<Table> w;
    if (!Table::open(path_, OpenMode::kShared, w).ok) return 1;
    if (!w->wait_for_lock([&] { return w->lock_table(); }, 300ms, 200us).ok) return 2;
    up.send('L');
    return down.receive() == 'R' ? 0 : 3;
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!someone_waits(path_) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(someone_waits(path_));
  for (int i = 0; i < 20; ++i) {  // a second in all, more than three times the patience
    ASSERT_TRUE(t->write_number("SEQ", i).ok);
    std::this_thread::sleep_for(50ms);
  }
  t->unlock();
  EXPECT_EQ(t->lock_table().os_code, EAGAIN);
  EXPECT_EQ(up.receive(), 'L');
  down.send('R');
  EXPECT_EQ(wait_exit(child), 0);
  EXPECT_TRUE(t->lock_table().ok);
  EXPECT_FALSE(someone_waits(path_));
}

TEST_F(SharedTable, TableLockHeldElsewhereIsSeenWithoutTakingIt) {
  auto writer = open();
  auto reader = open();
  EXPECT_FALSE(reader->table_locked_elsewhere());
  ASSERT_TRUE(writer->lock_record(3).ok);  // record locks do not count
  EXPECT_FALSE(reader->table_locked_elsewhere());
  writer->unlock();
  ASSERT_TRUE(writer->lock_table().ok);
  EXPECT_TRUE(reader->table_locked_elsewhere());
  EXPECT_FALSE(writer->table_locked_elsewhere());     // its own lock is not "elsewhere"
  EXPECT_EQ(reader->lock_record(1).os_code, EAGAIN);  // the test took nothing
  writer->unlock();
  EXPECT_FALSE(reader->table_locked_elsewhere());

  Channel up, down;
  const pid_t child = hold_lock(up, down, [](Table& t) { return t.lock_table(); });
  ASSERT_EQ(up.receive(), 'L');
  EXPECT_TRUE(reader->table_locked_elsewhere());
  down.send('R');
  EXPECT_EQ(wait_exit(child), 0);
  EXPECT_FALSE(reader->table_locked_elsewhere());
}

TEST_F(SharedTable, RecordLocksConflictOnlyOnTheSameRecord) {
  Channel up, down;
  const pid_t child = hold_lock(up, down, [](Table& t) { return t.lock_record(5); });
  ASSERT_EQ(up.receive(), 'L');
  auto t = open();
  EXPECT_EQ(t->lock_record(5).os_code, EAGAIN);
  EXPECT_TRUE(t->lock_record(4).ok);
  EXPECT_TRUE(t->lock_record(6).ok);
  EXPECT_EQ(t->lock_table().os_code, EAGAIN);  // a record lock elsewhere keeps the table free
  t->unlock();
  down.send('R');
  EXPECT_EQ(wait_exit(child), 0);
  EXPECT_TRUE(t->lock_record(5).ok);
  EXPECT_TRUE(t->lock_table().ok);
  EXPECT_EQ(t->lock_record(0).gen_code, kGenArgument);
}

TEST_F(SharedTable, LocksBelongToEachOpenNotToTheProcess) {
  // Two opens in one process exclude each other, and closing a third open of the same file
  // does not drop the first one's lock (both would go wrong with classic POSIX locks).
  auto a = open();
  auto b = open();
  ASSERT_TRUE(a->lock_table().ok);
  EXPECT_EQ(b->lock_table().os_code, EAGAIN);
  open().reset();
  EXPECT_EQ(b->lock_record(3).os_code, EAGAIN);
  a.reset();  // closing releases
  EXPECT_TRUE(b->lock_table().ok);
}

TEST_F(SharedTable, AppendWithoutTableLockKeepsRecordLocks) {
  auto a = open();
  auto b = open();
  ASSERT_TRUE(a->append_blank().ok);
  ASSERT_TRUE(a->append_blank().ok);
  ASSERT_TRUE(a->lock_record(1).ok);
  ASSERT_TRUE(a->append_blank().ok);  // takes and gives back the table lock by itself
  EXPECT_EQ(b->lock_record(1).os_code, EAGAIN);
  EXPECT_TRUE(b->lock_record(2).ok);
  EXPECT_TRUE(b->lock_record(3).ok);
  b->unlock();
  a->unlock();
  EXPECT_TRUE(b->lock_record(1).ok);
}

TEST_F(SharedTable, ExclusiveOpenIsASharingViolationForOthers) {
  Channel up, down;
  const pid_t child = spawn([&] {
    std::unique_ptr<Table> t;
    if (!Table::open(path_, OpenMode::kExclusive, t).ok) return 1;
    up.send('L');
    return down.receive() == 'R' ? 0 : 2;
  });
  ASSERT_EQ(up.receive(), 'L');
  for (OpenMode mode : {OpenMode::kShared, OpenMode::kExclusive}) {
    std::unique_ptr<Table> t;
    const Status s = Table::open(path_, mode, t);
    EXPECT_EQ(s.gen_code, kGenOpen);
    EXPECT_EQ(s.os_code, kOsSharingViolation);
    EXPECT_FALSE(t);
  }
  WorkAreas areas;
  EXPECT_EQ(areas.use(path_).os_code, kOsSharingViolation);
  down.send('R');
  EXPECT_EQ(wait_exit(child), 0);
  EXPECT_TRUE(areas.use(path_).ok);  // gone with the child

  // The other way round: an exclusive open fails while a shared one exists anywhere.
  const pid_t second = spawn([&] {
    std::unique_ptr<Table> t;
    return Table::open(path_, OpenMode::kExclusive, t).os_code;
  });
  EXPECT_EQ(wait_exit(second), kOsSharingViolation);
  areas.close_all();
  std::unique_ptr<Table> t;
  EXPECT_TRUE(Table::open(path_, OpenMode::kExclusive, t).ok);
}

// Checks every record of the table; returns the (who, seq) pairs found.
std::set<std::pair<int, int>> intact_records(Table& t, std::int64_t& bad) {
  std::set<std::pair<int, int>> seen;
  bad = 0;
  for (std::int64_t n = 1; n <= t.record_count(); ++n) {
    double who = 0, seq = 0;
    std::string text;
    if (!t.go_to(n).ok || !t.read_number("WHO", who).ok || !t.read_number("SEQ", seq).ok ||
        !t.read_field("TEXT", text).ok) {
      ++bad;
      continue;
    }
    const std::string want = text_for(static_cast<int>(who), static_cast<int>(seq));
    if (text != want + std::string(20 - want.size(), ' ') ||
        !seen.insert({static_cast<int>(who), static_cast<int>(seq)}).second) {
      ++bad;
    }
  }
  return seen;
}

// How long a writer waits for a lock. Generous: on a loaded machine with few cores one writer
// can wait seconds for its turn; the test is about losing nothing, not about fairness.
constexpr auto kWriterBudget = 60000ms;

// Appends `count` records tagged `who`. Even writers hold the table lock from the append to
// the commit, as the mailbox does; odd writers let the append take the lock by itself.
int append_records(const std::string& path, int who, int count) {
  std::unique_ptr<Table> t;
  const Status opened = Table::open(path, OpenMode::kShared, t);
  if (!opened.ok) {
    std::fprintf(stderr, "writer %d: %s\n", who, opened.message.c_str());
    return 10;
  }
  const bool explicit_lock = who % 2 == 0;
  for (int seq = 1; seq <= count; ++seq) {
    if (explicit_lock && !retry_lock([&] { return t->lock_table(); }, kWriterBudget).ok) return 11;
    Status s;
    s = retry_lock([&] { return t->append_blank(); }, kWriterBudget);
    if (!s.ok) return 12;
    if (!t->write_number("WHO", who).ok || !t->write_number("SEQ", seq).ok ||
        !t->write_field("TEXT", text_for(who, seq)).ok) {
      return 13;
    }
    if (!t->commit().ok) return 14;
    if (explicit_lock) t->unlock();
  }
  return 0;
}

TEST_F(SharedTable, EightConcurrentAppendersLoseNothing) {
  constexpr int kWriters = 8, kEach = 1000;
  std::vector<pid_t> children;
  for (int who = 1; who <= kWriters; ++who) {
    children.push_back(spawn([&, who] { return append_records(path_, who, kEach); }));
  }
  for (pid_t c : children) EXPECT_EQ(wait_exit(c), 0);
  auto t = open();
  ASSERT_EQ(t->record_count(), kWriters * kEach);
  std::int64_t bad = 0;
  const auto seen = intact_records(*t, bad);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kEach));
  EXPECT_TRUE(seen.count({1, 1}) && seen.count({8, 1000}));
  // Nothing beyond the last record but the end mark.
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 32 + 3 * 32 + 1 + kWriters * kEach * (1 + 2 + 6 + 20) + 1);
}

TEST_F(SharedTable, KilledAppenderLeavesEveryCommittedRecord) {
  Channel up;
  const pid_t child = spawn([&] {
    std::unique_ptr<Table> t;
    if (!Table::open(path_, OpenMode::kShared, t).ok) return 1;
    for (int seq = 1; seq <= 1000000; ++seq) {
      if (!t->lock_table().ok || !t->append_blank().ok || !t->write_number("WHO", 1).ok ||
          !t->write_number("SEQ", seq).ok || !t->write_field("TEXT", text_for(1, seq)).ok ||
          !t->commit().ok) {
        return 2;
      }
      t->unlock();
      up.send_int(seq);
    }
    return 0;
  });
  int committed = 0;
  for (int v = 0; committed < 300 && up.receive_int(v);) committed = v;
  ASSERT_GE(committed, 300);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  EXPECT_EQ(wait_exit(child), -1);
  int v = 0;
  while (up.receive_int(v, 50ms)) committed = v;  // reports still in the pipe

  auto t = open();
  ASSERT_TRUE(t);
  const std::int64_t count = t->record_count();
  ASSERT_GE(count, committed);
  ASSERT_LE(count, committed + 1);  // at most the one record being written when it died
  for (std::int64_t n = 1; n <= committed; ++n) {
    ASSERT_TRUE(t->go_to(n).ok);
    std::string text;
    ASSERT_TRUE(t->read_field("TEXT", text).ok);
    ASSERT_EQ(text.substr(0, text.find(' ')), text_for(1, static_cast<int>(n))) << n;
  }
  EXPECT_TRUE(t->lock_table().ok);  // the dead process's lock went with it
  EXPECT_TRUE(t->append_blank().ok);
  EXPECT_EQ(t->record_count(), count + 1);
}

}  // namespace
}  // namespace platform::dbf
