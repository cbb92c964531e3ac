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
    // Indexed by the enum's value, so the letters must follow the order of TokenKind.
    const char* kind[] = {"F", "L", "N", "A", "O"};
    if (!out.empty()) out += ' ';
    out += std::string(kind[static_cast<int>(t.kind)]) + ":" +
           (t.kind == TokenKind::kFranco ? t.word : raw);
  }
  return out;
}

// Near pairs show which rule decides: `HEYYYY` is Latin for its inner capitals while `heyyyy` is
// Franco and shortens to `hey`; `pdf` is Latin for its p, which leaves the `el` before it
// unjoined.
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

TEST(Tokenizer, ReadsCapitalsApostrophesAccentsAndChatAsAFrancoWriterMeansThem) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      // Mixed case with digit letters: Franco, the inner emphatic capitals kept as marks.
      {"7aTTa 3aSfour wAllah3", "F:7aTTa F:3aSfour F:wallah3"},
      // Capitals without digit letters, all capitals, p: Latin as before.
      {"iPhone MP3 3G 7ABIBI YouTube", "L:iPhone L:MP3 L:3G L:7ABIBI L:YouTube"},
      // An apostrophe after an article or preposition: the article joined, or dropped.
      {"l'wa2t L'bab b'7ob", "F:elwa2t F:elbab F:b7ob"},
      {"don't c'est l'exam", "L:don't L:c'est L:l'exam"},
      // Accented letters are letters of the word, read as plain vowels.
      {"w\xC3\xA9"
       "7ed h\xC3\xA9na \xC3\xA0 l\xC3\xA9k",
       "F:we7ed F:hena F:a F:lek"},
      {"H\xC3\x89NA", "L:H\xC3\x89NA"},
      // Chat abbreviations and emoticons stay; a letter right after a colon is no emoticon.
      {"lol thx OK xD XD :D :-) ;P <3 <333 ^^ :'(",
       "L:lol L:thx L:OK L:xD L:XD L::D L::-) L:;P L:<3 L:<333 L:^^ L::'("},
      {"ana:Dana", "F:ana O:: F:dana"},
      {"gr8 :)))", "L:gr8 L::)))"},
  };
  for (auto& c : cases) EXPECT_EQ(show(c.text), c.tokens) << c.text;
  // Emoticons stay even when Latin words are converted.
  EXPECT_EQ(show("ok :D", false), "F:ok L::D");
}

TEST(Tokenizer, TheLineDecidesWordsThatReadBothWays) {
  // bar: a Latin word that is also Franco; la: a written Franco spelling that is also a Latin
  // word (English and French); ana: one that only the French list holds.
  auto lists = [](std::string_view w) -> LatinLookup {
    if (w == "bar") return {LatinWord::kLatinUnlessFranco, 1};
    if (w == "la") return {LatinWord::kFrancoUnlessLatin, 3};
    if (w == "ana") return {LatinWord::kFrancoUnlessLatin, 2};
    if (w == "the" || w == "is" || w == "open" || w == "going" || w == "to" || w == "mall")
      return {LatinWord::kLatin, 1};
    if (w == "je" || w == "suis" || w == "ce" || w == "soir") return {LatinWord::kLatin, 2};
    return {};
  };
  auto show_in_context = [&](std::string_view text) {
    std::string out;
    for (const Token& t : tokenize_in_context(text, lists, true)) {
      std::string raw(text.substr(t.begin, t.end - t.begin));
      if (t.kind == TokenKind::kOther) continue;
      out += (out.empty() ? "" : " ") + std::string(t.kind == TokenKind::kFranco ? "F:" : "L:") +
             (t.kind == TokenKind::kFranco ? t.word : raw);
    }
    return out;
  };
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"ana ra7 el bar", "F:ana F:ra7 F:elbar"},  // a Franco line: bar converts, joins el
      {"the bar is open", "L:the L:bar L:is L:open"},
      {"bar", "L:bar"},  // nothing around it: the defaults
      {"la", "F:la"},
      {"je suis la ce soir", "L:je L:suis L:la L:ce L:soir"},        // French around it
      {"ana going to the mall", "F:ana L:going L:to L:the L:mall"},  // English is not its list
      {"la bar 3ady\nthe bar is open", "F:la F:bar F:3ady L:the L:bar L:is L:open"},  // by line
      {"lol :D ok bar", "L:lol L::D L:ok L:bar"},  // abbreviations count for neither side
  };
  for (auto& c : cases) EXPECT_EQ(show_in_context(c.text), c.tokens) << c.text;
}

TEST(Tokenizer, FrancoFormIsStable) {
  for (const char* w : {"7aTTa", "Salam", "l'wa2t",
                        "w\xC3\xA9"
                        "7ed",
                        "3aSSSfour", "heyyyy"}) {
    std::string once = franco_form(w);
    EXPECT_EQ(franco_form(once), once) << w;
  }
  EXPECT_EQ(franco_form("Salam"), "salam");
  EXPECT_EQ(franco_form("3aSSSfour"), "3aSfour");
}

TEST(Tokenizer, EnglishPassThroughIsSwitchable) {
  EXPECT_EQ(show("the exam", false), "F:the F:exam");
  EXPECT_EQ(show("el exam"), "F:el L:exam");  // an article joins Franco words only
}

TEST(Tokenizer, TokensCoverTheTextWithoutGaps) {
  std::string text = "ya 3am, el-beit \xD8\xB3 fe 2 :) \r\nhttp://a.b x";
  size_t at = 0;
  // A null English test is allowed: classify() checks it before calling. `el-beit` comes out as
  // one token spanning the hyphen, so joining must not break the chain of ranges either.
  for (const Token& t : tokenize(text, nullptr, true)) {
    EXPECT_EQ(t.begin, at);
    at = t.end;
  }
  // Catches a lost tail, which the loop alone would miss.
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
