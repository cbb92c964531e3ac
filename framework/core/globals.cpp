/*
 * Keeps each global in its own heap-allocated Value, in a map built on first use. Lookups fold the
 * caller's text while hashing and comparing, so only creating a global makes an upper-case copy.
 * Nothing erases entries, and rehashing leaves the Values where they are, which keeps references
 * valid.
 */
#include "framework/core/globals.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "framework/core/names.h"

namespace zb {
namespace {

struct UpperHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    size_t h = 1469598103934665603ull;
    for (char c : s) {
      // Must fold as UpperEq does: "ab" and "AB" compare equal, so their hashes must match ('a' 97
      // becomes 'A' 65).
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
  }
};
struct UpperEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return equal_upper(a, b); }
};

using Map = std::unordered_map<std::string, std::unique_ptr<Value>, UpperHash, UpperEq>;

Map& registry() {
  static Map m;
  return m;
}

}  // namespace

Value* find_global(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second.get();
}

Value& global(std::string_view name) {
  if (Value* v = find_global(name)) return *v;
  auto [it, ok] = registry().emplace(upper(name), std::make_unique<Value>());
  return *it->second;
}

void set_global(std::string_view name, Value value) { global(name) = std::move(value); }

std::vector<std::string> global_names() {
  std::vector<std::string> names;
  names.reserve(registry().size());
  for (const auto& [name, value] : registry()) names.push_back(name);
  return names;
}

}  // namespace zb
