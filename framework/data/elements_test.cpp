/*
 * Runs script calls against small data sections and checks the element functions through the
 * registry, the list and cursor slots, and the values returned. Most cases build one subshell of
 * numbered variables, choose a domain of positions, move the cursor and then compare what remains.
 * Variable Vn starts at position n with value n, so a name read later shows which record has moved
 * into a position.
 */
#include "framework/data/elements.h"

#include <gtest/gtest.h>

#include "framework/data/data_test_support.h"

namespace zb {
namespace {

using testing::data_section;
using testing::run;
using testing::show;

// Atom A / shell S / subshell SS with `n` variables V1..Vn (values 1..n), selected.
void subshell_with(int n) {
  data_section();
  run("ZB_NEWATOM('A')");
  run("ZB_NEWSHELL('S')");
  run("ZB_NEWSUBSHELL('SS')");
  for (int i = 1; i <= n; ++i)
    run("ZB_NEWVAR('V" + std::to_string(i) + "', 1, " + std::to_string(i) + ")");
  run("ZB_SELECT(1, 'A')");
  run("ZB_SELECT(2, 'S')");
  run("ZB_SELECT(3, 'SS')");
}

TEST(Elements, StackAndQueueOnTheElementList) {
  subshell_with(0);
  for (const char* v : {"1", "2", "3"}) run(std::string("ZB_PUSH(") + v + ")");
  EXPECT_EQ(show("ZB_AEC()"), "3");
  // The slots read server 1, atom 1, shell 1, subshell 1, id 1, type 2, name, and the pushed value
  // 1.
  EXPECT_EQ(show("ZB_VARS[1]"), R"({1, 1, 1, 1, 1, 2, "ANY_NAME", 1})");
  // The parts run left to right: popping 3 leaves two entries, popping 2 leaves one, and the
  // cursor ends at 1. The record holding 1 stays in ZB_VARS.
  EXPECT_EQ(show("{ZB_POP(), ZB_AEC(), ZB_POP(), ZB_AEC(), ZB_ENUM()}"), "{3, 2, 2, 1, 1}");
  run("ZB_CLOSEDOMAIN()");
  for (const char* v : {"1", "2", "3"}) run(std::string("ZB_PUSH(") + v + ")");
  EXPECT_EQ(show("{ZB_FRONT(), ZB_FRONT(), ZB_AEC(), ZB_ENUM()}"), "{1, 2, 1, 0}");
  // The one record left is the 1 from the first round, which the second list never named.
  EXPECT_EQ(show("{ZB_POP(), ZB_AEC(), LEN(ZB_VARS)}"), "{3, 0, 1}");
  EXPECT_EQ(show("{ZB_POP(), ZB_FRONT(), LEN(ZB_VARS)}"), R"({"", "", 1})");
}

TEST(Elements, DaeRemovesTheRecordAndRenumbersTheList) {
  struct Case {
    // Each cursor gives the same final list: at 3 nothing is renumbered, at 2 the 12 becomes 11,
    // and at 1 both 11 and 12 drop by one.
    int cursor;
    const char* list;
    int cursor_after;
    const char* removed;  // name of the electron that is gone
  } cases[] = {{3, "{10, 11}", 2, "V12"}, {2, "{10, 11}", 1, "V11"}, {1, "{10, 11}", 0, "V10"}};
  for (const Case& c : cases) {
    // Built again for each case, since the expected length of 12 counts on 13 records before the
    // delete.
    subshell_with(13);
    run("ZB_SETDOMAIN({10, 11, 12})");
    run("ZB_SYSMEM[5] := " + std::to_string(c.cursor));
    run("ZB_DAE()");
    EXPECT_EQ(show("ZB_SYSMEM[4]"), c.list) << c.cursor;
    EXPECT_EQ(run("ZB_ENUM()").integer(), c.cursor_after) << c.cursor;
    EXPECT_EQ(run("LEN(ZB_VARS)").integer(), 12);
    // Slot 7 is the name; a result of 0 means that no record carries it any more.
    EXPECT_EQ(run(std::string("ASCAN(ZB_VARS, {|r| r[7] == '") + c.removed + "'})").integer(), 0);
  }
  // With the first entry removed, 10 and 11 now designate the former 11 and 12.
  run("ZB_GTFE()");
  EXPECT_EQ(show("ZB_ENAME()"), "V11");
  run("ZB_GTNE()");
  EXPECT_EQ(show("ZB_ENAME()"), "V12");
}

TEST(Elements, DaeOnAnEntryThatIsNoPositionOnlyDropsTheEntry) {
  subshell_with(3);
  run("ZB_SETDOMAIN({0, 2, 99, 'x', 3})");
  // Last puts the cursor on entry 5 and previous on entry 4, the 'x'.
  run("ZB_GTLE()");
  run("ZB_GTPE()");
  run("ZB_DAE()");  // 'x'
  run("ZB_GTFE()");
  run("ZB_DAE()");  // 0
  EXPECT_EQ(show("{ZB_SYSMEM[4], ZB_ENUM(), LEN(ZB_VARS)}"), "{{2, 99, 3}, 0, 3}");
  run("ZB_DAE()");  // cursor 0: nothing
  // Writing the cursor slot directly reaches a state that the move functions do not produce: 9 on
  // a list of three.
  run("ZB_SYSMEM[5] := 9");
  run("ZB_DAE()");  // cursor past the end: nothing
  EXPECT_EQ(show("{ZB_SYSMEM[4], LEN(ZB_VARS)}"), "{{2, 99, 3}, 3}");
  run("ZB_SYSMEM[5] := 1");
  run("ZB_DAE()");  // record 2 goes, 3 becomes 2, 99 is no position and stays
  // The stale 99 is a number above the removed position 2, so it drops to 98 along with 3 becoming
  // 2.
  EXPECT_EQ(show("{ZB_SYSMEM[4], ZB_VARS[2][7]}"), R"({{98, 2}, "V3"})");
}

TEST(Elements, DaaeRemovesTheListedRecordsAsTheyWereBeforeTheCall) {
  subshell_with(8);
  run("dom := {5, 6, 7, 6, 40}");
  run("ZB_SETDOMAIN(dom)");
  run("ZB_DAAE()");
  // Positions 5, 6 and 7 go, the second 6 adds nothing and 40 lies past the end, so 8 records
  // become 5 and V8 lands at position 5.
  EXPECT_EQ(show("{LEN(ZB_VARS), ZB_VARS[5][7], ZB_AEC(), ZB_ENUM()}"), R"({5, "V8", 0, 0})");
  EXPECT_EQ(show("LEN(dom)"), "5");  // a new list is installed; the caller's array stays
  run("ZB_DAAE()");                  // empty list: nothing
  EXPECT_EQ(show("LEN(ZB_VARS)"), "5");
}

TEST(Elements, ReadingAndWritingTheCurrentElement) {
  subshell_with(2);
  EXPECT_EQ(show("{ZB_EID(), ZB_ENAME(), ZB_EVALUE(), ZB_ENUM(), ZB_AEC()}"),
            R"({0, "", "", 0, 0})");
  run("ZB_SEVALUE(5)");  // no current element: nothing changes
  EXPECT_EQ(show("{ZB_VARS[1][8], ZB_VARS[2][8]}"), "{1, 2}");
  // The order {2, 1} keeps ids apart from cursor values: the first entry has id 2.
  run("ZB_SETDOMAIN({2, 1})");
  run("ZB_GTNE()");
  EXPECT_EQ(show("{ZB_EID(), ZB_ENAME(), ZB_EVALUE()}"), R"({2, "V2", 2})");
  run("ZB_SEVALUE('new')");
  EXPECT_EQ(show("ZB_VARS[2][8]"), "new");
  // Two moves in each direction show that the cursor stops at the last entry, 2, and at the first,
  // 1.
  run("ZB_GTNE()");
  run("ZB_GTNE()");
  EXPECT_EQ(show("ZB_ENUM()"), "2");
  run("ZB_GTPE()");
  run("ZB_GTPE()");
  EXPECT_EQ(show("ZB_ENUM()"), "1");
}

TEST(Elements, CneleResolvesTheActiveAddressByBeginningOfName) {
  subshell_with(0);
  run("ZB_NEWSERVER('S2', 'Slave', '000')");  // another server's tree, never matched from 1
  run("ZB_NEWATOM('B')");
  run("ZB_NEWSHELL('BS')");
  run("ZB_NEWSUBSHELL('BSS')");
  // Makes server 1 active again, so the names below resolve in the tree holding A.
  set_global("ZB_AS", Value(1));
  // Lower-case 'a' matches A, the empty name takes the first shell, and 's' matches SS as a
  // beginning.
  run("ZB_SELECT(1, 'a')");
  run("ZB_SELECT(2, '')");
  run("ZB_SELECT(3, 's')");
  run("ZB_CNELE('N1', 1)");
  EXPECT_EQ(show("ATAIL(ZB_VARS)"), R"({1, 1, 1, 1, 1, 1, "N1", "NULL"})");
  EXPECT_EQ(show("{ZB_SYSMEM[4], ZB_ENUM(), ZB_ENAME()}"), R"({{1}, 1, "N1"})");
  run("ZB_SELECT(2, 'NOPE')");
  run("ZB_CNELE('N2', 2)");
  // The shell matches nothing, so the subshell is nil too, although 's' is still selected.
  EXPECT_EQ(show("ATAIL(ZB_VARS)"), R"({1, 1, NIL, NIL, 2, 2, "N2", "NULL"})");
  run("ZB_SELECT(1, ' A')");  // no blanks are removed
  run("ZB_CNELE('N3', 1)");
  EXPECT_EQ(show("ATAIL(ZB_VARS)"), R"({1, NIL, NIL, NIL, 3, 1, "N3", "NULL"})");
  EXPECT_EQ(show("{ZB_SYSMEM[4], ZB_ENUM()}"), "{{1, 2, 3}, 3}");
  run("ZB_SELECT(1, 5)");  // a number matches nothing
  run("ZB_CNELE('N4', 1)");
  EXPECT_EQ(show("ATAIL(ZB_VARS)[2]"), "NIL");
}

TEST(Elements, CneleBeforeAnySelectionUsesTheServersFirstSubshell) {
  data_section();
  run("ZB_NEWSERVER('S2', 'Slave', '000')");
  for (const char* call : {"ZB_NEWATOM('OTHER')", "ZB_NEWSHELL('O')", "ZB_NEWSUBSHELL('O')"})
    run(call);
  // OTHER was stored before FIRST, so the server restriction is what makes FIRST the first match
  // here.
  set_global("ZB_AS", Value(1));
  for (const char* call : {"ZB_NEWATOM('FIRST')", "ZB_NEWSHELL('F')", "ZB_NEWSUBSHELL('F')",
                           "ZB_NEWSHELL('G')", "ZB_NEWSUBSHELL('G')"})
    run(call);
  run("ZB_PUSH('x')");
  EXPECT_EQ(show("ATAIL(ZB_VARS)"), R"({1, 1, 1, 1, 1, 2, "ANY_NAME", "x"})");
}

TEST(Elements, NamedLists) {
  subshell_with(3);
  run("ZB_GTFE()");
  run("ZB_AETL()");  // no named list open: nothing
  run("mylist := {}");
  run("notalist := 5");
  run("ZB_OEL('notalist')");
  run("ZB_AETL()");
  EXPECT_EQ(show("notalist"), "5");
  run("ZB_OEL('mylist')");
  EXPECT_EQ(show("ZB_SYSMEM[6]"), "mylist");
  // The domain starts with no current element, which is why the next append stores 0.
  run("ZB_SETDOMAIN({3, 1, 2})");
  run("ZB_AETL()");  // no current element: 0
  run("ZB_GTFE()");
  run("ZB_AETL()");
  run("ZB_AETL()");
  run("ZB_GTNE()");
  run("ZB_AETL()");
  EXPECT_EQ(show("mylist"), "{0, 3, 3, 1}");
  run("ZB_GTFE()");
  run("ZB_DEFL()");
  // One call removes both 3 entries.
  EXPECT_EQ(show("mylist"), "{0, 1}");
  run("ZB_CEL()");
  // Moves to id 1, which mylist does contain, so its survival shows that a closed list is not
  // touched.
  run("ZB_GTNE()");
  run("ZB_DEFL()");
  EXPECT_EQ(show("{mylist, ZB_SYSMEM[6]}"), "{{0, 1}, 0}");
  run("ZB_OEL(5)");
  run("ZB_AETL()");
  run("ZB_OEL('nosuchglobal')");
  run("ZB_DEFL()");
  // A failed lookup must not create the global.
  EXPECT_EQ(find_global("nosuchglobal"), nullptr);
}

}  // namespace
}  // namespace zb
