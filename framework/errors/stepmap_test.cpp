#include "framework/errors/stepmap.h"

#include <gtest/gtest.h>

#include "framework/core/eval.h"
#include "framework/core/globals.h"
#include "framework/core/reactions.h"
#include "framework/errors/error_road_test_support.h"

namespace zb {
namespace {

using testing::kMainAddress;
using testing::kStep120;
using testing::main_piece;

class StepMap : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::fresh_state();
    testing::register_translator_rows();
  }
};

TEST_F(StepMap, RowsAreAppendedAsGiven) {
  EXPECT_TRUE(ZB_ESARES(std::vector<Value>{"X", 7}).is_nil());
  EXPECT_TRUE(ZB_ESARES(std::vector<Value>{"X", 9}).is_nil());
  const Array& res = global("ZB_ESRES").items();
  ASSERT_EQ(res.size(), 3u);
  EXPECT_EQ(res[1].display(), "{\"X\", 7}");
  EXPECT_EQ(res[2].display(), "{\"X\", 9}");
  EXPECT_EQ(global("ZB_ESGOAL").display(), "{{\"Circuits\\Main\\Main\\Main\", \"Main\"}}");
  EXPECT_EQ(global("ZB_ESSTEP").items()[2].display(),
            "{\"Circuits\\Main\\Main\\Main\", \"" + std::string(kStep120) + "\", 120, 120}");
}

TEST_F(StepMap, CallsAreMappedThroughTheirReactionsRows) {
  struct Case {
    const char* procedure;
    int line;
    std::string want;
  } cases[] = {
      // Not a registered call string: attributed to the last reaction, the main one.
      {"MYTRANSLATE", 172, main_piece(kStep120, "MYTRANSLATE()", 172)},
      {"MYTRANSLATE", 171,
       main_piece("FOR LOOP ( From x = 1 To nmax Step 1)", "MYTRANSLATE()", 171)},
      {"MYTRANSLATE", 660, main_piece("End of Procedure", "MYTRANSLATE()", 660)},
      // The main reaction's own name, compared trimmed and upper-cased; the name keeps its form.
      {" r_lomvar_18ZENK1", 103, main_piece("Define ITEM ( 'Exit' )", " r_lomvar_18ZENK1()", 103)},
      // Lines outside every step: offset 0, a gap between rows, past the last row.
      {"MYTRANSLATE", 52, ""},
      {"MYTRANSLATE", 170, ""},
      {"MYTRANSLATE", 661, ""},
      // A name matching a reaction other than the last: its address has no rows.
      {"WIN32EVENTS", 172, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(step_map_text(c.procedure, c.line), c.want) << c.procedure << " " << c.line;
}

TEST_F(StepMap, ZbEsmapFromACallString) {
  EXPECT_EQ(eval("ZB_ESMAP(\"MYTRANSLATE\", 172)").str(),
            main_piece(kStep120, "MYTRANSLATE()", 172));
  EXPECT_EQ(eval("ZB_ESMAP(\"MYTRANSLATE\", 1)").str(), "");
  EXPECT_EQ(eval("ZB_ESMAP(NIL, NIL)").str(), "");
}

TEST_F(StepMap, NothingWithoutReactionsOrWithoutAGoal) {
  global("ZB_RESISTANCES") = Value::array();
  EXPECT_EQ(step_map_text("MYTRANSLATE", 172), "");

  // Rows for the address but no goal row: the step is never looked up, so nothing is added.
  ZB_NEWR(std::vector<Value>{"OTHER()", "Circuits\\O\\O\\O"});
  ZB_ESARES(std::vector<Value>{"Circuits\\O\\O\\O", 0});
  ZB_ESASTEP(std::vector<Value>{"Circuits\\O\\O\\O", "A step", 1, 10});
  EXPECT_EQ(step_map_text("OTHER", 5), "");
  ZB_ESAGOAL(std::vector<Value>{" circuits\\o\\o\\o ", "Goal O"});
  EXPECT_EQ(step_map_text("OTHER", 5),
            "\r\n Called From:  Goal: Goal O\r\n Step: A step\r\n Resistance: "
            "Circuits\\O\\O\\O\r\n ( OTHER() , 5 ) \r\n");
}

TEST_F(StepMap, FirstMatchingRowWins) {
  ZB_NEWR(std::vector<Value>{"DUP()", "D"});
  ZB_ESARES(std::vector<Value>{"D", 100});
  ZB_ESARES(std::vector<Value>{"D", 0});
  ZB_ESAGOAL(std::vector<Value>{"D", "First goal"});
  ZB_ESAGOAL(std::vector<Value>{"D", "Second goal"});
  ZB_ESASTEP(std::vector<Value>{"D", "Wide", 1, 50});
  ZB_ESASTEP(std::vector<Value>{"D", "Narrow", 5, 5});
  EXPECT_EQ(step_map_text("DUP", 105),
            "\r\n Called From:  Goal: First goal\r\n Step: Wide\r\n Resistance: D\r\n"
            " ( DUP() , 105 ) \r\n");
  EXPECT_EQ(step_map_text("DUP", 5), "");  // offset -95 under the first base line
}

}  // namespace
}  // namespace zb
