/*
 * Turns an active call into a description of the visual step it was executing. The append calls
 * fill three global tables, and step_map_text joins them through the reaction address: the
 * procedure name selects a reaction, its address selects a goal and a base line, and the distance
 * from that base line selects the step. The text is built up along the way but returned just when
 * a step was found.
 */
#include "framework/errors/stepmap.h"

#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/reactions.h"
#include "framework/core/registries.h"

namespace zb {
namespace {

constexpr std::string_view kCrLf = "\r\n";

Value& res_table() {
  // The global is looked up once and the reference kept, so its slot must not move afterwards.
  static Value& t = global("ZB_ESRES");
  return t;
}
Value& goal_table() {
  static Value& t = global("ZB_ESGOAL");
  return t;
}
Value& step_table() {
  static Value& t = global("ZB_ESSTEP");
  return t;
}

// The first row of `rows` whose address slot is the same name as `address`, or nullptr.
const Value* first_row(const Value& rows, int address_slot, const Value& address) {
  return first_record(
      rows, [&](const Value& row) { return value_same_name(field(row, address_slot), address); });
}

// The reaction a call is attributed to: the first with the call string `name`, else the last.
const Value* attributed_reaction(const std::string& name) {
  const Value& list = address_registry();
  if (!list.is_array() || list.items().empty()) return nullptr;
  for (const Value& r : list.items()) {
    const Value& call = field(r, RS_CALL);
    if (call.is_string() && same_name(call.str(), name)) return &r;
  }
  // Code blocks and helper procedures have no reaction of their own, so an unmatched name falls
  // back to the last row.
  return &list.items().back();
}

// The first step of `address` covering `offset`, or nullptr.
const Value* covering_step(const Value& address, double offset) {
  const Value& rows = step_table();
  if (!rows.is_array()) return nullptr;
  for (const Value& row : rows.items()) {
    if (!value_same_name(field(row, ESS_ADDRESS), address)) continue;
    const Value& first = field(row, ESS_FIRST);
    const Value& last = field(row, ESS_LAST);
    // Both ends count, so a step of 120 to 120 covers exactly one line. With overlapping steps the
    // earlier row wins, even if a later one is narrower.
    if (first.is_number() && last.is_number() && first.number() <= offset &&
        offset <= last.number())
      return &row;
  }
  return nullptr;
}

Value append_row(Value& table, Value row) {
  // A table that does not hold an array is replaced by an empty one before the row is added.
  if (!table.is_array()) table = Value::array();
  table.arr().push_back(std::move(row));
  return Value();
}

}  // namespace

Value ZB_ESARES(Args args) {
  return append_row(res_table(), Value::array({arg(args, 0), arg(args, 1)}));
}

Value ZB_ESAGOAL(Args args) {
  return append_row(goal_table(), Value::array({arg(args, 0), arg(args, 1)}));
}

Value ZB_ESASTEP(Args args) {
  return append_row(step_table(),
                    Value::array({arg(args, 0), arg(args, 1), arg(args, 2), arg(args, 3)}));
}

std::string step_map_text(std::string_view procedure, double line) {
  const std::string name = std::string(procedure) + "()";
  const Value* reaction = attributed_reaction(name);
  if (!reaction) return "";
  const Value& address = field(*reaction, RS_ADDRESS);

  std::string text;
  bool goal_found = false;
  bool step_found = false;
  if (const Value* goal = first_row(goal_table(), ESG_ADDRESS, address)) {
    text += " Goal: " + text_of(field(*goal, ESG_GOAL)) + std::string(kCrLf);
    goal_found = true;
  }
  if (const Value* res = first_row(res_table(), ESR_ADDRESS, address)) {
    double offset = line - field(*res, ESR_BASE).number();
    if (goal_found) {
      // A step is looked up just for an address with a goal, so without a goal row the result is
      // empty.
      if (const Value* step = covering_step(address, offset)) {
        text += " Step: " + text_of(field(*step, ESS_DESCRIPTION)) + std::string(kCrLf);
        step_found = true;
      }
    }
    text += " Resistance: " + text_of(address) + std::string(kCrLf) + " ( " + name + " , " +
            format_number(line) + " ) " + std::string(kCrLf);
  }
  if (!trim(text).empty()) text = std::string(kCrLf) + " Called From: " + text;
  // Goal and resistance text gathered so far is discarded when no step covers the line.
  if (!step_found) return "";
  return text;
}

Value ZB_ESMAP(Args args) {
  const Value& procedure = arg(args, 0);
  return Value(step_map_text(text_of(procedure), arg(args, 1).number()));
}

}  // namespace zb
