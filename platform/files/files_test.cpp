/*
 * Checks the file functions against a real folder made for each fixture test, comparing bytes,
 * modes, errno values and the names left behind. Failures of write, fsync and rename are injected
 * by swapping the system call table, which is put back before results are read or at teardown.
 * Listing the folder afterwards is how the tests notice temporaries that were left or wrongly
 * removed.
 */
#include "platform/files/files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::files {
namespace {

// Gives each test an empty folder of its own, so entries() can be compared with an exact list.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::string(::testing::TempDir()) + "files_test.XXXXXX";
    // mkdtemp replaces the X characters in place, so `tmpl` holds the real name afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early; resetting here keeps injected calls out of the next
    // one.
    set_write_syscalls(default_write_syscalls());
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Hidden names are included, since temporaries start with a dot. The order is whatever readdir
  // gives, so sort before comparing several names.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir_.c_str());
    while (const dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.push_back(e->d_name);
      }
    }
    ::closedir(d);
    return names;
  }
  std::string dir_;
};

// Covers the edges of the mapping: a bare drive becomes ".", an empty path stays empty, and
// doubled separators are not merged.
TEST(NativePath, MapsFrameworkPaths) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\\ZB2.DBF", "/ZB2.DBF"},
      {"C:\\data\\shared\\ZB1.DBF", "/data/shared/ZB1.DBF"},
      {"c:ZB1.DBF", "ZB1.DBF"},
      {"D:", "."},
      {"tables\\zb2.dbf", "tables/zb2.dbf"},
      {"/tmp/x/ZB2.DBF", "/tmp/x/ZB2.DBF"},
      {"", ""},
      {"a\\\\b", "a//b"},
  };
  for (const auto& c : cases) EXPECT_EQ(native_path(c.in), c.out) << c.in;
}

TEST_F(FilesTest, WriteThenReadKeepsEveryByte) {
  const std::string path = dir_ + "/data.bin";
  // The explicit length 8 is needed because the literal contains a NUL, where the string would
  // otherwise end.
  std::string bytes("a\0b\r\n\xC7\xE1\x1A", 8);
  // The total of 200008 bytes exceeds three buffers of 65536 (196608), so read_file has to append
  // at least four pieces.
  bytes += std::string(200000, 'x');  // more than one read buffer
  ASSERT_TRUE(write_file_atomic(path, bytes).ok);
  std::string back;
  ASSERT_TRUE(read_file(path, back).ok);
  EXPECT_EQ(back, bytes);

  // A shorter replacement would show a leftover tail if the old file were overwritten in place.
  ASSERT_TRUE(write_file_atomic(path, "short").ok);
  ASSERT_TRUE(read_file(path, back).ok);
  EXPECT_EQ(back, "short");
  EXPECT_EQ(entries(), std::vector<std::string>{"data.bin"});  // no temporary left behind
}

TEST_F(FilesTest, MakeFoldersMakesEveryMissingFolderAndRefusesAFileInTheWay) {
  EXPECT_TRUE(make_folders(dir_ + "/a/b/c", 0700));
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(make_folders(dir_ + "/a/b", 0700));  // already there
  ASSERT_TRUE(write_file_atomic(dir_ + "/plain", "x").ok);
  // The two refusals take different routes: here mkdir fails below a plain file, while in the next
  // line mkdir reports EEXIST and the final folder check refuses.
  EXPECT_FALSE(make_folders(dir_ + "/plain/below", 0700));
  EXPECT_FALSE(make_folders(dir_ + "/plain", 0700));
}

TEST_F(FilesTest, ReadMissingFileReportsErrno) {
  // Starts non-empty to show that a failed open clears the output as well.
  std::string out = "stale";
  const Status s = read_file(dir_ + "/missing.txt", out);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.os_code, ENOENT);
  EXPECT_NE(s.message.find("missing.txt"), std::string::npos);
  EXPECT_NE(s.message.find(std::strerror(ENOENT)), std::string::npos);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(file_exists(dir_ + "/missing.txt"));
}

// Passes on half of each request and fails at the last byte. A 33-byte write goes out as 16, 8, 4,
// 2, 1 and 1 bytes, then gets EIO, so the retry loop is exercised before the failure.
ssize_t write_half_then_fail(int fd, const void* buf, size_t n) {
  if (n > 1) return ::write(fd, buf, n / 2);
  errno = EIO;
  return -1;
}
int fsync_fails(int) {
  errno = ENOSPC;
  return -1;
}
int rename_fails(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

// Breaks each stage in turn. Whatever the stage, the old contents must survive and the temporary
// must be gone.
TEST_F(FilesTest, FailedAtomicWriteLeavesOldFileIntact) {
  const struct {
    const char* name;
    WriteSyscalls calls;
    int expected_errno;
  } cases[] = {
      {"write", {&write_half_then_fail, &::fsync, &::rename}, EIO},
      {"fsync", {&::write, &fsync_fails, &::rename}, ENOSPC},
      {"rename", {&::write, &::fsync, &rename_fails}, EXDEV},
  };
  const std::string path = dir_ + "/keep.txt";
  ASSERT_TRUE(write_file_atomic(path, "old contents").ok);
  for (const auto& c : cases) {
    set_write_syscalls(c.calls);
    const Status s = write_file_atomic(path, "new contents that must not appear");
    // Restored before the checks, so a failing assertion cannot leave the injected calls active.
    set_write_syscalls(default_write_syscalls());
    EXPECT_FALSE(s.ok) << c.name;
    EXPECT_EQ(s.os_code, c.expected_errno) << c.name;
    EXPECT_NE(s.message.find(std::strerror(c.expected_errno)), std::string::npos) << s.message;
    std::string back;
    ASSERT_TRUE(read_file(path, back).ok);
    EXPECT_EQ(back, "old contents") << c.name;
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.txt"}) << c.name;
  }
}

TEST_F(FilesTest, AtomicWriteKeepsModeOfExistingFile) {
  const std::string path = dir_ + "/mode.txt";
  ASSERT_TRUE(write_file_atomic(path, "1").ok);
  // The replacement is a new file renamed into place, so 0640 survives only if it is copied over;
  // a plain create asks for 0666.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(write_file_atomic(path, "2").ok);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// What a replacing write does with what it finds at the path: a read-only file is refused and
// kept, a symbolic link keeps being a link to the rewritten target.
TEST_F(FilesTest, AtomicWriteRefusesReadOnlyFilesAndWritesThroughLinks) {
  const std::string ro = dir_ + "/ro.txt", target = dir_ + "/target.txt", link = dir_ + "/link.txt";
  ASSERT_TRUE(write_file_atomic(ro, "old").ok);
  // The owner could still rename over a 0444 file. The refusal comes from the mode bits, so it
  // also holds when the tests run as root, whom access would let through.
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  ASSERT_TRUE(write_file_atomic(target, "old").ok);
  // The target must be looked up in the link's folder, not in the current folder of the test
  // process.
  ASSERT_EQ(::symlink("target.txt", link.c_str()), 0);  // relative, as users make them

  const Status refused = write_file_atomic(ro, "new");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.os_code, EACCES);
  EXPECT_NE(refused.message.find(ro), std::string::npos) << refused.message;
  std::string out;
  ASSERT_TRUE(read_file(ro, out).ok);
  EXPECT_EQ(out, "old");

  ASSERT_TRUE(write_file_atomic(link, "new").ok);
  struct stat st;
  // stat would follow the link and could not tell whether it had been replaced by a regular file.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_TRUE(read_file(target, out).ok);
  EXPECT_EQ(out, "new");
}

// A temporary file left by a write whose process was killed goes with the next write into the
// folder; one of a process still running stays.
TEST_F(FilesTest, NextWriteRemovesTemporariesOfEndedProcesses) {
  const pid_t ended = ::fork();
  // _exit skips the exit handlers and stream flushing that the child inherited from the test
  // program.
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  int status;
  // Reaping matters: until then the ended child is a zombie, and kill with signal 0 still finds
  // it.
  ASSERT_EQ(::waitpid(ended, &status, 0), ended);
  const std::string stale = ".a.txt.tmp." + std::to_string(ended) + ".0.123";
  // The parent stands for another running process. Our own id would be kept by a separate check
  // and prove less.
  const std::string live = ".a.txt.tmp." + std::to_string(::getppid()) + ".0.456";
  // "x" is not a process id, so the name must not be taken for a temporary.
  const std::string other = ".notes.tmp.x";  // not one of ours
  for (const std::string& name : {stale, live, other}) {
    ASSERT_TRUE(append_file(dir_ + "/" + name, "half").ok);
  }
  // Writes a different file name to show that the sweep covers the whole folder, not just
  // leftovers of the same target.
  ASSERT_TRUE(write_file_atomic(dir_ + "/b.txt", "x").ok);
  std::vector<std::string> names = entries();
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{other, live, "b.txt"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// The failure comes from creating the temporary, and its errno must reach the caller unchanged.
TEST_F(FilesTest, AtomicWriteIntoMissingFolderFails) {
  const Status s = write_file_atomic(dir_ + "/no/such/folder/x.txt", "x");
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.os_code, ENOENT);
}

TEST_F(FilesTest, AppendCreatesAndExtends) {
  const std::string path = dir_ + "/log.htm";
  ASSERT_TRUE(append_file(path, "<p>one</p>\r\n").ok);
  ASSERT_TRUE(append_file(path, "<p>two</p>\r\n").ok);
  std::string back;
  ASSERT_TRUE(read_file(path, back).ok);
  EXPECT_EQ(back, "<p>one</p>\r\n<p>two</p>\r\n");

  // Of "abc" the injected call writes one byte, then another, and fails on the third; the append
  // must report that although part of it succeeded.
  set_write_syscalls({&write_half_then_fail, &::fsync, &::rename});
  const Status s = append_file(path, "abc");
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.os_code, EIO);
}

TEST_F(FilesTest, ResolvesFileNameIgnoringCase) {
  ASSERT_TRUE(write_file_atomic(dir_ + "/zb2.dbf", "x").ok);
  EXPECT_EQ(resolve_case_insensitive(dir_ + "/ZB2.DBF"), dir_ + "/zb2.dbf");
  EXPECT_EQ(resolve_case_insensitive(dir_ + "/zb2.dbf"), dir_ + "/zb2.dbf");
  // With no match the path comes back as asked for, upper case included.
  EXPECT_EQ(resolve_case_insensitive(dir_ + "/ZB3.DBF"), dir_ + "/ZB3.DBF");
  // Only the last segment is matched loosely.
  EXPECT_EQ(resolve_case_insensitive(dir_ + "/SUB/zb2.dbf"), dir_ + "/SUB/zb2.dbf");
  // Several candidates: the byte-wise smallest name wins, deterministically.
  ASSERT_TRUE(write_file_atomic(dir_ + "/Zb2.dbf", "y").ok);
  // "Z" (0x5A) sorts before "z" (0x7A), so "Zb2.dbf" wins over "zb2.dbf".
  EXPECT_EQ(resolve_case_insensitive(dir_ + "/ZB2.DBF"), dir_ + "/Zb2.dbf");
}

}  // namespace
}  // namespace platform::files
