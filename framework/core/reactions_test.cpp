#include "framework/core/reactions.h"

#include <gtest/gtest.h>

#include "framework/core/core_test_support.h"
#include "framework/core/eval.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "platform/console/console.h"

namespace zb {
namespace {

class Reactions : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::fresh_core_state();
    set_global("ZB_AS", Value(1));
    calls = Value::array();
    set_global("CALLS", calls);
    eval("DEFINE(\"REC\", {|a, b| AADD(CALLS, {a, b}), \"done\"})");
  }
  Value calls;
};

TEST_F(Reactions, CallByAddressTrimsAndFoldsCase) {
  ZB_NEWR(std::vector<Value>{"Rec()", "Circuits\\A\\B\\C"});
  EXPECT_EQ(callr("  circuits\\a\\b\\c  ").str(), "done");
  EXPECT_EQ(calls.items().size(), 1u);
  EXPECT_EQ(ZB_GRFUNC(std::vector<Value>{"CIRCUITS\\A\\B\\C"}).str(), "Rec()");
  EXPECT_TRUE(ZB_GRFUNC(std::vector<Value>{"  Circuits\\A\\B\\C  "}).is_nil());
  EXPECT_TRUE(callr("Circuits\\A\\B").is_nil());
  EXPECT_EQ(calls.items().size(), 1u);
}

TEST_F(Reactions, ArgumentSubstitution) {
  ZB_NEWR(std::vector<Value>{"rec()", "Circuits\\SYS_C1\\B1\\CONNECT"});
  ZB_NEWR(std::vector<Value>{"rec", "NOPARENS"});
  struct Case {
    const char* text;
    const char* call;
  } cases[] = {
      {"circuits\\sys_c1\\b1\\connect", "rec()"},
      {"circuits\\sys_c1\\b1\\connect()", "rec()"},
      {"circuits\\sys_c1\\b1\\connect( 1, \"x\" ) ", "rec( 1, \"x\" )"},
      {"circuits\\sys_c1\\b1\\connect(1)(2)", "rec(1)(2)"},
      {"NOPARENS(5)", "r(5)"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_call(c.text).display(), c.call) << c.text;
  callr("circuits\\sys_c1\\b1\\connect( 1, \"x\" ) ");
  EXPECT_EQ(calls.display(), "{{1, \"x\"}}");
}

TEST_F(Reactions, FirstEntryWinsAndServersAreSeparate) {
  ZB_NEWR(std::vector<Value>{"REC(1)", "X"});
  ZB_NEWR(std::vector<Value>{"REC(2)", "X"});
  callr("x");
  EXPECT_EQ(calls.display(), "{{1, NIL}}");
  set_global("ZB_AS", Value(2));
  EXPECT_TRUE(callr("X").is_nil());
  EXPECT_TRUE(ZB_GRFUNC(std::vector<Value>{"X"}).is_nil());
  // A text that begins with "(" looks up the empty address.
  ZB_NEWR(std::vector<Value>{"F()", ""});
  EXPECT_EQ(resolve_call("(7)").display(), "F(7)");
}

// Lookups go through an index; it must give what a scan from the first entry gives while
// entries keep arriving between lookups.
TEST_F(Reactions, LookupsFollowRegistrationsMadeAfterThem) {
  EXPECT_TRUE(callr("A").is_nil());
  ZB_NEWR(std::vector<Value>{"REC(1)", " a "});
  set_global("ZB_AS", Value(2));
  ZB_NEWR(std::vector<Value>{"REC(2)", "A"});
  EXPECT_EQ(ZB_GRFUNC(std::vector<Value>{"a"}).str(), "REC(2)");
  set_global("ZB_AS", Value(1));
  ZB_NEWR(std::vector<Value>{"REC(3)", "A"});  // same trimmed address as the first: never wins
  callr("A");
  EXPECT_EQ(ZB_GRFUNC(std::vector<Value>{"a"}).str(), "REC(3)");  // untrimmed: " a " differs
  EXPECT_EQ(ZB_GRFUNC(std::vector<Value>{" A "}).str(), "REC(1)");
  set_global("ZB_AS", Value(2));
  callr("a");
  set_global("ZB_AS", Value(1.0));  // the same server as 1
  callr("a");
  EXPECT_EQ(calls.display(), "{{1, NIL}, {2, NIL}, {1, NIL}}");

  // A registry replaced by a new array is looked up afresh.
  set_global("ZB_RESISTANCES", Value::array());
  EXPECT_TRUE(callr("A").is_nil());
  ZB_NEWR(std::vector<Value>{"REC(4)", "A"});
  callr("A");
  EXPECT_EQ(calls.items().size(), 4u);
  EXPECT_EQ(calls.items()[3].display(), "{4, NIL}");
}

// ZB_CALLR remembers what a text found; an entry edited in place, and the texts that differ only
// in blanks, letter case or argument list, must still give what a scan would.
TEST_F(Reactions, RememberedLookupsFollowEditsInPlace) {
  ZB_NEWR(std::vector<Value>{"REC(1)", "P"});
  ZB_NEWR(std::vector<Value>{"REC()", "Q"});
  struct Case {
    const char* text;
    const char* call;  // what CALLS gets, "" = nothing called
  } cases[] = {{"p", "{1, NIL}"},       {" P ", "{1, NIL}"}, {"q(5)", "{5, NIL}"},
               {"Q( 6 ) ", "{6, NIL}"}, {"q", "{NIL, NIL}"}, {"R", ""}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      calls.arr().clear();
      callr(c.text);
      EXPECT_EQ(calls.items().empty() ? "" : calls.items()[0].display(), c.call) << c.text;
    }
  }
  Array& p = global("ZB_RESISTANCES").arr()[0].arr();
  p[RS_CALL - 1] = Value("REC(2)");
  p[RS_ADDRESS - 1] = Value("R");
  calls.arr().clear();
  EXPECT_TRUE(callr("p").is_nil());
  callr("r");
  p[RS_SERVER - 1] = Value(2);
  EXPECT_TRUE(callr("r").is_nil());
  EXPECT_EQ(calls.display(), "{{2, NIL}}");
}

// A remembered call runs what the entry holds now: the function it names redefined by DEFINE or
// replaced by C++, and its call string replaced, after the text was first called.
TEST_F(Reactions, RememberedCallsFollowTheirFunctionAndCallString) {
  ZB_NEWR(std::vector<Value>{"REC(1)", "P"});
  ZB_NEWR(std::vector<Value>{"REC()", "Q"});
  callr("p");
  callr("q(2)");
  EXPECT_EQ(ZB_GRFUNC(std::vector<Value>{"P"}).str(), "REC(1)");
  eval("DEFINE(\"REC\", {|a, b| AADD(CALLS, {-a, b}), \"again\"})");
  EXPECT_EQ(callr("p").str(), "again");
  EXPECT_EQ(callr("q(2)").str(), "again");
  register_function("REC", [this](Args a) {
    calls.arr().push_back(Value(-100 - arg(a, 0).integer()));
    return Value("native");
  });
  EXPECT_EQ(callr("p").str(), "native");
  EXPECT_EQ(callr("q(2)").str(), "native");
  eval("DEFINE(\"REC2\", {|a| AADD(CALLS, {a, 2}), \"two\"})");
  Array& entries = global("ZB_RESISTANCES").arr();
  entries[0].arr()[RS_CALL - 1] = Value("REC(3)");
  entries[1].arr()[RS_CALL - 1] = Value("REC2()");
  EXPECT_EQ(callr("p").str(), "native");
  EXPECT_EQ(callr("q(2)").str(), "two");
  EXPECT_EQ(ZB_GRFUNC(std::vector<Value>{"P"}).str(), "REC(3)");
  EXPECT_EQ(calls.display(),
            "{{1, NIL}, {2, NIL}, {-1, NIL}, {-2, NIL}, -101, -102, -103, {2, 2}}");
  entries[0].arr()[RS_ADDRESS - 1] = Value("PP");
  EXPECT_TRUE(ZB_GRFUNC(std::vector<Value>{"P"}).is_nil());
  EXPECT_EQ(ZB_GRFUNC(std::vector<Value>{"pp"}).str(), "REC(3)");
}

// More texts than are remembered at once, called in turn: each reaches its own entry.
TEST_F(Reactions, ManyAddressesEachReachTheirOwnEntry) {
  constexpr int kEntries = 1500;
  for (int i = 0; i < kEntries; ++i)
    ZB_NEWR(std::vector<Value>{"REC(" + std::to_string(i) + ")", "C\\" + std::to_string(i)});
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kEntries; i += 7) callr("c\\" + std::to_string(i));
  ASSERT_EQ(calls.items().size(), 2u * ((kEntries + 6) / 7));
  for (size_t k = 0; k < calls.items().size(); ++k)
    ASSERT_EQ(calls.items()[k].items()[0].integer(), static_cast<int64_t>(k % 215) * 7) << k;
}

// A reaction may, while it runs, edit its own entry, register entries and replace the registry;
// it finishes, and the next call sees the edits.
TEST_F(Reactions, ReactionMayChangeTheRegistryWhileItRuns) {
  int runs = 0;
  register_function("SELF", [&runs](Args) {
    if (++runs == 1) {
      global("ZB_RESISTANCES").arr()[0].arr()[RS_CALL - 1] = Value("REC(9)");
      for (int i = 0; i < 300; ++i)
        ZB_NEWR(std::vector<Value>{"REC(" + std::to_string(i) + ")", "N" + std::to_string(i)});
      callr("N299");
      set_global("ZB_RESISTANCES", Value::array_from(global("ZB_RESISTANCES").items()));
      callr("N1");
    }
    return Value("self");
  });
  ZB_NEWR(std::vector<Value>{"SELF()", "S"});
  EXPECT_EQ(callr("S").str(), "self");
  EXPECT_EQ(callr("S").str(), "done");
  EXPECT_EQ(calls.display(), "{{299, NIL}, {1, NIL}, {9, NIL}}");
}

TEST_F(Reactions, UnknownFunctionInCallStringIsARunTimeError) {
  ZB_NEWR(std::vector<Value>{"NOTTHERE()", "Y"});
  EXPECT_THROW(callr("Y"), testing::RaisedError);
}

TEST_F(Reactions, IdleListAndTraceScreen) {
  ZB_ADDRES(std::vector<Value>{"WIN32EVENTS"});
  EXPECT_EQ(global("ZB_IDLE").display(), "{{1, \"WIN32EVENTS\"}}");
  set_global("ZB_VISIBLE", Value(true));
  platform::console::begin_capture();
  ZB_NEWR(std::vector<Value>{"WIN32EVENTS()", "WIN32EVENTS"});
  auto c = platform::console::end_capture();
  EXPECT_EQ(c.text,
            "\n Creating New RESISTANCE...\n\n"
            "\n FUNCTION NAME                : WIN32EVENTS()"
            "\n RESISTANCE ADDRESS           : WIN32EVENTS");
  EXPECT_EQ(c.colors, std::vector<std::string>{"BG+/RB"});
  EXPECT_EQ(c.waits, 1);
}

}  // namespace
}  // namespace zb

#include <unistd.h>

#include <filesystem>

#include "framework/core/state.h"
#include "framework/core/workareas.h"

namespace zb {
namespace {

TEST_F(Reactions, RestoreStepReselectsTheSavedWorkArea) {
  namespace fs = std::filesystem;
  namespace dbf = platform::dbf;
  fs::path dir = fs::temp_directory_path() / ("zb_restore_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string a = (dir / "A.DBF").string(), b = (dir / "B.DBF").string();
  ASSERT_TRUE(dbf::create_table(a, {{"NAME", 'C', 10, 0}}).ok);
  ASSERT_TRUE(dbf::create_table(b, {{"NAME", 'C', 10, 0}}).ok);
  auto& areas = work_areas();
  areas.close_all();
  ASSERT_TRUE(areas.use(a, "TA").ok);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(areas.table()->append_blank().ok);
  ASSERT_TRUE(areas.select_area(0));
  ASSERT_TRUE(areas.use(b, "TB").ok);
  ZB_NEWR(std::vector<Value>{"REC()", "R"});

  sysmem(SM_RESTORE_ALIAS) = Value("TA");
  sysmem(SM_RESTORE_RECNO) = Value(2);
  sysmem(SM_RESTORE_FLAG) = Value(false);
  callr("R");
  EXPECT_EQ(areas.alias(), "TB");  // flag off: nothing changes

  sysmem(SM_RESTORE_FLAG) = Value(true);
  callr("R");
  EXPECT_EQ(areas.alias(), "TA");
  EXPECT_EQ(areas.recno(), 2);

  ASSERT_TRUE(areas.select_alias("TB"));
  ZB_GRFUNC(std::vector<Value>{"R"});
  EXPECT_EQ(areas.alias(), "TA");
  areas.close_all();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zb
