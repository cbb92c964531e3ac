/*
 * Drives the copy, move, mark and domain calls through call strings, then reads the global
 * registries back as display text or as the electron names of one subshell. The state is global
 * and the calls change it in place, so store() rebuilds the same three electrons wherever a case
 * needs untouched records. Expected values lean on that layout: positions and electron ids both
 * start as 1 to 3.
 */
#include "framework/data/domains.h"

#include <gtest/gtest.h>

#include "framework/core/eval.h"
#include "framework/data/data_test_support.h"
#include "framework/data/model.h"

namespace zb {
namespace {

using testing::data_section;
using testing::run;
using testing::show;

// Atom "STORE": shell "MAIN" with subshells "SRC" (variables X = {1}, Y = 2 and one data block)
// and "DST" (empty); shell "MAINX" with subshell "SRC". The active address is STORE/MAIN/SRC.
void store() {
  // Resets the counters, so subshell ids are fixed by call order: STORE/MAIN/SRC is 1,
  // STORE/MAIN/DST is 2 and STORE/MAINX/SRC is 3.
  data_section();
  for (const char* call :
       {"ZB_NEWATOM('STORE')", "ZB_NEWSHELL('MAIN')", "ZB_NEWSUBSHELL('SRC')",
        "ZB_NEWVAR('X', 1, {1})", "ZB_NEWVAR('DB', 2, 'block')", "ZB_NEWVAR(' Y ', 1, 2)",
        "ZB_NEWSUBSHELL('DST')", "ZB_NEWSHELL('MAINX')", "ZB_NEWSUBSHELL('SRC')"})
    run(call);
  run("ZB_SELECT(1, 'STORE')");
  run("ZB_SELECT(2, 'MAIN')");
  run("ZB_SELECT(3, 'SRC')");
}

// The names of the electrons of subshell id `subshell`, in ZB_VARS order, each followed by ";".
std::string names_in(int subshell) {
  std::string out;
  for (const Value& rec : global("ZB_VARS").items())
    if (field(rec, VAR_SUBSHELL).integer() == subshell) out += field(rec, VAR_NAME).str() + ";";
  return out;
}

TEST(Domains, CopyAppendsVariablesOnlyAndSharesTheirValues) {
  store();
  // 'main' begins both MAIN and MAINX; the first in registry order wins, so the copies carry shell
  // id 1. The data block is skipped, leaving 3 + 2 = 5 records.
  run("ZB_COPYTA('st', 'main', 'ds')");
  EXPECT_EQ(show("{LEN(ZB_VARS), ZB_EC()}"), "{5, 5}");
  EXPECT_EQ(show("ZB_VARS[4]"), R"({1, 1, 1, 2, 4, 1, "X", {1}})");
  EXPECT_EQ(show("ZB_VARS[5]"), R"({1, 1, 1, 2, 5, 1, " Y ", 2})");
  EXPECT_EQ(names_in(1), "X;DB; Y ;");
  run("AADD(ZB_VARS[1][8], 9)");  // the copy shares the array
  EXPECT_EQ(show("ZB_VARS[4][8]"), "{1, 9}");
}

TEST(Domains, CopyOntoItselfDoublesOnce) {
  store();
  // Source and target are the same, so each appended copy also belongs to the source. Only records
  // present before the call are copied, which gives two new ones rather than an endless run.
  run("ZB_ACOPYTA('STORE', 'MAIN', 'SRC', 'STORE', 'MAIN', 'SRC')");
  EXPECT_EQ(names_in(1), "X;DB; Y ;X; Y ;");
  EXPECT_EQ(show("{ZB_VARS[4][5], ZB_VARS[5][5]}"), "{4, 5}");
}

TEST(Domains, CopyKeepsTheSourceServerIndexAndResolvesOverAllServers) {
  store();
  run("ZB_NEWSERVER('S2', 'Slave', '000')");
  // Server 2 is active now, and its electron counter starts at 0, so the copies get ids 1 and 2
  // while slot 1 still says server 1.
  run("ZB_ACOPYTA('STORE', 'MAIN', 'SRC', 'STORE', 'MAIN', 'DST')");
  EXPECT_EQ(show("ZB_VARS[4]"), R"({1, 1, 1, 2, 1, 1, "X", {1}})");  // id from server 2's counter
  EXPECT_EQ(show("ZB_SERVERS[2][7]"), "2");
}

TEST(Domains, MoveChangesOwnersOnly) {
  store();
  run("ZB_MOVETA('STORE', 'MAIN', 'DST')");
  EXPECT_EQ(names_in(1), "DB;");
  EXPECT_EQ(names_in(2), "X; Y ;");
  EXPECT_EQ(show("{LEN(ZB_VARS), ZB_VARS[1][5], ZB_VARS[3][5], ZB_EC()}"), "{3, 1, 3, 3}");
  // The element list holds ZB_VARS positions, so it is loaded again after the move to show the new
  // owners.
  run("ZB_LOADSUBSHELL()");
  EXPECT_EQ(show("ZB_AEC()"), "1");  // the data block alone
  run("ZB_SELECT(3, 'DST')");
  run("ZB_LOADSUBSHELL()");
  EXPECT_EQ(show("{ZB_SYSMEM[4], X}"), "{{1, 3}, {1}}");
  run("ZB_AMOVETA('STORE', 'MAIN', 'DST', 'STORE', 'MAINX', 'SRC')");
  EXPECT_EQ(names_in(3), "X; Y ;");
}

TEST(Domains, MarkUsesItsOwnNameRules) {
  struct Case {
    const char* call;
    const char* names;  // of subshell 1 afterwards
  } cases[] = {
      {"ZB_ADDMARK(' M_ ', ' store ', 'MAIN', 'src ')", "M_X;DB;M_Y;"},
      {"ZB_ADDMARK('M_', 'STOR', 'MAIN', 'SRC')", "X;DB; Y ;"},    // atom by whole name only
      {"ZB_ADDMARK('M_', 'STORE', ' ma', 'SRC')", "M_X;DB;M_Y;"},  // shell by its beginning
      {"ZB_ADDMARK('M_', 'STORE', 'MAIN', 'SR')", "X;DB; Y ;"},
      {"ZB_ADDMARK('M_', 'STORE', 5, 'SRC')", "X;DB; Y ;"},
  };
  // Every case starts from a fresh store because marks pile up: after the loop, marking with A and
  // then B turns X into AX and then BAX.
  for (const Case& c : cases) {
    store();
    run(c.call);
    EXPECT_EQ(names_in(1), c.names) << c.call;
  }
  run("ZB_ADDMARK('A', 'STORE', 'MAIN', 'SRC')");
  run("ZB_ADDMARK('B', 'STORE', 'MAIN', 'SRC')");
  EXPECT_EQ(names_in(1), "BAX;DB;BAY;");
  EXPECT_THROW(run("ZB_ADDMARK(1, 'STORE', 'MAIN', 'SRC')"), testing::RaisedError);
}

TEST(Domains, UnresolvedAddressesCopyAndMoveNothing) {
  for (const char* call : {"ZB_COPYTA('STORE', 'MAIN', 'NONE')", "ZB_COPYTA(1, 2, 3)",
                           "ZB_ACOPYTA('NONE', 'MAIN', 'SRC', 'STORE', 'MAIN', 'DST')",
                           "ZB_MOVETA('STORE', 'NONE', 'DST')",
                           "ZB_AMOVETA('STORE', 'MAIN', 'SRC', 'STORE', 'MAIN')"}) {
    store();
    run(call);
    EXPECT_EQ(names_in(1), "X;DB; Y ;") << call;
    EXPECT_EQ(show("LEN(ZB_VARS)"), "3") << call;
  }
  store();
  // The number 0 is stored as given, and a name that is not a string matches nothing, so the copy
  // has no source.
  run("ZB_SELECT(2, 0)");  // the active address no longer names a shell
  run("ZB_COPYTA('STORE', 'MAIN', 'DST')");
  EXPECT_EQ(show("LEN(ZB_VARS)"), "3");
}

TEST(Domains, SetDomainInstallsTheCallersArray) {
  store();
  run("mine := {1, 2, 3}");
  run("ZB_SETDOMAIN(mine)");
  EXPECT_EQ(show("{ZB_AEC(), ZB_ENUM()}"), "{3, 0}");
  run("ZB_GTLE()");
  // The cursor is on entry 3, so record 3 goes from ZB_VARS and its entry from the shared array;
  // the next new electron takes position 3 again.
  run("ZB_DAE()");
  EXPECT_EQ(show("{mine, LEN(ZB_VARS)}"), "{{1, 2}, 2}");
  run("ZB_CNELE('NEW', 1)");
  EXPECT_EQ(show("mine"), "{1, 2, 3}");
  run("AADD(mine, 1)");
  EXPECT_EQ(show("ZB_AEC()"), "4");
  // Closing installs a new array instead of emptying the shared one, so `mine` keeps its four
  // entries.
  run("ZB_CLOSEDOMAIN()");
  EXPECT_EQ(show("{ZB_AEC(), ZB_ENUM(), mine}"), "{0, 0, {1, 2, 3, 1}}");
  EXPECT_THROW(run("ZB_SETDOMAIN('x')"), testing::RaisedError);
}

// The argument error of a domain that is no array names the function and what it got.
TEST(Domains, ADomainThatIsNoArrayIsAnArgumentError) {
  data_section();
  std::string detail;
  // The handler refers to the local `detail`, so it must be replaced before this test returns.
  set_error_handler([&detail](const ErrorRecord& e) -> Value {
    detail = argument_detail(e);
    throw testing::RaisedError{e, error_message(e)};
  });
  EXPECT_THROW(run("1 + ZB_SETDOMAIN(5)"), testing::RaisedError);
  EXPECT_EQ(detail, "ZB_SETDOMAIN expects (array); got number");
  reset_active_evals();
  testing::raise_errors_as_exceptions();
}

}  // namespace
}  // namespace zb
