/*
 * Checks the Windows-1256 conversion in both directions. Decoded text is split into code points by
 * a small decoder written here, so characters are compared by number, without asking the converter
 * again. Refused text and several threads converting at once are covered too.
 */
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zb::codepage {
namespace {

// Needs valid UTF-8, since the lead byte alone decides how many bytes are read. For E2 82 AC the
// length is 3 and cp goes 0x2, 0x82, 0x20AC.
std::u32string code_points(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

TEST(Codepage, EveryByteDecodesToOneCharacterAndEncodesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = cp1256_to_utf8(all);
  std::u32string cps = code_points(utf8);
  ASSERT_EQ(cps.size(), 256u);
  // The count alone would not notice bytes replaced by U+FFFD, as each of those is one character
  // too.
  EXPECT_EQ(cps.find(U'\uFFFD'), std::u32string::npos);
  auto back = utf8_to_cp1256(utf8);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
}

TEST(Codepage, KnownBytes) {
  struct Case {
    unsigned char byte;
    char32_t cp;
  } cases[] = {
      {0x00, 0x0000}, {0x0D, 0x000D}, {0x41, 0x0041}, {0x80, 0x20AC}, {0x81, 0x067E},
      {0x9D, 0x200C}, {0xA0, 0x00A0}, {0xC3, 0x0623}, {0xC7, 0x0627}, {0xD0, 0x0630},
      {0xD7, 0x00D7}, {0xE1, 0x0644}, {0xEC, 0x0649}, {0xED, 0x064A}, {0xFE, 0x200F},
  };
  for (const Case& c : cases) {
    // The count constructor keeps byte 0x00 as a one-byte string; a C string would end there and
    // be empty.
    std::u32string cps = code_points(cp1256_to_utf8(std::string(1, static_cast<char>(c.byte))));
    ASSERT_EQ(cps.size(), 1u) << std::hex << int(c.byte);
    EXPECT_EQ(cps[0], c.cp) << std::hex << int(c.byte);
    EXPECT_TRUE(fits_cp1256(c.cp));
  }
}

TEST(Codepage, MixedTextEncodesExactly) {
  auto bytes = utf8_to_cp1256("salam \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\r\n\xE2\x82\xAC");  // سلام, €
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, std::string("salam \xD3\xE1\xC7\xE3\r\n\x80"));
  EXPECT_EQ(utf8_to_cp1256(""), std::string());
}

TEST(Codepage, RefusesWhatWindows1256CannotHold) {
  const char* refused[] = {
      "\xD0\x96",          // Cyrillic Zhe
      "abc\xE4\xB8\xAD",   // CJK after holdable text
      "\xF0\x9F\x98\x80",  // emoji outside the BMP
      "\xC3",              // truncated UTF-8
      "\xFF",              // not UTF-8
  };
  for (const char* text : refused) {
    EXPECT_FALSE(utf8_to_cp1256(text).has_value()) << text;
    EXPECT_FALSE(fits_cp1256(std::string_view(text)));
  }
  // 0xD800 is a surrogate and 0x110000 lies just past the last code point, so neither is a
  // character.
  for (char32_t cp : {char32_t(0x0416), char32_t(0x4E2D), char32_t(0x1F600), char32_t(0xD800),
                      char32_t(0x110000)}) {
    EXPECT_FALSE(fits_cp1256(cp)) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Codepage, ThreadsConvertIndependently) {
  std::vector<std::thread> threads;
  // Each thread touches only its own element and the vector keeps its size, so no lock is needed.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      std::string bytes(100, static_cast<char>(0xC0 + t));
      for (int i = 0; i < 2000; ++i) {
        auto back = utf8_to_cp1256(cp1256_to_utf8(bytes));
        if (!back || *back != bytes) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace zb::codepage
