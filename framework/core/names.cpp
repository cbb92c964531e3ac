#include "framework/core/names.h"

#include <cstdint>
#include <cstring>

namespace zb {
namespace {
inline char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Eight bytes at once, ASCII letters upper-cased: a byte below 80 gets its high bit set by
// adding 1F when it is at least 'a', by adding 05 when it is above 'z'; neither sum carries
// into the next byte.
inline uint64_t up8(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full, kHigh = 0x8080808080808080ull;
  uint64_t h = w & kLow7;
  uint64_t lower = (h + 0x1f1f1f1f1f1f1f1full) & ~(h + 0x0505050505050505ull) & ~w & kHigh;
  return w ^ (lower >> 2);
}

inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The `n` (1 to 7) bytes at `p`, zero-filled above. `whole` is the size of the string that
// ends at p + n: when it holds 8 bytes or more, the word ending there is read and shifted.
inline uint64_t load_tail(const char* p, size_t n, size_t whole) {
  if (whole >= 8) return load8(p + n - 8) >> (8 * (8 - n));
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return w;
}
}  // namespace

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = up(c);
  return r;
}

std::string_view ltrim(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

std::string_view rtrim(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return s.substr(0, e);
}

std::string_view trim(std::string_view s) { return rtrim(ltrim(s)); }

bool equal_upper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0, n = a.size();
  for (; i + 8 <= n; i += 8) {
    uint64_t x = load8(a.data() + i), y = load8(b.data() + i);
    if (x != y && up8(x) != up8(y)) return false;
  }
  if (i == n) return true;
  uint64_t x = load_tail(a.data() + i, n - i, n), y = load_tail(b.data() + i, n - i, n);
  return x == y || up8(x) == up8(y);
}

size_t upper_hash(std::string_view s) {
  constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;
  uint64_t h = s.size() * kMul;
  size_t i = 0, n = s.size();
  for (; i + 8 <= n; i += 8) h = (h ^ up8(load8(s.data() + i))) * kMul, h ^= h >> 29;
  if (i < n) h = (h ^ up8(load_tail(s.data() + i, n - i, n))) * kMul, h ^= h >> 29;
  return static_cast<size_t>(h ^ (h >> 32));
}

bool same_name(std::string_view a, std::string_view b) { return equal_upper(trim(a), trim(b)); }

bool begins_with(std::string_view stored, std::string_view given) {
  return stored.substr(0, given.size()) == given;
}

bool name_matches(std::string_view stored, std::string_view given) {
  return given.size() <= stored.size() && equal_upper(stored.substr(0, given.size()), given);
}

bool value_same_name(const Value& a, const Value& b) {
  return a.is_string() && b.is_string() && same_name(a.str(), b.str());
}

bool value_name_matches(const Value& stored, const Value& given) {
  return stored.is_string() && given.is_string() && name_matches(stored.str(), given.str());
}

}  // namespace zb
