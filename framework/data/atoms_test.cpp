/*
 * Runs the definition calls as script text and compares the registries, printed as text, with
 * literal records. Most tests begin with data_section(), which leaves one server and flags under
 * which the calls create records; tests of other modes then overwrite the flag globals. Since ids
 * come from counters, the order of the calls in a test decides the numbers it expects. The later
 * tests cover selection, trace output, address lookup across servers and names that are not
 * strings.
 */
#include "framework/data/atoms.h"

#include <gtest/gtest.h>

#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/data/address.h"
#include "framework/data/data_test_support.h"

namespace zb {
namespace {

using testing::data_section;
using testing::run;
using testing::show;

// Follows the ids through two atoms and then a second server. Shell records read {server, atom,
// id, name}, subshell records add the shell id before their own.
TEST(Atoms, IdsCountPerServerAndOwnersFollowCreationOrder) {
  data_section();
  // S2 is the latest shell when SS1 is made, so SS1 belongs to shell 2 and S1 stays without
  // subshells. S3 is the first shell of atom 2 yet gets id 3.
  for (const char* call :
       {"ZB_NEWATOM('A1')", "ZB_NEWSHELL('S1')", "ZB_NEWSHELL('S2')", "ZB_NEWSUBSHELL('SS1')",
        "ZB_NEWVAR('V1', 1, 7)", "ZB_NEWATOM('A2')", "ZB_NEWSHELL('S3')", "ZB_NEWSUBSHELL('SS2')"})
    run(call);
  EXPECT_EQ(show("ZB_SHELLS"), R"({{1, 1, 1, "S1"}, {1, 1, 2, "S2"}, {1, 2, 3, "S3"}})");
  EXPECT_EQ(show("ZB_SUBSHELLS"), R"({{1, 1, 2, 1, "SS1"}, {1, 2, 3, 2, "SS2"}})");
  EXPECT_EQ(show("ZB_VARS"), R"({{1, 1, 2, 1, 1, 1, "V1", 7}})");
  // Two atoms, three shells, two subshells, one electron and no vessel were created on this
  // server.
  EXPECT_EQ(show("{ZB_AC(), ZB_SC(), ZB_SSC(), ZB_EC(), ZB_VC()}"), "{2, 3, 2, 1, 0}");

  // A second server numbers from 1 again and tags its records with its position.
  run("ZB_NEWSERVER('S2', 'Slave', '001')");
  // ZB_NEWSERVER made the new server the active one, so B1 becomes atom 1 of server 2.
  run("ZB_NEWATOM('B1')");
  EXPECT_EQ(show("ATAIL(ZB_ATOMS)"), R"({2, 1, "B1"})");
  run("ZB_NEWSHELL('BS')");  // belongs to the second server's atom 1
  EXPECT_EQ(show("ATAIL(ZB_SHELLS)"), R"({2, 1, 1, "BS"})");
}

TEST(Atoms, NewVarValueDependsOnArgumentCount) {
  data_section();
  run("ZB_NEWVAR('TWO', 1)");
  run("ZB_NEWVAR('NILV', 1, NIL)");
  run("ZB_NEWVAR('ARR', 2, {1})");
  // A string shown by itself has no quotes; inside an array, as in the ARR record below, it has
  // them.
  EXPECT_EQ(show("ZB_VARS[1][8]"), "NULL");
  EXPECT_TRUE(run("ZB_VARS[2][8]").is_nil());
  // With no atom, shell or subshell created, the owner ids are 0. The electron id still counts up
  // to 3.
  EXPECT_EQ(show("ZB_VARS[3]"), R"({1, 0, 0, 0, 3, 2, "ARR", {1}})");
}

// Which registries each call changes under each combination of flags.
TEST(Atoms, CreationRoutingEvaluatesEachColumnOnItsOwnCondition) {
  struct Case {
    int flag, flag2;
    const char* call;
    const char* want;  // {atoms, shells, subshells, vars, vessels, vessel atoms, items}
  } cases[] = {
      {1, 1, "ZB_NEWATOM('X')", "{1, 0, 0, 0, 0, 0, 0}"},
      {1, 2, "ZB_NEWATOM('X')", "{0, 0, 0, 0, 0, 0, 1}"},
      {1, 2, "ZB_NEWSHELL('X')", "{0, 1, 0, 0, 0, 0, 1}"},
      {3, 2, "ZB_NEWSHELL('X')", "{0, 0, 0, 0, 0, 0, 1}"},
      {1, 3, "ZB_NEWSHELL('X')", "{0, 1, 0, 0, 0, 0, 0}"},
      {1, 2, "ZB_NEWSUBSHELL('X')", "{0, 0, 1, 0, 0, 0, 0}"},
      {2, 1, "ZB_NEWATOM('X')", "{0, 0, 0, 0, 0, 1, 0}"},
      {3, 1, "ZB_NEWATOM('X')", "{0, 0, 0, 0, 0, 0, 0}"},
      {2, 1, "ZB_NEWVESSEL('X')", "{0, 0, 0, 0, 1, 0, 0}"},
      {3, 1, "ZB_NEWVESSEL('X')", "{0, 0, 0, 0, 1, 0, 0}"},
      {1, 2, "ZB_NEWVESSEL('X')", "{0, 0, 0, 0, 0, 0, 1}"},
      {2, 1, "ZB_NEWVAR('X', 1)", "{0, 0, 0, 0, 0, 0, 0}"},
      {4, 1, "ZB_NEWATOM('X')", "{0, 0, 0, 0, 0, 0, 0}"},
      {4, 2, "ZB_NEWSHELL('X')", "{0, 0, 0, 0, 0, 0, 0}"},
      {4, 1, "ZB_NEWVESSEL('X')", "{0, 0, 0, 0, 0, 0, 0}"},
      {4, 2, "ZB_NEWVESSEL('X')", "{0, 0, 0, 0, 0, 0, 0}"},
  };
  for (const Case& c : cases) {
    // Starting over for each row keeps the lengths down to what this single call added.
    data_section();
    set_global("ZB_FLAG", Value(c.flag));
    set_global("ZB_FLAG2", Value(c.flag2));
    run(c.call);
    // Seven lengths are compared at once, so a record that lands in an additional registry fails
    // the row too.
    EXPECT_EQ(show("{LEN(ZB_ATOMS), LEN(ZB_SHELLS), LEN(ZB_SUBSHELLS), LEN(ZB_VARS), "
                   "LEN(ZB_VESSELS), LEN(ZB_VSATOMS), LEN(ZB_RITEMS)}"),
              c.want)
        << c.call << " FLAG " << c.flag << " FLAG2 " << c.flag2;
  }
}

TEST(Atoms, ReactionItemsAndVesselEntriesGetTheirTypesAndOwners) {
  data_section();
  run("ZB_NEWVESSEL('V')");
  // From here ZB_NEWATOM adds an entry to vessel 1 instead of creating an atom.
  set_global("ZB_FLAG", Value(2));
  run("ZB_NEWATOM('IN_V')");
  EXPECT_EQ(show("ZB_VSATOMS"), R"({{1, 1, "IN_V"}})");
  run("ZB_NEWREACTION('R')");
  set_global("ZB_FLAG", Value(1));
  // Now the same calls add items to the reaction made above. The third item of each record is the
  // type: 1 for the vessel, 2 for the atom, 3 for the shell.
  set_global("ZB_FLAG2", Value(2));
  run("ZB_NEWVESSEL('v')");
  run("ZB_NEWATOM('a')");
  run("ZB_NEWSHELL('s')");
  EXPECT_EQ(show("ZB_RITEMS"), R"({{1, 1, 1, "v"}, {1, 1, 2, "a"}, {1, 1, 3, "s"}})");
}

TEST(Atoms, ChannelStepWritesTheLatestChannelOrConnection) {
  data_section();
  // ZB_FLAG 4 with ZB_FLAG2 3 switches off the record and item steps, which leaves the channel
  // step alone at work.
  set_global("ZB_FLAG", Value(4));
  set_global("ZB_FLAG2", Value(3));
  set_global("ZB_FLAG3", Value(3));
  run("ZB_NEWATOM('NOCHANNEL')");  // no channel yet: nothing stored, nothing fails
  run("AADD(ZB_CHANNELS, {1, 1, 'OLD', NIL, NIL, NIL, NIL})");
  run("AADD(ZB_CHANNELS, {1, 2, 'IN', NIL, NIL, NIL, NIL})");
  run("ZB_NEWATOM('DATA')");
  run("ZB_NEWSHELL('K')");
  run("ZB_NEWSUBSHELL('P')");
  // Only the last channel changes. Its slots 5, 6 and 7 take the three names, while slot 4 keeps
  // its NIL.
  EXPECT_EQ(show("ZB_CHANNELS[2]"), R"({1, 2, "IN", NIL, "DATA", "K", "P"})");
  EXPECT_EQ(show("ZB_CHANNELS[1]"), R"({1, 1, "OLD", NIL, NIL, NIL, NIL})");
  EXPECT_EQ(show("{LEN(ZB_ATOMS), LEN(ZB_SHELLS), LEN(ZB_SUBSHELLS)}"), "{0, 0, 0}");

  // Connection section without ZB_CONSET: the slots ZB_CONSET kinds 5-7 designate.
  set_global("ZB_FLAG3", Value(4));
  run("AADD(ZB_CONNECTIONS, {1, 1, 'MYCON', 0, 0, 0, 0, 0, 0, 0, 0, 0, {}})");
  run("ZB_NEWATOM('DATA')");
  run("ZB_NEWSHELL('K')");
  run("ZB_NEWSUBSHELL('P')");
  // Kind 5 ends up in item 9, kind 6 in item 10 and kind 7 in item 11; the zeros on both sides
  // must survive.
  EXPECT_EQ(show("ZB_CONNECTIONS[1]"),
            R"({1, 1, "MYCON", 0, 0, 0, 0, 0, "DATA", "K", "P", 0, {}})");

  // Once ZB_CONSET is registered, the step calls it.
  run("got := {}");
  // The block only collects its arguments, so `got` shows exactly which name and kind were passed.
  run("DEFINE('ZB_CONSET', {|v, k| AADD(got, {v, k})})");
  run("ZB_NEWATOM('A2')");
  run("ZB_NEWSUBSHELL('P2')");
  EXPECT_EQ(show("got"), R"({{"A2", 5}, {"P2", 7}})");
  // Still the earlier name: A2 went to the registered function and was not stored in the
  // connection as well.
  EXPECT_EQ(show("ZB_CONNECTIONS[1][9]"), "DATA");
  // The definition would outlast this test, so the entry is cleared before other tests use the
  // connection section.
  register_function("ZB_CONSET", nullptr);
}

TEST(Atoms, SelectAndCounterQueries) {
  data_section();
  EXPECT_EQ(show("{ZB_GAAN(), ZB_GASN(), ZB_GASSN()}"), "{0, 0, 0}");
  EXPECT_TRUE(run("ZB_GAAN()").is_int());
  run("ZB_SELECT(1, 'A')");
  run("ZB_SELECT(2, ' s ')");
  run("ZB_SELECT(3, 'SS')");
  // Selector 4 and the string '1' are both ignored: the expected names below are still those of
  // the first three calls, with the blanks around s kept.
  run("ZB_SELECT(4, 'X')");
  run("ZB_SELECT('1', 'Y')");
  EXPECT_EQ(show("{ZB_GAAN(), ZB_GASN(), ZB_GASSN()}"), R"({"A", " s ", "SS"})");
  // Writes two counters straight into the server record: item 10 is what ZB_CC returns and item 15
  // what ZB_CONC returns.
  run("ZB_SERVERS[1][10] := 4");
  run("ZB_SERVERS[1][15] := 9");
  EXPECT_EQ(show("{ZB_RC(), ZB_CC(), ZB_BC(), ZB_RESC(), ZB_VETOSC(), ZB_CHC(), ZB_CONC()}"),
            "{0, 4, 0, 0, 0, 0, 9}");
  testing::fresh_state();  // no server at all
  EXPECT_EQ(show("ZB_AC()"), "0");
}

TEST(Atoms, TraceScreens) {
  data_section();
  // Each screen line is preceded by a line break, so the two empty lines appear as the blank gap
  // under the heading. The label fills 26 columns before ": ", and ids are right-aligned in ten.
  EXPECT_EQ(testing::traced("ZB_NEWATOM('AT')"),
            "\n Creating New ATOM...\n\n"
            "\n ATOM NAME                : AT"
            "\n ATOM ID                  :          1");
  EXPECT_EQ(testing::traced("ZB_NEWSHELL('SH')"),
            "\n Creating New SHELL...\n\n"
            "\n ATOM ID                :          1"
            "\n SHELL ID               :          1"
            "\n SHELL NAME             : SH");
  EXPECT_EQ(testing::traced("ZB_NEWSUBSHELL('SUB')"),
            "\n Creating New SUBSHELL...\n\n"
            "\n ATOM ID                :          1"
            "\n SHELL ID               :          1"
            "\n SUBSHELL ID            :          1"
            "\n SUBSHELL NAME          : SUB");
  // Shared by the electron screens below, since no further atom, shell or subshell is created
  // between them.
  const std::string electron_lines =
      "\n ATOM ID                :          1"
      "\n SHELL ID               :          1"
      "\n SUBSHELL ID            :          1";
  EXPECT_EQ(testing::traced("ZB_NEWVAR('EL', 1)"), "\n Creating New ELECTRON(VARIABLE)...\n\n" +
                                                       electron_lines +
                                                       "\n ELECTRON ID            :          1"
                                                       "\n ELECTRON TYPE          :          1"
                                                       "\n ELECTRON NAME          : EL");
  // Only the heading is compared: 38 characters reach just past the line break that follows it.
  EXPECT_EQ(testing::traced("ZB_NEWVAR('DB', 2)").substr(0, 38),
            "\n Creating New ELECTRON(DATABLOCK)...\n");
  EXPECT_EQ(testing::traced("ZB_NEWVAR('RF', 3)").substr(0, 37),
            "\n Creating New ELECTRON(REFRENCE)...\n");
  // Type 7 has no heading. The electron id is 4 because EL, DB and RF took 1 to 3.
  EXPECT_EQ(testing::traced("ZB_NEWVAR('ODD', 7)"), "\n\n" + electron_lines +
                                                        "\n ELECTRON ID            :          4"
                                                        "\n ELECTRON TYPE          :          7"
                                                        "\n ELECTRON NAME          : ODD");
  EXPECT_EQ(testing::traced("ZB_NEWVESSEL('VES')"),
            "\n Creating New VESSEL...\n\n"
            "\n VESSEL NAME                : VES"
            "\n VESSEL ID                  :          1");
  set_global("ZB_FLAG", Value(2));
  EXPECT_EQ(testing::traced("ZB_NEWATOM('INV')"),
            "\n Adding New ATOM TO VESSEL...\n\n"
            "\n ATOM NAME                  : INV"
            "\n VESSEL ID                  :          1");
  set_global("ZB_FLAG3", Value(3));
  EXPECT_EQ(testing::traced("ZB_NEWSUBSHELL('CH')"), "");  // the channel step prints nothing
}

// Address resolution asked again after records of another server and later records of the same
// names were made: every rule still gives the first match among the servers it looks at.
TEST(Atoms, AddressesResolvePerServerAsRecordsAreAdded) {
  // The first member limits the search to the active server when true and admits other servers
  // when false. kSameName ignores case and outer blanks, so " net " finds NET; kNameMatches
  // accepts the beginning of a name, so NE finds it too.
  const AddressRule same{true, NameTest::kSameName, NameTest::kSameName, NameTest::kSameName};
  const AddressRule begins{true, NameTest::kNameMatches, NameTest::kNameMatches,
                           NameTest::kNameMatches};
  const AddressRule any_same{false, NameTest::kSameName, NameTest::kSameName, NameTest::kSameName};
  const AddressRule any_begins{false, NameTest::kNameMatches, NameTest::kNameMatches,
                               NameTest::kNameMatches};
  // The subshell is IN throughout. A failed lookup shows as three NILs.
  auto ids = [](const AddressRule& rule, const char* atom, const char* shell) {
    SubshellIds r = resolve_address(Value(atom), Value(shell), Value("IN"), rule);
    return Value::array({r.atom, r.shell, r.subshell}).display();
  };
  struct Case {
    int server;
    const AddressRule* rule;
    const char* atom;
    const char* shell;
    const char* want;
  };
  auto check = [&](const char* when, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      // Each case selects its server here and the last choice stays in force, which is why the
      // test sets ZB_AS again before creating more records.
      set_global("ZB_AS", Value(c.server));
      EXPECT_EQ(ids(*c.rule, c.atom, c.shell), c.want) << when << " " << c.atom << " " << c.server;
    }
  };
  data_section();
  for (const char* call : {"ZB_NEWATOM('NET')", "ZB_NEWSHELL('CH')", "ZB_NEWSUBSHELL('IN')"})
    run(call);
  run("ZB_NEWSERVER('S2', 'Slave', '000')");
  // Server 2 has no records yet, so rules bound to it find nothing, while the others fall back on
  // server 1.
  check("S2 empty", {{1, &begins, "NE", "CH", "{1, 1, 1}"},
                     {2, &begins, "NE", "CH", "{NIL, NIL, NIL}"},
                     {2, &same, "net", "chx", "{NIL, NIL, NIL}"},
                     {2, &begins, " N", "C", "{NIL, NIL, NIL}"},
                     {2, &any_same, " net ", "CH", "{1, 1, 1}"},
                     {2, &any_begins, "N", "c", "{1, 1, 1}"},
                     {1, &same, " net", "ch ", "{1, 1, 1}"}});
  set_global("ZB_AS", Value(2));
  for (const char* call :
       {"ZB_NEWATOM('OTHER')", "ZB_NEWATOM(' NET ')", "ZB_NEWSHELL('CHX')", "ZB_NEWSUBSHELL('IN')"})
    run(call);
  set_global("ZB_AS", Value(1));
  // Creates atom 2, shell 2 and subshell 2 with the names already present on server 1. The lookups
  // below must go on returning {1, 1, 1}.
  for (const char* call : {"ZB_NEWATOM('NET')", "ZB_NEWSHELL('CH')", "ZB_NEWSUBSHELL('IN')"})
    run(call);
  // On server 2 the atom is stored as ' NET ' with its blanks. The beginning N therefore misses it
  // and " N" matches, giving {2, 1, 1} because OTHER is atom 1.
  check("both made", {{2, &same, "net", "chx", "{2, 1, 1}"},
                      {2, &begins, "N", "C", "{NIL, NIL, NIL}"},
                      {2, &begins, " N", "C", "{2, 1, 1}"},
                      {2, &any_same, " net ", "CH", "{1, 1, 1}"},
                      {2, &any_begins, "N", "c", "{1, 1, 1}"},
                      {1, &same, " net", "ch ", "{1, 1, 1}"},
                      {1, &begins, "NE", "CH", "{1, 1, 1}"}});
}

TEST(Atoms, NamesOfAnyTypeAreStoredAsPassed) {
  data_section();
  run("ZB_NEWATOM(5)");
  run("ZB_NEWSHELL()");
  // An array as name and a string as type are kept unchanged. The subshell id is 0, as none was
  // created, and the missing third argument gives "NULL".
  run("ZB_NEWVAR({1}, 'x')");
  EXPECT_EQ(show("ZB_ATOMS"), "{{1, 1, 5}}");
  EXPECT_EQ(show("ZB_SHELLS"), "{{1, 1, 1, NIL}}");
  EXPECT_EQ(show("ZB_VARS"), R"({{1, 1, 1, 0, 1, "x", {1}, "NULL"}})");
  set_global("ZB_FLAG", Value("text"));  // a flag that holds no number counts as 0
  run("ZB_NEWATOM('B')");
  EXPECT_EQ(show("LEN(ZB_ATOMS)"), "1");
}

}  // namespace
}  // namespace zb
