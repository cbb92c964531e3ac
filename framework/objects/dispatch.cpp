#include "framework/objects/dispatch.h"

#include <optional>
#include <string>
#include <vector>

#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/names.h"
#include "framework/core/reactions.h"
#include "framework/core/rterror.h"
#include "framework/core/servers.h"
#include "framework/data/model.h"
#include "framework/objects/classes.h"
#include "framework/objects/halt.h"
#include "framework/objects/members.h"

namespace zb {
namespace {

// A method name of the method list and the class level whose methods address gave it.
struct Method {
  Value name;
  std::string address;
};

// An object as one path segment sees it: its record, and the attribute and method lists
// built from its class chain.
struct Resolved {
  Value object;
  Array attributes;
  std::vector<Method> methods;
};

// What the walk over the path leaves for the final step.
struct Walk {
  std::string target;           // name of the object the last segment belongs to, as written
  bool super = false;           // MYSUPER: pass over the first definition of the method
  std::string member;           // the last segment
  Resolved last;                // the object of the last segment
  std::optional<Value> answer;  // ZB_OOP2: the stored value of the attribute named last
};

enum class Mode { kRead, kAssign };

// The server slot `n` of the active server, or nil without a server.
Value server_value(int n) { return active_server_record().is_array() ? server_slot(n) : Value(); }

// The address text of a class slot; nullopt when the class has none (nil or blank).
std::optional<std::string> class_address(const Value& cls, int n) {
  const Value& a = field(cls, n);
  if (a.is_nil() || (a.is_string() && trim(a.str()).empty())) return std::nullopt;
  return text_of(a);
}

// The index key of a class by its id.
bool class_id_key(const Value& cls, std::string& scratch, std::string_view& key) {
  if (!cls.is_array()) return false;
  scratch.clear();
  append_key_part(scratch, field(cls, CLS_ID));
  key = scratch;
  return true;
}

int64_t position(size_t p) { return p == FirstIndex::npos ? -1 : static_cast<int64_t>(p); }

const Value* find_object(std::string_view name) {
  static FirstIndex index(OBJ_SERVER, trimmed_slot_key<OBJ_NAME>, FirstIndex::Case::kFold);
  const Value& registry = objects_registry();
  size_t p = index.find(registry, trim(name), as_global());
  return p == FirstIndex::npos ? nullptr : &registry.items()[p];
}

// Position (0-based) of the active server's class with id `id`, or -1.
int64_t class_by_id(const Value& id) {
  static FirstIndex index(CLS_SERVER, class_id_key, FirstIndex::Case::kExact);
  std::string key;
  append_key_part(key, id);
  return position(index.find(classes_registry(), key, as_global()));
}

// Position (0-based) of the active server's first class of the same name as `name`, or -1.
int64_t class_by_name(const Value& name) {
  if (!name.is_string()) return -1;
  static FirstIndex index(CLS_SERVER, trimmed_slot_key<CLS_NAME>, FirstIndex::Case::kFold);
  return position(index.find(classes_registry(), trim(name.str()), as_global()));
}

bool no_mother(const Value& mother) {
  return mother.is_nil() || (mother.is_string() && trim(mother.str()).empty());
}

// The class records of the object's chain, level 1 first. Ends the program when a class is
// missing or the chain comes back to a class it holds already.
std::vector<Value> class_chain(const Value& object) {
  const Array& all = records(classes_registry());
  int64_t pos = class_by_id(field(object, OBJ_CLASS_ID));
  if (pos < 0)
    halt_program({{" Error Class not found ! "},
                  {" Class Name :- "},
                  {text_of(field(object, OBJ_CLASS)), false}});
  std::vector<int64_t> seen{pos};
  std::vector<Value> chain{all[static_cast<size_t>(pos)]};
  for (;;) {
    Value mother = field(chain.back(), CLS_MOTHER);
    if (no_mother(mother)) return chain;
    pos = class_by_name(mother);
    if (pos < 0)
      halt_program({{" Error Mother Class not found ! "},
                    {" Mother Class Name :- "},
                    {text_of(mother), false}});
    for (int64_t s : seen)
      if (s == pos)
        halt_program(
            {{" Error Class Chain Loops ! "}, {" Class Name :- "}, {text_of(mother), false}});
    seen.push_back(pos);
    chain.push_back(all[static_cast<size_t>(pos)]);
  }
}

[[noreturn]] void malformed(const std::string& address) {
  halt_program({{" Error Malformed Address ! "}, {" Address :- "}, {address, false}});
}

// Finds the object named `target` and builds its lists (methods only when `with_methods`).
Resolved resolve_object(std::string_view target, bool with_methods) {
  const Value* found = find_object(target);
  if (!found) halt_program({{" ERROR : OBJECT NOT FOUND "}});
  Resolved r{*found, {}, {}};
  for (const Value& cls : class_chain(r.object)) {
    if (auto address = class_address(cls, CLS_ATTRIBUTES)) {
      std::optional<Array> names = attribute_names(*address);
      if (!names) malformed(*address);
      r.attributes.insert(r.attributes.end(), names->begin(), names->end());
    }
    if (!with_methods) continue;
    if (auto address = class_address(cls, CLS_METHODS)) {
      std::optional<Array> names = method_names(*address);
      if (!names) malformed(*address);
      for (Value& n : *names) r.methods.push_back({std::move(n), *address});
    }
  }
  return r;
}

// The declared attribute name that `segment` equals (same name), or nullptr.
const Value* declared_attribute(const Resolved& r, std::string_view segment) {
  for (const Value& name : r.attributes)
    if (name.is_string() && same_name(name.str(), segment)) return &name;
  return nullptr;
}

Array& entries_of(const Value& object) {
  Value& entries = slot(object, OBJ_ENTRIES);
  if (!entries.is_array()) entries = Value::array();
  return entries.arr();
}

// The object's attribute entry whose name is the same name as `name`, or nullptr.
const Value* entry_named(const Value& object, const Value& name) {
  for (const Value& e : entries_of(object))
    if (value_same_name(field(e, ATTR_NAME), name)) return &e;
  return nullptr;
}

bool upper_text_begins(std::string_view text, std::string_view prefix) {
  return begins_with(upper(text), upper(prefix));
}

// The first segment's special names, applied before the first object lookup.
void apply_special_first(Walk& w, Mode mode) {
  std::string first = upper(trim(w.target));
  std::string current = text_of(server_value(SRV_CURRENT_OBJECT));
  if (mode == Mode::kAssign) {
    if (begins_with(first, "THIS")) w.target = current;
    return;
  }
  if (first == "THISOBJ" || first == "THIS") {
    w.target = current;
  } else if (first == "MYSUPER") {
    w.target = current;
    w.super = true;
  }
}

// Walks the segments of `path` (the "with" prefix applied) up to the final step.
Walk walk_path(std::string_view path, Mode mode) {
  std::string full(path);
  Value with = server_value(SRV_WITH_NAME);
  if (full.starts_with(".") && with.is_string() && !trim(with.str()).empty())
    full = std::string(trim(with.str())) + full;
  std::vector<std::string> segments = split_text(full, ".");
  if (segments.size() < 2) halt_program({{"Error : Member missing in path"}});
  Walk w;
  w.target = segments[0];
  for (size_t i = 1; i < segments.size(); ++i) {
    if (i == 1) apply_special_first(w, mode);
    w.last = resolve_object(w.target, mode == Mode::kRead);
    const Value* attribute = declared_attribute(w.last, segments[i]);
    bool is_last = i + 1 == segments.size();
    if (!attribute) continue;
    const Value* entry = entry_named(w.last.object, *attribute);
    if (!entry) continue;
    const Value& value = field(*entry, ATTR_VALUE);
    if (is_last) {
      if (mode == Mode::kRead) w.answer = value;
    } else if (is_object_reference(value)) {
      w.target = linked_object_name(value);
    } else {
      halt_program({{" ERROR : OBJECT NOT FOUND "}});
    }
  }
  w.member = segments.back();
  return w;
}

// The final step of ZB_OOP2 when the last segment was not answered as an attribute.
Value call_method(const Walk& w) {
  size_t paren = w.member.rfind('(');
  std::string method = paren == std::string::npos ? w.member : w.member.substr(0, paren);
  const Method* found = nullptr;
  bool passed_first = false;
  for (const Method& m : w.last.methods) {
    if (!m.name.is_string() || !same_name(m.name.str(), method)) continue;
    if (w.super && !passed_first) {
      passed_first = true;
      continue;
    }
    found = &m;
    break;
  }
  if (!found) {
    if (!w.super && (name_matches(method, "INIT") || name_matches(method, "CLASSINIT")))
      return Value();
    halt_program({{"Error : Method " + w.member + " Not Found"}});
  }
  Value server = active_server_record();
  auto set_state = [&](bool in_method) {
    if (!server.is_array()) return;
    slot(server, SRV_METHOD_CALL) = Value(in_method);
    slot(server, SRV_CURRENT_OBJECT) = Value(w.target);
  };
  set_state(true);
  Value result = callr("CIRCUITS\\" + found->address + "\\" + w.member);
  set_state(false);
  return result;
}

// The final step of ZB_OOP1.
void assign(const Walk& w, const Value& value) {
  const std::string& attribute = w.member;
  bool declared = false;
  for (const Value& name : w.last.attributes)
    if (name.is_string() && upper_text_begins(trim(attribute), name.str())) declared = true;
  if (!declared) halt_program({{"Error : Attribute " + attribute + " Not Found"}});
  Value type =
      is_object_reference(value) ? Value("OBJECT") : Value(std::string(1, value.type_letter()));
  for (Value& e : entries_of(w.last.object)) {
    const Value& name = field(e, ATTR_NAME);
    if (name.is_string() && upper_text_begins(trim(name.str()), trim(attribute))) {
      slot(e, ATTR_TYPE) = type;
      slot(e, ATTR_WIDTH) = Value(kAttributeWidth);
      slot(e, ATTR_VALUE) = value;
      return;
    }
  }
  entries_of(w.last.object)
      .push_back(Value::array({Value(attribute), type, Value(kAttributeWidth), value}));
}

}  // namespace

Value member_call(std::string_view path) {
  Walk w = walk_path(path, Mode::kRead);
  if (w.answer) return *w.answer;
  return call_method(w);
}

void member_assign(std::string_view path, const Value& value) {
  assign(walk_path(path, Mode::kAssign), value);
}

Value ZB_OOP2(Args args) {
  const Value& path = arg(args, 0);
  if (!path.is_string()) return raise(arg_error("ZB_OOP2"));
  return member_call(path.str());
}

Value ZB_OOP1(Args args) {
  const Value& path = arg(args, 0);
  if (!path.is_string()) return raise(arg_error("ZB_OOP1"));
  member_assign(path.str(), arg(args, 1));
  return Value();
}

void register_dispatch_functions() {
  register_functions({{"ZB_OOP2", ZB_OOP2}, {"ZB_OOP1", ZB_OOP1}});
}

}  // namespace zb
