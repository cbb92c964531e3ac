#include "framework/core/names.h"

namespace zb {
namespace {
inline char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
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
  for (size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return false;
  return true;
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
