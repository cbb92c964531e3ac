// Arabic letters as the word converter holds them: one Windows-1256 byte per letter, so that a
// word is a short byte string and every candidate fits the code page by construction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lomvar::words {

// Windows-1256 bytes of the letters the converter uses.
namespace ar {
inline constexpr char kHamza = '\xC1';         // ء
inline constexpr char kAlefMadda = '\xC2';     // آ
inline constexpr char kAlefHamza = '\xC3';     // أ
inline constexpr char kWawHamza = '\xC4';      // ؤ
inline constexpr char kAlefHamzaLow = '\xC5';  // إ
inline constexpr char kYehHamza = '\xC6';      // ئ
inline constexpr char kAlef = '\xC7';          // ا
inline constexpr char kBeh = '\xC8';           // ب
inline constexpr char kTehMarbuta = '\xC9';    // ة
inline constexpr char kTeh = '\xCA';           // ت
inline constexpr char kHah = '\xCD';           // ح
inline constexpr char kFeh = '\xDD';           // ف
inline constexpr char kLam = '\xE1';           // ل
inline constexpr char kMeem = '\xE3';          // م
inline constexpr char kNoon = '\xE4';          // ن
inline constexpr char kHeh = '\xE5';           // ه
inline constexpr char kWaw = '\xE6';           // و
inline constexpr char kAlefMaksura = '\xEC';   // ى
inline constexpr char kYeh = '\xED';           // ي
inline constexpr char kSheen = '\xD4';         // ش
inline constexpr char kKaf = '\xDF';           // ك
}  // namespace ar

// True for a Windows-1256 byte that is an Arabic letter (hamza forms included, tatweel and
// diacritics excluded).
bool is_arabic_letter(unsigned char byte);

// UTF-8 Arabic text to the converter's bytes: diacritics and tatweel are dropped. Returns
// nullopt when a character is neither an Arabic letter Windows-1256 holds nor a dropped mark.
std::optional<std::string> arabic_from_utf8(std::string_view utf8);

// The converter's bytes back to UTF-8.
std::string arabic_to_utf8(std::string_view cp1256);

// The "loose" form used to score answers writers disagree on: أ إ آ -> ا, ة -> ه, ى -> ي,
// ؤ -> و, ئ -> ي, and ء dropped.
std::string loose_fold(std::string_view cp1256);

// A fixed 64-bit hash (FNV-1a) of a byte string; the same on every machine and run.
uint64_t stable_hash(std::string_view bytes);

// True when the Arabic word (converter bytes) belongs to the held-out split: about one word in
// ten, chosen by stable_hash, never used for training.
bool is_held_out(std::string_view cp1256_word);

// True for the development split: another one word in ten, left out of training only by the
// model used to choose the rank weights (held-out words are never used for that).
bool is_dev_word(std::string_view cp1256_word);

// The Arabic mark (UTF-8) that `c` becomes after an Arabic word: ? , ; as ؟ ، ؛; any other
// character as itself.
std::string arabic_punctuation(char c);

}  // namespace lomvar::words
