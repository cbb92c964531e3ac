// Named access to the framework registries and scalars that several subsystems share. Each
// returns the global that ZB_ON created; the reference stays valid for the process.
#pragma once
#include "framework/core/value.h"

namespace zb {

Value& as_global();             // ZB_AS: position of the active server
Value& address_registry();      // ZB_RESISTANCES: reactions by address
Value& idle_registry();         // ZB_IDLE: the idle list
Value& circuits_registry();     // ZB_CIRCUITS
Value& branches_registry();     // ZB_BRANCHES
Value& resistances_registry();  // ZB_RES
Value& vetos_registry();        // ZB_VETOS
Value& channels_registry();     // ZB_CHANNELS
Value& connections_registry();  // ZB_CONNECTIONS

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
