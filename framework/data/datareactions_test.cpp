/*
 * Drives the reaction functions through call strings and checks the stored records, the four lists
 * with their cursors in ZB_SYSMEM, and the trace text. Each case starts from a fresh state with
 * server S1 active, so ids count from 1.
 */
#include "framework/data/datareactions.h"

#include <gtest/gtest.h>

#include "framework/data/data_test_support.h"

namespace zb {
namespace {

using testing::data_section;
using testing::run;
using testing::show;

TEST(DataReactions, OpenSpreadsItemsOfTheLaterMatchOverFourLists) {
  data_section();
  run("ZB_NEWRITEM('ORPHAN', 2)");  // before any reaction: owner 0, never listed
  run("ZB_NEWREACTION('MOVE')");
  run("ZB_NEWRITEM('OLD', 2)");
  run("ZB_NEWREACTION(' Move2 ')");
  for (const char* item : {"ZB_NEWRITEM('A1', 2)", "ZB_NEWRITEM('V1', 1)", "ZB_NEWRITEM('A2', 2)",
                           "ZB_NEWRITEM('X', 5)", "ZB_NEWRITEM('SS', 4)"})
    run(item);
  EXPECT_EQ(show("ZB_RITEMS[1]"), R"({1, 0, 2, "ORPHAN"})");
  EXPECT_EQ(show("ZB_RITEMS[6]"), R"({1, 2, 5, "X"})");
  // Matches both MOVE and Move2; the later one opens, so OLD stays out.
  run("ZB_AR('move')");
  EXPECT_EQ(show("{ZB_SYSMEM[47], ZB_SYSMEM[48], ZB_SYSMEM[49], ZB_SYSMEM[50]}"),
            R"({{"V1"}, {"A1", "A2"}, {}, {"SS"}})");
  EXPECT_EQ(show("{ZB_GRVC(), ZB_GRAC(), ZB_GRSC(), ZB_GRSSC()}"), "{1, 2, 0, 1}");
  EXPECT_EQ(show("{ZB_SYSMEM[51], ZB_SYSMEM[52], ZB_SYSMEM[53], ZB_SYSMEM[54]}"), "{1, 1, 0, 1}");
  EXPECT_EQ(show("{ZB_GRVN(), ZB_GRAN(), ZB_GRSN(), ZB_GRSSN()}"), R"({"V1", "A1", "", "SS"})");

  // The cursor is on entry 1 already, so previous leaves it there; of the two next steps that
  // follow, the second is stopped at 2.
  run("ZB_RGTPA()");
  EXPECT_EQ(show("ZB_GRAN()"), "A1");
  run("ZB_RGTNA()");
  run("ZB_RGTNA()");
  EXPECT_EQ(show("{ZB_GRAN(), ZB_SYSMEM[52]}"), R"({"A2", 2})");
  run("ZB_RGTFA()");
  run("ZB_RGTLS()");
  run("ZB_RGTNS()");
  EXPECT_EQ(show("{ZB_SYSMEM[52], ZB_SYSMEM[53]}"), "{1, 0}");
  // From 0, previous stays put while next enters the list at 1.
  run("ZB_SYSMEM[52] := 0");
  run("ZB_RGTPA()");
  EXPECT_EQ(show("ZB_SYSMEM[52]"), "0");
  run("ZB_RGTNA()");
  EXPECT_EQ(show("ZB_SYSMEM[52]"), "1");
  // Ends on the first entry for the one-entry lists and on 0 for the empty shell list, whichever
  // moves came before.
  for (const char* moves :
       {"ZB_RGTLV()", "ZB_RGTFV()", "ZB_RGTNV()", "ZB_RGTPV()", "ZB_RGTLSS()", "ZB_RGTFSS()",
        "ZB_RGTNSS()", "ZB_RGTPSS()", "ZB_RGTFS()", "ZB_RGTPS()"})
    run(moves);
  EXPECT_EQ(show("{ZB_SYSMEM[51], ZB_SYSMEM[53], ZB_SYSMEM[54]}"), "{1, 0, 1}");

  run("ZB_UNAR()");
  EXPECT_EQ(show("{ZB_GRVC(), ZB_GRAC(), ZB_GRSC(), ZB_GRSSC(), ZB_SYSMEM[52], ZB_GRAN()}"),
            R"({0, 0, 0, 0, 0, ""})");
}

TEST(DataReactions, UnmatchedOrOtherServersReactionsOpenEmptyLists) {
  data_section();
  run("ZB_AR('NONE')");  // no reactions at all: nothing happens
  run("ZB_NEWREACTION('R')");
  run("ZB_NEWRITEM('A', 2)");
  run("ZB_AR('R')");
  // Becomes the active server and owns no reaction, so the same name now empties the lists.
  run("ZB_NEWSERVER('S2', 'Slave', '000')");
  run("ZB_AR('R')");
  EXPECT_EQ(show("{ZB_GRAC(), ZB_SYSMEM[52]}"), "{0, 0}");
  set_global("ZB_AS", Value(1));
  // A number matches no name, so the list stays empty until R is opened under server 1 again.
  run("ZB_AR(3)");
  EXPECT_EQ(show("ZB_GRAC()"), "0");
  run("ZB_AR('R')");
  EXPECT_EQ(show("ZB_GRAN()"), "A");
}

TEST(DataReactions, TraceScreens) {
  data_section();
  EXPECT_EQ(testing::traced("ZB_NEWREACTION('RX')"),
            "\n Creating New REACTION...\n\n"
            "\n REACTION NAME             : RX"
            "\n REACTION ID               :          1");
  EXPECT_EQ(testing::traced("ZB_NEWRITEM('IT', 3)"),
            "\n Adding Item to REACTION...\n\n"
            "\n ITEM TYPE           :          3"
            "\n ITEM NAME           : IT"
            "\n REACTION ID         :          1");
}

}  // namespace
}  // namespace zb
