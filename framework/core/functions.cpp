#include "framework/core/functions.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "framework/core/function_help.h"
#include "framework/core/names.h"
#include "framework/core/rterror.h"

namespace zb {
namespace {

std::unordered_map<std::string, std::unique_ptr<FunctionEntry>>& registry() {
  static std::unordered_map<std::string, std::unique_ptr<FunctionEntry>> m;
  return m;
}

std::unordered_set<std::string>& reserved() {
  static std::unordered_set<std::string> names;
  return names;
}

}  // namespace

void reserve_function(std::string_view name) { reserved().insert(upper(trim(name))); }

bool is_reserved_function(std::string_view name) {
  return reserved().count(upper(trim(name))) != 0;
}

void register_function(std::string_view name, NativeFn fn) {
  std::string key = upper(trim(name));
  auto& slot = registry()[key];
  if (!slot) {
    slot = std::make_unique<FunctionEntry>(FunctionEntry{key, nullptr, {}});
    if (const FunctionHelp* help = find_function_help(key))
      slot->signature = std::string(help->signature);
  }
  slot->fn = std::move(fn);
  ++slot->version;
}

void register_functions(std::initializer_list<std::pair<const char*, NativeFn>> table) {
  for (const auto& [name, fn] : table) register_function(name, fn);
}

void set_signature(std::string_view name, std::string signature) {
  if (FunctionEntry* f = find_function(name)) f->signature = std::move(signature);
}

std::vector<std::string> function_names() {
  std::vector<std::string> names;
  names.reserve(registry().size());
  for (const auto& [name, entry] : registry())
    if (entry->fn) names.push_back(name);
  return names;
}

FunctionEntry* find_function(std::string_view name) {
  auto it = registry().find(upper(trim(name)));
  return it == registry().end() ? nullptr : it->second.get();
}

Value call_function(std::string_view name, Args args) {
  FunctionEntry* f = find_function(name);
  // An entry registered with an empty callable counts as undefined too.
  if (!f || !f->fn) return raise(no_function_error(upper(trim(name))));
  return f->fn(args);
}

}  // namespace zb

namespace zb {

Value call_transport(std::string_view name, Args args) {
  FunctionEntry* f = find_function(name);
  if (!f || !f->fn)
    return raise(generic_error(EG_NOFUNC, 1001, "transport not available", upper(trim(name))));
  return f->fn(args);
}

}  // namespace zb
