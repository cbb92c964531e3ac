#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dbf/dbf.h"
#include "platform/dbf/dbf_test_support.h"
#include "platform/dbf/syscalls.h"
#include "platform/files/files.h"

namespace platform::dbf {
namespace {

using testing::TableTest;

const std::vector<FieldSpec> kPeople = {{"name", 'C', 12, 0},
                                        {"AGE", 'N', 3, 0},
                                        {"PAY", 'N', 8, 2},
                                        {"BORN", 'D', 8, 0},
                                        {"OK", 'L', 1, 0}};

std::string read_all(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(files::read_file(path, bytes).ok);
  return bytes;
}

unsigned byte(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

class TableRoundTrip : public TableTest {
 protected:
  std::unique_ptr<Table> open_people() {
    std::unique_ptr<Table> t;
    EXPECT_TRUE(Table::open(file("people.dbf"), OpenMode::kShared, t).ok);
    return t;
  }
};

TEST_F(TableRoundTrip, CreateWritesDbaseThreeLayout) {
  ASSERT_TRUE(create_table(file("people.dbf"), kPeople).ok);
  const std::string b = read_all(file("people.dbf"));
  const size_t header_length = 32 + 5 * 32 + 1;
  ASSERT_EQ(b.size(), header_length + 1);
  EXPECT_EQ(byte(b, 0), 0x03u);
  EXPECT_GE(byte(b, 1), 124u);  // year - 1900
  EXPECT_TRUE(byte(b, 2) >= 1 && byte(b, 2) <= 12);
  EXPECT_TRUE(byte(b, 3) >= 1 && byte(b, 3) <= 31);
  EXPECT_EQ(b.substr(4, 4), std::string(4, '\0'));  // no records
  EXPECT_EQ(byte(b, 8) | byte(b, 9) << 8, header_length);
  EXPECT_EQ(byte(b, 10) | byte(b, 11) << 8, 1u + 12 + 3 + 8 + 8 + 1);
  EXPECT_EQ(b.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));  // upper-cased, NUL padded
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(byte(b, 32 + 16), 12u);
  EXPECT_EQ(b[96 + 11], 'N');
  EXPECT_EQ(byte(b, 96 + 16), 8u);
  EXPECT_EQ(byte(b, 96 + 17), 2u);
  EXPECT_EQ(b[header_length - 1], 0x0D);
  EXPECT_EQ(b[header_length], 0x1A);
}

TEST_F(TableRoundTrip, AppendWriteReadDeleteCommit) {
  ASSERT_TRUE(create_table(file("people.dbf"), kPeople).ok);
  {
    auto t = open_people();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->record_count(), 0);
    EXPECT_TRUE(t->eof());
    ASSERT_TRUE(t->append_blank().ok);
    EXPECT_EQ(t->recno(), 1);
    ASSERT_TRUE(t->write_field("NAME", "\xD3\xE3\xC7\xC1 and a very long tail").ok);  // cut
    ASSERT_TRUE(t->write_field("AGE", "42").ok);
    ASSERT_TRUE(t->write_number("PAY", -1234.5).ok);
    ASSERT_TRUE(t->write_field("BORN", "19991231").ok);
    ASSERT_TRUE(t->write_field("OK", "T").ok);
    ASSERT_TRUE(t->append_blank().ok);
    ASSERT_TRUE(t->write_field("name", "Bob").ok);
    ASSERT_TRUE(t->set_deleted(true).ok);
    ASSERT_TRUE(t->commit().ok);
  }
  auto t = open_people();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->record_count(), 2);
  std::string v;
  double d = 0;
  ASSERT_TRUE(t->go_to(1).ok);
  EXPECT_FALSE(t->deleted());
  ASSERT_TRUE(t->read_field("NAME", v).ok);
  EXPECT_EQ(v, "\xD3\xE3\xC7\xC1 and a v");
  ASSERT_TRUE(t->read_field("AGE", v).ok);
  EXPECT_EQ(v, " 42");
  ASSERT_TRUE(t->read_field("PAY", v).ok);
  EXPECT_EQ(v, "-1234.50");
  ASSERT_TRUE(t->read_number("PAY", d).ok);
  EXPECT_DOUBLE_EQ(d, -1234.5);
  ASSERT_TRUE(t->read_field("BORN", v).ok);
  EXPECT_EQ(v, "19991231");
  ASSERT_TRUE(t->read_field("OK", v).ok);
  EXPECT_EQ(v, "T");

  ASSERT_TRUE(t->go_to(2).ok);
  EXPECT_TRUE(t->deleted());  // deleted records stay readable
  ASSERT_TRUE(t->read_field("NAME", v).ok);
  EXPECT_EQ(v, "Bob         ");
  ASSERT_TRUE(t->read_number("AGE", d).ok);
  EXPECT_EQ(d, 0);  // blank number
  ASSERT_TRUE(t->set_deleted(false).ok);
  EXPECT_FALSE(t->deleted());

  EXPECT_EQ(t->read_field("NOSUCH", v).gen_code, kGenArgument);
  EXPECT_EQ(t->write_field("NOSUCH", "x").gen_code, kGenArgument);

  // The file ends with exactly the records and the end mark.
  const std::string b = read_all(file("people.dbf"));
  EXPECT_EQ(b.size(), 32u + 5 * 32 + 1 + 2 * 33 + 1);
  EXPECT_EQ(b.back(), 0x1A);
  EXPECT_EQ(b[32 + 5 * 32 + 1 + 33], ' ');  // record 2 recalled
}

// A table back from parking returns to the record it left without reading it, but only to
// that record and only while it is still there: going elsewhere first, or to it by go_to, reads
// the file; a record taken back (count lowered, file cut) is end of file.
TEST_F(TableRoundTrip, ReturnToAfterParkingServesOnlyTheRecordLeft) {
  ASSERT_TRUE(create_table(file("people.dbf"), kPeople).ok);
  auto t = open_people();
  ASSERT_TRUE(t);
  for (const char* name : {"ann", "bob", "cy"}) ASSERT_TRUE(t->append_record({{"NAME", name}}).ok);
  ASSERT_TRUE(t->commit().ok);
  auto other = open_people();
  ASSERT_TRUE(other);
  std::string v;
  const auto name_of = [&](Table& table) {
    EXPECT_TRUE(table.read_field("NAME", v).ok);
    return std::string(v.substr(0, v.find(' ')));
  };

  // Left on record 2; another open answers in place; a return serves the bytes read before.
  ASSERT_TRUE(t->go_to(2).ok);
  EXPECT_EQ(name_of(*t), "bob");
  t->park(true);
  ASSERT_TRUE(other->go_to(2).ok);
  ASSERT_TRUE(other->write_field("NAME", "bea").ok);
  ASSERT_TRUE(t->resume(OpenMode::kShared).ok);
  ASSERT_TRUE(t->return_to(2).ok);
  EXPECT_EQ(name_of(*t), "bob");
  ASSERT_TRUE(t->go_to(2).ok);  // go_to reads what a fresh open reads
  EXPECT_EQ(name_of(*t), "bea");

  // Back from parking, an append (a reply) comes first: the return reads record 2 again.
  t->park(true);
  ASSERT_TRUE(t->resume(OpenMode::kShared).ok);
  ASSERT_TRUE(t->append_record({{"NAME", "dee"}}).ok);
  ASSERT_TRUE(t->commit().ok);
  ASSERT_TRUE(t->return_to(2).ok);
  EXPECT_EQ(name_of(*t), "bea");

  // Left on record 4, which another program takes back: the return finds end of file.
  ASSERT_TRUE(t->go_to(4).ok);
  EXPECT_EQ(name_of(*t), "dee");
  t->park(true);
  const int fd = ::open(file("people.dbf").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const char three[4] = {3, 0, 0, 0};
  EXPECT_EQ(::pwrite(fd, three, 4, 4), 4);
  EXPECT_EQ(::ftruncate(fd, 32 + 5 * 32 + 1 + 3 * 33), 0);  // no end mark: still a table
  ::close(fd);
  ASSERT_TRUE(t->resume(OpenMode::kShared).ok);
  ASSERT_TRUE(t->return_to(4).ok);
  EXPECT_TRUE(t->eof());
}

TEST_F(TableRoundTrip, NumericFieldsRightAlignAndRejectOverflow) {
  ASSERT_TRUE(create_table(file("people.dbf"), kPeople).ok);
  auto t = open_people();
  ASSERT_TRUE(t->append_blank().ok);
  const struct {
    const char* field;
    const char* text;
    bool ok;
    const char* stored;
  } cases[] = {
      {"AGE", "7", true, "  7"},
      {"AGE", " 12 ", true, " 12"},
      {"AGE", "999", true, "999"},
      {"AGE", "1000", false, "999"},  // unchanged on overflow
      {"AGE", "", true, "   "},
      {"PAY", "3.25", true, "    3.25"},
      {"NAME", "  x", true, "  x         "},  // character fields keep leading blanks
  };
  for (const auto& c : cases) {
    const Status s = t->write_field(c.field, c.text);
    EXPECT_EQ(s.ok, c.ok) << c.field << " '" << c.text << "'";
    if (!c.ok) {
      EXPECT_EQ(s.gen_code, kGenDataWidth);
    }
    std::string v;
    ASSERT_TRUE(t->read_field(c.field, v).ok);
    EXPECT_EQ(v, c.stored) << c.field << " '" << c.text << "'";
  }
  const struct {
    double value;
    bool ok;
    const char* stored;
  } numbers[] = {
      {12345.678, true, "12345.68"},
      {-0.001, true, "    0.00"},
      {123456.0, false, "    0.00"},
      {1.0 / 0.0, false, "    0.00"},
  };
  for (const auto& n : numbers) {
    const Status s = t->write_number("PAY", n.value);
    EXPECT_EQ(s.ok, n.ok) << n.value;
    std::string v;
    ASSERT_TRUE(t->read_field("PAY", v).ok);
    EXPECT_EQ(v, n.stored) << n.value;
  }
}

TEST_F(TableRoundTrip, CreateRejectsBadFieldLists) {
  const struct {
    const char* why;
    std::vector<FieldSpec> fields;
  } cases[] = {
      {"no fields", {}},
      {"empty name", {{"", 'C', 1, 0}}},
      {"name too long", {{"ABCDEFGHIJK", 'C', 1, 0}}},
      {"bad character in name", {{"A-B", 'C', 1, 0}}},
      {"duplicate ignoring case", {{"A", 'C', 1, 0}, {"a", 'N', 2, 0}}},
      {"zero width", {{"A", 'C', 0, 0}}},
      {"character too wide", {{"A", 'C', 255, 0}}},
      {"numeric too wide", {{"A", 'N', 21, 0}}},
      {"decimals do not leave room", {{"A", 'N', 3, 2}}},
      {"date width", {{"A", 'D', 10, 0}}},
      {"unknown type", {{"A", 'X', 1, 0}}},
  };
  for (const auto& c : cases) {
    const Status s = create_table(file("bad.dbf"), c.fields);
    EXPECT_FALSE(s.ok) << c.why;
    EXPECT_EQ(s.gen_code, kGenArgument) << c.why;
    EXPECT_FALSE(files::file_exists(file("bad.dbf"))) << c.why;
  }
  // D and L take their fixed widths when none is given.
  ASSERT_TRUE(create_table(file("ok.dbf"), {{"D", 'd', 0, 0}, {"L", 'l', 0, 0}}).ok);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(file("ok.dbf"), OpenMode::kShared, t).ok);
  EXPECT_EQ(t->fields()[0].width, 8);
  EXPECT_EQ(t->fields()[1].type, 'L');
  EXPECT_EQ(t->fields()[1].width, 1);

  const Status s = create_table(file("missing/dir/x.dbf"), kPeople);
  EXPECT_EQ(s.gen_code, kGenCreate);
  EXPECT_EQ(s.os_code, ENOENT);
}

TEST_F(TableRoundTrip, OpensFileNameIgnoringCase) {
  ASSERT_TRUE(create_table(file("zb2.dbf"), kPeople).ok);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::open(file("ZB2.DBF"), OpenMode::kShared, t).ok);
  EXPECT_EQ(t->path(), file("zb2.dbf"));
  WorkAreas areas;
  ASSERT_TRUE(areas.use(dir_ + "\\Zb2.Dbf").ok);
  EXPECT_EQ(areas.alias(), "ZB2");
}

TEST_F(TableRoundTrip, OpenReportsSystemErrors) {
  ASSERT_TRUE(create_table(file("people.dbf"), kPeople).ok);
  std::unique_ptr<Table> t;
  Status s = Table::open(file("none.dbf"), OpenMode::kShared, t);
  EXPECT_EQ(s.gen_code, kGenOpen);
  EXPECT_EQ(s.os_code, ENOENT);
  EXPECT_FALSE(t);
  s = Table::open(dir_, OpenMode::kShared, t);  // a folder
  EXPECT_EQ(s.gen_code, kGenOpen);
  EXPECT_NE(s.os_code, 0);
  if (::geteuid() != 0) {  // root ignores permissions
    ASSERT_EQ(::chmod(file("people.dbf").c_str(), 0444), 0);
    s = Table::open(file("people.dbf"), OpenMode::kShared, t);
    EXPECT_EQ(s.os_code, EACCES);
  }
}

ssize_t pwrite_fails(int, const void*, size_t, off_t) {
  errno = ENOSPC;
  return -1;
}
int fdatasync_fails(int) {
  errno = EIO;
  return -1;
}

// A disk that holds no byte past disk_end: a write running into it stops there, and the next
// one fails.
off_t disk_end = 0;
ssize_t pwrite_disk_full(int fd, const void* buf, size_t count, off_t offset) {
  if (offset >= disk_end) {
    errno = ENOSPC;
    return -1;
  }
  return ::pwrite(fd, buf, std::min<off_t>(static_cast<off_t>(count), disk_end - offset), offset);
}

class InjectedFailure : public TableRoundTrip {
 protected:
  void TearDown() override {
    sys::set_calls(sys::real_calls());
    TableRoundTrip::TearDown();
  }
};

TEST_F(InjectedFailure, FailedAppendLeavesCountAndLockAlone) {
  ASSERT_TRUE(create_table(file("people.dbf"), kPeople).ok);
  auto t = open_people();
  ASSERT_TRUE(t->append_blank().ok);
  sys::set_calls({&pwrite_fails, sys::real_calls().fdatasync});
  const Status s = t->append_blank();
  EXPECT_EQ(s.gen_code, kGenWrite);
  EXPECT_EQ(s.os_code, ENOSPC);
  EXPECT_EQ(t->write_field("NAME", "x").os_code, ENOSPC);
  sys::set_calls(sys::real_calls());
  EXPECT_EQ(t->record_count(), 1);
  EXPECT_EQ(t->recno(), 1);
  // The temporary append lock was released: another open can take the table lock.
  auto other = open_people();
  EXPECT_TRUE(other->lock_table().ok);
}

// A record that reached the file only in part, and a whole record whose commit failed and was
// taken back: either way the file is byte for byte what it was, so no reader can take it.
TEST_F(InjectedFailure, FailedAppendOrTakenBackAppendLeavesTheFileAsItWas) {
  ASSERT_TRUE(create_table(file("people.dbf"), kPeople).ok);
  auto t = open_people();
  ASSERT_TRUE(t->append_record({{"NAME", "ann"}}).ok);
  ASSERT_TRUE(t->commit().ok);
  std::string before, after;
  ASSERT_TRUE(files::read_file(file("people.dbf"), before).ok);

  disk_end = static_cast<off_t>(before.size()) + 8;
  sys::set_calls({&pwrite_disk_full, sys::real_calls().fdatasync});
  Status s = t->append_record({{"NAME", "bob"}});
  sys::set_calls(sys::real_calls());
  EXPECT_EQ(s.os_code, ENOSPC);
  ASSERT_TRUE(files::read_file(file("people.dbf"), after).ok);
  EXPECT_EQ(after, before);
  EXPECT_EQ(t->record_count(), 1);

  EXPECT_FALSE(t->undo_append().ok);  // nothing to take back
  ASSERT_TRUE(t->lock_table().ok);
  ASSERT_TRUE(t->append_record({{"NAME", "cy"}}).ok);
  sys::set_calls({sys::real_calls().pwrite, &fdatasync_fails});
  EXPECT_EQ(t->commit().os_code, EIO);
  sys::set_calls(sys::real_calls());
  EXPECT_TRUE(t->undo_append().ok);
  t->unlock();
  ASSERT_TRUE(files::read_file(file("people.dbf"), after).ok);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->record_count(), 1);
}

TEST_F(InjectedFailure, FailedFlushIsReported) {
  ASSERT_TRUE(create_table(file("people.dbf"), kPeople).ok);
  auto t = open_people();
  ASSERT_TRUE(t->append_blank().ok);
  sys::set_calls({sys::real_calls().pwrite, &fdatasync_fails});
  const Status s = t->commit();
  EXPECT_EQ(s.gen_code, kGenWrite);
  EXPECT_EQ(s.os_code, EIO);
  sys::set_calls(sys::real_calls());
  EXPECT_TRUE(t->commit().ok);  // still pending, flushed now
}

}  // namespace
}  // namespace platform::dbf
