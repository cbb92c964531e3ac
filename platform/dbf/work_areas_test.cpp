/*
 * Exercises the work areas against real table files built in the fixture's folder. Each test makes
 * its tables through a separate handle that is closed again before the areas open them, then
 * checks which area is current, its alias and its record position. Failures are checked as closely
 * as successes, since a refused open or select must leave the current area and its alias
 * untouched.
 */
#include <gtest/gtest.h>

#include "platform/dbf/dbf.h"
#include "platform/dbf/dbf_test_support.h"

namespace platform::dbf {
namespace {

using testing::TableTest;

const std::vector<FieldSpec> kMailbox = {
    {"OP_CODE", 'C', 1, 0}, {"ZB_R1", 'C', 20, 0}, {"ZB_R4", 'C', 10, 0}};

class WorkAreasTest : public TableTest {
 protected:
  // Writes the file name and record number into ZB_R1, so a later read shows both which table and
  // which record is current. A failed ASSERT here returns from this helper, not from the test that
  // called it.
  void make(const std::string& name, int records) {
    ASSERT_TRUE(create_table(file(name), kMailbox).ok);
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::open(file(name), OpenMode::kShared, t).ok);
    for (int i = 1; i <= records; ++i) {
      ASSERT_TRUE(t->append_blank().ok);
      ASSERT_TRUE(t->write_field("ZB_R1", name + "#" + std::to_string(i)).ok);
    }
    ASSERT_TRUE(t->commit().ok);
  }
  WorkAreas areas_;
};

TEST_F(WorkAreasTest, OpenSelectAndPositionByAlias) {
  make("zb1.dbf", 3);
  make("ZB2.DBF", 5);
  EXPECT_EQ(areas_.current_area(), 1);
  EXPECT_EQ(areas_.alias(), "");
  EXPECT_EQ(areas_.recno(), 0);

  ASSERT_TRUE(areas_.use(file("zb1.dbf")).ok);
  EXPECT_EQ(areas_.current_area(), 1);
  EXPECT_EQ(areas_.alias(), "ZB1");                        // base name, upper-cased
  // The explicit alias replaces the base name, so this table is found as MAIL and not as ZB2.
  ASSERT_TRUE(areas_.use(dir_ + "\\ZB2.DBF", "mail").ok);  // framework separators work too
  EXPECT_EQ(areas_.current_area(), 2);
  EXPECT_EQ(areas_.alias(), "MAIL");
  EXPECT_EQ(areas_.record_count(), 5);
  ASSERT_TRUE(areas_.go_to(4).ok);
  EXPECT_EQ(areas_.recno(), 4);

  ASSERT_TRUE(areas_.select_alias(" zb1 "));
  EXPECT_EQ(areas_.current_area(), 1);
  ASSERT_TRUE(areas_.go_to(2).ok);
  std::string v;
  ASSERT_TRUE(areas_.table()->read_field("zb_r1", v).ok);
  // Character fields come back at full width: the 9 characters of "zb1.dbf#2" plus 11 blanks fill
  // the 20 of ZB_R1.
  EXPECT_EQ(v, "zb1.dbf#2" + std::string(11, ' '));

  // Back to the other area: its record pointer was kept.
  ASSERT_TRUE(areas_.select_alias("Mail"));
  EXPECT_EQ(areas_.recno(), 4);
  ASSERT_TRUE(areas_.table()->read_field("ZB_R1", v).ok);
  EXPECT_EQ(v.substr(0, 9), "ZB2.DBF#4");

  EXPECT_FALSE(areas_.select_alias("NOPE"));
  EXPECT_EQ(areas_.alias(), "MAIL");  // a failed select changes nothing
  EXPECT_EQ(areas_.table("zb1"), areas_.table("ZB1"));
  EXPECT_NE(areas_.table("zb1"), nullptr);
}

// With 2 records the end-of-file position is 3, and 0 and negative numbers land there too. The
// move itself succeeds; reads then give blanks and writes are refused.
TEST_F(WorkAreasTest, GoToOutsideTheTableIsEndOfFile) {
  make("t.dbf", 2);
  ASSERT_TRUE(areas_.use(file("t.dbf")).ok);
  for (std::int64_t n : {0, -1, 3, 1000}) {
    ASSERT_TRUE(areas_.go_to(n).ok);
    EXPECT_EQ(areas_.recno(), 3) << n;
    EXPECT_TRUE(areas_.table()->eof());
    std::string v;
    ASSERT_TRUE(areas_.table()->read_field("ZB_R1", v).ok);
    EXPECT_EQ(v, std::string(20, ' '));
    EXPECT_FALSE(areas_.table()->write_field("ZB_R1", "x").ok);
  }
}

TEST_F(WorkAreasTest, SelectByNumberCloseAndCloseAll) {
  make("a.dbf", 1);
  make("b.dbf", 1);
  ASSERT_TRUE(areas_.use(file("a.dbf")).ok);
  ASSERT_TRUE(areas_.use(file("b.dbf")).ok);
  // The alias is refused before any area is filled, so area 2 stays current.
  EXPECT_FALSE(areas_.use(file("b.dbf")).ok);  // alias B already in use
  EXPECT_EQ(areas_.current_area(), 2);

  ASSERT_TRUE(areas_.select_area(0));  // first free area
  EXPECT_EQ(areas_.current_area(), 3);
  EXPECT_EQ(areas_.alias(), "");
  // An empty area may be selected, but moving within it reports that no table is open there.
  EXPECT_EQ(areas_.go_to(1).gen_code, kGenNoTable);
  EXPECT_FALSE(areas_.select_area(WorkAreas::kMaxAreas + 1));
  EXPECT_FALSE(areas_.select_area(-1));
  EXPECT_EQ(areas_.current_area(), 3);

  ASSERT_TRUE(areas_.select_area(1));
  EXPECT_EQ(areas_.alias(), "A");
  areas_.close();
  EXPECT_EQ(areas_.current_area(), 1);
  EXPECT_EQ(areas_.alias(), "");
  EXPECT_FALSE(areas_.select_alias("A"));
  EXPECT_EQ(areas_.first_free(), 1);
  // The lowest free area is taken, so the new table goes into 1 although area 2 is still in use.
  ASSERT_TRUE(areas_.use(file("a.dbf"), "again").ok);  // reuses the freed area
  EXPECT_EQ(areas_.current_area(), 1);

  areas_.close_all();
  EXPECT_EQ(areas_.current_area(), 1);
  EXPECT_FALSE(areas_.select_alias("B"));
  EXPECT_EQ(areas_.first_free(), 1);
}

TEST_F(WorkAreasTest, AllAreasInUse) {
  make("t.dbf", 0);
  for (int n = 1; n <= WorkAreas::kMaxAreas; ++n) {
    // The same file is opened again for each area; the distinct aliases T1, T2 and so on are what
    // let every open through.
    ASSERT_TRUE(areas_.use(file("t.dbf"), "T" + std::to_string(n)).ok) << n;
  }
  EXPECT_EQ(areas_.first_free(), 0);
  // Asking for the first free area fails when there is none, and the current area stays as it was.
  EXPECT_FALSE(areas_.select_area(0));
  const Status s = areas_.use(file("t.dbf"), "ONE_MORE");
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.gen_code, kGenOpen);
  // Area n holds alias Tn because the areas fill in ascending order, so t250 leads to area 250.
  EXPECT_TRUE(areas_.select_alias("t250"));
  EXPECT_EQ(areas_.current_area(), 250);
}

TEST_F(WorkAreasTest, FailedOpenChangesNothing) {
  make("t.dbf", 1);
  ASSERT_TRUE(areas_.use(file("t.dbf")).ok);
  // The alias MISSING and area 2 pass their checks before the open fails, so this shows that
  // neither is taken up until the table is open.
  const Status s = areas_.use(file("missing.dbf"));
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.gen_code, kGenOpen);
  EXPECT_EQ(s.os_code, ENOENT);
  EXPECT_EQ(areas_.current_area(), 1);
  EXPECT_EQ(areas_.alias(), "T");
  EXPECT_EQ(areas_.first_free(), 2);
}

}  // namespace
}  // namespace platform::dbf
