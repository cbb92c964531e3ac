// Parsed expression forms (internal to the evaluator).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "framework/core/eval.h"
#include "framework/core/functions.h"
#include "framework/core/value.h"

namespace zb {

// The parameters of one code-block invocation; `parent` is the invocation the block was made
// in. An invocation whose body makes no block cannot be captured, so it lives on the stack of
// the call; one that can be captured is a SharedEnv, kept by the blocks made in it.
struct Env {
  Value* slots = nullptr;
  size_t size = 0;
  Env* parent = nullptr;
};

struct SharedEnv : Env, std::enable_shared_from_this<SharedEnv> {
  std::vector<Value> own;           // the slots
  std::shared_ptr<SharedEnv> keep;  // keeps `parent` alive
};
using EnvPtr = std::shared_ptr<SharedEnv>;

// What a form's subtree holds, for the block that contains it.
enum ExprFlags : unsigned {
  kMakesBlock = 1,    // a block literal: the invocation may be captured
  kAssignsLocal = 2,  // an assignment to a block parameter
  kReadsLocal = 4,    // a block parameter named
};

struct Expr {
  SourcePlace place;  // where the form was written; errors it raises point there
  unsigned flags = 0;
  virtual ~Expr() = default;
  bool pure = false;  // evaluating it changes nothing and raises nothing
  virtual Value eval(Env* env) const = 0;
  // The form's value: where it is kept when it has a place (a constant, a parameter, a global),
  // else in `tmp`.
  virtual const Value& get(Env* env, Value& tmp) const {
    tmp = eval(env);
    return tmp;
  }
  // Evaluates the form for its effect only.
  virtual void exec(Env* env) const { (void)eval(env); }
  // Assignable forms override this; others are never parsed as targets.
  virtual void assign(Env*, Value) const {}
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

struct Closure;

// A code block registered by name with DEFINE: each call runs as an active call of generated
// code named `procedure`, on the line where it was defined.
struct DefinedFunction {
  Value block;
  std::string procedure;
  int line = 0;
  const Closure* closure;  // the block's own code when the evaluator made it, else nullptr
  Value operator()(Args args) const;
};

// Registers `block` as the function `procedure` (upper case), defined on `line`. A definition
// that this replaces stays alive until no other call is in progress, since it may be running.
void define_function(Value block, std::string procedure, int line);

}  // namespace zb
