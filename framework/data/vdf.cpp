/*
 * Keeps one open record table whose state sits in ZB_SYSMEM, so each call takes up where the last
 * one left off. ZB_OVDF turns a registration into subshell ids, field definitions and a count;
 * adding, deleting, loading and storing then work from those ids and the current number. Values
 * travel through globals: ZB_LR fills them, ZB_UR writes them back. The searches are built from
 * navigation plus ZB_LR, so they move the current record and overwrite the field globals. The
 * count is adjusted by hand, so electrons that other functions put into the data subshell are not
 * counted until the next open.
 */
#include "framework/data/vdf.h"

#include <string>
#include <vector>

#include "framework/core/eval.h"
#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/rterror.h"
#include "framework/core/state.h"
#include "framework/core/trace.h"
#include "framework/data/address.h"
#include "framework/data/atoms.h"
#include "framework/data/model.h"
#include "framework/data/record_index.h"

namespace zb {
namespace {

constexpr AddressRule kVdfRule{false, NameTest::kNameMatches, NameTest::kNameMatches,
                               NameTest::kNameMatches};

Value& registrations() {
  static Value& r = global("ZB_VDFSA");
  return r;
}
Value& areas() {
  static Value& r = global("ZB_AREAS");
  return r;
}

int64_t number_in(int n) { return sysmem(n).integer(); }
void set_number(int n, int64_t v) { sysmem(n) = Value(v); }
int64_t current_no() { return number_in(SM_VDF_RECNO); }
int64_t record_count() { return number_in(SM_VDF_RECCOUNT); }

// The ids kept in three consecutive ZB_SYSMEM slots; 0 reads as "resolved to nothing".
SubshellIds ids_in(int first) {
  auto id = [](const Value& v) { return is_number_equal(v, 0) ? Value() : v; };
  return {id(sysmem(first)), id(sysmem(first + 1)), id(sysmem(first + 2))};
}
// Nil is written as 0, and ids_in turns it back. A data address whose shell does not resolve
// leaves, for example, 1, 0, 0.
void store_ids(int first, const SubshellIds& ids) {
  auto id = [](const Value& v) { return v.is_nil() ? Value(0) : v; };
  sysmem(first) = id(ids.atom);
  sysmem(first + 1) = id(ids.shell);
  sysmem(first + 2) = id(ids.subshell);
}
SubshellIds data_ids() { return ids_in(SM_VDF_REC_ATOM); }

// FIELD_TYPE_WIDTH split at the first two underscores; with fewer than two, type and width are
// empty.
Value parse_field(const Value& var_name) {
  const std::string& n = var_name.str();
  size_t u1 = n.find('_');
  // A missing first underscore hands npos on to u2, so the one test below covers both short forms:
  // PLAIN has no underscore, ONE_C only one.
  size_t u2 = u1 == std::string::npos ? u1 : n.find('_', u1 + 1);
  if (u2 == std::string::npos) return Value::array({n.substr(0, u1), "", ""});
  // For CODE_C_1_X, u1 is 4 and u2 is 6: the type is the one character at 5, and the width "1_X"
  // keeps its underscore.
  return Value::array({n.substr(0, u1), n.substr(u1 + 1, u2 - u1 - 1), n.substr(u2 + 1)});
}

// The blank value of a field: "" for type C, 0 for type N, nil for any other type.
Value blank_value(const Value& def) {
  const Value& type = field(def, FLD_TYPE);
  if (value_name_matches(type, Value("C"))) return Value("");
  if (value_name_matches(type, Value("N"))) return Value(0);
  return Value();
}

const Array& fields() { return records(sysmem(SM_VDF_FIELDS)); }

// The global of field `i` named `name`, remembered by position so that loading a record does not
// look names up again; created when `create` is set, else nullptr when missing.
Value* field_global(size_t i, const std::string& name, bool create) {
  struct Cached {
    std::string name;
    Value* global = nullptr;
  };
  // The cache outlives the open file, so a position may still hold the field of an earlier one.
  // The name check below catches that, and the entry is then replaced.
  static std::vector<Cached> cache;
  if (cache.size() <= i) cache.resize(i + 1);
  if (cache[i].global && cache[i].name == name) return cache[i].global;
  Value* g = create ? &global(name) : find_global(name);
  // A miss is not remembered, so a global created later is found on the next call.
  if (g) cache[i] = {name, g};
  return g;
}

// A field name usable as a global, or nullptr.
const std::string* field_name(const Value& def) {
  // A variable such as _N_2 gives an empty field name. ZB_LR and ZB_UR skip it, but it still takes
  // up its position in the record.
  const Value& name = field(def, FLD_NAME);
  return name.is_string() && !name.str().empty() ? &name.str() : nullptr;
}

// Looked up anew on each call, because electrons may be moved or deleted in between. Null when no
// record has the current number, which turns load and store into no-ops.
const Value* current_record() { return find_data_record(data_ids(), current_no()); }

// The parsed condition of a search, or nullptr after raising its error.
ExprPtr parse_condition(const Value& text, const char* op) {
  // raise can return, so both kinds of failure end in a null that the callers must turn into a
  // false search result.
  if (!text.is_string()) {
    raise(arg_error(op));
    return nullptr;
  }
  ParseResult parsed = parse_expression(text.str());
  if (!parsed.expr) raise(syntax_error(parsed.error));
  return parsed.expr;
}

// The condition reads the field globals, so ZB_LR has to run first. When the result is not
// logical, as with AGE + 1, the value that raise returns decides.
bool holds(const ExprPtr& condition, const char* op) {
  Value r = evaluate(condition);
  if (r.is_logical()) return r.logical();
  return raise(arg_error(op, 1066)).logical();
}

// Loads and tests `n` records starting at the current one, moving on after each miss. Sets the
// search result; the matching (or last tested) record stays current.
void search_from_current(const ExprPtr& condition, int64_t n, const char* op) {
  for (int64_t i = 0; i < n; ++i) {
    ZB_LR({});
    if (holds(condition, op)) {
      sysmem(SM_SEARCH_RESULT) = Value(true);
      return;
    }
    // On the last record this stays put, so a search without a match over three records goes 1, 2,
    // 3 and ends with 3 current and loaded.
    ZB_GOTONR({});
  }
  sysmem(SM_SEARCH_RESULT) = Value(false);
}

void show_registration(Args args) {
  auto address = [&](size_t first) {
    return text_of(arg(args, first)) + " " + text_of(arg(args, first + 1)) + " " +
           text_of(arg(args, first + 2));
  };
  trace_screen({" Creating New Virtual Data File...", "", "",
                "     File Name :" + text_of(arg(args, 0)), "     Details in :" + address(1),
                "     Data in :" + address(4)});
}

void show_open(const Value& name) {
  std::vector<std::string> lines = {" Open Virtual Data File...", "  " + text_of(name),
                                    "     Details :"};
  for (const Value& def : fields())
    for (int s : {FLD_NAME, FLD_TYPE, FLD_WIDTH}) lines.push_back(text_of(field(def, s)) + " ");
  trace_screen(lines);
}

// `first` is the atom's slot; the shell and subshell must follow it directly, as VdfSlot numbers
// them.
SubshellIds resolve_at(const Value& reg, int first) {
  return resolve_address(field(reg, first), field(reg, first + 1), field(reg, first + 2), kVdfRule);
}

}  // namespace

const Value* find_vdf_registration(const Value& name) {
  if (!name.is_string()) return nullptr;
  // Asking for PEOPLE matches both PEOPLEX and PEOPLE; the one registered later wins.
  static MatchCache answers(MatchCache::Wins::kLast);
  const Value& registry = registrations();
  size_t p = answers.find(registry, name.str(), [&](const Value& rec) {
    const Value& stored = field(rec, VDF_NAME);
    return stored.is_string() && begins_with(stored.str(), name.str());
  });
  return p == MatchCache::npos ? nullptr : &registry.items()[p];
}

// Nothing is resolved or checked here, so the subshells may be created after the registration. A
// repeated name adds a second record, which then takes precedence.
Value ZB_NVDF(Args args) {
  append_record(registrations(), {arg(args, 0), arg(args, 1), arg(args, 2), arg(args, 3),
                                  arg(args, 4), arg(args, 5), arg(args, 6)});
  if (tracing()) show_registration(args);
  return Value();
}

Value ZB_OVDF(Args args) {
  const Value& name = arg(args, 0);
  const Value& open = sysmem(SM_VDF_NAME);
  if (name.is_string() && open.is_string() && begins_with(open.str(), name.str())) return Value();
  const Value* found = find_vdf_registration(name);
  if (!found) return Value();
  Value reg = *found;
  append_record(areas(), {sysmem(SM_VDF_AREA), name});
  // The name is kept as passed, not as registered: after opening with PEOP, ZB_GAVDFNAME gives
  // PEOP, and a call with PEOPLE opens again.
  sysmem(SM_VDF_NAME) = name;
  SubshellIds data = resolve_at(reg, VDF_DATA_ATOM);
  SubshellIds details = resolve_at(reg, VDF_DETAILS_ATOM);
  store_ids(SM_VDF_REC_ATOM, data);
  store_ids(SM_VDF_STRUCT_ATOM, details);
  Value& defs = sysmem(SM_VDF_FIELDS);
  // Definitions left from a file that was not closed stay in front, and ZB_ADDNR then makes values
  // for them too.
  if (!defs.is_array()) defs = Value::array();
  // The order of the variables in ZB_VARS fixes each field's position in the record arrays.
  // Electrons of other types define no field.
  if (details.found())
    for (const Value& var : records(vars_registry()))
      if (owned_by(var, details) && is_number_equal(field(var, VAR_TYPE), ET_VARIABLE))
        defs.arr().push_back(parse_field(field(var, VAR_NAME)));
  // ZB_LR and ZB_UR do nothing until navigation, a search or ZB_ADDNR makes a record current.
  set_number(SM_VDF_RECNO, 0);
  set_number(SM_VDF_RECCOUNT, count_data_records(data));
  if (tracing()) show_open(name);
  return Value();
}

// The subshell ids, record number and count stay as they are until the next open replaces them.
Value ZB_CVDF(Args) {
  sysmem(SM_VDF_NAME) = Value("");
  sysmem(SM_VDF_AREA) = Value(0);
  sysmem(SM_VDF_FIELDS) = Value::array();
  return Value();
}

Value ZB_SAREA(Args args) {
  sysmem(SM_VDF_AREA) = arg(args, 0);
  return Value();
}
Value ZB_GAANUM(Args) { return sysmem(SM_VDF_AREA); }
Value ZB_GAVDFNAME(Args) { return sysmem(SM_VDF_NAME); }

Value ZB_ADDNR(Args) {
  if (!data_ids().found()) return Value();
  Value values = Value::array();
  for (const Value& def : fields()) values.arr().push_back(blank_value(def));
  // The new number comes from the kept count. If another function has moved an electron into the
  // data subshell, a count of 3 becomes 4 although the new record is the fifth there.
  int64_t count = record_count() + 1;
  set_number(SM_VDF_RECCOUNT, count);
  set_number(SM_VDF_RECNO, count);
  append_electron(sysmem(SM_VDF_REC_ATOM), sysmem(SM_VDF_REC_SHELL), sysmem(SM_VDF_REC_SUBSHELL),
                  Value(int{ET_DATA_BLOCK}), Value("DATA_BLOCK"), values);
  return Value();
}

Value ZB_DELTR(Args) {
  int64_t current = current_no();
  // The position is one-based, with 0 for no such record, hence the p - 1 below.
  size_t p = data_record_position(data_ids(), current);
  if (!p) return Value();
  Array& vars = vars_registry().arr();
  vars.erase(vars.begin() + static_cast<std::ptrdiff_t>(p - 1));
  // The array was changed directly, so the change must be announced before the next record lookup.
  note_vars_changed();
  // The record before the deleted one becomes current, so ZB_GOTONR leads to the one that followed
  // it. Deleting record 1 leaves 0, no current record.
  set_number(SM_VDF_RECNO, current - 1);
  set_number(SM_VDF_RECCOUNT, record_count() - 1);
  return Value();
}

Value ZB_GOTOFR(Args) {
  if (record_count() >= 1) set_number(SM_VDF_RECNO, 1);
  return Value();
}
Value ZB_GOTOLR(Args) {
  set_number(SM_VDF_RECNO, std::max<int64_t>(record_count(), 0));
  return Value();
}
Value ZB_GOTONR(Args) {
  // From 0 this goes to record 1, and at the count it stays, which search_from_current relies on.
  if (current_no() < record_count())
    set_number(SM_VDF_RECNO, std::max<int64_t>(current_no(), 0) + 1);
  return Value();
}
Value ZB_GOTOPR(Args) {
  if (current_no() > 1) set_number(SM_VDF_RECNO, current_no() - 1);
  return Value();
}
Value ZB_GRN(Args) { return sysmem(SM_VDF_RECNO); }
Value ZB_GRC(Args) { return sysmem(SM_VDF_RECCOUNT); }

Value ZB_LR(Args) {
  const Value* rec = current_record();
  if (!rec) return Value();
  // Held in a local, so the record is not looked at again once globals start to change.
  Value values = field(*rec, VAR_VALUE);
  const Array& defs = fields();
  for (size_t i = 0; i < defs.size(); ++i)
    if (const std::string* name = field_name(defs[i]))
      *field_global(i, *name, true) = field(values, static_cast<int>(i + 1));
  return Value();
}

Value ZB_UR(Args) {
  const Value* rec = current_record();
  if (!rec) return Value();
  // The copy shares its array with the record, so writing through `a` below changes ZB_VARS
  // itself.
  Value values = field(*rec, VAR_VALUE);
  if (!values.is_array()) return Value();
  const Array& defs = fields();
  Array& a = values.arr();
  if (a.size() < defs.size()) a.resize(defs.size());
  for (size_t i = 0; i < defs.size(); ++i)
    if (const std::string* name = field_name(defs[i]))
      if (Value* g = field_global(i, *name, false)) a[i] = *g;
  return Value();
}

Value ZB_SEARABOUT(Args args) {
  const Value& condition = arg(args, 0);
  // Stored before any check, so a condition that fails to parse is also what ZB_SEAROTHER will
  // pick up.
  sysmem(SM_SEARCH_COND) = condition;
  ZB_GOTOFR({});
  int64_t count = record_count();
  // With no records the condition is not even parsed, so a faulty one raises no error here.
  if (count < 1) {
    sysmem(SM_SEARCH_RESULT) = Value(false);
    return Value();
  }
  ExprPtr parsed = parse_condition(condition, "ZB_SEARABOUT");
  if (!parsed) {
    sysmem(SM_SEARCH_RESULT) = Value(false);
    return Value();
  }
  search_from_current(parsed, count, "ZB_SEARABOUT");
  return Value();
}

Value ZB_SEAROTHER(Args) {
  Value condition = sysmem(SM_SEARCH_COND);
  int64_t current = current_no(), count = record_count();
  if (current >= count || !condition.is_string()) {
    sysmem(SM_SEARCH_RESULT) = Value(false);
    return Value();
  }
  ExprPtr parsed = parse_condition(condition, "ZB_SEAROTHER");
  if (!parsed) {
    sysmem(SM_SEARCH_RESULT) = Value(false);
    return Value();
  }
  // Steps off the current record first, so the last match is not found again. With 3 records and a
  // match at 1, it moves to 2 and tests 3 - 2 + 1 = 2 records.
  ZB_GOTONR({});
  search_from_current(parsed, count - current_no() + 1, "ZB_SEAROTHER");
  return Value();
}

Value ZB_TAR(Args) { return sysmem(SM_SEARCH_RESULT); }

void register_vdf_functions() {
  register_functions({{"ZB_NVDF", ZB_NVDF},
                      {"ZB_OVDF", ZB_OVDF},
                      {"ZB_CVDF", ZB_CVDF},
                      {"ZB_SAREA", ZB_SAREA},
                      {"ZB_GAANUM", ZB_GAANUM},
                      {"ZB_GAVDFNAME", ZB_GAVDFNAME},
                      {"ZB_ADDNR", ZB_ADDNR},
                      {"ZB_DELTR", ZB_DELTR},
                      {"ZB_GOTOFR", ZB_GOTOFR},
                      {"ZB_GOTOLR", ZB_GOTOLR},
                      {"ZB_GOTONR", ZB_GOTONR},
                      {"ZB_GOTOPR", ZB_GOTOPR},
                      {"ZB_GRN", ZB_GRN},
                      {"ZB_GRC", ZB_GRC},
                      {"ZB_LR", ZB_LR},
                      {"ZB_UR", ZB_UR},
                      {"ZB_SEARABOUT", ZB_SEARABOUT},
                      {"ZB_SEAROTHER", ZB_SEAROTHER},
                      {"ZB_TAR", ZB_TAR}});
}

}  // namespace zb
