/*
 * Supplies tolerant number tests, checked access to ZB_VARS by position, and the counter that
 * tells cached positions they are stale.
 */
#include "framework/data/model.h"

#include <cmath>

#include "framework/core/globals.h"
#include "framework/core/registries.h"

namespace zb {

bool is_number_equal(const Value& v, int64_t n) {
  if (v.is_int()) return v.integer() == n;
  return v.is_number() && v.number() == static_cast<double>(n);
}

int64_t mode_flag(const char* name) {
  Value* v = find_global(name);
  return v && v->is_number() ? v->integer() : 0;
}

const Value* var_at(const Value& pos) {
  if (!pos.is_number()) return nullptr;
  const Array& vars = records(vars_registry());
  double d = pos.number();
  // Writing the test as !(d >= 1) also rejects NaN, and all checks precede the cast to an index.
  if (!(d >= 1) || d > static_cast<double>(vars.size()) || std::floor(d) != d) return nullptr;
  return &vars[static_cast<size_t>(d) - 1];
}

namespace {
uint64_t& generation() {
  static uint64_t g = 0;
  return g;
}
}  // namespace

uint64_t vars_generation() { return generation(); }
void note_vars_changed() { ++generation(); }

}  // namespace zb
