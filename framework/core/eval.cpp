// Evaluation of parsed expression forms, and the operators.
#include "framework/core/eval.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/core/expr.h"
#include "framework/core/frames.h"
#include "framework/core/globals.h"
#include "framework/core/grow_stack.h"
#include "framework/core/interrupt.h"
#include "framework/core/names.h"
#include "framework/core/rterror.h"

namespace zb {
namespace {

int& call_depth() {
  static int d = 0;
  return d;
}

struct CallDepth {
  bool ok;
  // Looks for an interrupt first, so that one thrown from here leaves the depth as it was.
  CallDepth() : ok((poll_interrupt(), ++call_depth() <= kMaxCallDepth)) {}
  ~CallDepth() { --call_depth(); }
};

// The evaluations in progress. An entry is written field by field in place, never copied
// whole from a temporary just written.
constinit GrowOnlyStack<ActiveEval> active_stack;

// Keeps an evaluation on the active stack for its lifetime.
struct Active {
  Active(const SourcePlace& place, std::string_view name, Args args) {
    ActiveEval& e = active_stack.push();
    e.place = &place;
    e.name = name;
    e.args = args;
  }
  ~Active() { --active_stack.live; }
  Active(const Active&) = delete;
  Active& operator=(const Active&) = delete;
};

// The operator or index being applied, while binary_op or slot runs for it (they evaluate no
// forms, so it is always the innermost evaluation). Set and cleared around the call rather than
// pushed, which keeps the common path to two stores.
const SourcePlace* applying = nullptr;

struct Applying {
  explicit Applying(const SourcePlace& place) { applying = &place; }
  ~Applying() { applying = nullptr; }
};

// Raises `error` with the form `at` (and its operands) on the active stack.
Value raise_at(const Expr& at, const ErrorRecord& error, Args operands = {}) {
  Active here(at.place, {}, operands);
  return raise(error);
}

const char* op_text(BinOp op);
int op_subcode(BinOp op);

// What an operator accepts, in words.
const char* op_expects(BinOp op) {
  switch (op) {
    case BinOp::Add:
      return "two numbers, two strings or a date and a number";
    case BinOp::Sub:
      return "two numbers, two strings, two dates or a date and a number";
    case BinOp::Mul:
    case BinOp::Div:
    case BinOp::Mod:
      return "two numbers";
    case BinOp::ExactEq:
      return "two values of the same type";
    case BinOp::Eq:
    case BinOp::Ne:
    case BinOp::Lt:
    case BinOp::Le:
    case BinOp::Gt:
    case BinOp::Ge:
      return "two numbers, two strings, two dates or two logicals";
    case BinOp::In:
      return "two strings";
    case BinOp::And:
    case BinOp::Or:
      return "two logicals";
  }
  return "other operands";
}

// `Op` on two integers where the result needs no other rule, with the operator known when
// compiling: sums, differences and products that fit, and comparisons.
template <BinOp Op>
constexpr bool kIntArith = Op == BinOp::Add || Op == BinOp::Sub || Op == BinOp::Mul;
template <BinOp Op>
constexpr bool kIntCompare =
    Op == BinOp::Lt || Op == BinOp::Le || Op == BinOp::Gt || Op == BinOp::Ge || Op == BinOp::Eq ||
    Op == BinOp::ExactEq || Op == BinOp::Ne;

template <BinOp Op>
[[gnu::always_inline]] inline bool integer_arith(int64_t x, int64_t y, int64_t& z) {
  if constexpr (Op == BinOp::Add) return !__builtin_add_overflow(x, y, &z);
  if constexpr (Op == BinOp::Sub) return !__builtin_sub_overflow(x, y, &z);
  if constexpr (Op == BinOp::Mul) return !__builtin_mul_overflow(x, y, &z);
  return false;
}

template <BinOp Op>
[[gnu::always_inline]] inline bool integer_compare(int64_t x, int64_t y) {
  if constexpr (Op == BinOp::Lt) return x < y;
  if constexpr (Op == BinOp::Le) return x <= y;
  if constexpr (Op == BinOp::Gt) return x > y;
  if constexpr (Op == BinOp::Ge) return x >= y;
  if constexpr (Op == BinOp::Ne) return x != y;
  return x == y;
}

ErrorRecord operand_error(BinOp op, const Value& a, const Value& b) {
  const Value both[] = {a, b};
  return arg_error(
      op_text(op), op_subcode(op),
      std::string(op_text(op)) + " expects " + op_expects(op) + "; got " + type_list(both));
}

ErrorRecord single_operand_error(const char* op, int subcode, const char* expects,
                                 const Value& got) {
  return arg_error(op, subcode,
                   std::string(op) + " expects " + expects + "; got " + type_name(got));
}

// A block would be entered too deep.
[[gnu::noinline, gnu::cold]] Value block_too_deep() {
  return raise(generic_error(EG_BOUND, 1300, "Call stack too deep", "EVAL"));
}

// Parameter slots of an invocation that lives on the stack of its call: a few inline, more on
// the heap.
class Slots {
 public:
  [[gnu::always_inline]] explicit Slots(size_t n) : n_(n) {
    p_ = n <= kInline ? reinterpret_cast<Value*>(inline_)
                      : static_cast<Value*>(::operator new(n * sizeof(Value)));
    std::uninitialized_value_construct_n(p_, n);
  }
  [[gnu::always_inline]] ~Slots() {
    std::destroy_n(p_, n_);
    if (p_ != reinterpret_cast<Value*>(inline_)) ::operator delete(p_);
  }
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  Value* data() { return p_; }

 private:
  static constexpr size_t kInline = 4;
  alignas(Value) unsigned char inline_[kInline * sizeof(Value)];
  Value* p_;
  size_t n_;
};

// Room for the parameters of a call that needs no more than a few, filled in place: the values
// are made where they stay. Destroys the first `count`.
struct FewSlots {
  static constexpr size_t kRoom = 4;
  alignas(Value) unsigned char bytes[kRoom * sizeof(Value)];
  size_t count = 0;
  FewSlots() = default;
  FewSlots(const FewSlots&) = delete;
  FewSlots& operator=(const FewSlots&) = delete;
  Value* data() { return reinterpret_cast<Value*>(bytes); }
  ~FewSlots() { std::destroy_n(data(), count); }
};

unsigned flags_of(const ExprPtr& e) { return e ? e->flags : 0; }

struct Const final : Expr {
  Value v;
  explicit Const(Value value) : v(std::move(value)) { pure = true; }
  Value eval(Env*) const override { return v; }
  const Value& get(Env*, Value&) const override { return v; }
  void exec(Env*) const override {}
};

struct Global final : Expr {
  std::string name;
  mutable Value* cached = nullptr;  // globals are never removed, so the address stays valid
  explicit Global(std::string n) : name(std::move(n)) {}
  // The global's value, or nullptr while it does not exist.
  Value* bound() const {
    if (!cached) cached = find_global(name);
    return cached;
  }
  Value eval(Env*) const override {
    if (cached) [[likely]]
      return *cached;
    return first_read();
  }
  [[gnu::noinline]] Value first_read() const {
    if (Value* v = bound()) return *v;
    return missing();
  }
  const Value& get(Env*, Value& tmp) const override {
    if (Value* v = bound()) return *v;
    tmp = missing();
    return tmp;
  }
  void assign(Env*, Value v) const override { *bind() = std::move(v); }
  // The global, created as nil when it does not exist yet.
  Value* bind() const {
    if (!cached) [[unlikely]]
      cached = &global(name);
    return cached;
  }
  [[gnu::noinline, gnu::cold]] Value missing() const {
    return raise_at(*this, no_variable_error(name));
  }
};

struct Local final : Expr {
  int depth, index;
  std::string name;
  // The parser binds a parameter only inside its block, whose invocations always have it.
  Local(int d, int i, std::string n) : depth(d), index(i), name(std::move(n)) {
    pure = true;
    flags = kReadsLocal;
  }
  Value* find(Env* env) const {
    Env* e = env;
    for (int d = 0; e && d < depth; ++d) e = e->parent;
    if (!e || static_cast<size_t>(index) >= e->size) return nullptr;
    return &e->slots[static_cast<size_t>(index)];
  }
  Value eval(Env* env) const override {
    Value* v = find(env);
    return v ? *v : raise_at(*this, no_variable_error(name));
  }
  const Value& get(Env* env, Value& tmp) const override {
    if (Value* v = find(env)) return *v;
    tmp = raise_at(*this, no_variable_error(name));
    return tmp;
  }
  void exec(Env* env) const override {
    if (!find(env)) raise_at(*this, no_variable_error(name));
  }
  void assign(Env* env, Value v) const override {
    if (Value* slot = find(env)) *slot = std::move(v);
  }
};

// What a block literal runs, shared by every block made from it.
struct BlockCode {
  size_t nparams = 0;
  std::vector<ExprPtr> body;
  bool shared_env = false;            // the body makes blocks, which may keep its invocation
  bool writes_params = false;         // the body assigns to a parameter
  bool uses_params = false;           // the body names a parameter
  const Value* last_const = nullptr;  // the last form's value, when it is a constant
};

[[gnu::noinline]] Value run_forms(const BlockCode& c, Env* env) {
  const size_t n = c.body.size();
  if (n == 0) return Value();
  for (size_t i = 0; i + 1 < n; ++i) c.body[i]->exec(env);
  return c.body[n - 1]->eval(env);
}

inline Value run_body(const BlockCode& c, Env* env) {
  if (c.body.size() == 1) return c.body[0]->eval(env);
  return run_forms(c, env);
}

// The body's value where it is kept (a constant, a parameter, a global), else in `tmp`.
const Value& body_value(const BlockCode& c, Env* env, Value& tmp) {
  const size_t n = c.body.size();
  if (n == 0) return nil_value();
  for (size_t i = 0; i + 1 < n; ++i) c.body[i]->exec(env);
  // A constant changes nothing and raises nothing: its value is all there is to it.
  if (c.last_const) return *c.last_const;
  return c.body[n - 1]->get(env, tmp);
}

}  // namespace

// A block made by evaluating a block literal: its code and the invocation it was made in.
struct Closure {
  std::shared_ptr<const BlockCode> code;
  EnvPtr outer;
  mutable EnvPtr spare;  // a shared invocation that no block kept, reused by the next call

  Value operator()(Args args) const { return run(args); }

  Value run(Args args) const {
    const BlockCode& c = *code;
    const size_t n = c.nparams;
    if (!c.shared_env) {
      Slots slots(n);
      Value* s = slots.data();
      for (size_t i = 0; i < n && i < args.size(); ++i) s[i] = args[i];
      Env env;
      env.slots = s;
      env.size = n;
      env.parent = outer.get();
      return run_body(c, &env);
    }
    EnvPtr e = spare ? std::move(spare) : std::make_shared<SharedEnv>();
    e->own.resize(n);
    for (size_t i = 0; i < n && i < args.size(); ++i) e->own[i] = args[i];
    e->slots = e->own.data();
    e->size = n;
    e->parent = outer.get();
    e->keep = outer;
    Value result = run_body(c, e.get());
    if (e.use_count() == 1) {
      for (Value& v : e->own) v = Value();
      e->keep.reset();
      spare = std::move(e);
    }
    return result;
  }

  // Calls the block with each of `items` in turn, as `run` would with that item alone, until
  // a call gives .T.; the 1-based position of that item, or 0. One set of parameter slots
  // serves every call: nothing outside a call can see them, since the body makes no block.
  int64_t scan(const Array& items) const {
    const BlockCode& c = *code;
    const size_t n = c.nparams;
    Slots slots(n);
    Value* s = slots.data();
    Env env;
    env.slots = s;
    env.size = n;
    env.parent = outer.get();
    // What the calls share, read once: the forms cannot change the code they belong to.
    const ExprPtr* forms = c.body.data();
    const size_t nforms = c.body.size();
    // A body that names no parameter cannot tell what they hold: the items are not copied.
    const bool bind = n != 0 && c.uses_params;
    const bool clear = c.writes_params && n > 1;
    // The slots as a call with `item` alone starts with them.
    auto enter = [&](const Value& item) {
      if (bind) s[0] = item;
      if (clear)
        for (size_t k = 1; k < n; ++k) s[k] = Value();
    };
    if (nforms != 0 && c.last_const) {
      // Only the forms before the constant do anything; the constant is every call's result.
      const bool hit = c.last_const->logical();
      for (size_t i = 0; i < items.size(); ++i) {
        enter(items[i]);
        for (size_t f = 0; f + 1 < nforms; ++f) forms[f]->exec(&env);
        if (hit) return static_cast<int64_t>(i + 1);
      }
      return 0;
    }
    for (size_t i = 0; i < items.size(); ++i) {
      enter(items[i]);
      Value tmp;
      if (body_value(c, &env, tmp).logical()) return static_cast<int64_t>(i + 1);
    }
    return 0;
  }

  // Runs with `slots` (the arguments `given`, then nil up to the parameter count), which the
  // caller owns and lets the invocation use as its own where nothing can tell the difference.
  Value run_owned(Value* slots, Args given) const {
    const BlockCode& c = *code;
    if (c.shared_env || c.writes_params) return run(given);
    Env env;
    env.slots = slots;
    env.size = c.nparams;
    env.parent = outer.get();
    return run_body(c, &env);
  }
};

namespace {

struct Call final : Expr {
  std::string name;
  std::vector<ExprPtr> args;
  mutable FunctionEntry* cached = nullptr;           // entries live for the process
  mutable const DefinedFunction* defined = nullptr;  // what `cached` runs, when DEFINE made it
  mutable const BlockCode* code = nullptr;           // the code of `defined`'s block
  mutable unsigned version = 0;                      // of `cached` when `defined` was taken
  // Set when `defined`'s block makes no block and writes no parameter, and it and this call
  // need at most FewSlots::kRoom slots: the block then runs on slots made for it here, inside
  // `direct_outer`, the invocation the block was made in.
  mutable bool direct = false;
  mutable Env* direct_outer = nullptr;
  Call(std::string n, std::vector<ExprPtr> a) : name(std::move(n)), args(std::move(a)) {
    for (const auto& e : args) flags |= flags_of(e);
  }

  // The call itself would nest too deep.
  [[gnu::noinline, gnu::cold]] Value too_deep() const {
    return raise_at(*this, generic_error(EG_BOUND, 1300, "Call stack too deep", name));
  }

  // Runs `d` as DEFINE's registered function does, with the arguments written here. `d` stays
  // alive while it runs even if it is replaced meanwhile (see define_function).
  Value call_defined(Env* env) const {
    CallDepth outer;
    if (!outer.ok) return too_deep();
    const DefinedFunction& d = *defined;
    const BlockCode& c = *code;
    const size_t nargs = args.size();
    Slots slots(nargs > c.nparams ? nargs : c.nparams);
    Value* s = slots.data();
    for (size_t i = 0; i < nargs; ++i) s[i] = args[i]->eval(env);
    Args given(nargs ? s : nullptr, nargs);
    Active here(place, name, given);
    FrameGuard frame(d.procedure, d.line);
    CallDepth depth;
    if (!depth.ok) return block_too_deep();
    return d.closure->run_owned(s, given);
  }

  // call_defined for a `direct` block: the arguments are made in the slots the block reads.
  Value call_direct(Env* env) const {
    CallDepth outer;
    if (!outer.ok) return too_deep();
    // Read before the arguments run: they may define the function again.
    const DefinedFunction& d = *defined;
    const BlockCode& c = *code;
    Env* up = direct_outer;
    const size_t nparams = c.nparams;
    const size_t nargs = args.size();
    FewSlots slots;
    Value* s = slots.data();
    for (; slots.count < nargs; ++slots.count)
      new (s + slots.count) Value(args[slots.count]->eval(env));
    for (; slots.count < nparams; ++slots.count) new (s + slots.count) Value();
    Args given(nargs ? s : nullptr, nargs);
    Active here(place, name, given);
    FrameGuard frame(d.procedure, d.line);
    CallDepth depth;
    if (!depth.ok) return block_too_deep();
    Env e;
    e.slots = s;
    e.size = nparams;
    e.parent = up;
    return run_body(c, &e);
  }

  Value eval(Env* env) const override {
    // A defined function still registered as it was when it was last called here.
    if (defined && version == cached->version) return direct ? call_direct(env) : call_defined(env);
    return call_entry(env);
  }

  Value call_entry(Env* env) const {
    if (!cached) cached = find_function(name);
    if (!cached || !cached->fn) {
      cached = nullptr;
      defined = nullptr;
      return raise_at(*this, no_function_error(name));
    }
    if (version != cached->version) {
      const auto* d = cached->fn.target<DefinedFunction>();
      defined = d && d->closure ? d : nullptr;
      code = defined ? defined->closure->code.get() : nullptr;
      direct = code && !code->shared_env && !code->writes_params &&
               code->nparams <= FewSlots::kRoom && args.size() <= FewSlots::kRoom;
      direct_outer = defined ? defined->closure->outer.get() : nullptr;
      version = cached->version;
    }
    if (defined) return direct ? call_direct(env) : call_defined(env);
    CallDepth depth;
    if (!depth.ok) return too_deep();
    if (args.empty()) {
      Active here(place, name, Args());
      return cached->fn(Args());
    }
    const size_t n = args.size();
    Slots values(n);
    Value* v = values.data();
    for (size_t i = 0; i < n; ++i) v[i] = args[i]->eval(env);
    Args given(v, n);
    Active here(place, name, given);
    return cached->fn(given);
  }
};

struct Iif final : Expr {
  ExprPtr cond, a, b;
  Iif(ExprPtr c, ExprPtr x, ExprPtr y) : cond(std::move(c)), a(std::move(x)), b(std::move(y)) {
    flags = flags_of(cond) | flags_of(a) | flags_of(b);
  }
  Value eval(Env* env) const override {
    Value c = cond->eval(env);
    if (!c.is_logical())
      return raise_at(*this, single_operand_error("IIF", 1066, "a logical condition", c),
                      Args(&c, 1));
    return c.logical() ? a->eval(env) : b->eval(env);
  }
};

struct ArrayLit final : Expr {
  std::vector<ExprPtr> items;
  explicit ArrayLit(std::vector<ExprPtr> i) : items(std::move(i)) {
    for (const auto& e : items) flags |= flags_of(e);
  }
  Value eval(Env* env) const override {
    Array a;
    a.reserve(items.size());
    for (const auto& e : items) a.push_back(e->eval(env));
    return Value::array_from(std::move(a));
  }
};

struct Index final : Expr {
  ExprPtr base, index;
  Index(ExprPtr b, ExprPtr i) : base(std::move(b)), index(std::move(i)) {
    flags = flags_of(base) | flags_of(index);
  }
  Value eval(Env* env) const override {
    Value b = base->eval(env);
    Value i = index->eval(env);
    if (!i.is_number())
      return raise_at(*this, single_operand_error("array access", 1068, "a number as index", i),
                      Args(&i, 1));
    Applying here(place);
    return slot(b, i.integer());
  }
  void assign(Env* env, Value v) const override {
    Value b = base->eval(env);
    Value i = index->eval(env);
    if (!i.is_number()) {
      raise_at(*this, single_operand_error("array assign", 1069, "a number as index", i),
               Args(&i, 1));
      return;
    }
    Applying here(place);
    slot(b, i.integer()) = std::move(v);
  }
};

struct BlockLit final : Expr {
  std::shared_ptr<const BlockCode> code;
  std::string text;
  BlockLit(std::shared_ptr<const BlockCode> c, std::string t)
      : code(std::move(c)), text(std::move(t)) {
    flags = kMakesBlock;
    for (const auto& e : code->body) flags |= flags_of(e);
  }
  Value eval(Env* env) const override {
    auto block = std::make_shared<Block>();
    block->text = text;
    // A block is only made inside a shared invocation (or outside any), see BlockCode.
    block->call =
        Closure{code, env ? static_cast<SharedEnv*>(env)->shared_from_this() : EnvPtr(), EnvPtr()};
    return Value(BlockRef(block));
  }
};

struct Binary : Expr {
  BinOp op;
  ExprPtr a, b;
  Binary(BinOp o, ExprPtr x, ExprPtr y) : op(o), a(std::move(x)), b(std::move(y)) {
    flags = flags_of(a) | flags_of(b);
  }
};

// .AND. and .OR.: the right operand is evaluated only when the left one does not decide.
struct Logic final : Binary {
  using Binary::Binary;
  Value eval(Env* env) const override {
    Value l = a->eval(env);
    if (!l.is_logical()) return logic_error(l, Value());
    if (op == BinOp::And && !l.logical()) return Value(false);
    if (op == BinOp::Or && l.logical()) return Value(true);
    Value r = b->eval(env);
    if (!r.is_logical()) return logic_error(l, r);
    return r;
  }
  Value logic_error(const Value& l, const Value& r) const {
    const Value both[] = {l, r};
    return raise_at(*this, operand_error(op, l, r), both);
  }
};

// Every other operator, one class each so that two integers take their own short path.
template <BinOp Op>
struct BinaryOf final : Binary {
  // `x op n` with `x` a parameter of the block being run and `n` an integer constant: the
  // parameter's slot and the integer, read without a call.
  int slot = -1;
  int64_t n = 0;
  BinaryOf(ExprPtr x, ExprPtr y) : Binary(Op, std::move(x), std::move(y)) {
    const auto* l = dynamic_cast<const Local*>(a.get());
    const auto* r = dynamic_cast<const Const*>(b.get());
    if (l && l->depth == 0 && r && r->v.is_int()) {
      slot = l->index;
      n = r->v.integer();
    }
  }
  Value eval(Env* env) const override {
    if (slot >= 0 && env && static_cast<size_t>(slot) < env->size) {
      const Value& l = env->slots[slot];
      if (l.is_int()) {
        if constexpr (kIntArith<Op>) {
          if (int64_t z; integer_arith<Op>(l.integer(), n, z)) return Value(z);
        } else if constexpr (kIntCompare<Op>) {
          return Value(integer_compare<Op>(l.integer(), n));
        }
      }
    }
    return general(env);
  }

  [[gnu::noinline]] Value general(Env* env) const {
    // The left operand is read where it is kept only when the right one cannot change it.
    Value lt, rt;
    const Value* lp;
    if (b->pure) {
      lp = &a->get(env, lt);
    } else {
      lt = a->eval(env);
      lp = &lt;
    }
    const Value& l = *lp;
    const Value& r = b->get(env, rt);
    if (l.is_int() && r.is_int()) {
      if constexpr (kIntArith<Op>) {
        if (int64_t z; integer_arith<Op>(l.integer(), r.integer(), z)) return Value(z);
      } else if constexpr (kIntCompare<Op>) {
        return Value(integer_compare<Op>(l.integer(), r.integer()));
      }
    }
    Applying here(place);
    return binary_op(Op, l, r);
  }
};

struct Not final : Expr {
  ExprPtr a;
  explicit Not(ExprPtr x) : a(std::move(x)) { flags = flags_of(a); }
  Value eval(Env* env) const override {
    Value v = a->eval(env);
    if (!v.is_logical())
      return raise_at(*this, single_operand_error(".NOT.", 1077, "a logical", v), Args(&v, 1));
    return Value(!v.logical());
  }
};

struct Negate final : Expr {
  ExprPtr a;
  explicit Negate(ExprPtr x) : a(std::move(x)) { flags = flags_of(a); }
  Value eval(Env* env) const override {
    Value v = a->eval(env);
    if (!v.is_number())
      return raise_at(*this, single_operand_error("-", 1080, "a number", v), Args(&v, 1));
    return negated(v);
  }
  static Value negated(const Value& v) {
    if (v.is_int() && v.integer() != INT64_MIN) return Value(-v.integer());
    return Value(-v.number());
  }
};

struct Assign : Expr {
  ExprPtr target, value;
  Assign(ExprPtr t, ExprPtr v) : target(std::move(t)), value(std::move(v)) {
    flags = flags_of(target) | flags_of(value);
    if (dynamic_cast<const Local*>(target.get())) flags |= kAssignsLocal;
  }
  Value eval(Env* env) const override {
    Value v = value->eval(env);
    target->assign(env, v);
    return v;
  }
  void exec(Env* env) const override { target->assign(env, value->eval(env)); }
};

// `g := value`: the global is written without a virtual call.
struct SetGlobal final : Assign {
  const Global& to;
  SetGlobal(ExprPtr t, ExprPtr v)
      : Assign(std::move(t), std::move(v)), to(static_cast<const Global&>(*target)) {}
  Value eval(Env* env) const override {
    Value v = value->eval(env);
    to.assign(env, v);
    return v;
  }
  void exec(Env* env) const override {
    Value v = value->eval(env);
    *to.bind() = std::move(v);
  }
};

// `g := g + x` on a global string with a constant or a parameter `x`: evaluating `x` can change
// nothing, so the string grows in place instead of being copied twice.
struct AppendGlobal final : Assign {
  const Global& to;
  const Binary& sum;
  AppendGlobal(ExprPtr t, ExprPtr v)
      : Assign(std::move(t), std::move(v)),
        to(static_cast<const Global&>(*target)),
        sum(static_cast<const Binary&>(*value)) {}
  void exec(Env* env) const override {
    Value* s = static_cast<const Global&>(*sum.a).bound();
    if (!s || !s->is_string()) return Assign::exec(env);
    Value r = sum.b->eval(env);
    if (!r.is_string() || s->str().size() + r.str().size() > size_limits().string_bytes) {
      Value l = *s;
      Value v;
      {
        Applying here(sum.place);
        v = binary_op(BinOp::Add, l, r);
      }
      to.assign(env, std::move(v));
      return;
    }
    s->append_str(r.str());
  }
};
// --- operators ------------------------------------------------------------------------

const char* op_text(BinOp op) {
  switch (op) {
    case BinOp::Add:
      return "+";
    case BinOp::Sub:
      return "-";
    case BinOp::Mul:
      return "*";
    case BinOp::Div:
      return "/";
    case BinOp::Mod:
      return "%";
    case BinOp::Eq:
      return "=";
    case BinOp::ExactEq:
      return "==";
    case BinOp::Ne:
      return "!=";
    case BinOp::Lt:
      return "<";
    case BinOp::Le:
      return "<=";
    case BinOp::Gt:
      return ">";
    case BinOp::Ge:
      return ">=";
    case BinOp::In:
      return "$";
    case BinOp::And:
      return ".AND.";
    case BinOp::Or:
      return ".OR.";
  }
  return "?";
}

int op_subcode(BinOp op) {
  switch (op) {
    case BinOp::Add:
      return 1081;
    case BinOp::Sub:
      return 1082;
    case BinOp::Mul:
      return 1083;
    case BinOp::Div:
      return 1084;
    case BinOp::Mod:
      return 1085;
    case BinOp::Eq:
      return 1071;
    case BinOp::ExactEq:
      return 1070;
    case BinOp::Ne:
      return 1072;
    case BinOp::Lt:
      return 1073;
    case BinOp::Le:
      return 1074;
    case BinOp::Gt:
      return 1075;
    case BinOp::Ge:
      return 1076;
    case BinOp::In:
      return 1109;
    default:
      return 1078;
  }
}

Value arith(BinOp op, const Value& a, const Value& b) {
  if (a.is_int() && b.is_int()) {
    int64_t x = a.integer(), y = b.integer(), r;
    switch (op) {
      case BinOp::Add:
        if (integer_arith<BinOp::Add>(x, y, r)) return Value(r);
        break;
      case BinOp::Sub:
        if (integer_arith<BinOp::Sub>(x, y, r)) return Value(r);
        break;
      case BinOp::Mul:
        if (integer_arith<BinOp::Mul>(x, y, r)) return Value(r);
        break;
      case BinOp::Div:
        if (y == 0) return raise(zero_div_error("/"));
        if (y != -1 && x % y == 0) return Value(x / y);
        break;
      case BinOp::Mod:
        if (y == 0) return raise(zero_div_error("%"));
        if (y == -1) return Value(0);
        return Value(x % y);
      default:
        break;
    }
  }
  double x = a.number(), y = b.number();
  switch (op) {
    case BinOp::Add:
      return Value(x + y);
    case BinOp::Sub:
      return Value(x - y);
    case BinOp::Mul:
      return Value(x * y);
    case BinOp::Div:
      if (y == 0) return raise(zero_div_error("/"));
      return Value(x / y);
    case BinOp::Mod:
      if (y == 0) return raise(zero_div_error("%"));
      return Value(std::fmod(x, y));
    default:
      return Value();
  }
}

// Three-way comparison of two values of the same comparable type; false when not comparable.
bool compare(const Value& a, const Value& b, int& result) {
  if (a.is_number() && b.is_number()) {
    if (a.is_int() && b.is_int())
      result = a.integer() < b.integer() ? -1 : a.integer() > b.integer();
    else
      result = a.number() < b.number() ? -1 : a.number() > b.number();
    return true;
  }
  if (a.is_string() && b.is_string()) {
    int c = a.str().compare(b.str());
    result = c < 0 ? -1 : c > 0;
    return true;
  }
  if (a.is_date() && b.is_date()) {
    result = a.date().julian < b.date().julian ? -1 : a.date().julian > b.date().julian;
    return true;
  }
  if (a.is_logical() && b.is_logical()) {
    result = static_cast<int>(a.logical()) - static_cast<int>(b.logical());
    return true;
  }
  return false;
}

Value equality(BinOp op, const Value& a, const Value& b) {
  bool eq;
  if (a.is_nil() || b.is_nil()) {
    eq = a.is_nil() && b.is_nil();
  } else if (op == BinOp::ExactEq) {
    if ((a.is_array() || a.is_block()) || a.type() == b.type() || (a.is_number() && b.is_number()))
      eq = a.same(b);
    else
      return raise(operand_error(op, a, b));
  } else if (a.is_string() && b.is_string()) {
    eq = begins_with(a.str(), b.str());
  } else if (a.is_array() && b.is_array()) {
    eq = a.same(b);
  } else {
    int c;
    if (!compare(a, b, c)) return raise(operand_error(op, a, b));
    eq = c == 0;
  }
  return Value(op == BinOp::Ne ? !eq : eq);
}

}  // namespace

namespace {

// A date moved by a number of days (fractions dropped); a result outside the dates that can be
// shown, or a count that is not finite, is the operator's argument error.
Value shifted_date(BinOp op, Date d, const Value& days, bool back) {
  const bool finite = days.is_int() || std::isfinite(days.number());
  int64_t n = days.integer();
  Date out;
  if (finite && n != INT64_MIN && d.shifted(back ? -n : n, out)) return Value(out);
  return raise(arg_error(op_text(op), op_subcode(op),
                         "the date would fall before day 0 or after 12/31/9999"));
}

}  // namespace

Value binary_op(BinOp op, const Value& a, const Value& b) {
  switch (op) {
    case BinOp::Add:
      if (a.is_string() && b.is_string()) {
        if (a.str().size() + b.str().size() > size_limits().string_bytes)
          return raise(size_error("+"));
        return Value(a.str() + b.str());
      }
      if (a.is_date() && b.is_number()) return shifted_date(op, a.date(), b, false);
      if (a.is_number() && b.is_date()) return shifted_date(op, b.date(), a, false);
      break;
    case BinOp::Sub:
      if (a.is_string() && b.is_string()) {
        if (a.str().size() + b.str().size() > size_limits().string_bytes)
          return raise(size_error("-"));
        std::string_view l = rtrim(a.str());
        std::string r(l);
        r += b.str();
        r.append(a.str().size() - l.size(), ' ');
        return Value(r);
      }
      if (a.is_date() && b.is_date()) return Value(a.date().julian - b.date().julian);
      if (a.is_date() && b.is_number()) return shifted_date(op, a.date(), b, true);
      break;
    case BinOp::Eq:
    case BinOp::ExactEq:
    case BinOp::Ne:
      return equality(op, a, b);
    case BinOp::Lt:
    case BinOp::Le:
    case BinOp::Gt:
    case BinOp::Ge: {
      int c;
      if (!compare(a, b, c)) return raise(operand_error(op, a, b));
      bool r = op == BinOp::Lt   ? c < 0
               : op == BinOp::Le ? c <= 0
               : op == BinOp::Gt ? c > 0
                                 : c >= 0;
      return Value(r);
    }
    case BinOp::In:
      if (a.is_string() && b.is_string()) return Value(b.str().find(a.str()) != std::string::npos);
      return raise(operand_error(op, a, b));
    default:
      break;
  }
  if (a.is_number() && b.is_number()) return arith(op, a, b);
  return raise(operand_error(op, a, b));
}

namespace {

template <typename T, typename... A>
ExprPtr made_at(SourcePlace at, A&&... a) {
  auto e = std::make_shared<T>(std::forward<A>(a)...);
  e->place = std::move(at);
  return e;
}

const Value* constant(const ExprPtr& e) {
  const auto* c = dynamic_cast<const Const*>(e.get());
  return c ? &c->v : nullptr;
}

// Operators that give a value without error for any two numbers.
bool never_fails_on_numbers(BinOp op) {
  switch (op) {
    case BinOp::Add:
    case BinOp::Sub:
    case BinOp::Mul:
    case BinOp::Eq:
    case BinOp::ExactEq:
    case BinOp::Ne:
    case BinOp::Lt:
    case BinOp::Le:
    case BinOp::Gt:
    case BinOp::Ge:
      return true;
    default:
      return false;
  }
}

}  // namespace

ExprPtr make_const(Value v, SourcePlace at) { return made_at<Const>(std::move(at), std::move(v)); }
ExprPtr make_global(std::string name, SourcePlace at) {
  return made_at<Global>(std::move(at), std::move(name));
}
ExprPtr make_local(int depth, int index, std::string name, SourcePlace at) {
  return made_at<Local>(std::move(at), depth, index, std::move(name));
}
ExprPtr make_call(std::string name, std::vector<ExprPtr> args, SourcePlace at) {
  return made_at<Call>(std::move(at), std::move(name), std::move(args));
}
ExprPtr make_iif(ExprPtr c, ExprPtr a, ExprPtr b, SourcePlace at) {
  return made_at<Iif>(std::move(at), std::move(c), std::move(a), std::move(b));
}
ExprPtr make_array(std::vector<ExprPtr> items, SourcePlace at) {
  return made_at<ArrayLit>(std::move(at), std::move(items));
}
ExprPtr make_index(ExprPtr base, ExprPtr index, SourcePlace at) {
  return made_at<Index>(std::move(at), std::move(base), std::move(index));
}
ExprPtr make_block(int n, std::vector<ExprPtr> body, std::string text, SourcePlace at) {
  auto code = std::make_shared<BlockCode>();
  code->nparams = static_cast<size_t>(n);
  unsigned inside = 0;
  for (const auto& e : body) inside |= flags_of(e);
  code->body = std::move(body);
  if (!code->body.empty()) code->last_const = constant(code->body.back());
  code->shared_env = inside & kMakesBlock;
  code->writes_params = inside & kAssignsLocal;
  code->uses_params = inside & (kReadsLocal | kAssignsLocal);
  return made_at<BlockLit>(std::move(at), std::move(code), std::move(text));
}
ExprPtr make_binary(BinOp op, ExprPtr a, ExprPtr b, SourcePlace at) {
  const Value* x = constant(a);
  const Value* y = constant(b);
  if (x && y && x->is_number() && y->is_number() && never_fails_on_numbers(op))
    return make_const(binary_op(op, *x, *y), std::move(at));
  switch (op) {
#define ZB_BINARY(OP) \
  case BinOp::OP:     \
    return made_at<BinaryOf<BinOp::OP>>(std::move(at), std::move(a), std::move(b));
    ZB_BINARY(Add)
    ZB_BINARY(Sub)
    ZB_BINARY(Mul)
    ZB_BINARY(Div)
    ZB_BINARY(Mod)
    ZB_BINARY(Eq)
    ZB_BINARY(ExactEq)
    ZB_BINARY(Ne)
    ZB_BINARY(Lt)
    ZB_BINARY(Le)
    ZB_BINARY(Gt)
    ZB_BINARY(Ge)
    ZB_BINARY(In)
#undef ZB_BINARY
    case BinOp::And:
    case BinOp::Or:
      break;
  }
  return made_at<Logic>(std::move(at), op, std::move(a), std::move(b));
}
ExprPtr make_not(ExprPtr a, SourcePlace at) { return made_at<Not>(std::move(at), std::move(a)); }
ExprPtr make_negate(ExprPtr a, SourcePlace at) {
  if (const Value* x = constant(a); x && x->is_number())
    return make_const(Negate::negated(*x), std::move(at));
  return made_at<Negate>(std::move(at), std::move(a));
}
ExprPtr make_assign(ExprPtr t, ExprPtr v, SourcePlace at) {
  const auto* to = dynamic_cast<const Global*>(t.get());
  const auto* sum = dynamic_cast<const Binary*>(v.get());
  if (to && sum && sum->op == BinOp::Add) {
    const auto* from = dynamic_cast<const Global*>(sum->a.get());
    const Expr* x = sum->b.get();
    if (from && from->name == to->name &&
        (dynamic_cast<const Const*>(x) || dynamic_cast<const Local*>(x)))
      return made_at<AppendGlobal>(std::move(at), std::move(t), std::move(v));
  }
  if (to) return made_at<SetGlobal>(std::move(at), std::move(t), std::move(v));
  return made_at<Assign>(std::move(at), std::move(t), std::move(v));
}

Value evaluate(const ExprPtr& expr) { return expr->eval(nullptr); }

const SourcePlace& place_of(const ExprPtr& expr) { return expr->place; }

bool is_assignment(const ExprPtr& expr) { return dynamic_cast<const Assign*>(expr.get()); }

Value eval(std::string_view text) {
  ParseResult r = parse_expression(text);
  if (!r.expr) return raise(syntax_error(r.error));
  return evaluate(r.expr);
}

Value eval_block(const Value& block, Args args) {
  if (!block.is_block() || !block.block()->call)
    return raise(single_operand_error("EVAL", 1004, "a code block", block));
  CallDepth depth;
  if (!depth.ok) return block_too_deep();
  return block.block()->call(args);
}

int64_t scan_block(const Value& block, const Array& items) {
  const Closure* c = nullptr;
  if (block.is_block() && block.block()->call) c = block.block()->call.target<Closure>();
  if (c && !c->code->shared_env) {
    CallDepth depth;
    if (depth.ok) return c->scan(items);
  }
  for (size_t i = 0; i < items.size(); ++i)
    if (eval_block(block, Args(&items[i], 1)).logical()) return static_cast<int64_t>(i + 1);
  return 0;
}

void define_function(Value block, std::string procedure, int line) {
  static std::vector<NativeFn> replaced;
  if (call_depth() <= 1) replaced.clear();  // nothing but this DEFINE is running
  DefinedFunction d{std::move(block), procedure, line, nullptr};
  if (d.block.is_block() && d.block.block()->call)
    d.closure = d.block.block()->call.target<Closure>();
  if (FunctionEntry* f = find_function(procedure); f && f->fn) replaced.push_back(std::move(f->fn));
  register_function(procedure, std::move(d));
}

Value DefinedFunction::operator()(Args args) const {
  FrameGuard frame(procedure, line);
  return eval_block(block, args);
}

}  // namespace zb

namespace zb {

std::vector<ActiveEval> active_evals() {
  std::vector<ActiveEval> all(active_stack.view().begin(), active_stack.view().end());
  if (applying) all.push_back({applying, {}, {}});
  return all;
}

void reset_active_evals() {
  active_stack.live = 0;
  applying = nullptr;
}

const char* type_name(const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil:
      return "nil";
    case Value::Type::Logical:
      return "logical";
    case Value::Type::Number:
      return "number";
    case Value::Type::String:
      return "string";
    case Value::Type::Date:
      return "date";
    case Value::Type::Array:
      return "array";
    case Value::Type::Block:
      return "code block";
  }
  return "value";
}

std::string type_list(Args values) {
  if (values.empty()) return "no arguments";
  std::string s;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += i + 1 == values.size() ? " and " : ", ";
    s += type_name(values[i]);
  }
  return s;
}

std::string argument_detail(const ErrorRecord& error) {
  if (!error.detail.empty() || error.gencode != EG_ARG) return error.detail;
  const std::span<const ActiveEval> active = active_stack.view();
  for (auto it = active.rbegin(); it != active.rend(); ++it) {
    if (it->name.empty()) continue;
    const FunctionEntry* f = find_function(it->name);
    std::string_view wants = f ? std::string_view(f->signature) : std::string_view();
    wants = wants.substr(0, wants.find(" -> "));
    std::string s(it->name);
    if (wants.empty()) return s + " got " + type_list(it->args);
    return s + " expects " + std::string(wants) + "; got " + type_list(it->args);
  }
  return {};
}

}  // namespace zb
