/*
 * Keeps the class and object registries and the "with" selection of the active server. Creating a
 * class appends its record and then creates an object of the same name; creating an object looks
 * up the class, appends the object and runs its initialiser through member_call, which finds the
 * new object again by name. Name lookups here go through one answer cache per registry, and a
 * deletion has to announce itself so that those caches drop positions that have moved.
 */
#include "framework/objects/classes.h"

#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/servers.h"
#include "framework/data/address.h"
#include "framework/data/model.h"
#include "framework/objects/dispatch.h"
#include "framework/objects/halt.h"

namespace zb {
namespace {

// Position (0-based) of the first record of the active server in `registry` whose trimmed name
// (slot `name_slot`) begins with the trimmed `name`; -1 when none does. `answers` keeps the
// answers for that registry.
int64_t find_by_prefix(MatchCache& answers, const Value& registry, int name_slot,
                       const Value& name) {
  size_t p = find_active_named(answers, registry, name_slot, name, begins_with);
  return p == MatchCache::npos ? -1 : static_cast<int64_t>(p);
}

MatchCache& class_answers() {
  static MatchCache answers(MatchCache::Wins::kFirst);
  return answers;
}

MatchCache& object_answers() {
  static MatchCache answers(MatchCache::Wins::kFirst);
  return answers;
}

// Erasing shifts later records up by one, and a later append can restore the old count, so the
// registry's size alone does not show that cached positions are stale. note_registry_edit must
// follow each erase.
void remove_first(MatchCache& answers, Value& registry, int name_slot, const Value& name) {
  int64_t pos = find_by_prefix(answers, registry, name_slot, name);
  if (pos < 0) return;
  registry.arr().erase(registry.arr().begin() + pos);
  note_registry_edit();
}

bool has_server() { return active_server_record().is_array(); }

}  // namespace

// The global is looked up by name on the first call only; later calls reuse the reference.
Value& classes_registry() {
  static Value& r = global("ZB_CLASSES");
  return r;
}

Value& objects_registry() {
  static Value& r = global("ZB_OBJECTS");
  return r;
}

Value object_reference(const Value& id) { return Value::array({Value("OBJECT"), id}); }

// The size test matters: {"OBJECT", 7} is a reference, while {"OBJECT", 7, 8} is an ordinary
// array.
bool is_object_reference(const Value& v) {
  return v.is_array() && v.items().size() == 2 && v.items()[0].is_string() &&
         v.items()[0].str() == "OBJECT";
}

// Needs a value that passed is_object_reference. Links resolve by name, so {"OBJECT", 7} leads to
// the object called "OBJ_7", whatever its own id is.
std::string linked_object_name(const Value& reference) {
  return "OBJ_" + reference.items()[1].display();
}

Value ZB_NCLASS(Args args) {
  Value name = arg(args, 0);
  Value mother = arg(args, 1).is_nil() ? Value("") : arg(args, 1);
  int64_t id = next_id(SRV_CLASSES);
  append_record(classes_registry(),
                {active_server_index(), Value(id), name, mother, arg(args, 2), arg(args, 3)});
  // The class record must already be in the registry, because ZB_NOBJECT looks the class up by
  // this name.
  Value object_args[] = {name, name};
  ZB_NOBJECT(Args(object_args, 2));
  return Value();
}

Value ZB_NOBJECT(Args args) {
  const Value& given_name = arg(args, 0);
  const Value& class_name = arg(args, 1);
  int64_t id = next_id(SRV_OBJECTS);
  int64_t cls = find_by_prefix(class_answers(), classes_registry(), CLS_NAME, class_name);
  if (cls < 0) halt_program({{"Error : class not found"}});
  const Value& class_record = records(classes_registry())[static_cast<size_t>(cls)];
  Value name = given_name.is_nil() ? Value("OBJ_" + std::to_string(id)) : given_name;
  append_record(objects_registry(), {active_server_index(), Value(id), name, class_name,
                                     field(class_record, CLS_ID), Value::array()});
  // This compares whole names, unlike the prefix lookup above: an object "VSL3" made from class
  // name "VSL" runs INIT even if the class found is VSL3.
  bool class_object =
      name.is_string() && class_name.is_string() && same_name(name.str(), class_name.str());
  member_call(text_of(name) + (class_object ? ".CLASSINIT()" : ".INIT()"));
  return object_reference(Value(id));
}

Value ZB_WITHOBJ(Args args) {
  if (!has_server()) return Value();
  const Value& name = arg(args, 0);
  int64_t pos = find_by_prefix(object_answers(), objects_registry(), OBJ_NAME, name);
  // The name is stored even when nothing matches. Member paths use this text, not the id.
  server_slot(SRV_WITH_NAME) = name;
  server_slot(SRV_WITH_ID) =
      pos < 0 ? Value(0) : field(records(objects_registry())[static_cast<size_t>(pos)], OBJ_ID);
  return Value();
}

Value ZB_EWITHOBJECT(Args) {
  if (!has_server()) return Value();
  server_slot(SRV_WITH_NAME) = Value("");
  server_slot(SRV_WITH_ID) = Value(0);
  return Value();
}

// Objects of the class keep its id, so their next member access through dispatch ends the program.
Value ZB_DELCLASS(Args args) {
  remove_first(class_answers(), classes_registry(), CLS_NAME, arg(args, 0));
  return Value();
}

Value ZB_DELOBJECT(Args args) {
  remove_first(object_answers(), objects_registry(), OBJ_NAME, arg(args, 0));
  return Value();
}

Value ZB_CASMETHOD(Args) {
  if (!has_server()) return Value(false);
  return Value(server_slot(SRV_METHOD_CALL).logical());
}

void register_class_functions() {
  register_functions({{"ZB_NCLASS", ZB_NCLASS},
                      {"ZB_NOBJECT", ZB_NOBJECT},
                      {"ZB_WITHOBJ", ZB_WITHOBJ},
                      {"ZB_EWITHOBJECT", ZB_EWITHOBJECT},
                      {"ZB_DELCLASS", ZB_DELCLASS},
                      {"ZB_DELOBJECT", ZB_DELOBJECT},
                      {"ZB_CASMETHOD", ZB_CASMETHOD}});
}

}  // namespace zb
