// Parsed expression forms (internal to the evaluator).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "framework/core/eval.h"
#include "framework/core/functions.h"
#include "framework/core/value.h"

namespace zb {

// Locals of one code-block invocation; `parent` is the invocation the block was made in.
struct Env {
  std::vector<Value> locals;
  std::shared_ptr<Env> parent;
};
using EnvPtr = std::shared_ptr<Env>;

struct Expr {
  SourcePlace place;  // where the form was written; errors it raises point there
  virtual ~Expr() = default;
  virtual Value eval(const EnvPtr& env) const = 0;
  // Assignable forms override this; others are never parsed as targets.
  virtual Value assign(const EnvPtr&, Value v) const { return v; }
};

enum class BinOp { Add, Sub, Mul, Div, Mod, Eq, ExactEq, Ne, Lt, Le, Gt, Ge, In, And, Or };

// Each form is made at the place `at` of its source.
ExprPtr make_const(Value v, SourcePlace at = {});
ExprPtr make_global(std::string name, SourcePlace at);
ExprPtr make_local(int depth, int index, std::string name, SourcePlace at);
ExprPtr make_call(std::string name, std::vector<ExprPtr> args, SourcePlace at);
ExprPtr make_iif(ExprPtr cond, ExprPtr a, ExprPtr b, SourcePlace at);
ExprPtr make_array(std::vector<ExprPtr> items, SourcePlace at);
ExprPtr make_index(ExprPtr base, ExprPtr index, SourcePlace at);
ExprPtr make_block(int nparams, std::vector<ExprPtr> body, std::string text, SourcePlace at);
ExprPtr make_binary(BinOp op, ExprPtr a, ExprPtr b, SourcePlace at);
ExprPtr make_not(ExprPtr a, SourcePlace at);
ExprPtr make_negate(ExprPtr a, SourcePlace at);
ExprPtr make_assign(ExprPtr target, ExprPtr value, SourcePlace at);

// Operators, shared with the built-in functions.
Value binary_op(BinOp op, const Value& a, const Value& b);

}  // namespace zb
