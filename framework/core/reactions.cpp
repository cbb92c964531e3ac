#include "framework/core/reactions.h"

#include "framework/core/eval.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/registries.h"
#include "framework/core/names.h"
#include "framework/core/trace.h"

namespace zb {
namespace {



bool same_server(const Value& entry_server) { return entry_server.same(as_global()); }

}  // namespace

Value ZB_NEWR(Args args) {
  const Value& call = arg(args, 0);
  const Value& address = arg(args, 1);
  if (!address_registry().is_array()) address_registry() = Value::array();
  address_registry().arr().push_back(Value::array({as_global(), call, address}));
  if (tracing())
    trace_screen({" Creating New RESISTANCE...", "", "",
                  trace_label(" FUNCTION NAME", 30, call.display()),
                  trace_label(" RESISTANCE ADDRESS", 30, address.display())});
  return Value();
}

Value ZB_GRFUNC(Args args) {
  restore_work_area();
  const Value& address = arg(args, 0);
  if (!address.is_string()) return Value();
  for (const Value& e : address_registry().arr()) {
    if (!e.is_array() || e.arr().size() < 3) continue;
    const Value& a = e.arr()[RS_ADDRESS - 1];
    if (same_server(e.arr()[RS_SERVER - 1]) && a.is_string() && equal_upper(a.str(), address.str()))
      return e.arr()[RS_CALL - 1];
  }
  return Value();
}

namespace {

// The first entry of the active server whose trimmed, upper-cased address equals `address`.
const Value* find_entry(std::string_view address) {
  for (const Value& e : address_registry().arr()) {
    if (!e.is_array() || e.arr().size() < 3) continue;
    const Value& a = e.arr()[RS_ADDRESS - 1];
    if (same_server(e.arr()[RS_SERVER - 1]) && a.is_string() &&
        equal_upper(trim(a.str()), address))
      return &e;
  }
  return nullptr;
}

std::string with_arguments(const Value& call, std::string_view arguments) {
  std::string s = call.is_string() ? call.str() : call.display();
  s.resize(s.size() >= 2 ? s.size() - 2 : 0);
  s += trim(arguments);
  return s;
}

}  // namespace

Value resolve_call(std::string_view text) {
  size_t paren = text.find('(');
  std::string_view arguments = paren == std::string_view::npos ? "" : text.substr(paren);
  const Value* e = find_entry(trim(text.substr(0, paren)));
  if (!e) return Value();
  const Value& call = e->arr()[RS_CALL - 1];
  return arguments.empty() ? call : Value(with_arguments(call, arguments));
}

Value ZB_CALLR(Args args) {
  restore_work_area();
  const Value& text = arg(args, 0);
  if (!text.is_string()) return Value();
  std::string_view t = text.str();
  size_t paren = t.find('(');
  const Value* e = find_entry(trim(t.substr(0, paren)));
  if (!e) return Value();
  const Value& call = e->arr()[RS_CALL - 1];
  if (paren != std::string_view::npos) return eval(with_arguments(call, t.substr(paren)));
  return call.is_string() ? eval(call.str()) : eval(call.display());
}

Value callr(std::string_view text) {
  Value t(text);
  return ZB_CALLR(Args(&t, 1));
}

Value ZB_ADDRES(Args args) {
  Value& idle = idle_registry();
  if (!idle.is_array()) idle = Value::array();
  idle.arr().push_back(Value::array({as_global(), arg(args, 0)}));
  return Value();
}

void register_reaction_functions() {
  register_functions({{"ZB_NEWR", ZB_NEWR},
                      {"ZB_GRFUNC", ZB_GRFUNC},
                      {"ZB_CALLR", ZB_CALLR},
                      {"ZB_ADDRES", ZB_ADDRES}});
}

}  // namespace zb
