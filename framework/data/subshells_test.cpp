#include "framework/data/subshells.h"

#include <gtest/gtest.h>

#include "framework/data/data_test_support.h"

namespace zb {
namespace {

using testing::data_section;
using testing::run;
using testing::show;

// Atom "NET", shells "CH" then "CHANNEL", each with a subshell "IN". CH/IN holds the variable
// MYCON (nil) and two data blocks; CHANNEL/IN holds MYCON = "second".
void channel_tree() {
  data_section();
  for (const char* call : {"ZB_NEWATOM('NET')", "ZB_NEWSHELL('CH')", "ZB_NEWSUBSHELL('IN')",
                           "ZB_NEWVAR('MYCON', 1, NIL)", "ZB_NEWVAR('DATA_BLOCK', 2, 'd1')",
                           "ZB_NEWVAR('DATA_BLOCK', 2, 'd2')", "ZB_NEWSHELL('CHANNEL')",
                           "ZB_NEWSUBSHELL('IN')", "ZB_NEWVAR('MYCON', 1, 'second')"})
    run(call);
}

void select(const char* atom, const char* shell, const char* subshell) {
  run(std::string("ZB_SELECT(1, '") + atom + "')");
  run(std::string("ZB_SELECT(2, '") + shell + "')");
  run(std::string("ZB_SELECT(3, '") + subshell + "')");
}

TEST(Subshells, LoadMakesGlobalsAndListsEveryElectron) {
  channel_tree();
  select("NET", "CH", "IN");
  run("ZB_LOADSUBSHELL()");
  ASSERT_NE(find_global("MYCON"), nullptr);
  EXPECT_TRUE(find_global("MYCON")->is_nil());
  EXPECT_EQ(show("{ZB_SYSMEM[4], ZB_ENUM()}"), "{{1, 2, 3}, 1}");
  EXPECT_EQ(find_global("DATA_BLOCK"), nullptr);

  run("MYCON := 'changed'");
  run("ZB_GTNE()");
  run("ZB_SEVALUE('d1 changed')");
  run("DATA_BLOCK := 'not written'");
  run("ZB_UPLOADSUBSHELL()");
  EXPECT_EQ(show("{ZB_VARS[1][8], ZB_VARS[2][8], ZB_VARS[3][8]}"),
            R"({"changed", "d1 changed", "d2"})");
  EXPECT_EQ(show("{ZB_AEC(), ZB_ENUM(), ZB_EID()}"), "{0, 0, 0}");

  // A second load overwrites the global with the stored value and replaces the list.
  run("MYCON := 'again'");
  run("ZB_LOADSUBSHELL()");
  run("ZB_LOADSUBSHELL()");
  EXPECT_EQ(show("{MYCON, ZB_SYSMEM[4]}"), R"({"changed", {1, 2, 3}})");
}

TEST(Subshells, LoadAndUploadResolveNamesDifferently) {
  struct Case {
    const char *atom, *shell, *subshell;
    const char* loaded;    // the MYCON a load gives ("-" when nothing loads)
    const char* uploaded;  // the record an upload writes: 1, 4 or none
  } cases[] = {
      {" net ", "ch", " IN", "NIL", "none"},  // blanks: load trims, upload does not
      {"NET", "CH", "IN", "NIL", "1"},
      {"net", "channel", "in", "second", "4"},
      {"NE", "C", "I", "-", "1"},  // beginnings: upload takes the first shell that begins so
      {"NET", "CHAN", "IN", "-", "4"},
  };
  for (const Case& c : cases) {
    channel_tree();
    select(c.atom, c.shell, c.subshell);
    run("MYCON := '-'");
    run("ZB_LOADSUBSHELL()");
    EXPECT_EQ(show("MYCON"), c.loaded) << c.atom << "/" << c.shell << "/" << c.subshell;
    run("MYCON := 'up'");
    run("ZB_UPLOADSUBSHELL()");
    std::string wrote = show("ZB_VARS[1][8]") == "up"   ? "1"
                        : show("ZB_VARS[4][8]") == "up" ? "4"
                                                        : "none";
    EXPECT_EQ(wrote, c.uploaded) << c.atom << "/" << c.shell << "/" << c.subshell;
  }
}

TEST(Subshells, NothingResolvesWithoutSelectionOrForAnotherServer) {
  channel_tree();
  run("ZB_SETDOMAIN({1})");
  run("MYCON := 'before'");
  run("ZB_LOADSUBSHELL()");  // slots 1-3 still hold the number 0
  EXPECT_EQ(show("{ZB_AEC(), ZB_ENUM(), MYCON}"), R"({0, 0, "before"})");
  run("ZB_UPLOADSUBSHELL()");
  EXPECT_TRUE(run("ZB_VARS[1][8]").is_nil());
  select("NET", "CH", "IN");
  run("ZB_NEWSERVER('S2', 'Slave', '000')");
  run("ZB_LOADSUBSHELL()");
  EXPECT_EQ(show("{ZB_AEC(), MYCON}"), R"({0, "before"})");
}

TEST(Subshells, UploadLeavesVariablesWithoutGlobalsUnchanged) {
  channel_tree();
  run("ZB_NEWVAR('NEVER_LOADED_Q', 1, 'kept')");
  select("NET", "CHANNEL", "IN");
  run("ZB_UPLOADSUBSHELL()");
  EXPECT_EQ(show("ZB_VARS[5][8]"), "kept");
}

TEST(Subshells, VariablesNamedLikeFrameworkGlobalsDoNotBreakTheLoad) {
  channel_tree();
  run("ZB_NEWVAR('ZB_VARS', 1, 'oops')");
  run("ZB_NEWVAR('', 1, 'unnamed')");
  run("ZB_NEWVAR(7, 1, 'number')");
  select("NET", "CHANNEL", "IN");
  run("ZB_LOADSUBSHELL()");
  EXPECT_EQ(show("ZB_SYSMEM[4]"), "{4, 5, 6, 7}");
  EXPECT_EQ(show("ZB_VARS"), "oops");
}

}  // namespace
}  // namespace zb
