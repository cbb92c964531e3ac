// The expression evaluator that serves call strings, record-search conditions and zbsh.
//
// Forms: numbers, "strings" and 'strings', .T./.F., NIL, globals, calls NAME(args), array
// literals {1, "a", {}}, indexing a[1][2], code blocks {|x, y| expr, expr}, + - * / %,
// comparisons = == != <> # < <= > >=, $ (is contained in), .AND. .OR. .NOT. (and !),
// parentheses, and assignment := (to a global, a block parameter or an array slot).
// Parsed forms are cached by text, so evaluating the same text again does not re-parse it.
// Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/rterror.h"
#include "framework/core/value.h"

namespace zb {

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

// Where a parsed form was written: the text it was parsed from (shared by every form of one
// parse, and kept alive by them) and the byte offset of the form's first character in it.
struct SourcePlace {
  std::shared_ptr<const std::string> text;
  uint32_t offset = 0;
};

// The result of parsing: the parsed form, or an error naming what was expected.
struct ParseResult {
  ExprPtr expr;
  std::string error;     // "expected X at column N (found Y)"; empty when `expr` is set
  std::string expected;  // X: what the parser wanted, e.g. "\")\"" or "an expression"
  std::string found;     // Y: "end of text" or the quoted text at the error
  size_t offset = 0;     // byte offset of the error in the parsed text
};

// Parses `text` (cached by text). Never raises.
ParseResult parse_expression(std::string_view text);

// Evaluates a parsed form.
Value evaluate(const ExprPtr& expr);

// Where a parsed form was written.
const SourcePlace& place_of(const ExprPtr& expr);

// True when the parsed form is an assignment `target := value`.
bool is_assignment(const ExprPtr& expr);

// Parses (cached) and evaluates `text`. A syntax error is the run-time error "Syntax error"
// (generic code 7) naming what was expected; unknown functions and variables, and wrong
// argument types, are run-time errors too.
Value eval(std::string_view text);

// Runs a code block (or native block) with `args`; a non-block is an argument error.
Value eval_block(const Value& block, Args args);

// Calls `block` with each of `items` in turn, as eval_block does with that item alone, until
// a call gives .T.; returns the 1-based position of that item, or 0 when none does. The block
// may change `items`: the walk reads their number before each call.
int64_t scan_block(const Value& block, const Array& items);

// One evaluation in progress: a call while its function runs (its name and evaluated
// arguments), an operator or index while it is applied, or a failing name or operand while its
// error is being raised (the operand as `args`).
struct ActiveEval {
  const SourcePlace* place;
  std::string_view name;
  Args args;
};

// The evaluations in progress, outermost first. An error handler reads it to tell where the
// error happened. The places stay valid while the evaluation runs. Main thread only.
std::vector<ActiveEval> active_evals();

// Forgets every evaluation in progress: for a shell that has left an evaluation by unwinding
// out of its error handler.
void reset_active_evals();

// Type names as messages use them: "nil", "logical", "number", "string", "date", "array",
// "code block".
const char* type_name(const Value& v);

// The types of `values` in words: "no arguments", "string", "string and number",
// "number, string and nil".
std::string type_list(Args values);

// The detail of an argument error for people: "+ expects two numbers, two strings or a date
// and a number; got string and number". The error's own detail when it has one, else built from
// the innermost active call (its registered signature, when the registry knows one, and the
// types it was given); empty when neither is known.
std::string argument_detail(const ErrorRecord& error);

// Deepest nesting of parentheses, brackets and braces the parser accepts, and deepest chain of
// nested block calls; beyond it the input is an error, not a stack overflow.
inline constexpr int kMaxNesting = 200;
inline constexpr int kMaxCallDepth = 1000;

}  // namespace zb
