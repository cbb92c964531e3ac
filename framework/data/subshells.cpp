/*
 * Copies values between the variable records of the active subshell and the globals that bear
 * their names. Both directions resolve the address to owner ids, walk ZB_VARS for records with
 * those ids, and replace the element list. Loading fills that list with positions; uploading
 * leaves it empty.
 */
#include "framework/data/subshells.h"

#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/data/address.h"
#include "framework/data/elements.h"
#include "framework/data/model.h"

namespace zb {
namespace {

constexpr AddressRule kLoadRule{true, NameTest::kSameName, NameTest::kSameName,
                                NameTest::kSameName};
constexpr AddressRule kUploadRule{true, NameTest::kNameMatches, NameTest::kNameMatches,
                                  NameTest::kNameMatches};

SubshellIds resolve_active(const AddressRule& rule) {
  // The slots are passed as they are, without the change from 0 to an empty name that ZB_CNELE
  // makes.
  return resolve_address(sysmem(SM_ATOM), sysmem(SM_SHELL), sysmem(SM_SUBSHELL), rule);
}

bool is_variable(const Value& rec) { return is_number_equal(field(rec, VAR_TYPE), ET_VARIABLE); }

// A usable global name: a non-empty string.
bool names_global(const Value& name) { return name.is_string() && !name.str().empty(); }

}  // namespace

Value ZB_LOADSUBSHELL(Args) {
  SubshellIds ids = resolve_active(kLoadRule);
  Value list = Value::array();
  if (ids.found()) {
    // Held here so that a variable named like a framework registry cannot free the array
    // being walked when its global is set.
    Value registry = vars_registry();
    const Array& vars = records(registry);
    for (size_t i = 0; i < vars.size(); ++i) {
      const Value& rec = vars[i];
      if (!of_active_server(rec) || !owned_by(rec, ids)) continue;
      const Value& name = field(rec, VAR_NAME);
      if (is_variable(rec) && names_global(name)) set_global(name.str(), field(rec, VAR_VALUE));
      // Entries are 1-based, so index 4 is listed as 5. Data blocks are listed too, though they
      // set no global.
      list.arr().emplace_back(static_cast<int64_t>(i + 1));
    }
  }
  // Also runs when nothing resolved, so no earlier list stays open.
  list_install(kElementList, list);
  return Value();
}

Value ZB_UPLOADSUBSHELL(Args) {
  SubshellIds ids = resolve_active(kUploadRule);
  list_install(kElementList, Value::array());
  if (!ids.found()) return Value();
  for (const Value& rec : records(vars_registry())) {
    if (!of_active_server(rec) || !owned_by(rec, ids) || !is_variable(rec)) continue;
    const Value& name = field(rec, VAR_NAME);
    Value* g = names_global(name) ? find_global(name.str()) : nullptr;
    // Only a value changes in place; owners and positions stay the same, so the change counter
    // need not advance.
    if (g && rec.items().size() >= VAR_SIZE) rec.arr()[VAR_VALUE - 1] = *g;
  }
  return Value();
}

void register_subshell_functions() {
  register_functions(
      {{"ZB_LOADSUBSHELL", ZB_LOADSUBSHELL}, {"ZB_UPLOADSUBSHELL", ZB_UPLOADSUBSHELL}});
}

}  // namespace zb
