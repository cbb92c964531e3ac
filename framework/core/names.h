// The name comparisons the framework uses. Each operation states which one it uses.
#pragma once
#include <string>
#include <string_view>

#include "framework/core/value.h"

namespace zb {

// ASCII upper-casing (bytes 80-FF are left alone).
std::string upper(std::string_view s);
// Removes leading and trailing blanks (spaces only).
std::string_view trim(std::string_view s);
std::string_view rtrim(std::string_view s);
std::string_view ltrim(std::string_view s);

// Exact byte equality after ASCII upper-casing both sides (no trimming).
bool equal_upper(std::string_view a, std::string_view b);
// A hash that agrees with equal_upper: names equal after upper-casing hash alike.
size_t upper_hash(std::string_view s);
// "Same name": both trimmed and upper-cased, then equal.
bool same_name(std::string_view a, std::string_view b);
// "Begins with": `stored` starts with `given`, byte by byte; an empty `given` matches anything.
bool begins_with(std::string_view stored, std::string_view given);
// "Name matches": begins-with after upper-casing both.
bool name_matches(std::string_view stored, std::string_view given);

// Value forms: a non-string Value matches nothing (returns false), so a number passed where a
// name is expected never crashes a lookup.
bool value_same_name(const Value& a, const Value& b);
bool value_name_matches(const Value& stored, const Value& given);

}  // namespace zb
