// Tokenizer and recursive-descent parser for the evaluator's expressions.
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "framework/core/expr.h"
#include "framework/core/names.h"

namespace zb {
namespace {

// End serves both for the end of the text and, after an error, for the state that makes the
// grammar methods unwind.
enum class Tok { End, Number, String, Ident, Logical, Nil, Op };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // operator text, identifier (upper-case), string contents
  Value value;       // number or logical
  size_t pos = 0;
};

// Each precedence level has its own method, which calls the next tighter one for its operands:
// ":=", OR, AND, NOT, comparisons, "+" and "-", "*" "/" "%", sign, index. In 1 + 2 * 3, additive()
// takes 1, then gets 2 * 3 whole from multiplicative(). One token of lookahead, tok_, drives every
// choice.
class Parser {
 public:
  // Reads the first token, because every grammar method expects tok_ to hold the token it starts
  // at.
  explicit Parser(std::string_view src)
      : text_(std::make_shared<const std::string>(src)), src_(*text_) {
    next();
  }

  // Text left over after a complete expression is an error: "a b" fails at column 3. The tree is
  // stored only on success, and parse_expression relies on that to tell the outcomes apart.
  ParseResult run() {
    ExprPtr e = expression();
    if (error_.empty() && tok_.kind != Tok::End) fail("end of expression");
    if (!error_.empty()) return result_;
    result_.expr = e;
    return result_;
  }

 private:
  // The parser's own copy of the source, shared with each SourcePlace made by at(). It must stay
  // declared before src_, which is initialised as a view into it.
  std::shared_ptr<const std::string> text_;
  std::string_view src_;
  size_t pos_ = 0;
  Token tok_;
  std::string error_;
  ParseResult result_;
  int depth_ = 0;
  std::vector<std::vector<std::string>> scopes_;  // block parameters, innermost last

  // --- errors -------------------------------------------------------------------------
  ExprPtr fail(const std::string& expected) {
    // Only the first error is recorded; failures met while unwinding would only describe its
    // consequences.
    if (error_.empty()) {
      std::string near = tok_.pos >= src_.size()
                             ? "end of text"
                             : "\"" + std::string(src_.substr(tok_.pos, 12)) + "\"";
      error_ = "expected " + expected + " at column " + std::to_string(tok_.pos + 1) + " (found " +
               near + ")";
      result_.error = error_;
      result_.expected = expected;
      result_.found = near;
      result_.offset = tok_.pos;
    }
    // With the token at End, and next() doing nothing once an error is set, no operator matches
    // any more and the loops stop. Callers get a nil constant, so they can go on building nodes
    // without testing for failure.
    tok_.kind = Tok::End;
    return make_const(Value());
  }
  SourcePlace at(size_t pos) const { return {text_, static_cast<uint32_t>(pos)}; }
  bool ok() const { return error_.empty(); }

  // --- tokens -------------------------------------------------------------------------
  static bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  // Skips blanks and reads one token into tok_, moving pos_ past it. The old token is overwritten,
  // so callers copy its text, value or position first.
  void next() {
    if (!error_.empty()) return;
    while (pos_ < src_.size() &&
           (src_[pos_] == ' ' || src_[pos_] == '\t' || src_[pos_] == '\r' || src_[pos_] == '\n'))
      ++pos_;
    tok_ = Token{};
    tok_.pos = pos_;
    if (pos_ >= src_.size()) return;
    char c = src_[pos_];
    // Tested before dotted(), so that ".5" is a number while ".T." and ".AND." are left to the
    // dotted words.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && pos_ + 1 < src_.size() &&
         std::isdigit(static_cast<unsigned char>(src_[pos_ + 1]))))
      return number();
    if (c == '"' || c == '\'') return string(c);
    if (c == '.') return dotted();
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t b = pos_;
      while (pos_ < src_.size() && ident_char(src_[pos_])) ++pos_;
      tok_.text = upper(src_.substr(b, pos_ - b));
      tok_.kind = tok_.text == "NIL" ? Tok::Nil : Tok::Ident;
      return;
    }
    // The first match wins, so two-character operators must precede their one-character
    // beginnings: with "<" ahead of "<=", the text "a<=b" would split into "<" and "=".
    static const char* ops[] = {":=", "==", "!=", "<>", "<=", ">=", "+", "-", "*",
                                "/",  "%",  "=",  "#",  "<",  ">",  "$", "(", ")",
                                "[",  "]",  "{",  "}",  ",",  "|",  "!"};
    for (const char* op : ops) {
      std::string_view o(op);
      if (src_.substr(pos_, o.size()) == o) {
        tok_.kind = Tok::Op;
        tok_.text = o;
        pos_ += o.size();
        return;
      }
    }
    fail("an expression");
  }

  void number() {
    size_t b = pos_;
    while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
    bool frac = false;
    // A point belongs to the number only when a digit follows. For ".5" the loop above takes no
    // digits and the fraction starts here.
    if (pos_ + 1 < src_.size() + 1 && pos_ < src_.size() && src_[pos_] == '.' &&
        pos_ + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_ + 1]))) {
      frac = true;
      ++pos_;
      while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
    }
    std::string digits(src_.substr(b, pos_ - b));
    tok_.kind = Tok::Number;
    // Up to 18 digits fit in int64_t, whose maximum has 19. Longer whole numbers, like those with
    // a fraction, become doubles and may lose digits.
    if (!frac && digits.size() <= 18)
      tok_.value = Value(static_cast<int64_t>(std::strtoll(digits.c_str(), nullptr, 10)));
    else
      tok_.value = Value(std::strtod(digits.c_str(), nullptr));
  }

  // There are no escapes: the string runs to the next quote of the same kind, so a double quote
  // can appear only inside single quotes and the reverse. An unclosed string is reported at its
  // opening quote.
  void string(char quote) {
    size_t b = ++pos_;
    while (pos_ < src_.size() && src_[pos_] != quote) ++pos_;
    if (pos_ >= src_.size()) {
      tok_.pos = b - 1;
      fail(std::string("closing ") + quote);
      return;
    }
    tok_.kind = Tok::String;
    tok_.text = std::string(src_.substr(b, pos_ - b));
    ++pos_;
  }

  void dotted() {
    static const std::pair<const char*, const char*> words[] = {
        {".T.", "T"},     {".F.", "F"},   {".Y.", "T"},    {".N.", "F"},
        {".AND.", "AND"}, {".OR.", "OR"}, {".NOT.", "NOT"}};
    for (const auto& [w, k] : words) {
      std::string_view word(w);
      if (word.size() <= src_.size() - pos_ && equal_upper(src_.substr(pos_, word.size()), word)) {
        pos_ += word.size();
        // The first letter of the mapped word tells logicals from operators, so an operator added
        // to the table must not map to a word beginning with T or F.
        if (k[0] == 'T' || k[0] == 'F') {
          tok_.kind = Tok::Logical;
          tok_.value = Value(k[0] == 'T');
        } else {
          tok_.kind = Tok::Op;
          tok_.text = k;
        }
        return;
      }
    }
    fail("an expression");
  }

  // The kind is tested too, so a string holding "+" or a variable called AND is never taken for an
  // operator.
  bool is_op(const char* op) const { return tok_.kind == Tok::Op && tok_.text == op; }
  bool accept(const char* op) {
    if (!is_op(op)) return false;
    next();
    return true;
  }
  void expect(const char* op) {
    if (!accept(op)) fail(std::string("\"") + op + "\"");
  }

  // Counts nesting for as long as it lives, so every return path restores depth_. The limit bounds
  // the recursion and with it the stack used by input such as a long run of "(".
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) { ++p.depth_; }
    ~DepthGuard() { --p.depth_; }
  };

  // --- grammar ------------------------------------------------------------------------
  ExprPtr expression() {
    DepthGuard g(*this);
    if (depth_ > kMaxNesting) return fail("less deeply nested input");
    return assignment();
  }

  // The right side is a full expression, which makes assignment group to the right: a := b := 1
  // stores into b first in the tree, as a := (b := 1).
  ExprPtr assignment() {
    ExprPtr left = or_expr();
    if (ok() && is_op(":=")) {
      if (!assignable_) return fail("a variable or array element before \":=\"");
      size_t op = tok_.pos;
      next();
      ExprPtr right = expression();
      return make_assign(left, right, at(op));
    }
    return left;
  }

  // Whether the expression just parsed may stand left of ":=". A plain variable or an index sets
  // it; calls, literals, parentheses and operators clear it. The flag describes only the latest
  // part parsed, so each method sets it after its operands.
  bool assignable_ = false;

  // Looping rather than recursing on the left operand groups equal operators to the left, as in
  // the levels below: a - b - c becomes (a - b) - c.
  ExprPtr or_expr() {
    ExprPtr e = and_expr();
    while (ok() && is_op("OR")) {
      size_t op = tok_.pos;
      next();
      e = make_binary(BinOp::Or, e, and_expr(), at(op));
      assignable_ = false;
    }
    return e;
  }

  ExprPtr and_expr() {
    ExprPtr e = not_expr();
    while (ok() && is_op("AND")) {
      size_t op = tok_.pos;
      next();
      e = make_binary(BinOp::And, e, not_expr(), at(op));
      assignable_ = false;
    }
    return e;
  }

  // NOT sits above the comparisons, so !a = b means !(a = b). Repeated NOTs recurse without
  // passing through expression(), hence the depth check of its own.
  ExprPtr not_expr() {
    if (is_op("NOT") || is_op("!")) {
      size_t op = tok_.pos;
      next();
      DepthGuard g(*this);
      if (depth_ > kMaxNesting) return fail("less deeply nested input");
      ExprPtr e = make_not(not_expr(), at(op));
      assignable_ = false;
      return e;
    }
    return comparison();
  }

  // All comparisons share one level: 1 < 2 = .T. is read as (1 < 2) = .T.
  ExprPtr comparison() {
    ExprPtr e = additive();
    while (ok()) {
      BinOp op;
      if (is_op("=="))
        op = BinOp::ExactEq;
      else if (is_op("="))
        op = BinOp::Eq;
      else if (is_op("!=") || is_op("<>") || is_op("#"))
        op = BinOp::Ne;
      else if (is_op("<="))
        op = BinOp::Le;
      else if (is_op(">="))
        op = BinOp::Ge;
      else if (is_op("<"))
        op = BinOp::Lt;
      else if (is_op(">"))
        op = BinOp::Gt;
      else if (is_op("$"))
        op = BinOp::In;
      else
        break;
      size_t where = tok_.pos;
      next();
      e = make_binary(op, e, additive(), at(where));
      assignable_ = false;
    }
    return e;
  }

  ExprPtr additive() {
    ExprPtr e = multiplicative();
    while (ok() && (is_op("+") || is_op("-"))) {
      BinOp op = is_op("+") ? BinOp::Add : BinOp::Sub;
      size_t where = tok_.pos;
      next();
      e = make_binary(op, e, multiplicative(), at(where));
      assignable_ = false;
    }
    return e;
  }

  ExprPtr multiplicative() {
    ExprPtr e = unary();
    while (ok() && (is_op("*") || is_op("/") || is_op("%"))) {
      BinOp op = is_op("*") ? BinOp::Mul : is_op("/") ? BinOp::Div : BinOp::Mod;
      size_t where = tok_.pos;
      next();
      e = make_binary(op, e, unary(), at(where));
      assignable_ = false;
    }
    return e;
  }

  // The sign applies after indexing, so -a[1] negates the element. A plus adds no node, yet +a is
  // still not assignable.
  ExprPtr unary() {
    if (is_op("-") || is_op("+")) {
      bool neg = is_op("-");
      size_t op = tok_.pos;
      next();
      DepthGuard g(*this);
      if (depth_ > kMaxNesting) return fail("less deeply nested input");
      ExprPtr e = unary();
      assignable_ = false;
      return neg ? make_negate(e, at(op)) : e;
    }
    return postfix();
  }

  // Each further index wraps the previous result, so a[1][2] indexes a[1] by 2. One index is
  // allowed per bracket pair: a[1,2] fails at the comma.
  ExprPtr postfix() {
    ExprPtr e = primary();
    while (ok() && is_op("[")) {
      size_t open = tok_.pos;
      next();
      ExprPtr index = expression();
      expect("]");
      e = make_index(e, index, at(open));
      assignable_ = true;
    }
    return e;
  }

  ExprPtr primary() {
    assignable_ = false;
    size_t where = tok_.pos;
    switch (tok_.kind) {
      case Tok::Number:
      case Tok::Logical: {
        Value v = tok_.value;
        next();
        return make_const(v, at(where));
      }
      case Tok::String: {
        Value v(tok_.text);
        next();
        return make_const(v, at(where));
      }
      case Tok::Nil:
        next();
        return make_const(Value(), at(where));
      case Tok::Ident:
        return identifier();
      case Tok::Op:
        if (accept("(")) {
          ExprPtr e = expression();
          expect(")");
          assignable_ = false;
          return e;
        }
        if (is_op("{")) return brace();
        return fail("an expression");
      case Tok::End:
        return fail("an expression");
    }
    return fail("an expression");
  }

  // A name followed by "(" is a call even when a block parameter has that name; otherwise block
  // parameters are searched before falling back to a global.
  ExprPtr identifier() {
    std::string name = tok_.text;
    size_t where = tok_.pos;
    next();
    if (accept("(")) {
      std::vector<ExprPtr> args = list(")");
      expect(")");
      assignable_ = false;
      // IIF and IF get a node of their own instead of a call by name. An empty middle argument
      // counts, so IIF(a,,b) has its three.
      if (name == "IIF" || name == "IF") {
        if (args.size() != 3) return fail("three arguments of IIF");
        return make_iif(args[0], args[1], args[2], at(where));
      }
      return make_call(name, std::move(args), at(where));
    }
    assignable_ = true;
    // Searches the innermost block first, so an inner parameter hides an outer one. A local is
    // stored as blocks to go outward plus position: in {|a| {|b| a + b}}, b is 0 outward and a is
    // 1, both at position 0.
    for (int d = static_cast<int>(scopes_.size()) - 1; d >= 0; --d) {
      const auto& params = scopes_[static_cast<size_t>(d)];
      for (size_t i = 0; i < params.size(); ++i)
        if (params[i] == name)
          return make_local(static_cast<int>(scopes_.size()) - 1 - d, static_cast<int>(i), name,
                            at(where));
    }
    return make_global(name, at(where));
  }

  // Comma-separated expressions up to `close` (not consumed). Empty items are nil.
  std::vector<ExprPtr> list(const char* close) {
    std::vector<ExprPtr> items;
    if (is_op(close)) return items;
    while (ok()) {
      if (is_op(",") || is_op(close))
        items.push_back(make_const(Value(), at(tok_.pos)));
      else
        items.push_back(expression());
      if (!accept(",")) break;
      if (is_op(close)) items.push_back(make_const(Value(), at(tok_.pos)));
    }
    return items;
  }

  // A "|" right after "{" makes a code block; anything else makes an array, with {} the empty one.
  ExprPtr brace() {
    size_t start = tok_.pos;
    next();  // "{"
    if (!is_op("|")) {
      std::vector<ExprPtr> items = list("}");
      expect("}");
      assignable_ = false;
      return make_array(std::move(items), at(start));
    }
    next();  // "|"
    std::vector<std::string> params;
    while (ok() && tok_.kind == Tok::Ident) {
      params.push_back(tok_.text);
      next();
      if (!accept(",")) break;
    }
    expect("|");
    // The parameters are visible only while the body is parsed; push and pop must stay paired for
    // the outward counts in identifier() to hold.
    scopes_.push_back(params);
    std::vector<ExprPtr> body = is_op("}") ? std::vector<ExprPtr>{} : list("}");
    scopes_.pop_back();
    // Taken before expect() moves on from "}", so that the block's source text includes both
    // braces and nothing after them.
    size_t end = tok_.pos + 1;
    expect("}");
    assignable_ = false;
    std::string text(src_.substr(start, std::min(end, src_.size()) - start));
    return make_block(static_cast<int>(params.size()), std::move(body), text, at(start));
  }
};

}  // namespace

// Parses each distinct text once and answers repeats from a cache keyed by the exact characters,
// so "a+1" and "A+1" are separate entries. Failures are not kept and are parsed again. The cache
// is shared by all calls, which must therefore come from one thread at a time.
ParseResult parse_expression(std::string_view text) {
  struct Hash {
    using is_transparent = void;
    // Hashing a string_view, together with is_transparent, lets find() look up the text without
    // first building a std::string.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static std::unordered_map<std::string, ExprPtr, Hash, std::equal_to<>> cache;
  auto it = cache.find(text);
  if (it != cache.end()) return ParseResult{it->second, {}, {}, {}, 0};
  ParseResult r = Parser(text).run();
  if (r.expr) {
    // Bounds the memory taken by programs that build ever new expression texts; the whole cache is
    // dropped, and later calls fill it again.
    if (cache.size() > 100000) cache.clear();
    cache.emplace(std::string(text), r.expr);
  }
  return r;
}

}  // namespace zb
