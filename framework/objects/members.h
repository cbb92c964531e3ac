// Member lists of the object layer: splitting member paths, and the attribute and method
// names that a class's addresses name.
//
// An attributes address "atom:shell:subshell" names a subshell of the active server; its
// variables of type 1 are the attributes. A methods address "circuit\branch" names a branch of
// the active server; its resistances are the methods. Nothing is cached: every call reads the
// registries again. Main thread only.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/value.h"

namespace zb {

// ZB_HOOP1(text, separator) -> array of strings: `text` split at every occurrence of the
// separator ("." when nil). An empty text gives one empty segment, consecutive separators give
// empty segments. A non-string text counts as empty; an empty separator does not split.
Value ZB_HOOP1(Args args);

// ZB_HOOP2(attributes address) -> array of names: the type-1 variables of the subshell the
// address names, in registry order. Atom, shell and subshell are found as the first of the
// active server whose trimmed, upper-cased name begins with the trimmed, upper-cased part. An
// address with fewer than three parts, or one naming nothing, gives an empty array.
Value ZB_HOOP2(Args args);

// ZB_HOOP3(methods address) -> array of names: the resistances of the branch the address
// names, in ZB_RES order. Circuit and branch are found as the first of the active server whose
// upper-cased name begins with the upper-cased part (no trimming), the branch among those of
// that circuit. An address with fewer than two parts, or one naming nothing, gives an empty
// array.
Value ZB_HOOP3(Args args);

// `text` split at every occurrence of `separator` (not split when it is empty).
std::vector<std::string> split_text(std::string_view text, std::string_view separator);

// The names ZB_HOOP2 gives for `address`; nullopt when the address has fewer than three parts.
std::optional<Array> attribute_names(std::string_view address);

// The names ZB_HOOP3 gives for `address`; nullopt when the address has fewer than two parts.
std::optional<Array> method_names(std::string_view address);

void register_member_functions();

}  // namespace zb
