// The expression evaluator that serves call strings, record-search conditions and zbsh.
//
// Forms: numbers, "strings" and 'strings', .T./.F., NIL, globals, calls NAME(args), array
// literals {1, "a", {}}, indexing a[1][2], code blocks {|x, y| expr, expr}, + - * / %,
// comparisons = == != <> # < <= > >=, $ (is contained in), .AND. .OR. .NOT. (and !),
// parentheses, and assignment := (to a global, a block parameter or an array slot).
// Parsed forms are cached by text, so evaluating the same text again does not re-parse it.
// Main thread only.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/value.h"

namespace zb {

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

// The result of parsing: the parsed form, or an error text naming what was expected.
struct ParseResult {
  ExprPtr expr;
  std::string error;  // empty when `expr` is set
};

// Parses `text` (cached by text). Never raises.
ParseResult parse_expression(std::string_view text);

// Evaluates a parsed form.
Value evaluate(const ExprPtr& expr);

// Parses (cached) and evaluates `text`. A syntax error is the run-time error "Syntax error"
// (generic code 7) naming what was expected; unknown functions and variables, and wrong
// argument types, are run-time errors too.
Value eval(std::string_view text);

// Runs a code block (or native block) with `args`; a non-block is an argument error.
Value eval_block(const Value& block, Args args);

// Deepest nesting of parentheses, brackets and braces the parser accepts, and deepest chain of
// nested block calls; beyond it the input is an error, not a stack overflow.
inline constexpr int kMaxNesting = 200;
inline constexpr int kMaxCallDepth = 1000;

}  // namespace zb
