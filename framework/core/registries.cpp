#include "framework/core/registries.h"

#include "framework/core/globals.h"

namespace zb {

#define ZB_REGISTRY_ACCESSOR(fn, name) \
  Value& fn() {                        \
    static Value& v = global(name);    \
    return v;                          \
  }

ZB_REGISTRY_ACCESSOR(as_global, "ZB_AS")
ZB_REGISTRY_ACCESSOR(address_registry, "ZB_RESISTANCES")
ZB_REGISTRY_ACCESSOR(idle_registry, "ZB_IDLE")
ZB_REGISTRY_ACCESSOR(circuits_registry, "ZB_CIRCUITS")
ZB_REGISTRY_ACCESSOR(branches_registry, "ZB_BRANCHES")
ZB_REGISTRY_ACCESSOR(resistances_registry, "ZB_RES")
ZB_REGISTRY_ACCESSOR(vetos_registry, "ZB_VETOS")
ZB_REGISTRY_ACCESSOR(channels_registry, "ZB_CHANNELS")
ZB_REGISTRY_ACCESSOR(connections_registry, "ZB_CONNECTIONS")

#undef ZB_REGISTRY_ACCESSOR

}  // namespace zb
