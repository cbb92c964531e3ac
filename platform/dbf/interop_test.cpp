// Tables exchanged with other programs: shapelib's command-line tools and Python's dbfread.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "platform/dbf/dbf.h"
#include "platform/dbf/dbf_test_support.h"
#include "platform/files/files.h"
#include "tests/support/shell.h"

namespace platform::dbf {
namespace {

using testing::TableTest;

// The system Python (dbfread is packaged for it), or "" when it or dbfread is missing.
std::string python_with_dbfread() {
  // The absolute path is tried first because a python3 found through PATH can be another
  // installation that lacks the package.
  for (const char* py : {"/usr/bin/python3", "python3"}) {
    int status = 0;
    // The import itself is the probe: a missing interpreter and a missing module both make the
    // command fail, so status 0 proves that both are there.
    zb::testing::run_shell(std::string(py) + " -c 'import dbfread' 2>/dev/null", status);
    if (status == 0) return py;
  }
  return "";
}

class Interop : public TableTest {
 protected:
  // C, N, D and L fields, three records, the second one deleted.
  void make_ours(const std::string& path) {
    // ASSERT_TRUE returns from the enclosing function without a value, so this helper has to stay
    // void.
    ASSERT_TRUE(create_table(path, {{"NAME", 'C', 10, 0},
                                    {"QTY", 'N', 5, 0},
                                    {"PRICE", 'N', 8, 2},
                                    {"BORN", 'D', 8, 0},
                                    {"OK", 'L', 1, 0}})
                    .ok);
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(path, OpenMode::kShared, t).ok);
    const struct {
      const char *name, *qty;
      double price;
      const char *born, *ok;
      // The first name is four Arabic letters in code page 1256, one byte each, so it takes 4 of
      // the 10 bytes of NAME.
      bool deleted;
    } rows[] = {{"\xC3\xCD\xE3\xCF", "12", 3.5, "19991231", "T", false},
                {"gone", "1", 0, "20000101", "F", true},
                {"Omar", "-7", -1.25, "20240229", "F", false}};
    // The writes name no record: they go to the one just appended. The second row is flagged after
    // its fields are filled, so its values stay in the file for the readers to show.
    for (const auto& r : rows) {
      ASSERT_TRUE(t->append_blank().ok);
      ASSERT_TRUE(t->write_field("NAME", r.name).ok);
      ASSERT_TRUE(t->write_field("QTY", r.qty).ok);
      ASSERT_TRUE(t->write_number("PRICE", r.price).ok);
      ASSERT_TRUE(t->write_field("BORN", r.born).ok);
      ASSERT_TRUE(t->write_field("OK", r.ok).ok);
      ASSERT_TRUE(t->set_deleted(r.deleted).ok);
    }
    ASSERT_TRUE(t->commit().ok);
  }
};

TEST_F(Interop, ReadsAndExtendsATableMadeByShapelib) {
  if (!zb::testing::shell_succeeds("command -v dbfcreate") ||
      !zb::testing::shell_succeeds("command -v dbfadd") ||
      !zb::testing::shell_succeeds("command -v dbfdump")) {
    GTEST_SKIP() << "shapelib tools (dbfcreate, dbfadd, dbfdump) are not installed";
  }
  const std::string base = file("made");
  int status = 0;
  // The && chain makes a failure of any step show up in status. dbfadd takes its values in field
  // order, and '' gives the second record an empty NAME.
  zb::testing::run_shell("cd '" + dir_ +
                             "' && dbfcreate made -s NAME 10 -n QTY 5 0 -n PRICE 8 2 && " +
                             "dbfadd made.dbf Ahmed 12 3.5 && dbfadd made.dbf '' 0 -1.25",
                         status);
  ASSERT_EQ(status, 0);

  std::unique_ptr<Table> t;
  const Status s = Table::open(dir_ + "/MADE.DBF", OpenMode::kShared, t);  // name case differs
  ASSERT_TRUE(s.ok) << s.message;
  ASSERT_EQ(t->record_count(), 2);
  ASSERT_EQ(t->fields().size(), 3u);
  EXPECT_EQ(t->fields()[2].name, "PRICE");
  EXPECT_EQ(t->fields()[2].decimals, 2);
  std::string v;
  ASSERT_TRUE(t->go_to(1).ok);
  ASSERT_TRUE(t->read_field("NAME", v).ok);
  // read_field returns the full field width: Ahmed plus 5 blanks makes 10 bytes, and QTY below is
  // right-aligned, 3 blanks and 12 in 5 bytes.
  EXPECT_EQ(v, "Ahmed     ");
  ASSERT_TRUE(t->read_field("QTY", v).ok);
  EXPECT_EQ(v, "   12");
  double price = 0;
  ASSERT_TRUE(t->read_number("PRICE", price).ok);
  EXPECT_DOUBLE_EQ(price, 3.5);
  ASSERT_TRUE(t->go_to(2).ok);
  ASSERT_TRUE(t->read_field("NAME", v).ok);
  EXPECT_EQ(v, std::string(10, ' '));
  ASSERT_TRUE(t->read_number("PRICE", price).ok);
  EXPECT_DOUBLE_EQ(price, -1.25);

  // Our append is read back by shapelib.
  ASSERT_TRUE(t->append_blank().ok);
  ASSERT_TRUE(t->write_field("NAME", "Layla").ok);
  ASSERT_TRUE(t->write_field("QTY", "300").ok);
  ASSERT_TRUE(t->write_number("PRICE", 0.75).ok);
  ASSERT_TRUE(t->commit().ok);
  // The table is committed and closed before another process reads the file.
  t.reset();
  const std::string dump = zb::testing::run_shell("dbfdump -r -m '" + base + ".dbf'", status);
  ASSERT_EQ(status, 0);
  // dbfdump counts records from 0 while go_to counts from 1, so the third record, the one appended
  // here, appears as Record: 2.
  EXPECT_NE(dump.find("Record: 2\nNAME: Layla     \nQTY: 300  \nPRICE: 0.75    \n"),
            std::string::npos)
      << dump;
}

TEST_F(Interop, ShapelibReadsOurTable) {
  if (!zb::testing::shell_succeeds("command -v dbfdump"))
    GTEST_SKIP() << "shapelib's dbfdump is not installed";
  make_ours(file("ours.dbf"));
  int status = 0;
  const std::string header =
      zb::testing::run_shell("dbfdump -h '" + file("ours.dbf") + "'", status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(header.find("Title=`NAME', Width=10, Decimals=0"), std::string::npos) << header;
  EXPECT_NE(header.find("Title=`PRICE', Width=8, Decimals=2"), std::string::npos) << header;
  EXPECT_NE(header.find("Title=`BORN', Width=8"), std::string::npos) << header;
  // dbfdump drops the leading blanks of numbers and pads every value to its field width.
  const std::string dump =
      zb::testing::run_shell("dbfdump -r -m '" + file("ours.dbf") + "'", status);
  ASSERT_EQ(status, 0);
  // The whole dump is compared, so record order, padding and deletion marks all count. A price of
  // 0 must come out as 0.00, with the field's two decimals. (DELETED) takes the place of the blank
  // line that otherwise separates two records.
  EXPECT_EQ(dump,
            "\nRecord: 0\nNAME: \xC3\xCD\xE3\xCF      \nQTY: 12   \nPRICE: 3.50    \n"
            "BORN: 19991231\nOK: T\n"
            "\nRecord: 1\nNAME: gone      \nQTY: 1    \nPRICE: 0.00    \n"
            "BORN: 20000101\nOK: F\n(DELETED)"
            "\nRecord: 2\nNAME: Omar      \nQTY: -7   \nPRICE: -1.25   \n"
            "BORN: 20240229\nOK: F\n\n");
}

TEST_F(Interop, PythonDbfreadReadsOurTable) {
  const std::string py = python_with_dbfread();
  if (py.empty()) GTEST_SKIP() << "Python 3 with dbfread (python3-dbfread) is not installed";
  make_ours(file("ours.dbf"));
  const std::string script =
      "import dbfread, sys\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1256')\n"
      "print(ascii([list(r.values()) for r in t]))\n"
      "print(ascii([r['NAME'] for r in t.deleted]))\n";
  // The script contains single quotes, which would end a quoted -c argument in the shell, so it
  // runs from a file.
  ASSERT_TRUE(files::write_file_atomic(file("read.py"), script).ok);
  int status = 0;
  const std::string out =
      zb::testing::run_shell(py + " '" + file("read.py") + "' '" + file("ours.dbf") + "'", status);
  ASSERT_EQ(status, 0) << out;
  // dbfread turns each field into a Python value by type and decimals: QTY becomes an integer,
  // PRICE a float, BORN a date and OK a boolean, while NAME loses its padding. Byte C3 decodes to
  // U+0623, and the doubled backslashes match the escapes as printed text.
  EXPECT_EQ(out,
            "[['\\u0623\\u062d\\u0645\\u062f', 12, 3.5, datetime.date(1999, 12, 31), True], "
            "['Omar', -7, -1.25, datetime.date(2024, 2, 29), False]]\n"
            "['gone']\n");
}

}  // namespace
}  // namespace platform::dbf
