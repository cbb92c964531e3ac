#include "words/tokenizer.h"

#include <gtest/gtest.h>

namespace lomvar::words {
namespace {

// Tokens as "kind:text" (the normalised word for Franco), blanks left out.
std::string show(std::string_view text, bool keep_latin = true) {
  auto english = [](std::string_view w) { return w == "exam" || w == "meeting" || w == "the"; };
  std::string out;
  for (const Token& t : tokenize(text, english, keep_latin)) {
    std::string raw(text.substr(t.begin, t.end - t.begin));
    if (t.kind == TokenKind::kOther && (raw == " " || raw == "\n")) continue;
    const char* kind[] = {"F", "L", "N", "A", "O"};
    if (!out.empty()) out += ' ';
    out += std::string(kind[static_cast<int>(t.kind)]) + ":" +
           (t.kind == TokenKind::kFranco ? t.word : raw);
  }
  return out;
}

TEST(Tokenizer, FindsFrancoWordsAndPassesEverythingElse) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"enta fen?", "F:enta F:fen O:?"},
      {"3andi exam bokra 2 el sob7", "F:3andi L:exam F:bokra N:2 F:elsob7"},
      {"el-gaw 7elw", "F:elgaw F:7elw"},
      {"al bait", "F:albait"},
      {"fel beit 3al shoghl lel 3asha", "F:felbeit F:3alshoghl F:lel3asha"},
      {"el pdf vip", "F:el L:pdf L:vip"},
      {"3'ali 7'alas 6'arf 9'ahr", "F:3'ali F:7'alas F:6'arf F:9'ahr"},
      {"3’ali 3`ali", "F:3'ali F:3'ali"},
      {"$okran", "F:$okran"},
      {"Salam HEYYYY", "F:salam L:HEYYYY"},
      {"heyyyy", "F:hey"},
      {"2024 10", "N:2024 N:10"},
      {"b1 OK iPhone don't", "L:b1 L:OK L:iPhone L:don't"},
      {"https://x.org/a?b=1 ya @sara #egypt", "L:https://x.org/a?b=1 F:ya L:@sara L:#egypt"},
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 ya", "A:\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 F:ya"},
      {"ana, enta; howa.", "F:ana O:, F:enta O:; F:howa O:."},
      {"el", "F:el"},
  };
  for (auto& c : cases) EXPECT_EQ(show(c.text), c.tokens) << c.text;
}

TEST(Tokenizer, EnglishPassThroughIsSwitchable) {
  EXPECT_EQ(show("the exam", false), "F:the F:exam");
  EXPECT_EQ(show("el exam"), "F:el L:exam");  // an article joins Franco words only
}

TEST(Tokenizer, TokensCoverTheTextWithoutGaps) {
  std::string text = "ya 3am, el-beit \xD8\xB3 fe 2 :) \r\nhttp://a.b x";
  size_t at = 0;
  for (const Token& t : tokenize(text, nullptr, true)) {
    EXPECT_EQ(t.begin, at);
    at = t.end;
  }
  EXPECT_EQ(at, text.size());
}

TEST(Tokenizer, BytesThatAreNotUtf8AreTokensOfTheirOwn) {
  // Each text ends in, or holds, bytes that are no whole character; those bytes come out as one
  // kOther token each piece, and the tokens still cover the text.
  struct Case {
    std::string text;
    std::string piece;  // the bytes that must be a token of their own
  } cases[] = {
      {"salam \xD8", "\xD8"},               // an Arabic lead byte at the end
      {"\xD8\xB3\xD9", "\xD9"},             // an Arabic word cut inside its last letter
      {"ya \xE2\x80", "\xE2\x80"},          // a prime cut after two of its three bytes
      {"\xF0\x9F\x98 ok", "\xF0\x9F\x98"},  // an emoji cut short, then more text
      {"a\x80"
       "b",
       "\x80"},                  // a stray continuation byte
      {"\xC0\xAF", "\xC0"},      // an over-long form
      {"\xED\xA0\x80", "\xED"},  // a surrogate
      {"\xFF\xFE", "\xFF"},      // bytes UTF-8 never uses
  };
  for (auto& c : cases) {
    auto tokens = tokenize(c.text, nullptr, true);
    ASSERT_LE(tokens.size(), c.text.size()) << c.text;
    size_t at = 0;
    bool found = false;
    for (const Token& t : tokens) {
      EXPECT_EQ(t.begin, at) << c.text;
      EXPECT_GT(t.end, t.begin) << c.text;
      at = t.end;
      if (c.text.substr(t.begin, t.end - t.begin) == c.piece) {
        found = true;
        EXPECT_EQ(t.kind, TokenKind::kOther) << c.text;
      }
    }
    EXPECT_EQ(at, c.text.size()) << c.text;
    EXPECT_TRUE(found) << c.text;
  }
}

TEST(Tokenizer, RunsLongerThanAWordAreCopiedThrough) {
  std::string run(kMaxTokenBytes + 1, 'a');
  auto tokens = tokenize("ya " + run + " ya", nullptr, true);
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[2].kind, TokenKind::kOther);
  EXPECT_EQ(tokens[2].end - tokens[2].begin, run.size());
  EXPECT_EQ(tokens[0].kind, TokenKind::kFranco);
  EXPECT_EQ(tokenize(std::string(kMaxTokenBytes, 'b'), nullptr, true)[0].kind, TokenKind::kFranco);
}

}  // namespace
}  // namespace lomvar::words
