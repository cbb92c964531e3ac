#include "framework/system/systasks.h"

#include <algorithm>
#include <array>

#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/reactions.h"
#include "framework/core/registries.h"
#include "framework/core/state.h"
#include "framework/system/nets.h"

namespace zb {
namespace {

constexpr std::array<std::string_view, EV_COUNT> kEventAddresses = {
    "Circuits\\networks_data_events\\Atoms_Events\\atom_open",
    "Circuits\\networks_data_events\\Atoms_Events\\atom_close",
    "Circuits\\networks_data_events\\Shells_Events\\shell_open",
    "Circuits\\networks_data_events\\Shells_Events\\shell_close",
    "Circuits\\networks_data_events\\SubShells_Events\\subshell_open",
    "Circuits\\networks_data_events\\SubShells_Events\\subshell_close",
    "Circuits\\networks_data_events\\SubShells_Events\\electron_add",
    "Circuits\\networks_data_events\\SubShells_Events\\electron_delete",
    "Circuits\\networks_data_events\\SubShells_Events\\electron_read",
    "Circuits\\networks_data_events\\SubShells_Events\\electron_change",
    "Circuits\\networks_data_events\\Vessels_Events\\vessel_open",
    "Circuits\\networks_data_events\\Vessels_Events\\vessel_close",
    "Circuits\\networks_data_events\\Reactions_Events\\Reaction_open",
    "Circuits\\networks_data_events\\Reactions_Events\\Reaction_close",
    "Circuits\\networks_Code_events\\Circuit_Events\\Circuit_Start",
    "Circuits\\networks_Code_events\\Circuit_Events\\Circuit_end",
    "Circuits\\networks_Code_events\\Branch_Events\\Branch_Start",
    "Circuits\\networks_Code_events\\Branch_Events\\Branch_end",
    "Circuits\\networks_Code_events\\Resistances_Events\\Resistance_Start",
    "Circuits\\networks_Code_events\\Resistances_Events\\Resistance_end",
    "Circuits\\networks_veto_events\\Veto_Events\\Veto_request",
    "Circuits\\networks_veto_events\\Veto_Events\\Veto_accepted",
    "Circuits\\networks_veto_events\\Veto_Events\\Veto_refused"};

// The start-function slots of a net server, in the order ZB_SYSWORK calls them.
constexpr std::array<int, 4> kStartFunctionSlots = {SM_NEXT_DS, SM_NEXT_CS, SM_NEXT_VS, SM_NEXT_SS};

// List n of ZB_SSSYS, or nullptr for an event number without a list.
Value* task_list(const Value& n) {
  static Value& lists = global("ZB_SSSYS");
  if (!n.is_number() || !lists.is_array()) return nullptr;
  int64_t i = n.integer();
  if (i < EV_FIRST || i > EV_COUNT || static_cast<size_t>(i) > lists.items().size()) return nullptr;
  Value& list = lists.arr()[static_cast<size_t>(i - 1)];
  return list.is_array() ? &list : nullptr;
}

// Begins-with with letter case significant; a non-string on either side matches nothing.
bool value_begins_with(const Value& stored, const Value& given) {
  return stored.is_string() && given.is_string() && begins_with(stored.str(), given.str());
}

bool contains(const Array& list, const Value& entry) {
  return std::any_of(list.begin(), list.end(), [&](const Value& e) { return e.same(entry); });
}

// Tells, entry by entry in the order of a snapshot of a list, whether the list still holds the
// entry. While the list only loses entries and gains new ones at its end, each entry is found
// at or after the place of the one before, so a walk over the whole snapshot looks at each
// list entry about once; an entry not found there is looked for in the whole list.
class StillListed {
 public:
  explicit StillListed(const Value& list) : list_(list) {}
  bool operator()(const Value& entry) {
    const Array& now = list_.items();
    for (size_t k = next_; k < now.size(); ++k)
      if (now[k].same(entry)) {
        next_ = k + 1;
        return true;
      }
    return contains(now, entry);
  }

 private:
  const Value& list_;
  size_t next_ = 0;
};

void register_range(int first, int last) {
  for (int n = first; n <= last; ++n) {
    Value args[] = {Value(n), Value(event_address(n)), ZB_SERTYPE(), sysmem(SM_NET_NAME)};
    ZB_SYSADD(Args(args, 4));
  }
}

bool is_empty_name(const Value& v) { return !v.is_string() || trim(v.str()).empty(); }

// A net server's pending start functions: each called once, with ZB_AS kept, then cleared.
void run_start_functions() {
  for (int s : kStartFunctionSlots) {
    Value name = sysmem(s);
    if (is_empty_name(name)) continue;
    {
      ActiveServerGuard keep;
      call_function(trim(name.str()));
    }
    sysmem(s) = Value("");
  }
}

}  // namespace

std::string_view event_address(int n) {
  if (n < EV_FIRST || n > EV_COUNT) return "";
  return kEventAddresses[static_cast<size_t>(n - 1)];
}

Value ZB_SYSON(Args) {
  sysmem(SM_SYS_SWITCH) = Value(true);
  return Value();
}

Value ZB_SYSOFF(Args) {
  sysmem(SM_SYS_SWITCH) = Value(false);
  return Value();
}

Value ZB_SYSSTATUS(Args) { return sysmem(SM_SYS_SWITCH); }

Value ZB_SFON(Args) {
  sysmem(SM_SYS_CONSENT) = Value(true);
  return Value();
}

Value ZB_SFOFF(Args) {
  sysmem(SM_SYS_CONSENT) = Value(false);
  return Value();
}

Value ZB_SYSADD(Args args) {
  Value* list = task_list(arg(args, 0));
  if (!list) return Value();
  list->arr().push_back(Value::array({arg(args, 1), arg(args, 2), arg(args, 3), as_global()}));
  return Value();
}

Value ZB_SYSDEL(Args args) {
  Value* list = task_list(arg(args, 0));
  if (!list) return Value();
  const Value& address = arg(args, 1);
  const Value& type = arg(args, 2);
  const Value& net = arg(args, 3);
  Array& entries = list->arr();
  std::erase_if(entries, [&](const Value& e) {
    return value_begins_with(field(e, SYS_ADDRESS), address) && field(e, SYS_TYPE).same(type) &&
           value_begins_with(field(e, SYS_NET), net);
  });
  return Value();
}

Value ZB_SYSRUN(Args args) {
  if (!sysmem(SM_SYS_SWITCH).logical()) return Value(true);
  Value* found = task_list(arg(args, 0));
  if (!found) return Value(true);
  Value list = *found;  // keeps the list alive even if a reaction replaces ZB_SSSYS
  Value net = ZB_GETNETNAME();
  const Array snapshot = list.items();
  bool answer = true;
  StillListed listed(list);
  for (const Value& entry : snapshot) {
    if (!listed(entry)) continue;  // removed by an earlier reaction
    if (!value_same_name(field(entry, SYS_NET), net)) continue;
    const Value& address = field(entry, SYS_ADDRESS);
    {
      ActiveServerGuard keep;
      as_global() = field(entry, SYS_SERVER);
      if (address.is_string()) callr(address.str());
    }
    answer = sysmem(SM_SYS_CONSENT).logical();
    sysmem(SM_SYS_CONSENT) = Value(true);
  }
  return Value(answer);
}

Value ZB_SRDATA(Args) {
  register_range(EV_FIRST, EV_LAST_DATA);
  return Value();
}

Value ZB_SRCODE(Args) {
  register_range(EV_FIRST_CODE, EV_LAST_CODE);
  return Value();
}

Value ZB_SRVETO(Args) {
  register_range(EV_FIRST_VETO, EV_COUNT);
  return Value();
}

Value ZB_SYSWORK(Args) {
  int t = static_cast<int>(ZB_SERTYPE().integer());
  switch (t) {
    case ST_PROCEDURE:
    case ST_CLASS:
    case ST_SLAVE:
    case ST_MASTER: {
      Value member[] = {ZB_SERNAME(), Value(t), ZB_SEREIGEN()};
      ZB_SASER(Args(member, 3));
      return Value(true);
    }
    case ST_NETWORK:
      ZB_SNEWNET();
      run_start_functions();
      return Value(true);
    case ST_DATA:
    case ST_SUPER_DATA:
      ZB_SRDATA();
      return Value(false);
    case ST_CODE:
    case ST_SUPER_CODE:
      ZB_SRCODE();
      return Value(false);
    case ST_VETO:
    case ST_SUPER_VETO:
      ZB_SRVETO();
      return Value(false);
    case ST_DOUBLES:
      ZB_SRDATA();
      ZB_SRCODE();
      ZB_SRVETO();
      return Value(false);
    default:  // "CONNECTION" and unknown type words
      return Value(true);
  }
}

void register_systask_functions() {
  register_functions({{"ZB_SYSON", ZB_SYSON},
                      {"ZB_SYSOFF", ZB_SYSOFF},
                      {"ZB_SYSSTATUS", ZB_SYSSTATUS},
                      {"ZB_SFON", ZB_SFON},
                      {"ZB_SFOFF", ZB_SFOFF},
                      {"ZB_SYSADD", ZB_SYSADD},
                      {"ZB_SYSDEL", ZB_SYSDEL},
                      {"ZB_SYSRUN", ZB_SYSRUN},
                      {"ZB_SRDATA", ZB_SRDATA},
                      {"ZB_SRCODE", ZB_SRCODE},
                      {"ZB_SRVETO", ZB_SRVETO},
                      {"ZB_SYSWORK", ZB_SYSWORK}});
}

}  // namespace zb
