/*
 * Changes whole subshells at once and swaps the element list. The transfer functions resolve two
 * addresses to owner ids and hand them to a copy or a move, which walks the vars registry and
 * picks the source's variables by those ids. Copying appends records, while moving and marking
 * rewrite slots in place. An address that does not resolve ends the work quietly; a wrong domain
 * or mark type raises an error.
 */
#include "framework/data/domains.h"

#include "framework/core/functions.h"
#include "framework/core/names.h"
#include "framework/core/rterror.h"
#include "framework/core/state.h"
#include "framework/data/address.h"
#include "framework/data/atoms.h"
#include "framework/data/elements.h"
#include "framework/data/model.h"

namespace zb {
namespace {

constexpr AddressRule kTransferRule{false, NameTest::kNameMatches, NameTest::kNameMatches,
                                    NameTest::kNameMatches};
// Stricter than the transfer rule for atom and subshell: STOR does not find STORE here, though the
// shell MAIN is found by ma.
constexpr AddressRule kMarkRule{false, NameTest::kSameName, NameTest::kTrimmedNameMatches,
                                NameTest::kSameName};

bool is_variable_of(const Value& rec, const SubshellIds& ids) {
  return is_number_equal(field(rec, VAR_TYPE), ET_VARIABLE) && owned_by(rec, ids);
}

SubshellIds resolve(Args args, size_t first, const AddressRule& rule) {
  return resolve_address(arg(args, first), arg(args, first + 1), arg(args, first + 2), rule);
}

SubshellIds resolve_active() {
  return resolve_address(sysmem(SM_ATOM), sysmem(SM_SHELL), sysmem(SM_SUBSHELL), kTransferRule);
}

void copy_variables(const SubshellIds& source, const SubshellIds& target) {
  if (!source.found() || !target.found()) return;
  // Fixed before the first append. When source and target are the same subshell, the copies match
  // the source too, and a growing bound would never be reached.
  const size_t n = records(vars_registry()).size();
  for (size_t i = 0; i < n; ++i) {
    // Re-read on each pass: appending may move the registry's storage.
    Value rec = records(vars_registry())[i];
    if (!is_variable_of(rec, source)) continue;
    // Returns a 1-based position, hence the -1 below; the electron id it draws comes from the
    // active server's counter.
    size_t pos = append_electron(target.atom, target.shell, target.subshell, field(rec, VAR_TYPE),
                                 field(rec, VAR_NAME), field(rec, VAR_VALUE));
    // The copy keeps the server index of its source record.
    records(vars_registry())[pos - 1].arr()[VAR_SERVER - 1] = field(rec, VAR_SERVER);
  }
}

void move_variables(const SubshellIds& source, const SubshellIds& target) {
  if (!source.found() || !target.found()) return;
  // The element is const, yet its array is shared storage, so the writes below reach the
  // registry's own record.
  for (const Value& rec : records(vars_registry())) {
    if (!is_variable_of(rec, source)) continue;
    Array& r = rec.arr();
    r[VAR_ATOM - 1] = target.atom;
    r[VAR_SHELL - 1] = target.shell;
    r[VAR_SUBSHELL - 1] = target.subshell;
  }
  // Rewriting owners leaves the registry's length unchanged, so the change is announced
  // explicitly.
  note_vars_changed();
}

// Resolves the target address (the arguments from `target_at` on), then the source (arguments
// 0-2, or the active address when the target comes first), and hands both to `transfer`.
Value between(Args args, size_t target_at,
              void (*transfer)(const SubshellIds& source, const SubshellIds& target)) {
  SubshellIds target = resolve(args, target_at, kTransferRule);
  transfer(target_at == 0 ? resolve_active() : resolve(args, 0, kTransferRule), target);
  return Value();
}

}  // namespace

Value ZB_SETDOMAIN(Args args) {
  const Value& domain = arg(args, 0);
  if (!domain.is_array()) {
    raise(arg_error("ZB_SETDOMAIN"));
    return Value();
  }
  sysmem(SM_ELEMENTS) = domain;
  // With cursor 0 no element is current, even when the array has entries; list_install would start
  // at 1.
  set_list_cursor(kElementList, 0);
  return Value();
}

Value ZB_CLOSEDOMAIN(Args) {
  sysmem(SM_ELEMENTS) = Value::array();
  set_list_cursor(kElementList, 0);
  return Value();
}

Value ZB_ADDMARK(Args args) {
  const Value& mark = arg(args, 0);
  if (!mark.is_string()) {
    raise(arg_error("ZB_ADDMARK"));
    return Value();
  }
  SubshellIds ids = resolve(args, 1, kMarkRule);
  if (!ids.found()) return Value();
  // Both parts are trimmed: ' M_ ' and ' Y ' give M_Y. A second mark goes in front of the first.
  std::string prefix(trim(mark.str()));
  for (const Value& rec : records(vars_registry())) {
    const Value& name = field(rec, VAR_NAME);
    if (is_variable_of(rec, ids) && name.is_string())
      rec.arr()[VAR_NAME - 1] = Value(prefix + std::string(trim(name.str())));
  }
  return Value();
}

Value ZB_COPYTA(Args args) { return between(args, 0, copy_variables); }
Value ZB_ACOPYTA(Args args) { return between(args, 3, copy_variables); }
Value ZB_MOVETA(Args args) { return between(args, 0, move_variables); }
Value ZB_AMOVETA(Args args) { return between(args, 3, move_variables); }

void register_domain_functions() {
  register_functions({{"ZB_SETDOMAIN", ZB_SETDOMAIN},
                      {"ZB_CLOSEDOMAIN", ZB_CLOSEDOMAIN},
                      {"ZB_ADDMARK", ZB_ADDMARK},
                      {"ZB_COPYTA", ZB_COPYTA},
                      {"ZB_ACOPYTA", ZB_ACOPYTA},
                      {"ZB_MOVETA", ZB_MOVETA},
                      {"ZB_AMOVETA", ZB_AMOVETA}});
}

}  // namespace zb
