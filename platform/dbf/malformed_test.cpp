// Tables that other programs wrote, in the variants that occur, and files that are not tables
// at all: the first open and read back, the second fail with an open error, never a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "platform/dbf/dbf.h"
#include "platform/dbf/dbf_test_support.h"
#include "platform/files/files.h"

namespace platform::dbf {
namespace {

using testing::TableTest;

// Two fields (NAME C 5, QTY N 3), header length 97, record length 9, three records.
std::string sample() {
  std::string b(32, '\0');
  b[0] = 0x03;
  b[1] = 124, b[2] = 1, b[3] = 2;
  b[4] = 3;              // three records
  b[8] = 97, b[10] = 9;  // header length 97, record length 9
  std::string d1(32, '\0'), d2(32, '\0');
  d1.replace(0, 4, "NAME");
  d1[11] = 'C', d1[16] = 5;
  d2.replace(0, 3, "QTY");
  d2[11] = 'N', d2[16] = 3;
  b += d1 + d2 + "\x0D";
  b += " alpha  1";
  b += "*beta  22";
  b += " gam  333";
  b += "\x1A";
  return b;
}

void set_u16(std::string& b, size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void set_u32(std::string& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A change to the bytes of sample().
struct Edit {
  const char* name;
  std::function<void(std::string&)> edit;
};

// Variants that other programs write: they open and read back.
const std::vector<Edit>& tolerable_variants() {
  static const std::vector<Edit> cases = {
      {"as written", [](std::string&) {}},
      {"no end mark", [](std::string& b) { b.pop_back(); }},
      {"bytes after the end mark", [](std::string& b) { b += "partial record"; }},
      {"header longer than needed",
       [](std::string& b) {
         b.insert(97, std::string(263, '\0'));
         set_u16(b, 8, 97 + 263);
       }},
      {"no terminator, header ends after the last descriptor",
       [](std::string& b) {
         b.erase(96, 1);
         set_u16(b, 8, 96);
       }},
      {"version with memo", [](std::string& b) { b[0] = static_cast<char>(0x83); }},
      {"lower-case field type and blank-padded name",
       [](std::string& b) {
         b[32 + 11] = 'c';
         b[32 + 4] = ' ';
       }},
  };
  return cases;
}

// Files that are not tables, and headers whose numbers disagree with each other or with the
// file: open errors.
const std::vector<Edit>& malformed_files() {
  static const std::vector<Edit> cases = {
      {"empty file", [](std::string& b) { b.clear(); }},
      {"shorter than a header", [](std::string& b) { b.resize(20); }},
      {"not a table", [](std::string& b) { b = "<html><body>hello, this is not a table</body>"; }},
      {"dBase II version byte", [](std::string& b) { b[0] = 0x02; }},
      {"header cut inside the descriptors", [](std::string& b) { b.resize(70); }},
      {"header length beyond the file", [](std::string& b) { set_u16(b, 8, 60000); }},
      {"header length below one descriptor", [](std::string& b) { set_u16(b, 8, 40); }},
      {"zero fields", [](std::string& b) { b[32] = 0x0D; }},
      {"descriptor runs past the header",
       [](std::string& b) {
         b.erase(96, 1);
         set_u16(b, 8, 80);
       }},
      {"record length does not match the fields", [](std::string& b) { set_u16(b, 10, 10); }},
      {"record length zero", [](std::string& b) { set_u16(b, 10, 0); }},
      {"field of width zero", [](std::string& b) { b[64 + 16] = 0; }},
      {"records cut short", [](std::string& b) { b.resize(97 + 2 * 9 + 4); }},
      {"header claims one record too many", [](std::string& b) { b[4] = 4; }},
      {"absurd record count", [](std::string& b) { set_u32(b, 4, 0xFFFFFFFFu); }},
      {"absurd count with the widest records",
       [](std::string& b) {
         set_u32(b, 4, 0xFFFFFFFFu);
         b[32 + 16] = static_cast<char>(0xFF);
         b[32 + 17] = static_cast<char>(0xFF);
         set_u16(b, 10, 0xFFFF);
       }},
      {"header length one too long", [](std::string& b) { set_u16(b, 8, 98); }},
      {"header length one too short", [](std::string& b) { set_u16(b, 8, 96); }},
      {"header length a record too long, count lowered to fit",
       [](std::string& b) {
         set_u16(b, 8, 106);
         b[4] = 2;
       }},
      {"record length and last field one wider, count lowered to fit",
       [](std::string& b) {
         set_u16(b, 10, 10);
         b[64 + 16] = 4;
         b[4] = 2;
       }},
      {"record length and last field one narrower",
       [](std::string& b) {
         set_u16(b, 10, 8);
         b[64 + 16] = 2;
       }},
      {"count lowered by two", [](std::string& b) { b[4] = 1; }},
      {"count lowered by three, no end mark",
       [](std::string& b) {
         b[4] = 0;
         b.pop_back();
       }},
  };
  return cases;
}

class ForeignTables : public TableTest {
 protected:
  Status open_bytes(const std::string& bytes, std::unique_ptr<Table>& t) {
    const std::string path = file("t.dbf");
    EXPECT_TRUE(files::write_file_atomic(path, bytes).ok);
    return Table::open(path, OpenMode::kShared, t);
  }
};

TEST_F(ForeignTables, TolerableVariantsOpenAndRead) {
  for (const Edit& c : tolerable_variants()) {
    std::string bytes = sample();
    c.edit(bytes);
    std::unique_ptr<Table> t;
    const Status s = open_bytes(bytes, t);
    ASSERT_TRUE(s.ok) << c.name << ": " << s.message;
    EXPECT_EQ(t->record_count(), 3) << c.name;
    ASSERT_EQ(t->fields().size(), 2u) << c.name;
    EXPECT_EQ(t->fields()[0].type, 'C') << c.name;
    std::string v;
    ASSERT_TRUE(t->go_to(2).ok);
    EXPECT_TRUE(t->deleted()) << c.name;
    ASSERT_TRUE(t->read_field("name", v).ok) << c.name;
    EXPECT_EQ(v, "beta ") << c.name;
    ASSERT_TRUE(t->go_to(3).ok);
    ASSERT_TRUE(t->read_field("QTY", v).ok) << c.name;
    EXPECT_EQ(v, "333") << c.name;
    // Appending puts the record right after the last one and restores the end mark.
    ASSERT_TRUE(t->append_blank().ok) << c.name;
    ASSERT_TRUE(t->write_field("NAME", "delta").ok);
    ASSERT_TRUE(t->commit().ok);
    std::string after;
    ASSERT_TRUE(files::read_file(file("t.dbf"), after).ok);
    const size_t header_length =
        static_cast<unsigned char>(after[8]) | static_cast<unsigned char>(after[9]) << 8;
    EXPECT_EQ(after.substr(header_length + 27, 10), " delta   \x1A") << c.name;
    EXPECT_EQ(static_cast<unsigned char>(after[4]), 4u) << c.name;
  }
}

TEST_F(ForeignTables, WideCharacterFieldKeepsHighWidthByte) {
  // Character fields wider than 255 store width / 256 in the decimals byte.
  std::string b(32, '\0');
  b[0] = 0x03;
  b[4] = 1;
  set_u16(b, 8, 65);
  set_u16(b, 10, 301);
  std::string d(32, '\0');
  d.replace(0, 4, "TEXT");
  d[11] = 'C';
  d[16] = static_cast<char>(300 & 0xFF);
  d[17] = 1;
  b += d + "\x0D" + " " + std::string(299, 'x') + "y" + "\x1A";
  std::unique_ptr<Table> t;
  ASSERT_TRUE(open_bytes(b, t).ok);
  EXPECT_EQ(t->fields()[0].width, 300);
  std::string v;
  ASSERT_TRUE(t->read_field("TEXT", v).ok);
  EXPECT_EQ(v.size(), 300u);
  EXPECT_EQ(v.back(), 'y');
}

// Files that are not tables, and headers whose numbers disagree with each other or with the
// file. Taken at their word, the next write would land on records that hold data; the open
// refuses them with an open error and writes nothing.
TEST_F(ForeignTables, MalformedAndDamagedFilesAreOpenErrorsAndLeftAsTheyWere) {
  for (const Edit& c : malformed_files()) {
    SCOPED_TRACE(c.name);
    std::string bytes = sample();
    c.edit(bytes);
    std::unique_ptr<Table> t;
    const Status s = open_bytes(bytes, t);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.gen_code, kGenOpen);
    EXPECT_EQ(s.os_code, 0);
    EXPECT_NE(s.message.find(file("t.dbf")), std::string::npos) << s.message;
    EXPECT_FALSE(t);
    WorkAreas areas;
    EXPECT_EQ(areas.use(file("t.dbf")).gen_code, kGenOpen);
    EXPECT_EQ(areas.alias(), "");
    std::string after;
    ASSERT_TRUE(files::read_file(file("t.dbf"), after).ok);
    EXPECT_EQ(after, bytes);
  }
}

// A table parked by one program while another program changes the file in place: coming back,
// it is refused where a fresh open would refuse the file, and reads what a fresh open would read
// where that succeeds.
TEST_F(ForeignTables, ParkedTableComesBackOnlyWhereAFreshOpenWould) {
  const auto rewrite_in_place = [this](const std::string& bytes) {
    const int fd = ::open(file("t.dbf").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  };
  for (const auto* cases : {&tolerable_variants(), &malformed_files()}) {
    for (const Edit& c : *cases) {
      SCOPED_TRACE(c.name);
      std::unique_ptr<Table> fresh, parked;
      ASSERT_TRUE(open_bytes(sample(), parked).ok);
      ASSERT_TRUE(parked->go_to(3).ok);
      parked->park(true);
      std::string bytes = sample();
      c.edit(bytes);
      rewrite_in_place(bytes);
      const Status want = Table::open(file("t.dbf"), OpenMode::kShared, fresh);
      const Status got = parked->resume(OpenMode::kShared);
      EXPECT_EQ(got.ok, want.ok) << got.message;
      EXPECT_EQ(got.gen_code, want.gen_code);
      if (got.ok && want.ok) {
        EXPECT_EQ(parked->record_count(), fresh->record_count());
        EXPECT_EQ(parked->recno(), 1);
        ASSERT_TRUE(parked->go_to(2).ok);
        EXPECT_TRUE(parked->deleted());
        std::string v;
        ASSERT_TRUE(parked->read_field("NAME", v).ok);
        EXPECT_EQ(v, "beta ");
      }
      parked.reset();
      fresh.reset();
      std::string after;
      ASSERT_TRUE(files::read_file(file("t.dbf"), after).ok);
      EXPECT_EQ(after, bytes);
    }
  }
}

// Parking with stay_open keeps the shared open in the eyes of other opens (no exclusive open),
// parking without it does not; either way no table or record lock stays held.
TEST_F(ForeignTables, ParkedTableStaysOpenToOthersOnlyWhenAskedTo) {
  for (const bool stay_open : {true, false}) {
    SCOPED_TRACE(stay_open ? "stays open" : "closes");
    std::unique_ptr<Table> parked, other, exclusive;
    ASSERT_TRUE(open_bytes(sample(), parked).ok);
    ASSERT_TRUE(parked->lock_record(2).ok);
    ASSERT_TRUE(parked->lock_table().ok);
    parked->park(stay_open);
    ASSERT_TRUE(Table::open(file("t.dbf"), OpenMode::kShared, other).ok);
    EXPECT_TRUE(other->lock_record(2).ok);
    other->unlock();
    EXPECT_TRUE(other->lock_table().ok);
    other.reset();
    const Status s = Table::open(file("t.dbf"), OpenMode::kExclusive, exclusive);
    EXPECT_EQ(s.ok, !stay_open);
    if (stay_open) {
      EXPECT_EQ(s.os_code, kOsSharingViolation);
    }
    exclusive.reset();
    EXPECT_TRUE(parked->resume(OpenMode::kShared).ok);
    EXPECT_EQ(Table::open(file("t.dbf"), OpenMode::kExclusive, exclusive).os_code,
              kOsSharingViolation);
  }
}

TEST_F(ForeignTables, TableTruncatedWhileOpenReadsAsEndOfFile) {
  std::unique_ptr<Table> t;
  ASSERT_TRUE(open_bytes(sample(), t).ok);
  ASSERT_EQ(::truncate(file("t.dbf").c_str(), 97 + 9 + 3), 0);  // another program cut it
  ASSERT_TRUE(t->go_to(2).ok);                                  // a record it had counted
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->record_count(), 1);  // never more than the file holds
  ASSERT_TRUE(t->go_to(3).ok);
  EXPECT_TRUE(t->eof());
  ASSERT_TRUE(t->go_to(1).ok);
  std::string v;
  ASSERT_TRUE(t->read_field("NAME", v).ok);
  EXPECT_EQ(v, "alpha");
}

}  // namespace
}  // namespace platform::dbf
