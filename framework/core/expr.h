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
  virtual ~Expr() = default;
  virtual Value eval(const EnvPtr& env) const = 0;
  // Assignable forms override this; others are never parsed as targets.
  virtual Value assign(const EnvPtr& env, Value v) const { return v; }
};

enum class BinOp { Add, Sub, Mul, Div, Mod, Eq, ExactEq, Ne, Lt, Le, Gt, Ge, In, And, Or };

ExprPtr make_const(Value v);
ExprPtr make_global(std::string name);
ExprPtr make_local(int depth, int index, std::string name);
ExprPtr make_call(std::string name, std::vector<ExprPtr> args);
ExprPtr make_iif(ExprPtr cond, ExprPtr a, ExprPtr b);
ExprPtr make_array(std::vector<ExprPtr> items);
ExprPtr make_index(ExprPtr base, ExprPtr index);
ExprPtr make_block(int nparams, std::vector<ExprPtr> body, std::string text);
ExprPtr make_binary(BinOp op, ExprPtr a, ExprPtr b);
ExprPtr make_not(ExprPtr a);
ExprPtr make_negate(ExprPtr a);
ExprPtr make_assign(ExprPtr target, ExprPtr value);

// Operators, shared with the built-in functions.
Value binary_op(BinOp op, const Value& a, const Value& b);

}  // namespace zb
