/*
 * Drives the circuit functions through eval, by their registered names, and compares registries
 * and records mostly in display form. The fixture starts each of its tests with one active server
 * in mode 2; tests then change ZB_FLAG3, ZB_AS or ZB_VISIBLE to reach other paths. The registries
 * are global, so a clean start depends on fresh_core_state. The last test needs no fixture, since
 * it calls two helpers directly.
 */
#include "framework/core/circuits.h"

#include <gtest/gtest.h>

#include "framework/core/core_test_support.h"
#include "framework/core/eval.h"
#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "platform/console/console.h"

namespace zb {
namespace {

class Circuits : public ::testing::Test {
 protected:
  // The server must exist before the definition calls, because ids come from counters in its
  // record and new records carry its position, here 1. Mode 2 is set last, after the core state
  // has been reset.
  void SetUp() override {
    testing::fresh_core_state();
    eval("ZB_NEWSERVER(\"S1\", \"Slave\", \"000\")");
    set_global("ZB_FLAG3", Value(2));
  }
  static std::string show(const char* global_name) { return global(global_name).display(); }
};

TEST_F(Circuits, IdsCountPerServerAcrossCircuits) {
  // A branch and a resistance made before any circuit belong to circuit id 0.
  eval("ZB_NEWBRANCH(\"Early\")");
  eval("ZB_NRESIS(\"EarlyR\")");
  // The order of the calls decides the links: R1 and R2 follow B1, the server's second branch
  // after Early, and so carry circuit 1 and branch 2. Resistance ids run on across circuits, which
  // gives the unnamed one id 4.
  for (const char* call :
       {"ZB_NEWCIRCUIT(\"C1\")", "ZB_NEWBRANCH(\"B1\")", "ZB_NRESIS(\"R1\")", "ZB_NRESIS(\"R2\")",
        "ZB_NEWCIRCUIT(\"C2\")", "ZB_NEWBRANCH(\"B2\")", "ZB_NRESIS(\"\")"})
    EXPECT_TRUE(eval(call).is_nil()) << call;
  EXPECT_EQ(show("ZB_CIRCUITS"), "{{1, 1, \"C1\", \"\", \"OFF\"}, {1, 2, \"C2\", \"\", \"OFF\"}}");
  EXPECT_EQ(show("ZB_BRANCHES"),
            "{{1, 0, 1, \"Early\", 0, \"OFF\"}, {1, 1, 2, \"B1\", 0, \"OFF\"}, "
            "{1, 2, 3, \"B2\", 0, \"OFF\"}}");
  EXPECT_EQ(show("ZB_RES"),
            "{{1, 0, 1, 1, \"EarlyR\"}, {1, 1, 2, 2, \"R1\"}, {1, 1, 2, 3, \"R2\"}, "
            "{1, 2, 3, 4, \"\"}}");
  EXPECT_EQ(server_slot(SRV_CIRCUITS).integer(), 2);
  EXPECT_EQ(server_slot(SRV_BRANCHES).integer(), 3);
  EXPECT_EQ(server_slot(SRV_RESISTANCES).integer(), 4);

  // A second server counts from 1 again and tags its records with position 2.
  eval("ZB_NEWSERVER(\"S2\", \"Slave\", \"001\")");
  // ZB_NEWSERVER made the new server the active one, so these records belong to it without ZB_AS
  // being set here.
  eval("ZB_NEWCIRCUIT(\"D1\")");
  eval("ZB_NEWBRANCH(\"E1\")");
  eval("ZB_NRESIS(\"F1\")");
  EXPECT_EQ(global("ZB_AS").integer(), 2);
  EXPECT_EQ(global("ZB_CIRCUITS").items().back().display(), "{2, 1, \"D1\", \"\", \"OFF\"}");
  EXPECT_EQ(global("ZB_BRANCHES").items().back().display(), "{2, 1, 1, \"E1\", 0, \"OFF\"}");
  EXPECT_EQ(global("ZB_RES").items().back().display(), "{2, 1, 1, 1, \"F1\"}");
}

TEST_F(Circuits, LatestRecordSettersInCircuitMode) {
  // Nothing to write to yet: nothing changes and nothing fails.
  for (const char* call :
       {"ZB_MRESIS(\"M\")", "ZB_MSWITCH(\"ON\")", "ZB_BPATO(5)", "ZB_BSWITCH(\"ON\")"})
    EXPECT_TRUE(eval(call).is_nil()) << call;
  // Two circuits with a branch each show that the setters reach the last record and leave the
  // first one alone.
  eval("ZB_NEWCIRCUIT(\"C1\")");
  eval("ZB_NEWBRANCH(\"B1\")");
  eval("ZB_NEWCIRCUIT(\"C2\")");
  eval("ZB_NEWBRANCH(\"B2\")");
  eval("ZB_MRESIS(\"Circuits\\C2\\Main\")");
  // The leading blank and lower case are expected back unchanged: storing does not normalise,
  // switch_on does that when a value is tested.
  eval("ZB_MSWITCH(\" on\")");
  eval("ZB_BPATO({1, 2})");
  eval("ZB_BSWITCH(\"ON\")");
  EXPECT_EQ(show("ZB_CIRCUITS"),
            "{{1, 1, \"C1\", \"\", \"OFF\"}, {1, 2, \"C2\", \"Circuits\\C2\\Main\", \" on\"}}");
  EXPECT_EQ(show("ZB_BRANCHES"),
            "{{1, 1, 1, \"B1\", 0, \"OFF\"}, {1, 2, 2, \"B2\", {1, 2}, \"ON\"}}");
}

// Every definition call in each mode of ZB_FLAG3, with one veto in the registry.
TEST_F(Circuits, DefinitionCallsByMode) {
  struct Case {
    int mode;
    const char* tree;  // ZB_CIRCUITS, ZB_BRANCHES, ZB_RES after the calls
    const char* veto;  // the latest veto after the calls
  } cases[] = {
      {0, "{} {} {}", "{1, 1, \"V\", \"GENERAL\", NIL, NIL, NIL}"},
      {1, "{} {} {}", "{1, 1, \"V\", \"GENERAL\", NIL, NIL, NIL}"},
      {2, "{{1, 1, \"C\", \"Main\", \"ON\"}} {{1, 1, 1, \"B\", 7, \"ON\"}} {{1, 1, 1, 1, \"R\"}}",
       "{1, 1, \"V\", \"GENERAL\", NIL, NIL, NIL}"},
      // ZB_MRESIS comes after ZB_NRESIS, so the resistance name it gives wins.
      {3, "{} {} {}", "{1, 1, \"V\", \"GENERAL\", \"C\", \"B\", \"Main\"}"},
      {4, "{} {} {}", "{1, 1, \"V\", \"GENERAL\", NIL, NIL, NIL}"},
  };
  for (const auto& c : cases) {
    // Each row needs an empty tree and fresh counters; otherwise records and ids from one row
    // would show in the next.
    testing::fresh_core_state();
    eval("ZB_NEWSERVER(\"S1\", \"Slave\", \"000\")");
    // The pushed copy shares its array with this local, so displaying the local later shows what
    // the calls wrote through the registry.
    Value veto = Value::array({1, 1, "V", "GENERAL", Value(), Value(), Value()});
    global("ZB_VETOS").arr().push_back(veto);
    set_global("ZB_FLAG3", Value(c.mode));
    for (const char* call :
         {"ZB_NEWCIRCUIT(\"C\")", "ZB_MSWITCH(\"ON\")", "ZB_NEWBRANCH(\"B\")", "ZB_BPATO(7)",
          "ZB_BSWITCH(\"ON\")", "ZB_NRESIS(\"R\")", "ZB_MRESIS(\"Main\")"})
      eval(call);
    EXPECT_EQ(show("ZB_CIRCUITS") + " " + show("ZB_BRANCHES") + " " + show("ZB_RES"), c.tree)
        << "mode " << c.mode;
    EXPECT_EQ(veto.display(), c.veto) << "mode " << c.mode;
  }
}

TEST_F(Circuits, VetoModeWithoutVetoChangesNothing) {
  set_global("ZB_FLAG3", Value(3));
  for (const char* call :
       {"ZB_NEWCIRCUIT(\"C\")", "ZB_NEWBRANCH(\"B\")", "ZB_NRESIS(\"R\")", "ZB_MRESIS(\"M\")"})
    EXPECT_TRUE(eval(call).is_nil()) << call;
  EXPECT_EQ(show("ZB_CIRCUITS") + show("ZB_BRANCHES") + show("ZB_RES") + show("ZB_VETOS"),
            "{}{}{}{}");
  // The counter is still 0 because mode 3 returns before an id is drawn.
  EXPECT_EQ(server_slot(SRV_CIRCUITS).integer(), 0);
}

TEST_F(Circuits, SelectionAndEditing) {
  // With nothing selected every editing call is ignored and the queries give nil.
  for (const char* call :
       {"ZB_SMRES(\"X\")", "ZB_SMSON()", "ZB_SSON()", "ZB_SPARALLEL(9)", "ZB_WBRANCH(\"B1\")"})
    eval(call);
  EXPECT_TRUE(eval("ZB_GBSS()").is_nil());
  EXPECT_TRUE(eval("ZB_GPARALLEL()").is_nil());
  EXPECT_EQ(server_slot(SRV_SEL_BRANCH).integer(), 0);

  // Circuit positions become 1 for Main, 2 for Other and 3 for Foreign, and the two branches named
  // B1 sit at 1 and 2, so the positions expected below tell them apart.
  eval("ZB_NEWCIRCUIT(\"Main\")");
  eval("ZB_NEWBRANCH(\"B1\")");
  eval("ZB_NEWCIRCUIT(\"Other\")");
  eval("ZB_NEWBRANCH(\"B1\")");
  eval("ZB_NEWSERVER(\"S2\", \"Slave\", \"000\")");
  eval("ZB_NEWCIRCUIT(\"Foreign\")");
  // Creating S2 made it active; the lookups have to run as server 1 again.
  set_global("ZB_AS", Value(1));

  eval("ZB_WCIRCUIT(\"  other \")");
  EXPECT_EQ(server_slot(SRV_SEL_CIRCUIT).integer(), 2);
  // Another server's circuit and an unknown name keep the selection.
  eval("ZB_WCIRCUIT(\"Foreign\")");
  eval("ZB_WCIRCUIT(\"Nothing\")");
  eval("ZB_WCIRCUIT(5)");
  EXPECT_EQ(server_slot(SRV_SEL_CIRCUIT).integer(), 2);
  eval("ZB_SMRES(\"Circuits\\Other\\M\")");
  eval("ZB_SMSON()");
  EXPECT_EQ(global("ZB_CIRCUITS").items()[1].display(),
            "{1, 2, \"Other\", \"Circuits\\Other\\M\", \"ON\"}");

  // The branch of the selected circuit is found, not the same-named one of circuit 1.
  eval("ZB_WBRANCH(\"b1\")");
  EXPECT_EQ(server_slot(SRV_SEL_BRANCH).integer(), 2);
  EXPECT_EQ(eval("ZB_GBSS()").str(), "OFF");
  EXPECT_EQ(eval("ZB_GPARALLEL()").integer(), 0);
  eval("ZB_SSON()");
  eval("ZB_SPARALLEL(\"p\")");
  EXPECT_EQ(eval("ZB_GBSS()").str(), "ON");
  EXPECT_EQ(eval("ZB_GPARALLEL()").str(), "p");
  eval("ZB_SSOFF()");
  EXPECT_EQ(eval("ZB_GBSS()").str(), "OFF");
  EXPECT_EQ(global("ZB_BRANCHES").items()[0].display(), "{1, 1, 1, \"B1\", 0, \"OFF\"}");

  eval("ZB_SMSOFF()");
  EXPECT_EQ(slot(global("ZB_CIRCUITS").items()[1], CIR_SWITCH).str(), "OFF");
  // Only the branch selection ends here; circuit 2 stays selected until ZB_EWCIRCUIT.
  eval("ZB_EWBRANCH()");
  EXPECT_TRUE(eval("ZB_GBSS()").is_nil());
  eval("ZB_EWCIRCUIT()");
  EXPECT_EQ(server_slot(SRV_SEL_CIRCUIT).integer(), 0);
  eval("ZB_WBRANCH(\"B1\")");  // no circuit selected: nothing happens
  EXPECT_EQ(server_slot(SRV_SEL_BRANCH).integer(), 0);
}

// Selections by name go through an index: records made after a selection are found, and an
// earlier record of the same name keeps winning.
TEST_F(Circuits, SelectionsSeeRecordsMadeAfterThem) {
  eval("ZB_NEWCIRCUIT(\"A\")");
  eval("ZB_NEWBRANCH(\"X\")");
  eval("ZB_WCIRCUIT(\"A\")");
  // This miss searches the index before the wanted branch exists, so the later hit shows that new
  // records are taken in.
  eval("ZB_WBRANCH(\"Late\")");
  EXPECT_EQ(server_slot(SRV_SEL_BRANCH).integer(), 0);
  eval("ZB_NEWBRANCH(\"late\")");
  eval("ZB_NEWBRANCH(\"LATE\")");
  eval("ZB_NEWCIRCUIT(\" a \")");
  eval("ZB_NEWBRANCH(\"Late\")");  // same name, circuit 2
  eval("ZB_NEWCIRCUIT(\"B\")");
  eval("ZB_WCIRCUIT(\"b\")");
  // The circuits are "A", " a " and "B", so B is at position 3, while "a" below matches the first
  // two and takes position 1.
  EXPECT_EQ(server_slot(SRV_SEL_CIRCUIT).integer(), 3);
  eval("ZB_WCIRCUIT(\"a\")");
  EXPECT_EQ(server_slot(SRV_SEL_CIRCUIT).integer(), 1);
  eval("ZB_WBRANCH(\"Late\")");
  // The branches are X, late, LATE and the Late of circuit 2. Positions 2 and 3 both match in
  // circuit 1, and the lower one wins.
  EXPECT_EQ(server_slot(SRV_SEL_BRANCH).integer(), 2);
  // Circuit ids compare as numbers: a branch whose circuit id is 1.0 belongs to circuit 1.
  global("ZB_BRANCHES").items()[1].arr()[BR_CIRCUIT - 1] = Value(1.0);
  // The third branch gets its id as text; position 2 is still expected, which only the branch with
  // 1.0 can supply.
  global("ZB_BRANCHES").items()[2].arr()[BR_CIRCUIT - 1] = Value("1");
  eval("ZB_WBRANCH(\"late\")");
  EXPECT_EQ(server_slot(SRV_SEL_BRANCH).integer(), 2);
}

TEST_F(Circuits, TraceScreens) {
  set_global("ZB_VISIBLE", Value(true));
  platform::console::begin_capture();
  eval("ZB_NEWCIRCUIT(\"Main\")");
  eval("ZB_NEWBRANCH(\"Br\")");
  eval("ZB_NRESIS(\"Res\")");
  auto c = platform::console::end_capture();
  // Labels are padded to one width per screen: CIRCUIT NAME with its leading blank has 13
  // characters and gets 7 blanks, 20 in all, and CIRCUIT ID has 11 and gets 9.
  EXPECT_EQ(c.text,
            "\n Creating New CIRCUIT...\n\n"
            "\n CIRCUIT NAME       : Main"
            "\n CIRCUIT ID         :          1"
            "\n Creating New BRANCH...\n\n"
            "\n BRANCH NAME       : Br"
            "\n BRANCH ID         :          1"
            "\n Creating New RESISTANCE...\n\n"
            "\n RESISTANCE NAME       : Res"
            "\n RESISTANCE ID         :          1");
  // Each of the three screens accounts for one wait, one clear and one colour setting.
  EXPECT_EQ(c.waits, 3);
  EXPECT_EQ(c.clears, 3);
  EXPECT_EQ(c.colors, (std::vector<std::string>{"BG+/RB", "BG+/RB", "BG+/RB"}));
  // Outside the circuit section nothing is created and nothing is shown.
  set_global("ZB_FLAG3", Value(3));
  platform::console::begin_capture();
  eval("ZB_NEWCIRCUIT(\"X\")");
  EXPECT_EQ(platform::console::end_capture().text, "");
}

TEST(CircuitSwitch, OnMeansTrimmedUpperBeginsWithOn) {
  // "O N" is off because trimming removes blanks at the ends, not inside; nil and true are off
  // because they are not strings.
  struct Case {
    Value v;
    bool on;
  } cases[] = {{"ON", true}, {" on ", true}, {"Only", true},   {"OFF", false},
               {"", false},  {"O N", false}, {Value(), false}, {Value(true), false}};
  for (const auto& c : cases) EXPECT_EQ(switch_on(c.v), c.on) << c.v.display();
  EXPECT_EQ(resistance_address("C", "B", "R"), "Circuits\\C\\B\\R");
}

}  // namespace
}  // namespace zb
