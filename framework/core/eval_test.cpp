/*
 * Runs expression texts through the parser and evaluator and compares the display form of the
 * result, or the error raised, with tables of expected outcomes. Values pass from one text to the
 * next through globals and named functions, so several tables depend on the order of their rows
 * and on the set-up lines above them. Errors reach the tests as RaisedError exceptions, whose
 * record and message are then checked. Some tests also change the process-wide size limits, the
 * error handler or the list of active evaluations. The last tests feed in extreme numbers, runaway
 * nesting and random text, where finishing with a value or a proper error is the point.
 */
#include "framework/core/eval.h"

#include <gtest/gtest.h>

#include <random>

#include "framework/core/core_test_support.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/rterror.h"

namespace zb {
namespace {

using testing::RaisedError;

// Evaluations leave globals and named functions behind, so the core state is renewed before each
// test rather than once for the group.
class Eval : public ::testing::Test {
 protected:
  void SetUp() override { testing::fresh_core_state(); }
  // A string shows without quotes at the top level but with them inside an array, so the number 7
  // and the string "7" look the same here. Cases that care about the type use VALTYPE.
  static std::string show(const char* text) { return eval(text).display(); }
};

TEST_F(Eval, ExpressionsGiveTheirValues) {
  set_global("NAME", Value("BOBBY"));
  set_global("AGE", Value(31));
  // Less obvious rows: "=" on strings asks whether the left begins with the right, so "bobby" =
  // "bob" holds, the reverse does not, and any text equals "" this way; "==" compares in full and
  // "!=" negates "=". String "-" moves the left side's trailing blanks to the end of the result.
  // Division by zero gives 0.
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"7 / 2", "3.5"},
      {"8 / 2", "4"},
      {"7 % 3", "1"},
      {"-3 + 1", "-2"},
      {"10 / 0", "0"},
      {"'ab' + \"cd\"", "abcd"},
      {"\"ab  \" - \"cd\"", "abcd  "},
      {"\"bobby\" = \"bob\"", ".T."},
      {"\"bob\" = \"bobby\"", ".F."},
      {"\"x\" = \"\"", ".T."},
      {"\"bobby\" == \"bob\"", ".F."},
      {"\"bobby\" != \"bob\"", ".F."},
      {"\"bobby\" <> \"bo\"", ".F."},
      {"\"a\" # \"b\"", ".T."},
      {"\"b\" $ \"abc\"", ".T."},
      {"1 < 2 .AND. 2 <= 2 .AND. 3 > 2 .AND. 3 >= 3", ".T."},
      {".NOT. .T. .OR. .F.", ".F."},
      {"!.F.", ".T."},
      {"NIL == NIL", ".T."},
      {"NIL = 1", ".F."},
      {"AGE > 30 .AND. NAME = \"BOB\"", ".T."},
      {"{1, \"a\", {}}", "{1, \"a\", {}}"},
      {"{1, {2, 3}}[2][1]", "2"},
      {"IIF(AGE > 40, 1, 2)", "2"},
      {"EVAL({|x, y| x * y}, 6, 7)", "42"},
      {"EVAL({|x| EVAL({|y| x + y}, 1)}, 10)", "11"},
      {"LEN({1, 2, 3}) + LEN(\"ab\")", "5"},
      {"SUBSTR(\"hello\", 2, 3) + LEFT(\"hello\", 1) + RIGHT(\"hello\", 2)", "ellhlo"},
      {"AT(\"l\", \"hello\")", "3"},
      {"ALLTRIM(\"  a b  \") + \"|\" + LTRIM(\"  a \") + \"|\" + RTRIM(\" a  \")", "a b|a | a"},
      {"UPPER(\"abc\") + LOWER(\"DEF\")", "ABCdef"},
      {"STR(7)", "         7"},
      {"STR(2.5, 6, 2)", "  2.50"},
      {"VAL(\"12abc\") + VAL(\" 2.5\")", "14.5"},
      {"VALTYPE(NIL) + VALTYPE(1) + VALTYPE(\"\") + VALTYPE({}) + VALTYPE({|| 1}) + VALTYPE(.T.)",
       "UNCABL"},
      {"EMPTY(\"  \") .AND. EMPTY(0) .AND. EMPTY({}) .AND. !EMPTY(1)", ".T."},
      {"ASC(CHR(200))", "200"},
      {"LEN(SPACE(3) + REPLICATE(\"ab\", 2))", "7"},
      {"9223372036854775807 + 1 > 0", ".T."},
  };
  for (const auto& c : cases) EXPECT_EQ(show(c.text), c.shown) << c.text;
}

TEST_F(Eval, AssignmentInsideExpressionsAndBlocks) {
  eval("n := 0");
  eval("counter := {|| n := n + 1}");
  // The same text runs three times, so reusing its cached parsed form must still carry out the
  // assignment each time: n goes 0, 1, 2, 3.
  for (int i = 0; i < 3; ++i) eval("EVAL(counter)");
  // The script wrote the name in lower case; the global is found under its upper-case form.
  EXPECT_EQ(global("N").integer(), 3);
  eval("arr := {1, 2}");
  eval("arr[2] := \"x\"");
  EXPECT_EQ(show("arr"), "{1, \"x\"}");
  // The expressions in a block run in order and the last gives the value: with x = 5, x becomes 10
  // and x + 1 gives 11.
  eval("b := {|x| x := x * 2, x + 1}");
  EXPECT_EQ(show("EVAL(b, 5)"), "11");
}

TEST_F(Eval, DefineMakesNamedFunctions) {
  // The mixed-case name is deliberate: the calls below spell it twice, TWICE and Twice, and must
  // reach the same function.
  eval("DEFINE(\"Twice\", {|x| x * 2})");
  EXPECT_EQ(show("twice(21)"), "42");
  EXPECT_EQ(show("TWICE(2) + Twice(3)"), "10");
}

// Invocations are reused between calls; each must still see only its own parameters, also
// when a block made inside it outlives the call or the function calls itself.
TEST_F(Eval, EveryCallHasItsOwnParameters) {
  eval("made := {}");
  // The stored block captures this call's x. After KEEP(1), KEEP(2) and KEEP(3) the three blocks
  // must give 1, 2 and 3, hence 123; one shared x would give 333.
  eval("DEFINE(\"KEEP\", {|x| AADD(made, {|| x}), x})");
  eval("DEFINE(\"PEEK\", {|x| EVAL({|y| x + y}, 1)})");
  // The recursion ends because IIF evaluates just the chosen branch. Each level also needs its own
  // n for the multiplication.
  eval("DEFINE(\"FACT\", {|n| IIF(n <= 1, 1, n * FACT(n - 1))})");
  eval("DEFINE(\"DOUBLE\", {|x| x := x * 2, x})");
  eval("DEFINE(\"SECOND\", {|a, b| VALTYPE(b)})");
  // The inner block's x hides the outer one without changing it: INNER(1) is 2 from the inner
  // block plus the outer 1, so 3.
  eval("DEFINE(\"INNER\", {|x| EVAL({|x| x}, x + 1) + x})");
  eval("grow := {1}");
  eval("kept := {}");
  eval("count := 0");
  eval("seen := {}");
  // Records y to show that an omitted argument arrives as nil. TWO(3) + TWO(4, 1) + LEN(seen) is 6
  // + 8 + 2 = 16, which also requires operands to be evaluated left to right.
  eval("DEFINE(\"TWO\", {|x, y| AADD(seen, y), x * 2})");
  // The rows run in order and share globals: the second reads the blocks stored by the first, and
  // the VALTYPE(seen[1]) row needs the TWO row before it. In the ASCAN row with y, a y left over
  // from the first call would be set to 0 in the second and give 2 instead of 0.
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"KEEP(1) + KEEP(2) + KEEP(3)", "6"},
      {"EVAL(made[1]) * 100 + EVAL(made[2]) * 10 + EVAL(made[3])", "123"},
      {"PEEK(1) * 10 + PEEK(5)", "26"},
      {"FACT(10)", "3628800"},
      {"DOUBLE(4) + DOUBLE(1)", "10"},
      {"SECOND(1) + SECOND(1, \"b\") + SECOND()", "UCU"},
      {"INNER(1)", "3"},
      {"TWO(3) + TWO(4, 1) + LEN(seen)", "16"},
      {"VALTYPE(seen[1]) + VALTYPE(seen[2])", "UN"},
      {"ASCAN({3, 4, 5}, {|x| x = FACT(3) - 1})", "3"},
      // ASCAN's calls: a parameter starts as nil in each; the array may grow under the walk.
      {"ASCAN({1, 2, 3}, {|x, y| y := IIF(VALTYPE(y) == \"U\", x, 0), y == 0})", "0"},
      {"ASCAN(grow, {|x| IIF(x < 40, AADD(grow, x + 1), 0), x = 40})", "40"},
      {"ASCAN({1, 2}, {|x| AADD(kept, {|| x}), .F.}) + EVAL(kept[1]) * 10 + EVAL(kept[2])", "12"},
      {"ASCAN({5, 6, 7}, {|x| count := count + 1, .F.}) + count * 10", "30"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(c.text), c.shown) << c.text;
  // This expression was already evaluated in the table, so its parsed form may come from the
  // cache. The call must nevertheless reach the new definition: 12 + 3 = 15, not 10.
  eval("DEFINE(\"DOUBLE\", {|x| x * 3})");
  EXPECT_EQ(show("DOUBLE(4) + DOUBLE(1)"), "15");
  // A function that defines itself again finishes the call it is in.
  eval("tenfold := {|y| y * 10}");
  // The first call replaces AGAIN before reaching its own IIF, yet must go on with the old body
  // and its x, giving 1 + 1 = 2. The next call runs tenfold and gives 10.
  eval("DEFINE(\"AGAIN\", {|x| DEFINE(\"AGAIN\", tenfold), IIF(x > 5, {|| x}, x + 1)})");
  EXPECT_EQ(show("AGAIN(1)"), "2");
  EXPECT_EQ(show("AGAIN(1)"), "10");
}

// `s := s + x` grows a string in place; every other case keeps the operator's own rules.
TEST_F(Eval, GrowingAGlobalKeepsTheOperatorsRules) {
  const SizeLimits saved = size_limits();
  // Ten bytes is the largest string here, so "abcdefgh" may grow by "ij" but not by "ijk".
  size_limits() = SizeLimits{10, 4};
  // The rows cover an assignment whose value is dropped, inside a block that goes on to another
  // expression, and one whose value is the result of the text. A number must still add and a mixed
  // pair must still raise the error of +.
  struct Case {
    const char* start;  // the value of s before
    const char* line;
    const char* after;  // its display form after, or the error's message
  } cases[] = {
      {"\"ab\"", "EVAL({|x| s := s + \"cd\", s := s + x, .T.}, \"ef\")", "abcdef"},
      {"\"ab\"", "s := s + \"cd\"", "abcd"},
      {"1", "EVAL({|| s := s + 2, 0})", "3"},
      {"\"ab\"", "EVAL({|| s := s + 2, 0})", "Error BASE/1081  Argument error: +"},
      {"\"abcdefgh\"", "EVAL({|| s := s + \"ij\", 0})", "abcdefghij"},
      {"\"abcdefgh\"", "EVAL({|| s := s + \"ijk\", 0})", "Error BASE/1209  Size limit exceeded: +"},
      {"\"\"", "EVAL({|| never_set := never_set + \"a\", 0})",
       "Error BASE/1003  Variable does not exist: NEVER_SET"},
  };
  for (const auto& c : cases) {
    eval(std::string("s := ") + c.start);
    // Both outcomes are compared with the same field, so a row expecting an error also fails when
    // the line succeeds, because the display form of s is not that message.
    try {
      eval(c.line);
      EXPECT_EQ(show("s"), c.after) << c.line;
    } catch (const RaisedError& e) {
      EXPECT_EQ(e.message, c.after) << c.line;
    }
  }
  size_limits() = saved;
}

TEST_F(Eval, ErrorsCarryTheirCodesAndMessages) {
  struct Case {
    const char* text;
    int gencode;
    // Null means that just the generic code is checked.
    const char* message;
  } cases[] = {
      {"\"a\" + 1", EG_ARG, "Error BASE/1081  Argument error: +"},
      {"NOSUCHFN(1)", EG_NOFUNC, "Error BASE/1001  Undefined function: NOSUCHFN"},
      {"no_such_var + 1", EG_NOVAR, "Error BASE/1003  Variable does not exist: NO_SUCH_VAR"},
      {"{1}[2]", EG_BOUND, "Error BASE/1132  Bound error: array access [2]"},
      {"1 +", EG_SYNTAX, nullptr},
      {"foo(1", EG_SYNTAX, nullptr},
      {"\"abc", EG_SYNTAX, nullptr},
      {"1 := 2", EG_SYNTAX, nullptr},
      {"1 < \"a\"", EG_ARG, nullptr},
      {".NOT. 1", EG_ARG, nullptr},
      {"1 .AND. .T.", EG_ARG, nullptr},
      {"EVAL(3)", EG_ARG, nullptr},
  };
  for (const auto& c : cases) {
    try {
      eval(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const RaisedError& e) {
      EXPECT_EQ(e.record.gencode, c.gencode) << c.text;
      if (c.message) {
        EXPECT_EQ(e.message, c.message) << c.text;
      }
    }
  }
}

// Offsets count from 0 and columns from 1: "foo(1, 2" is 8 bytes long, so its end is offset 8,
// column 9. An unclosed string is reported at its opening quote, not at the end of the text.
TEST_F(Eval, SyntaxErrorNamesWhatWasExpectedAndWhere) {
  struct Case {
    const char* text;
    const char* error;
    size_t offset;
  } cases[] = {
      {"foo(1, 2", "expected \")\" at column 9 (found end of text)", 8},
      {"1 +", "expected an expression at column 4 (found end of text)", 3},
      {"? 1", "expected an expression at column 1 (found \"? 1\")", 0},
      {"x := 'abc", "expected closing ' at column 6 (found \"'abc\")", 5},
      {"1 2", "expected end of expression at column 3 (found \"2\")", 2},
  };
  for (const auto& c : cases) {
    ParseResult r = parse_expression(c.text);
    ASSERT_FALSE(r.expr) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_EQ(r.offset, c.offset) << c.text;
    // Rebuilds the message from the separate fields, so the two cannot drift apart.
    EXPECT_EQ(r.error, "expected " + r.expected + " at column " + std::to_string(c.offset + 1) +
                           " (found " + r.found + ")");
  }
}

// Where an error was raised (the innermost active evaluation) and what it says for people.
TEST_F(Eval, ErrorsPointAtTheFailingFormAndNameTheTypes) {
  struct Seen {
    std::string text, detail;
    uint32_t offset = 0;
    size_t depth = 0;
  };
  Seen seen;
  // The handler runs while the failing evaluation is still in progress, so the active list must be
  // read here, before the throw. The text is copied because a place is valid just as long as its
  // evaluation runs.
  set_error_handler([&seen](const ErrorRecord& e) -> Value {
    std::vector<ActiveEval> active = active_evals();
    // Clears what the previous case left, so an empty active list cannot pass with old values.
    seen = Seen{};
    seen.depth = active.size();
    if (!active.empty()) {
      seen.text = *active.back().place->text;
      seen.offset = active.back().place->offset;
    }
    seen.detail = argument_detail(e);
    throw testing::RaisedError{e, error_message(e)};
  });
  eval("DEFINE(\"HALF\", {|x| x / \"2\"})");
  // A native function without a signature that rejects its argument and says nothing more.
  register_function("NEEDS_ARRAY", [](Args) { return raise(arg_error("NEEDS_ARRAY")); });
  struct Case {
    const char* text;
    const char* where;  // the text from the failing place on
    const char* detail;
  } cases[] = {
      {"\"a\" + 1", "+ 1",
       "+ expects two numbers, two strings or a date and a number; got string and number"},
      {"1 + 2 * {}", "* {}", "* expects two numbers; got number and array"},
      {"1 < \"a\"", "< \"a\"",
       "< expects two numbers, two strings, two dates or two logicals; got number and string"},
      {"\"a\" $ 1", "$ 1", "$ expects two strings; got string and number"},
      {".T. .AND. 1", ".AND. 1", ".AND. expects two logicals; got logical and number"},
      {".NOT. 1", ".NOT. 1", ".NOT. expects a logical; got number"},
      {"- \"a\"", "- \"a\"", "- expects a number; got string"},
      {"IIF(1, 2, 3)", "IIF(1, 2, 3)", "IIF expects a logical condition; got number"},
      {"{1}[\"a\"]", "[\"a\"]", "array access expects a number as index; got string"},
      {"{1}[2]", "[2]", ""},
      {"LEN(3) + 1", "LEN(3) + 1", "LEN expects (string or array); got number"},
      {"EVAL(3)", "EVAL(3)", "EVAL expects a code block; got number"},
      {"1 + NOSUCHFN(1)", "NOSUCHFN(1)", ""},
      {"1 + no_such_var", "no_such_var", ""},
      {"EVAL({|a| a + b_missing}, 1)", "b_missing}, 1)", ""},
      {"HALF(8)", "/ \"2\"}", "/ expects two numbers; got number and string"},
      {"1 + NEEDS_ARRAY(5)", "NEEDS_ARRAY(5)", "NEEDS_ARRAY got number"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(eval(c.text), testing::RaisedError) << c.text;
    // The search runs in the text the handler saw, which for HALF(8) is the DEFINE line and not
    // the case's own text. In "1 + 2 * {}" the operator at fault is found at offset 6.
    size_t at = seen.text.find(c.where);
    EXPECT_EQ(seen.offset, at) << c.text << " raised at " << seen.offset << " in " << seen.text;
    EXPECT_EQ(seen.detail, c.detail) << c.text;
    // Throwing out of the handler leaves the entries in the active list; without this they would
    // count towards the next case.
    reset_active_evals();
  }
  // The block's error is raised in the text of its definition, inside the call of HALF.
  EXPECT_THROW(eval("HALF(8)"), testing::RaisedError);
  EXPECT_EQ(seen.text, "DEFINE(\"HALF\", {|x| x / \"2\"})");
  // The two entries are the call of HALF and, innermost, the division inside its block.
  EXPECT_EQ(seen.depth, 2u);
  reset_active_evals();
  EXPECT_TRUE(active_evals().empty());
}

// Every operation that builds a string or an array stops at the same limit with the same error.
// The limits are lowered for the test: 10 bytes, 4 elements.
TEST_F(Eval, StringsAndArraysStopAtOneSizeLimit) {
  const SizeLimits saved = size_limits();
  size_limits() = SizeLimits{10, 4};
  set_global("A", Value::array({1, 2, 3}));
  // Within a row at_limit must run before over: A starts with 3 elements, AADD(A, 4) fills it to
  // 4, and AADD(A, 5) is then refused.
  struct Case {
    const char* at_limit;  // builds exactly the largest allowed
    const char* over;      // one more
    const char* operation;
  } cases[] = {
      {"\"abcde\" + \"fghij\"", "\"abcde\" + \"fghijk\"", "+"},
      {"\"abcde   \" - \"xy\"", "\"abcde   \" - \"xyz\"", "-"},
      {"REPLICATE(\"ab\", 5)", "REPLICATE(\"ab\", 6)", "REPLICATE"},
      {"SPACE(10)", "SPACE(11)", "SPACE"},
      {"ARRAY(4)", "ARRAY(5)", "ARRAY"},
      {"ASIZE({}, 4)", "ASIZE({}, 5)", "ASIZE"},
      {"AADD(A, 4)", "AADD(A, 5)", "AADD"},
  };
  for (const auto& c : cases) {
    EXPECT_NO_THROW(eval(c.at_limit)) << c.at_limit;
    try {
      eval(c.over);
      ADD_FAILURE() << "no error for " << c.over;
    } catch (const RaisedError& e) {
      EXPECT_EQ(e.message, std::string("Error BASE/1209  Size limit exceeded: ") + c.operation);
      EXPECT_EQ(e.record.gencode, EG_STROVERFLOW);
    }
  }
  // The refused append must leave the array as it was.
  EXPECT_EQ(show("LEN(A)"), "4");
  size_limits() = saved;
}

// The extremes of every number a builtin or an operator takes: a result that can be given is
// given, anything else is the argument or size-limit error of that operation, never a wrapped
// value (the sanitizer build catches the arithmetic that would wrap).
TEST_F(Eval, NumbersAtTheirExtremesNeverWrap) {
  // Subtracting from this date works, while adding a day raises an argument error.
  set_global("LAST", Value(Date{Date::kLastJulian}));
  set_global("EMPTYDATE", Value(Date{}));
  // The smallest 64-bit integer is written as -9223372036854775807 - 1 because its positive
  // counterpart does not fit the type. For the same reason dividing it by -1 must not stay in 64
  // bits, and the rows check that the result is positive.
  struct Case {
    const char* text;
    const char* shown;  // nullptr: an error of `operation`
    const char* operation = "";
    int gencode = 0;
  } cases[] = {
      {"STR(2147483648, NIL, 9223372036854775807)", "2147483648.000000000000000000000000000000"},
      {"LEN(STR(1, 300))", "300"},
      {"STR(-1, -9223372036854775807)", "        -1"},
      {"STR(VAL(\"1e308\"), 5)", "*****"},
      {"LEN(STR(-VAL(\"1e308\"), 400, 2))", "400"},
      {"STR(1, 9223372036854775807)", nullptr, "STR", EG_STROVERFLOW},
      {"STR(1, VAL(\"1e308\"))", nullptr, "STR", EG_STROVERFLOW},
      {"VAL(\"99999999999999999999\") > VAL(\"9e18\")", ".T."},
      {"VAL(\"-9223372036854775807\")", "-9223372036854775807"},
      {"SUBSTR(\"abc\", -9223372036854775807)", "abc"},
      {"SUBSTR(\"abc\", 9223372036854775807)", ""},
      {"SUBSTR(\"abc\", 2, 9223372036854775807)", "bc"},
      {"SUBSTR(\"abc\", 2, -9223372036854775807)", ""},
      {"LEFT(\"abc\", 9223372036854775807) + RIGHT(\"abc\", VAL(\"1e308\"))", "abcabc"},
      {"LEFT(\"abc\", -VAL(\"1e308\")) + RIGHT(\"abc\", -9223372036854775807)", ""},
      {"ASC(CHR(-1)) + ASC(CHR(9223372036854775807)) + ASC(CHR(-VAL(\"1e308\")))", "510"},
      {"SPACE(-9223372036854775807)", ""},
      {"SPACE(9223372036854775807)", nullptr, "SPACE", EG_STROVERFLOW},
      {"REPLICATE(\"ab\", 9223372036854775807)", nullptr, "REPLICATE", EG_STROVERFLOW},
      {"ARRAY(VAL(\"1e308\"))", nullptr, "ARRAY", EG_STROVERFLOW},
      {"ARRAY(-9223372036854775807)", nullptr, "ARRAY", EG_ARG},
      {"ASIZE({}, 9223372036854775807)", nullptr, "ASIZE", EG_STROVERFLOW},
      {"(-9223372036854775807 - 1) / -1 > 0", ".T."},
      {"(-9223372036854775807 - 1) % -1", "0"},
      {"-(-9223372036854775807 - 1) > 0", ".T."},
      {"9223372036854775807 * 9223372036854775807 > VAL(\"1e37\")", ".T."},
      {"LAST", "12/31/99"},
      {"LAST - 1 - LAST", "-1"},
      {"LAST - 5373484", "  /  /  "},
      {"DATE() + 1 - DATE()", "1"},
      {"LAST + 1", nullptr, "+", EG_ARG},
      {"1 + LAST", nullptr, "+", EG_ARG},
      {"EMPTYDATE - 1", nullptr, "-", EG_ARG},
      {"DATE() + 9999999999999", nullptr, "+", EG_ARG},
      {"DATE() - 9999999999999", nullptr, "-", EG_ARG},
      {"DATE() + 9223372036854775807", nullptr, "+", EG_ARG},
      {"DATE() - (-9223372036854775807 - 1)", nullptr, "-", EG_ARG},
      {"DATE() + VAL(\"1e308\")", nullptr, "+", EG_ARG},
      {"DATE() + VAL(\"nan\")", nullptr, "+", EG_ARG},
  };
  for (const auto& c : cases) {
    try {
      std::string shown = show(c.text);
      if (c.shown) {
        EXPECT_EQ(shown, c.shown) << c.text;
      } else {
        ADD_FAILURE() << "no error for " << c.text << ", shown " << shown;
      }
    } catch (const RaisedError& e) {
      if (c.shown) {
        ADD_FAILURE() << c.text << ": " << e.message;
      } else {
        EXPECT_EQ(e.record.gencode, c.gencode) << c.text;
        EXPECT_EQ(e.record.operation, c.operation) << c.text;
      }
      reset_active_evals();
    }
  }
}

TEST_F(Eval, DeepNestingIsAnErrorNotACrash) {
  // Each opener makes the parser go one level deeper, far past kMaxNesting. The texts are
  // incomplete in any case, so what matters is that parsing returns an error instead of exhausting
  // the stack.
  for (const char* open : {"(", "{", "-", "!", "a["}) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += open;
    EXPECT_FALSE(parse_expression(text).expr) << open;
  }
  // LOOP has no end condition, so the call depth limit has to stop it.
  eval("DEFINE(\"LOOP\", {|n| LOOP(n + 1)})");
  EXPECT_THROW(eval("LOOP(1)"), RaisedError);
}

TEST_F(Eval, RandomInputNeverCrashes) {
  // The fixed seed and plain remainders give the same texts on each run, so a failing input can be
  // reproduced.
  std::mt19937 rng(12345);
  const std::string alphabet = "()[]{}|,:=+-*/%<>!#$.\"' abcTFNIL0129_AND.OR.";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    int len = static_cast<int>(rng() % 40);
    for (int j = 0; j < len; ++j) text += alphabet[rng() % alphabet.size()];
    ParseResult r = parse_expression(text);
    // A parse must end in a form or in an error text, also for the empty string, which a length of
    // 0 produces.
    ASSERT_TRUE(r.expr || !r.error.empty()) << text;
    if (!r.expr) continue;
    // A run-time error is an acceptable outcome here; another kind of exception would fail the
    // test.
    try {
      evaluate(r.expr);
    } catch (const RaisedError& e) {
      EXPECT_FALSE(e.message.empty()) << text;
    }
  }
}

TEST_F(Eval, ParsedFormsAreCached) {
  ParseResult a = parse_expression("1 + 2");
  ParseResult b = parse_expression("1 + 2");
  // Both results hold their form alive, so equal addresses mean one shared object and not a reused
  // allocation.
  EXPECT_EQ(a.expr.get(), b.expr.get());
}

}  // namespace
}  // namespace zb
