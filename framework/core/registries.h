// Named access to the framework registries and scalars that several subsystems share. Each
// returns the global that ZB_ON created; the reference stays valid for the process.
#pragma once
#include <cstddef>
#include <initializer_list>

#include "framework/core/value.h"

namespace zb {

Value& as_global();              // ZB_AS: position of the active server
Value& servers_registry();       // ZB_SERVERS: server records
Value& address_registry();       // ZB_RESISTANCES: reactions by address
Value& idle_registry();          // ZB_IDLE: the idle list
Value& circuits_registry();      // ZB_CIRCUITS
Value& branches_registry();      // ZB_BRANCHES
Value& resistances_registry();   // ZB_RES
Value& vetos_registry();         // ZB_VETOS
Value& channels_registry();      // ZB_CHANNELS
Value& connections_registry();   // ZB_CONNECTIONS
Value& atoms_registry();         // ZB_ATOMS
Value& shells_registry();        // ZB_SHELLS
Value& subshells_registry();     // ZB_SUBSHELLS
Value& vars_registry();          // ZB_VARS: electrons
Value& vessels_registry();       // ZB_VESSELS
Value& vessel_atoms_registry();  // ZB_VSATOMS

// The records of `registry`; an empty list when the global holds no array.
const Array& records(const Value& registry);

// Appends a new record holding `items` to `registry` (made an array first if it holds none) and
// returns the record's 1-based position.
size_t append_record(Value& registry, std::initializer_list<Value> items);

// ZB_AS as a number.
Value active_server_index();

// True when slot 1 of `record` (the server index of every registry record) is ZB_AS.
bool of_active_server(const Value& record);

// The first record of `registry`, in registry order, that `accepts`; nullptr when none does.
template <typename Accepts>
const Value* first_record(const Value& registry, Accepts accepts) {
  for (const Value& r : records(registry))
    if (accepts(r)) return &r;
  return nullptr;
}

// Puts ZB_AS back as it was when the guard was made, also when a call raises. Operations that
// run a reaction of another server make that server active for the call with it.
class ActiveServerGuard {
 public:
  ActiveServerGuard() : saved_(as_global()) {}
  explicit ActiveServerGuard(int64_t position) : saved_(as_global()) {
    as_global() = Value(position);
  }
  ~ActiveServerGuard() { as_global() = saved_; }
  ActiveServerGuard(const ActiveServerGuard&) = delete;
  ActiveServerGuard& operator=(const ActiveServerGuard&) = delete;

 private:
  Value saved_;
};

}  // namespace zb
