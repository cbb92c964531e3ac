/*
 * Checks the conversion table byte by byte, then runs the conversion with scripted Yes/No answers
 * and compares both the bytes produced and the questions asked. Expected Arabic is written as hex
 * and results are turned into hex before comparing, so a failure shows readable bytes.
 * ScriptedAsker stands in for the question box: it feeds answers in order and keeps what each
 * question carried. The last tests run the step-by-step form against a MemoryBox and hold it to
 * the linear form.
 */
#include "app/translit.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "app/test_bytes.h"

namespace lomvar {
namespace {

using testing::hex;
using testing::to_hex;

// Answers questions from a script and records what was asked.
struct ScriptedAsker {
  explicit ScriptedAsker(std::deque<bool> script = {}) : answers(std::move(script)) {}

  std::deque<bool> answers;
  std::vector<std::string> titles, messages, befores;
  std::string letters;

  // The returned function captures this object by pointer, so the asker must outlive every
  // conversion that uses it. The question's views are copied into strings because they end with
  // the call.
  AskFn fn() {
    return [this](const Question& q) {
      letters += q.letter;
      titles.emplace_back(q.title);
      messages.emplace_back(q.message);
      befores.emplace_back(q.output_before);
      // A script that runs out fails the test but answers No, so the conversion still finishes and
      // the empty deque is never read.
      if (answers.empty()) ADD_FAILURE() << "unexpected question about " << q.letter;
      bool yes = !answers.empty() && answers.front();
      if (!answers.empty()) answers.pop_front();
      return yes;
    };
  }
};

TEST(MappingTable, RowsAndBytesInTableOrder) {
  struct Expected {
    const char* inputs;
    const char* output_hex;
    int question;
  } expected[] = {
      {"a", "C7", -1}, {"b", "C8", -1}, {"cs", "D3", -1}, {"d", "CF", -1}, {"f", "DD", -1},
      {"g", "CC", -1}, {"h", "E5", -1}, {"iy", "ED", -1}, {"k", "DF", -1}, {"l", "E1", -1},
      {"m", "E3", -1}, {"n", "E4", -1}, {"ow", "E6", -1}, {"r", "D1", -1}, {"t", "CA", -1},
      {"u", "", 0},    {"z", "", 1},    {"1", "D9", -1},  {"2", "", 2},    {"3", "DA", -1},
      {"4", "D4", -1}, {"5", "CE", -1}, {"6", "D8", -1},  {"7", "CD", -1}, {"8", "DB", -1},
      {"9", "D5", -1}, {"e", "", 3},    {"q", "DE", -1},
  };
  const auto& rows = mapping_table();
  // Must stop the test on a mismatch, since the loop below indexes the expected rows by the
  // table's size.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    // A question row has empty output here and an index instead: "z" carries 1, the second entry
    // of ambiguous_letters().
    EXPECT_EQ(rows[i].inputs, expected[i].inputs);
    EXPECT_EQ(to_hex(rows[i].output), expected[i].output_hex);
    EXPECT_EQ(rows[i].question, expected[i].question);
  }
}

TEST(MappingTable, QuestionTitlesAndChoices) {
  struct Expected {
    char letter;
    const char* title_hex;
    const char* yes_hex;
    const char* no_hex;
  } expected[] = {
      {'u', "20 E6 3D 20 E1 C7 20 2C 20 C7 E4 CA 20 3D 20 E4 DA E3 20", "C7 E4 CA", "E6"},
      {'z', "D2 20 3D 20 E1 C7 20 2C 20 D0 20 3D 20 E4 DA E3 20", "D0", "D2"},
      {'2', "C3 20 3D 20 E1 C7 20 2C 20 DE 20 3D 20 E4 DA E3", "DE", "C3"},
      {'e', "EC 20 3D 20 E1 C7 20 2C 20 C7 20 3D 20 E4 DA E3", "C7", "EC"},
  };
  const auto& letters = ambiguous_letters();
  ASSERT_EQ(letters.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(letters[i].letter, expected[i].letter);
    EXPECT_EQ(to_hex(letters[i].title), expected[i].title_hex) << expected[i].letter;
    EXPECT_EQ(to_hex(letters[i].yes), expected[i].yes_hex) << expected[i].letter;
    EXPECT_EQ(to_hex(letters[i].no), expected[i].no_hex) << expected[i].letter;
  }
}

std::string all_high_bytes() {
  std::string s;
  // The counter is an int because a one-byte counter could not pass 0xFF and the loop would not
  // end.
  for (int b = 0x80; b <= 0xFF; ++b) s += static_cast<char>(b);
  return s;
}

// Answers are used up in input order: in "ma3a 2ezayak" the 2 takes No (C3), the e takes No (EC)
// and the z takes Yes (D0). The case with a NUL gives its length, 6, or the string would end after
// the "a".
TEST(Transliterate, Cases) {
  struct Case {
    std::string name, input;
    std::deque<bool> answers;
    std::string expected;
    std::string asked;  // letters asked about, in order
  } cases[] = {
      {"salam", "salam", {}, hex("D3 C7 E1 C7 E3"), ""},
      {"u yes", "u", {true}, hex("C7 E4 CA"), "u"},
      {"u no", "u", {false}, hex("E6"), "u"},
      {"z yes/no", "zz", {true, false}, hex("D0 D2"), "zz"},
      {"2 yes/no", "22", {true, false}, hex("DE C3"), "22"},
      {"e yes/no", "ee", {true, false}, hex("C7 EC"), "ee"},
      {"upper case, capital Q", "SALAM Q U Z E", {}, "SALAM Q U Z E", ""},
      {"unmapped", "0jpvx .,!?-", {}, "0jpvx .,!?-", ""},
      {"two lines", "sa\r\nla", {}, hex("D3 C7 0D 0A E1 C7"), ""},
      {"arabic and high bytes", all_high_bytes(), {}, all_high_bytes(), ""},
      {"NUL and lone line ends", std::string("a\0b\rc\n", 6), {}, hex("C7 00 C8 0D D3 0A"), ""},
      {"empty", "", {}, "", ""},
      {"all readings",
       "ma3a 2ezayak",
       {false, false, true},
       hex("E3 C7 DA C7 20 C3 EC D0 C7 ED C7 DF"),
       "2ez"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAsker asker(c.answers);
    EXPECT_EQ(to_hex(transliterate(c.input, asker.fn())), to_hex(c.expected));
    EXPECT_EQ(asker.letters, c.asked);
    // Answers left over mean that fewer questions were asked than the case expects.
    EXPECT_TRUE(asker.answers.empty());
  }
}

// For "buu" the b gives C8, the first u (Yes) adds C7 E4 CA and the second (No) adds E6.
TEST(Transliterate, QuestionCarriesTitleAndOutputSoFar) {
  ScriptedAsker asker({true, false});
  std::string out = transliterate("buu", asker.fn());
  EXPECT_EQ(to_hex(out), "C8 C7 E4 CA E6");
  ASSERT_EQ(asker.messages.size(), 2u);
  EXPECT_EQ(asker.titles[0], ambiguous_letters()[0].title);
  EXPECT_EQ(asker.messages[0], "(u)" + hex("C8"));
  EXPECT_EQ(asker.befores[0], hex("C8"));
  // The second u shows the first answer's three letters.
  EXPECT_EQ(asker.messages[1], "(u)" + hex("C8 C7 E4 CA"));
  EXPECT_EQ(asker.befores[1], hex("C8 C7 E4 CA"));
}

// The step-by-step form, while a question is open, holds the output before the letter followed
// by the raw letter: what the user sees in the output box.
TEST(TransliterateStepwise, BoxShowsRawLetterWhileAsking) {
  MemoryBox box;
  // Old text in the box must not show up in the result: the conversion has to empty the box first.
  box.set_value("left over");
  std::vector<std::string> seen;
  transliterate_stepwise("su", box, [&](const Question&) {
    seen.push_back(box.value());
    return true;
  });
  EXPECT_EQ(seen, std::vector<std::string>{hex("D3") + "u"});
  EXPECT_EQ(to_hex(box.value()), "D3 C7 E4 CA");
}

// The linear form must give the same bytes and the same questions as the literal algorithm.
TEST(TransliterateStepwise, AgreesWithLinearFormOnRandomText) {
  // The fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 rng(1256);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCQ0123456789 \r\n.,";
  for (int round = 0; round < 200; ++round) {
    std::string input;
    // Lengths run from 0 to 59, so empty input can occur too.
    int len = rng() % 60;
    for (int i = 0; i < len; ++i) {
      // About one byte in eight is drawn from all 256 values, which brings in NUL and high bytes.
      input +=
          (rng() % 8 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    std::deque<bool> answers;
    // One answer per byte is the upper limit, as a byte asks at most one question.
    for (int i = 0; i < len; ++i) answers.push_back(rng() % 2);
    ScriptedAsker linear(answers), literal(answers);
    // Cuts the script to the number of lower-case ambiguous letters, exactly what the conversion
    // should ask; one question more fails in the asker.
    linear.answers.resize(std::count_if(input.begin(), input.end(), [](char c) {
      return c == 'u' || c == 'z' || c == '2' || c == 'e';
    }));
    literal.answers = linear.answers;
    std::string fast = transliterate(input, linear.fn());
    MemoryBox box;
    transliterate_stepwise(input, box, literal.fn());
    ASSERT_EQ(to_hex(fast), to_hex(box.value())) << "input " << to_hex(input);
    // Each message holds the letter and the output before it, so this also compares the progress
    // of both forms at every question.
    ASSERT_EQ(linear.messages, literal.messages);
    ASSERT_EQ(linear.titles, literal.titles);
  }
}

}  // namespace
}  // namespace lomvar
