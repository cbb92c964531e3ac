#include "framework/data/vdf.h"

#include <gtest/gtest.h>

#include "framework/data/data_test_support.h"

namespace zb {
namespace {

using testing::data_section;
using testing::run;
using testing::show;

// Atom "DB": shell "DEF" / subshell "PEOPLE" with the field variables `fields` (and a data
// block, which defines nothing), and shell "REC" / subshell "PEOPLE" for the records. Registered
// as "PEOPLE" (and, earlier, "PEOPLEX" with the same addresses).
void people(std::vector<std::string> fields = {"NAME_C_20", "AGE_N_3"}) {
  data_section();
  run("ZB_NEWATOM('DB')");
  run("ZB_NEWSHELL('DEF')");
  run("ZB_NEWSUBSHELL('PEOPLE')");
  for (const std::string& f : fields) run("ZB_NEWVAR('" + f + "', 1)");
  run("ZB_NEWVAR('IGNORED_C_1', 2)");
  run("ZB_NEWSHELL('REC')");
  run("ZB_NEWSUBSHELL('PEOPLE')");
  run("ZB_NVDF('PEOPLEX', 'DB', 'DEF', 'PEOPLE', 'DB', 'REC', 'PEOPLE')");
  run("ZB_NVDF('PEOPLE', 'db', 'def', 'peo', 'db', 'rec', 'peo')");
}

// `people` opened with three records: {"ANN", 30}, {"BOB", 40}, {"CY", 50}.
void three_people() {
  people();
  run("ZB_OVDF('PEOPLE')");
  for (const char* rec : {"{'ANN', 30}", "{'BOB', 40}", "{'CY', 50}"}) {
    run("ZB_ADDNR()");
    run(std::string("ZB_VARS[LEN(ZB_VARS)][8] := ") + rec);
  }
}

TEST(Vdf, FieldsFromTheDetailsSubshellAndBlankRecords) {
  people();
  run("ZB_OVDF('PEOPLE')");
  EXPECT_EQ(show("ZB_SYSMEM[9]"), R"({{"NAME", "C", "20"}, {"AGE", "N", "3"}})");
  EXPECT_EQ(show("{ZB_GAVDFNAME(), ZB_GRN(), ZB_GRC()}"), R"({"PEOPLE", 0, 0})");
  EXPECT_EQ(show("{ZB_SYSMEM[10], ZB_SYSMEM[11], ZB_SYSMEM[12]}"), "{1, 1, 1}");
  EXPECT_EQ(show("{ZB_SYSMEM[15], ZB_SYSMEM[16], ZB_SYSMEM[17]}"), "{1, 2, 2}");
  run("ZB_ADDNR()");
  EXPECT_EQ(show("ATAIL(ZB_VARS)"), R"({1, 1, 2, 2, 4, 2, "DATA_BLOCK", {"", 0}})");
  EXPECT_EQ(show("{ZB_GRN(), ZB_GRC(), ZB_EC()}"), "{1, 1, 4}");
}

TEST(Vdf, FieldNamesSplitAtTheFirstTwoUnderscores) {
  people({"CODE_C_1_X", "CHAR_Character_5", "DAY_D_8", "PLAIN", "ONE_C", "_N_2", "NUM_n_"});
  run("ZB_OVDF('PEOPLE')");
  EXPECT_EQ(show("ZB_SYSMEM[9]"),
            R"({{"CODE", "C", "1_X"}, {"CHAR", "Character", "5"}, {"DAY", "D", "8"}, )"
            R"({"PLAIN", "", ""}, {"ONE", "", ""}, {"", "N", "2"}, {"NUM", "n", ""}})");
  run("ZB_ADDNR()");
  // Other types hold nil, so every field keeps its own position.
  EXPECT_EQ(show("ATAIL(ZB_VARS)[8]"), R"({"", "", NIL, NIL, NIL, 0, 0})");
  run("ZB_LR()");
  EXPECT_EQ(show("{CODE, CHAR, DAY, PLAIN, ONE, NUM}"), R"({"", "", NIL, NIL, NIL, 0})");
}

TEST(Vdf, OpenRereadsOnlyAfterClose) {
  people();
  run("ZB_SAREA(3)");
  run("ZB_OVDF('PEOPLE')");
  run("ZB_OVDF('PEOP')");  // the open name begins with it: nothing at all
  EXPECT_EQ(show("{ZB_AREAS, LEN(ZB_SYSMEM[9]), ZB_GAANUM()}"), R"({{{3, "PEOPLE"}}, 2, 3})");
  run("ZB_OVDF('PEOPLEX')");  // not a beginning of the open name: the fields are appended
  EXPECT_EQ(show("{LEN(ZB_AREAS), LEN(ZB_SYSMEM[9]), ZB_GAVDFNAME()}"), R"({2, 4, "PEOPLEX"})");
  run("ZB_CVDF()");
  EXPECT_EQ(show("{ZB_GAVDFNAME(), ZB_GAANUM(), ZB_SYSMEM[9]}"), R"({"", 0, {}})");
  run("ZB_OVDF('PEOPLE')");
  EXPECT_EQ(show("{ATAIL(ZB_AREAS), LEN(ZB_SYSMEM[9])}"), R"({{0, "PEOPLE"}, 2})");
  run("ZB_CVDF()");
  for (const char* call : {"ZB_OVDF('NOSUCH')", "ZB_OVDF(5)", "ZB_OVDF('people')"}) {
    run(call);  // unregistered (names compare case-sensitively here): opens nothing
    EXPECT_EQ(show("{LEN(ZB_AREAS), ZB_GAVDFNAME()}"), R"({3, ""})") << call;
  }
}

TEST(Vdf, UnresolvedDataSubshellHoldsNoRecords) {
  people();
  run("ZB_NVDF('LOST', 'DB', 'DEF', 'PEOPLE', 'DB', 'NOSHELL', 'X')");
  run("ZB_OVDF('LOST')");
  EXPECT_EQ(show("{ZB_SYSMEM[15], ZB_SYSMEM[16], ZB_SYSMEM[17], ZB_GRC()}"), "{1, 0, 0, 0}");
  run("ZB_ADDNR()");
  EXPECT_EQ(show("{ZB_GRC(), ZB_GRN(), LEN(ZB_VARS), ZB_EC()}"), "{0, 0, 3, 3}");
}

TEST(Vdf, DeleteAndNavigate) {
  three_people();
  run("ZB_GOTOFR()");
  run("ZB_DELTR()");
  EXPECT_EQ(show("{ZB_GRN(), ZB_GRC(), LEN(ZB_VARS)}"), "{0, 2, 5}");
  run("ZB_DELTR()");  // no current record
  EXPECT_EQ(show("ZB_GRC()"), "2");
  run("ZB_GOTOLR()");
  run("ZB_GOTONR()");
  EXPECT_EQ(show("ZB_GRN()"), "2");
  run("ZB_LR()");
  EXPECT_EQ(show("{NAME, AGE}"), R"({"CY", 50})");
  run("ZB_DELTR()");
  EXPECT_EQ(show("{ZB_GRN(), ZB_GRC()}"), "{1, 1}");
  run("ZB_GOTOPR()");
  EXPECT_EQ(show("ZB_GRN()"), "1");
  run("ZB_SYSMEM[13] := 5");  // beyond the records: load, store and delete do nothing
  run("NAME := 'x'");
  run("ZB_LR()");
  run("ZB_UR()");
  run("ZB_DELTR()");
  EXPECT_EQ(show("{NAME, ZB_GRC(), ZB_VARS[4][8]}"), R"({"x", 1, {"BOB", 40}})");
}

TEST(Vdf, NavigationOnAnEmptyFile) {
  people();
  run("ZB_OVDF('PEOPLE')");
  for (const char* call : {"ZB_GOTOFR()", "ZB_GOTOLR()", "ZB_GOTONR()", "ZB_GOTOPR()"}) {
    run(call);
    EXPECT_EQ(show("ZB_GRN()"), "0") << call;
  }
}

TEST(Vdf, StoreChangesTheRecordInPlace) {
  three_people();
  run("ZB_GOTOFR()");
  run("ZB_LR()");
  run("AGE := 31");
  run("ZB_UR()");
  run("ZB_GOTONR()");
  run("ZB_LR()");
  EXPECT_EQ(show("{NAME, AGE}"), R"({"BOB", 40})");
  run("ZB_GOTOPR()");
  run("ZB_LR()");
  EXPECT_EQ(show("{NAME, AGE}"), R"({"ANN", 31})");
  // A shorter record loads nil for the missing field and is padded by a store.
  run("ZB_VARS[5][8] := {'SHORT'}");
  run("ZB_GOTONR()");
  run("ZB_LR()");
  EXPECT_EQ(show("{NAME, AGE}"), R"({"SHORT", NIL})");
  run("AGE := 7");
  run("ZB_UR()");
  EXPECT_EQ(show("ZB_VARS[5][8]"), R"({"SHORT", 7})");
  run("ZB_VARS[5][8] := 'not an array'");
  run("ZB_LR()");
  run("ZB_UR()");
  EXPECT_EQ(show("{NAME, ZB_VARS[5][8]}"), R"({NIL, "not an array"})");
}

TEST(Vdf, SearchesWalkTheRecords) {
  struct Case {
    const char* condition;
    const char* after_about;  // {ZB_TAR(), ZB_GRN(), NAME}
    const char* after_other;
  } cases[] = {
      {"AGE > 45", R"({.T., 3, "CY"})", R"({.F., 3, "CY"})"},
      {"AGE > 35", R"({.T., 2, "BOB"})", R"({.T., 3, "CY"})"},
      {"AGE > 99", R"({.F., 3, "CY"})", R"({.F., 3, "CY"})"},
      {"NAME = 'A' .OR. AGE == 50", R"({.T., 1, "ANN"})", R"({.T., 3, "CY"})"},
  };
  for (const Case& c : cases) {
    three_people();
    EXPECT_EQ(show("ZB_TAR()"), "0");
    run(std::string("ZB_SEARABOUT(\"") + c.condition + "\")");
    EXPECT_EQ(show("{ZB_TAR(), ZB_GRN(), NAME}"), c.after_about) << c.condition;
    run("ZB_SEAROTHER()");
    EXPECT_EQ(show("{ZB_TAR(), ZB_GRN(), NAME}"), c.after_other) << c.condition;
    EXPECT_EQ(show("ZB_SYSMEM[19]"), c.condition);
  }
  people();
  run("ZB_OVDF('PEOPLE')");
  run("ZB_SEARABOUT('AGE > 1')");
  EXPECT_EQ(show("{ZB_TAR(), ZB_GRN()}"), "{.F., 0}");
}

TEST(Vdf, BadConditionsRaiseTheArgumentError) {
  three_people();
  run("ZB_SEAROTHER()");  // no search has run
  EXPECT_EQ(show("ZB_TAR()"), ".F.");
  for (const char* call : {"ZB_SEARABOUT(5)", "ZB_SEARABOUT('AGE + 1')"}) {
    try {
      run(call);
      ADD_FAILURE() << call;
    } catch (const testing::RaisedError& e) {
      EXPECT_EQ(e.record.gencode, EG_ARG) << call;
    }
  }
  try {
    run("ZB_SEARABOUT('AGE >')");
    ADD_FAILURE();
  } catch (const testing::RaisedError& e) {
    EXPECT_EQ(e.record.gencode, EG_SYNTAX);
  }
}

TEST(Vdf, RecordsStayRightWhenOtherOperationsChangeTheRegistry) {
  three_people();
  run("ZB_SELECT(1, 'DB')");
  run("ZB_SELECT(2, 'DEF')");
  run("ZB_SELECT(3, 'PEOPLE')");
  run("ZB_SYSMEM[13] := 2");
  run("ZB_LR()");
  EXPECT_EQ(show("NAME"), "BOB");
  run("ZB_SETDOMAIN({1})");
  run("ZB_GTFE()");
  run("ZB_DAE()");  // removes a details variable, before the records
  run("ZB_LR()");
  EXPECT_EQ(show("NAME"), "BOB");
  // Moving the details variable AGE (now first in ZB_VARS) into the data subshell makes it
  // record 1, ahead of the records made by ZB_ADDNR.
  run("ZB_AMOVETA('DB', 'DEF', 'PEOPLE', 'DB', 'REC', 'PEOPLE')");
  run("ZB_GOTOFR()");
  run("ZB_LR()");
  EXPECT_EQ(show("NAME"), "NIL");  // its value "NULL" holds no fields
  run("ZB_GOTONR()");
  run("ZB_LR()");
  EXPECT_EQ(show("NAME"), "ANN");
  run("ZB_SYSMEM[13] := 3");
  run("ZB_CNELE('LATE', 2)");  // appended in the details subshell: not a record
  run("ZB_ADDNR()");           // the count (3, not knowing of AGE) becomes 4
  run("ZB_LR()");
  EXPECT_EQ(show("{ZB_GRN(), NAME, ATAIL(ZB_VARS)[8]}"), R"({4, "CY", {"", 0}})");
  run("ZB_SYSMEM[13] := 5");  // the new record is the fifth electron of the data subshell
  run("ZB_LR()");
  EXPECT_EQ(show("NAME"), "");
}

TEST(Vdf, TraceScreens) {
  people();
  EXPECT_EQ(testing::traced("ZB_NVDF('F', 'A1', 'S1', 'SS1', 'A2', 'S2', 'SS2')"),
            "\n Creating New Virtual Data File...\n\n"
            "\n     File Name :F"
            "\n     Details in :A1 S1 SS1"
            "\n     Data in :A2 S2 SS2");
  EXPECT_EQ(testing::traced("ZB_OVDF('PEOPLE')"),
            "\n Open Virtual Data File..."
            "\n  PEOPLE"
            "\n     Details :"
            "\nNAME \nC \n20 \nAGE \nN \n3 ");
}

}  // namespace
}  // namespace zb
