/*
 * Exercises the vessel list and its cursor by running call strings and comparing what they leave
 * in ZB_SYSMEM slots 45 and 46. Each test starts from two_vessels(), which rebuilds the same
 * servers, vessels and atoms, then opens a vessel and moves or selects. The cursor is read
 * straight from slot 46, and some steps write the slots directly to reach states that opening
 * alone would not give.
 */
#include "framework/data/vessels.h"

#include <gtest/gtest.h>

#include "framework/data/data_test_support.h"

namespace zb {
namespace {

using testing::data_section;
using testing::run;
using testing::show;

// Vessels "STORE" (atoms A, B) and "STORE2" (C, D, E) of server 1, then a vessel "STORE3" of
// server 2 (atom X). Server 1 is active again afterwards.
void two_vessels() {
  data_section();
  for (const char* v : {"STORE", "STORE2"}) {
    set_global("ZB_FLAG", Value(1));
    run(std::string("ZB_NEWVESSEL('") + v + "')");
    set_global("ZB_FLAG", Value(2));
    for (const char* a : v == std::string("STORE") ? std::vector<const char*>{"A", " B "}
                                                   : std::vector<const char*>{"C", "D", "E"})
      run(std::string("ZB_NEWATOM('") + a + "')");
  }
  run("ZB_NEWSERVER('S2', 'Slave', '000')");
  set_global("ZB_FLAG", Value(1));
  run("ZB_NEWVESSEL('STORE3')");
  set_global("ZB_FLAG", Value(2));
  run("ZB_NEWATOM('X')");
  set_global("ZB_AS", Value(1));
}

TEST(Vessels, OpenTakesTheLaterMatchOfTheActiveServerCaseInsensitively) {
  two_vessels();
  run("ZB_OVESSEL('  store ')");
  EXPECT_EQ(show("ZB_SYSMEM[45]"), R"({"C", "D", "E"})");
  EXPECT_EQ(show("{ZB_SYSMEM[46], ZB_AACOUNT(), ZB_ANAME()}"), R"({1, 3, "C"})");
  run("ZB_OVESSEL('STORE3')");  // server 2's vessel is not seen from server 1
  EXPECT_EQ(show("{ZB_AACOUNT(), ZB_SYSMEM[46], ZB_ANAME()}"), R"({0, 0, ""})");
  // The list is already empty here, so the check shows that a numeric argument opens nothing.
  run("ZB_OVESSEL(7)");
  EXPECT_EQ(show("ZB_AACOUNT()"), "0");
  run("ZB_OVESSEL('')");  // matches every vessel: the last one of server 1
  EXPECT_EQ(show("ZB_AACOUNT()"), "3");
  run("ZB_CVESSEL()");
  EXPECT_EQ(show("{ZB_AACOUNT(), ZB_SYSMEM[46]}"), "{0, 0}");
}

TEST(Vessels, NavigationStopsAtTheEnds) {
  struct Case {
    const char* moves;
    int want;
  } cases[] = {
      {"ZB_GTLAA(), ZB_GTNAA()", 3},         {"ZB_GTFAA(), ZB_GTPAA()", 1},
      {"ZB_GTNAA(), ZB_GTNAA()", 3},         {"ZB_GTLAA(), ZB_GTPAA()", 2},
      {"ZB_SYSMEM[46] := 0, ZB_GTPAA()", 0}, {"ZB_SYSMEM[46] := 0, ZB_GTNAA()", 1},
  };
  // Each case starts on a freshly opened list with the cursor at 1, since the moves before it
  // changed it. Last then previous goes 1, 3, 2; from a cursor of 0, next gives 1 while previous
  // stays at 0.
  for (const Case& c : cases) {
    two_vessels();
    run("ZB_OVESSEL('STORE2')");
    run(std::string("{") + c.moves + "}");
    EXPECT_EQ(run("ZB_SYSMEM[46]").integer(), c.want) << c.moves;
  }
  run("ZB_CVESSEL()");
  run("ZB_GTLAA()");
  EXPECT_EQ(show("ZB_SYSMEM[46]"), "0");
  run("ZB_GTFAA()");
  EXPECT_EQ(show("{ZB_SYSMEM[46], ZB_ANAME()}"), R"({0, ""})");
}

TEST(Vessels, SaaSelectsTheTrimmedCurrentName) {
  two_vessels();
  run("ZB_OVESSEL('STORE2')");
  // Puts a name with blanks into the list, so the selected "B" and the stored " B " can be told
  // apart.
  run("ZB_SYSMEM[45] := {'A', ' B '}");
  run("ZB_GTLAA()");
  run("ZB_SAA()");
  EXPECT_EQ(show("ZB_GAAN()"), "B");
  EXPECT_EQ(show("ZB_ANAME()"), " B ");
}

}  // namespace
}  // namespace zb
