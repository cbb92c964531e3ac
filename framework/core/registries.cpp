/*
 * Gives each shared registry a named accessor that looks its global up by name on the first call
 * and returns the same reference from then on. Code that adds to a registry can go through
 * append_record, while readers use records and the active-server test.
 */
#include "framework/core/registries.h"

#include "framework/core/globals.h"

namespace zb {

// The static reference is bound once per accessor, so a write through it changes the global
// itself.
#define ZB_REGISTRY_ACCESSOR(fn, name) \
  Value& fn() {                        \
    static Value& v = global(name);    \
    return v;                          \
  }

ZB_REGISTRY_ACCESSOR(as_global, "ZB_AS")
ZB_REGISTRY_ACCESSOR(servers_registry, "ZB_SERVERS")
ZB_REGISTRY_ACCESSOR(address_registry, "ZB_RESISTANCES")
ZB_REGISTRY_ACCESSOR(idle_registry, "ZB_IDLE")
ZB_REGISTRY_ACCESSOR(circuits_registry, "ZB_CIRCUITS")
ZB_REGISTRY_ACCESSOR(branches_registry, "ZB_BRANCHES")
ZB_REGISTRY_ACCESSOR(resistances_registry, "ZB_RES")
ZB_REGISTRY_ACCESSOR(vetos_registry, "ZB_VETOS")
ZB_REGISTRY_ACCESSOR(channels_registry, "ZB_CHANNELS")
ZB_REGISTRY_ACCESSOR(connections_registry, "ZB_CONNECTIONS")
ZB_REGISTRY_ACCESSOR(atoms_registry, "ZB_ATOMS")
ZB_REGISTRY_ACCESSOR(shells_registry, "ZB_SHELLS")
ZB_REGISTRY_ACCESSOR(subshells_registry, "ZB_SUBSHELLS")
ZB_REGISTRY_ACCESSOR(vars_registry, "ZB_VARS")
ZB_REGISTRY_ACCESSOR(vessels_registry, "ZB_VESSELS")
ZB_REGISTRY_ACCESSOR(vessel_atoms_registry, "ZB_VSATOMS")

#undef ZB_REGISTRY_ACCESSOR

const Array& records(const Value& registry) { return registry.items(); }

size_t append_record(Value& registry, std::initializer_list<Value> items) {
  if (!registry.is_array()) registry = Value::array();
  registry.arr().push_back(Value::array(items));
  // The size after the push is the new record's position: the first record gets 1.
  return registry.items().size();
}

Value active_server_index() { return as_global(); }

bool of_active_server(const Value& record) { return field(record, 1).same(as_global()); }

}  // namespace zb
