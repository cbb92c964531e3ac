#include "framework/core/value.h"

#include <gtest/gtest.h>

#include "framework/core/core_test_support.h"
#include "framework/core/globals.h"

namespace zb {
namespace {

TEST(Value, DisplayForms) {
  struct Case {
    Value v;
    const char* shown;
  } cases[] = {
      {Value(), "NIL"},
      {Value(true), ".T."},
      {Value(false), ".F."},
      {Value(7), "7"},
      {Value(-2), "-2"},
      {Value(2.5), "2.5"},
      {Value(3.0), "3"},
      {Value("abc"), "abc"},
      {Value::array({1, "a", Value()}), "{1, \"a\", NIL}"},
      {Value::array({Value::array(), Value::array({2})}), "{{}, {2}}"},
      {Value(Date::from_ymd(2026, 12, 22)), "12/22/26"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.display(), c.shown);
}

TEST(Value, ArraysAreSharedByReference) {
  Value a = Value::array({1});
  Value b = a;
  b.arr().push_back(2);
  EXPECT_EQ(a.items().size(), 2u);
  EXPECT_TRUE(a.same(b));
  EXPECT_FALSE(a.same(Value::array({1, 2})));
}

// A string is a value: growing one leaves its copies as they were.
TEST(Value, StringsAreValues) {
  Value a("ab");
  Value b = a;
  a.append_str("cd");
  EXPECT_EQ(a.str(), "abcd");
  EXPECT_EQ(b.str(), "ab");
  b.append_str("x");
  EXPECT_EQ(b.str(), "abx");
  EXPECT_EQ(a.str(), "abcd");
  Value n(5);
  n.append_str("x");
  EXPECT_EQ(n.display(), "5");
}

// Assigning a value its own item, by copy or by move, lets go of the old value only after the
// item is taken.
TEST(Value, AssigningAValueOneOfItsItems) {
  const std::string long_text(100, 'x');
  Value copied = Value::array({Value::array({long_text}), 2});
  copied = copied.items()[0];
  EXPECT_EQ(copied.display(), "{\"" + long_text + "\"}");
  copied = copied.items()[0];
  EXPECT_EQ(copied.str(), long_text);
  Value moved = Value::array({Value::array({long_text}), 2});
  moved = std::move(moved.arr()[0]);
  moved = std::move(moved.arr()[0]);
  EXPECT_EQ(moved.str(), long_text);
  Value self("abc");
  const Value& same = self;
  self = same;
  EXPECT_EQ(self.str(), "abc");
}

TEST(Value, DateRoundTrip) {
  int y, m, d;
  Date::from_ymd(2000, 2, 29).to_ymd(y, m, d);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(Date::from_ymd(2001, 3, 1).julian - Date::from_ymd(2001, 2, 28).julian, 1);
}

TEST(Value, SlotAccessIsBoundsChecked) {
  testing::fresh_core_state();
  Value rec = Value::array({10, 20});
  EXPECT_EQ(slot(rec, 2).integer(), 20);
  slot(rec, 1) = Value("x");
  EXPECT_EQ(rec.items()[0].str(), "x");
  for (int64_t bad : {0, 3, -1}) {
    try {
      slot(rec, bad);
      ADD_FAILURE() << "no error for index " << bad;
    } catch (const testing::RaisedError& e) {
      EXPECT_EQ(e.record.gencode, EG_BOUND);
    }
  }
  EXPECT_THROW(slot(Value(5), 1), testing::RaisedError);
}

// Reading a non-array's items sees none; writing them is an argument error, never a write that
// silently goes nowhere. When the handler lets the program continue, what was written does not
// show up in the items of any other value.
TEST(Value, ItemsOfANonArray) {
  testing::fresh_core_state();
  for (const Value& v : {Value(), Value(5), Value("abc"), Value(true), Value(Date{2451545})}) {
    EXPECT_TRUE(v.items().empty()) << v.display();
    try {
      v.arr().push_back(1);
      ADD_FAILURE() << "no error for " << v.display();
    } catch (const testing::RaisedError& e) {
      EXPECT_EQ(e.record.gencode, EG_ARG) << v.display();
    }
  }
  int raised = 0;
  set_error_handler([&](const ErrorRecord&) {
    ++raised;
    return Value();
  });
  Value a(1), b("x");
  a.arr().push_back(2);
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(b.items().empty());
  EXPECT_TRUE(b.arr().empty());
  EXPECT_EQ(raised, 2);
  testing::fresh_core_state();
}

TEST(Globals, CaseInsensitiveAndStable) {
  Value& a = global("Some_Global");
  a = Value(3);
  EXPECT_EQ(find_global("SOME_GLOBAL"), &a);
  for (int i = 0; i < 1000; ++i) global("filler" + std::to_string(i));
  EXPECT_EQ(&global("some_global"), &a);
  EXPECT_EQ(a.integer(), 3);
  EXPECT_EQ(find_global("never_made"), nullptr);
}

}  // namespace
}  // namespace zb
