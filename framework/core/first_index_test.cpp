#include "framework/core/first_index.h"

#include <gtest/gtest.h>

#include <random>

#include "framework/core/names.h"

namespace zb {
namespace {

bool name_key(const Value& record, std::string&, std::string_view& key) {
  if (!record.is_array() || record.items().size() < 2 || !record.items()[1].is_string())
    return false;
  key = record.items()[1].str();
  return true;
}

// The word-at-a-time folding must agree with folding byte by byte, for every byte value at
// every position of strings shorter and longer than a word.
TEST(Names, FoldedCompareAndHashAgreeWithByteFolding) {
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  std::mt19937 rng(7);
  for (size_t len : {0u, 1u, 5u, 7u, 8u, 9u, 15u, 16u, 23u}) {
    for (int c = 0; c < 256; ++c) {
      std::string a(len, 'x');
      for (char& ch : a) ch = static_cast<char>(rng() % 256);
      if (len) a[static_cast<size_t>(c) % len] = static_cast<char>(c);
      std::string folded = a;
      for (char& ch : folded) ch = up(ch);
      EXPECT_TRUE(equal_upper(a, folded)) << len << " " << c;
      EXPECT_EQ(upper_hash(a), upper_hash(folded)) << len << " " << c;
      if (len == 0) continue;
      std::string other = folded;
      other[static_cast<size_t>(c) % len] ^= 0x20;  // another letter or another byte
      bool same = up(other[static_cast<size_t>(c) % len]) == folded[static_cast<size_t>(c) % len];
      EXPECT_EQ(equal_upper(a, other), same) << len << " " << c;
    }
  }
}

TEST(FirstIndex, FirstRecordPerServerAndKey) {
  Value reg = Value::array({Value::array({1, "Ab"}), Value::array({2, "AB"}),
                            Value::array({1, "ab"}), Value::array({1, 5}), "junk"});
  FirstIndex folded(1, name_key, FirstIndex::Case::kFold);
  FirstIndex exact(1, name_key, FirstIndex::Case::kExact);
  FirstIndex any_server(0, name_key, FirstIndex::Case::kFold);
  EXPECT_EQ(folded.find(reg, "aB", Value(1)), 0u);
  EXPECT_EQ(folded.find(reg, "ab", Value(2)), 1u);
  EXPECT_EQ(folded.find(reg, "ab", Value(3)), FirstIndex::npos);
  EXPECT_EQ(exact.find(reg, "ab", Value(1)), 2u);
  EXPECT_EQ(exact.find(reg, "AB", Value(1)), FirstIndex::npos);
  EXPECT_EQ(any_server.find(reg, "AB"), 0u);

  // Records appended after a lookup are found; an earlier record keeps winning.
  reg.arr().push_back(Value::array({3, "ab"}));
  reg.arr().push_back(Value::array({3, "AB"}));
  EXPECT_EQ(folded.find(reg, "AB", Value(3)), 5u);
  // A record edited in place is found under its new key only.
  reg.items()[0].arr()[1] = Value("cd");
  EXPECT_EQ(folded.find(reg, "ab", Value(1)), 2u);
  EXPECT_EQ(folded.find(reg, "CD", Value(1)), 0u);
  // A shrunk registry is indexed again.
  reg.arr().resize(1);
  EXPECT_EQ(folded.find(reg, "ab", Value(1)), FirstIndex::npos);
  EXPECT_EQ(folded.find(Value(7), "cd", Value(1)), FirstIndex::npos);
}

// A removal followed by an append leaves the count as it was: only the notice tells the index
// that positions moved.
TEST(FirstIndex, RemovalThenAppendWithTheSameCount) {
  Value reg = Value::array({Value::array({1, "x"}), Value::array({1, "x"})});
  FirstIndex index(1, name_key, FirstIndex::Case::kFold);
  EXPECT_EQ(index.find(reg, "x", Value(1)), 0u);
  reg.arr().erase(reg.arr().begin());
  reg.arr().push_back(Value::array({1, "q"}));
  note_registry_edit();
  EXPECT_EQ(index.find(reg, "q", Value(1)), 1u);
  EXPECT_EQ(index.find(reg, "x", Value(1)), 0u);
}

// Answers by a prefix rule of server 1, first and last, as records come, go and change.
TEST(MatchCache, AnswersFollowTheRegistry) {
  Value reg = Value::array(
      {Value::array({1, "ab"}), Value::array({2, "abc"}), Value::array({1, "abd"}), "junk"});
  MatchCache first(MatchCache::Wins::kFirst), last(MatchCache::Wins::kLast);
  auto ask = [&](MatchCache& cache, const char* prefix) {
    return cache.find(reg, prefix, [&](const Value& r) {
      return field(r, 1).same(Value(1)) && field(r, 2).is_string() &&
             begins_with(field(r, 2).str(), prefix);
    });
  };
  constexpr size_t none = MatchCache::npos;
  struct Step {
    const char* what;
    void (*change)(Value&);
    size_t first_ab, last_ab, first_x;
  };
  const Step steps[] = {
      {"as made", [](Value&) {}, 0, 2, none},
      {"appended",
       [](Value& r) {
         r.arr().push_back(Value::array({1, "abz"}));
       },
       0, 4, none},
      {"appended x",
       [](Value& r) {
         r.arr().push_back(Value::array({1, "x1"}));
       },
       0, 4, 5},
      {"first replaced",
       [](Value& r) {
         r.arr()[0] = Value::array({1, "zz"});
       },
       2, 4, 5},
      {"last renamed",
       [](Value& r) {
         r.arr()[4].arr()[1] = Value("zz");
         note_registry_edit();
       },
       2, 2, 5},
      {"one removed",
       [](Value& r) {
         r.arr().erase(r.arr().begin() + 2);
         note_registry_edit();
       },
       none, none, 4},
      {"shrunk", [](Value& r) { r.arr().resize(1); }, none, none, none},
      {"another array",
       [](Value& r) {
         r = Value::array({Value::array({1, "abx"})});
       },
       0, 0, none},
  };
  for (const Step& step : steps) {
    step.change(reg);
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_EQ(ask(first, "ab"), step.first_ab) << step.what;
      EXPECT_EQ(ask(last, "ab"), step.last_ab) << step.what;
      EXPECT_EQ(ask(first, "x"), step.first_x) << step.what;
    }
  }
  EXPECT_EQ(first.find(Value(7), "ab", [](const Value&) { return true; }), none);
}

// Many keys: the table grows and every key still finds its first record.
TEST(FirstIndex, ManyKeys) {
  Value reg = Value::array();
  for (int i = 0; i < 5000; ++i)
    reg.arr().push_back(Value::array({i % 3, "K" + std::to_string(i % 1000)}));
  FirstIndex index(1, name_key, FirstIndex::Case::kFold);
  for (int i = 0; i < 3000; i += 7)
    EXPECT_EQ(index.find(reg, "k" + std::to_string(i % 1000), Value(i % 3)),
              static_cast<size_t>(i));
}

}  // namespace
}  // namespace zb
