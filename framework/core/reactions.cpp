#include "framework/core/reactions.h"

#include "framework/core/eval.h"
#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/registries.h"
#include "framework/core/trace.h"

namespace zb {
namespace {

// The address of a well-formed entry, as ZB_GRFUNC compares it (untrimmed) ...
bool entry_address(const Value& e, std::string&, std::string_view& key) {
  if (!e.is_array() || e.items().size() < 3) return false;
  const Value& a = e.items()[RS_ADDRESS - 1];
  if (!a.is_string()) return false;
  key = a.str();
  return true;
}

// ... and as ZB_CALLR compares it (trimmed).
bool entry_trimmed_address(const Value& e, std::string& scratch, std::string_view& key) {
  if (!entry_address(e, scratch, key)) return false;
  key = trim(key);
  return true;
}

FirstIndex& exact_index() {
  static FirstIndex index(RS_SERVER, entry_address, FirstIndex::Case::kFold);
  return index;
}

FirstIndex& trimmed_index() {
  static FirstIndex index(RS_SERVER, entry_trimmed_address, FirstIndex::Case::kFold);
  return index;
}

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
  const Value& registry = address_registry();
  size_t p = exact_index().find(registry, address.str(), as_global());
  if (p == FirstIndex::npos) return Value();
  return registry.items()[p].items()[RS_CALL - 1];
}

namespace {

// The position of the first entry of the active server whose trimmed, upper-cased address
// equals `address`, npos when none.
size_t find_entry(std::string_view address) {
  return trimmed_index().find(address_registry(), address, as_global());
}

std::string with_arguments(const Value& call, std::string_view arguments) {
  std::string s = text_of(call);
  s.resize(s.size() >= 2 ? s.size() - 2 : 0);
  s += trim(arguments);
  return s;
}

// The parsed form of the call string of the entry at `position`, kept per entry so that
// calling it again costs no text lookup; nullptr when the call string does not parse.
ExprPtr parsed_call(size_t position, const std::string& call) {
  struct Parsed {
    std::string text;
    ExprPtr expr;
  };
  static std::vector<Parsed> parsed;
  static uint64_t generation = 0;
  if (generation != trimmed_index().generation()) {
    parsed.clear();
    generation = trimmed_index().generation();
  }
  if (position >= parsed.size()) parsed.resize(position + 1);
  Parsed& p = parsed[position];
  if (!p.expr || p.text != call) {
    ParseResult r = parse_expression(call);
    if (!r.expr) return nullptr;
    p = Parsed{call, r.expr};
  }
  return p.expr;
}

Value call_by_address(std::string_view text) {
  size_t paren = text.find('(');
  size_t p = find_entry(trim(text.substr(0, paren)));
  if (p == FirstIndex::npos) return Value();
  const Value& call = address_registry().items()[p].items()[RS_CALL - 1];
  if (paren != std::string_view::npos) return eval(with_arguments(call, text.substr(paren)));
  if (!call.is_string()) return eval(call.display());
  // A copy: the reaction may register more entries and so drop the kept forms.
  ExprPtr expr = parsed_call(p, call.str());
  return expr ? evaluate(expr) : eval(call.str());
}

}  // namespace

Value resolve_call(std::string_view text) {
  size_t paren = text.find('(');
  std::string_view arguments = paren == std::string_view::npos ? "" : text.substr(paren);
  size_t p = find_entry(trim(text.substr(0, paren)));
  if (p == FirstIndex::npos) return Value();
  const Value& call = address_registry().items()[p].items()[RS_CALL - 1];
  return arguments.empty() ? call : Value(with_arguments(call, arguments));
}

Value ZB_CALLR(Args args) {
  restore_work_area();
  const Value& text = arg(args, 0);
  if (!text.is_string()) return Value();
  return call_by_address(text.str());
}

Value callr(std::string_view text) {
  restore_work_area();
  return call_by_address(text);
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
