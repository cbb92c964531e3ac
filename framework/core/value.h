// Value: the framework's dynamically typed value.
//
// A Value is nil, logical, number (an integer kept as such, or a double), byte string
// (Windows-1256 bytes), date, array, or code block. Copying a Value that holds an array or a
// block shares it: arrays are shared by reference, as every framework registry relies on.
// Strings are values: a copy shares the bytes until one of them is written to.
#pragma once
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

class Value;
using Array = std::vector<Value>;
using ArrayRef = std::shared_ptr<Array>;
using Args = std::span<const Value>;

// A calendar date as a Julian day number; 0 is the empty date.
struct Date {
  int32_t julian = 0;  // day number; 0 is the empty date
  // The last day a date may be (12/31/9999); date arithmetic that leaves 0..kLastJulian fails.
  static constexpr int32_t kLastJulian = 5373484;
  static Date from_ymd(int year, int month, int day);
  void to_ymd(int& year, int& month, int& day) const;
  // This date moved by `days`; false (and `out` unchanged) when the result would leave
  // 0..kLastJulian, so no sum ever wraps.
  bool shifted(int64_t days, Date& out) const;
  bool operator==(const Date&) const = default;
};

// A stored callable: a code block of the evaluator or a native action (a menu item's action).
struct Block {
  std::string text;                 // display form, e.g. "{|x| x + 1}"
  std::function<Value(Args)> call;  // runs the block with its arguments
};
using BlockRef = std::shared_ptr<const Block>;

class Value {
 public:
  enum class Type : uint8_t { Nil, Logical, Number, String, Date, Array, Block };

  Value() noexcept {}
  Value(bool b) noexcept : k_(kLogical) { u_.b = b; }
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T i)
  noexcept : k_(kInt) { u_.i = static_cast<int64_t>(i); }
  Value(double d) noexcept : k_(kDouble) { u_.d = d; }
  Value(std::string s) : k_(kString) {
    new (&u_.s) StringRef(std::make_shared<std::string>(std::move(s)));
  }
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(const char* s) : Value(std::string(s)) {}
  Value(Date d) noexcept : k_(kDate) { u_.date = d; }
  Value(ArrayRef a) noexcept : k_(kArray) { new (&u_.a) ArrayRef(std::move(a)); }
  Value(BlockRef b) noexcept : k_(kBlock) { new (&u_.blk) BlockRef(std::move(b)); }

  Value(const Value& o) noexcept : k_(o.k_) {
    if (plain(k_))
      copy_word(u_, o.u_);
    else
      copy_shared(o);
  }
  Value(Value&& o) noexcept : k_(o.k_) {
    copy_payload(k_, u_, o.u_);
    o.k_ = kNil;
  }
  Value& operator=(const Value& o) noexcept {
    if (!plain(k_) || !plain(o.k_)) return assign_shared(o);
    k_ = o.k_;
    copy_word(u_, o.u_);
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (!plain(k_) || !plain(o.k_)) return take_shared(o);
    k_ = o.k_;
    copy_word(u_, o.u_);
    return *this;
  }
  ~Value() {
    if (!plain(k_)) release();
  }

  // A new array holding the given values.
  static Value array(std::initializer_list<Value> items = {});
  // A new array of `n` nil values.
  static Value array_of(size_t n);
  // A new array holding a copy of `items` (the items themselves are shared as usual).
  static Value array_from(Array items);

  Type type() const {
    constexpr Type kTypes[] = {Type::Nil,  Type::Logical, Type::Number, Type::Number,
                               Type::Date, Type::String,  Type::Array,  Type::Block};
    return kTypes[k_];
  }
  bool is_nil() const { return k_ == kNil; }
  bool is_logical() const { return k_ == kLogical; }
  bool is_number() const { return k_ == kInt || k_ == kDouble; }
  bool is_int() const { return k_ == kInt; }
  bool is_string() const { return k_ == kString; }
  bool is_date() const { return k_ == kDate; }
  bool is_array() const { return k_ == kArray; }
  bool is_block() const { return k_ == kBlock; }

  // Typed reads. Each returns a neutral value (false, 0, "", no items) for another type;
  // callers that must reject a wrong type test the type first.
  bool logical() const { return is_logical() && u_.b; }
  double number() const;
  int64_t integer() const { return k_ == kInt ? u_.i : other_integer(); }
  const std::string& str() const { return is_string() ? *u_.s : empty_string(); }
  Date date() const { return is_date() ? u_.date : Date{}; }
  const Array& items() const { return is_array() ? *u_.a : no_items(); }
  // The array's items for writing. A non-array raises the argument error; if the handler lets
  // the program continue, the writes go to a scratch array that is emptied at the next call.
  Array& arr() const { return is_array() ? *u_.a : not_an_array(); }
  const ArrayRef& array_ref() const;
  // Appends `s` to a string value in place; no effect on other types.
  void append_str(std::string_view s) {
    if (!is_string()) return;
    if (u_.s.use_count() != 1) u_.s = std::make_shared<std::string>(*u_.s);
    u_.s->append(s);
  }
  const BlockRef& block() const { return is_block() ? u_.blk : no_block(); }

  // Same value: scalars compared exactly (1 and 1.0 are the same number), arrays and blocks by
  // identity.
  bool same(const Value& other) const {
    if (k_ == kInt && other.k_ == kInt) return u_.i == other.u_.i;
    return same_slow(other);
  }

  // Display form: numbers plain, strings as their bytes, .T./.F., NIL, arrays as {1, "a", NIL}
  // with strings quoted inside arrays, dates MM/DD/YY, blocks by their text.
  std::string display() const;

  // Type letter as VALTYPE gives it: U L N C D A B.
  char type_letter() const;

 private:
  static const std::string& empty_string();
  static const Array& no_items();
  static const BlockRef& no_block();
  Array& not_an_array() const;
  bool same_slow(const Value& other) const;
  int64_t other_integer() const;  // integer() of a value that holds no integer

  using StringRef = std::shared_ptr<std::string>;
  // The kinds held without an owner, copied as bytes, come first.
  enum Kind : uint8_t { kNil, kLogical, kInt, kDouble, kDate, kString, kArray, kBlock };
  static constexpr bool plain(uint8_t k) { return k < kString; }
  union Payload {
    bool b;
    int64_t i;
    double d;
    Date date;
    StringRef s;
    ArrayRef a;
    BlockRef blk;
    Payload() {}
    ~Payload() {}
  };
  // The payload's bytes moved as they are: a plain kind, or an owner handed over whole. A plain
  // kind is one word, and only that word is copied: a plain value has usually just been made,
  // and reading more than was written stalls the processor until the write is done.
  static void copy_word(Payload& to, const Payload& from) {
    static_assert(sizeof(Date) <= sizeof(int64_t) && sizeof(double) == sizeof(int64_t));
    std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(int64_t));
  }
  static void copy_payload(uint8_t k, Payload& to, const Payload& from) {
    if (plain(k))
      copy_word(to, from);
    else
      std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof to);
  }
  void copy_shared(const Value& o);
  Value& assign_shared(const Value& o) noexcept;
  Value& take_shared(Value& o) noexcept;
  void release();

  uint8_t k_ = kNil;
  Payload u_;
};

// A number formatted plainly: integers without decimals, others in their shortest exact form.
std::string format_number(double d);

// The shared nil, for functions that must return a reference.
const Value& nil_value();

// 1-based slot access with bounds check. A non-array or an index outside 1..len raises the
// bound error (run-time error, generic code 2); if the handler lets the program continue, a
// reference to a scratch nil is returned.
Value& slot(const Value& record, int64_t n);

// Slot `n` of `record` read leniently: nil when `record` is no array or has no slot `n`. For
// records that may be malformed, where a missing slot simply matches nothing.
const Value& field(const Value& record, int64_t n);

// A value as text: a string's bytes, any other value in its display form.
inline std::string text_of(const Value& v) { return v.is_string() ? v.str() : v.display(); }

// Appends text_of(v) to `out`; a string's bytes are not copied into a string of their own first.
inline void append_text(std::string& out, const Value& v) {
  if (v.is_string())
    out += v.str();
  else
    out += v.display();
}

// Argument `i` (0-based) of a native call, nil when it was not given.
inline const Value& arg(Args args, size_t i) { return i < args.size() ? args[i] : nil_value(); }

}  // namespace zb
