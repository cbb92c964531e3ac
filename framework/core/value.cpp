#include "framework/core/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "framework/core/rterror.h"

namespace zb {

// Counts years from March, so a leap day falls at the end of the counted year. For 1 January 2000,
// a is 1, yy is 6799 and mm is 10, which gives 2451545. The day is added unchecked, so 30 February
// 2001 equals 2 March 2001.
Date Date::from_ymd(int y, int m, int d) {
  int a = (14 - m) / 12;
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return Date{d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045};
}

bool Date::shifted(int64_t days, Date& out) const {
  if (days < -int64_t{kLastJulian} || days > int64_t{kLastJulian}) return false;
  const int64_t j = int64_t{julian} + days;
  if (j < 0 || j > kLastJulian) return false;
  out = Date{static_cast<int32_t>(j)};
  return true;
}

// Undoes from_ymd by peeling off 400-year cycles of 146097 days, then 4-year cycles of 1461. The
// empty date is not special here: julian 0 comes out as 24 November of year -4713, so display_into
// tests for it first.
void Date::to_ymd(int& y, int& m, int& d) const {
  int a = julian + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int dd = (4 * c + 3) / 1461;
  int e = c - 1461 * dd / 4;
  int mm = (5 * e + 2) / 153;
  d = e - (153 * mm + 2) / 5 + 1;
  m = mm + 3 - 12 * (mm / 10);
  y = 100 * b + dd - 4800 + mm / 10;
}

Value Value::array(std::initializer_list<Value> items) {
  return Value(std::make_shared<Array>(items));
}

// make_shared constructs with parentheses, so n is a count; a braced Array{n} would be a one-item
// array holding the number n.
Value Value::array_of(size_t n) { return Value(std::make_shared<Array>(n)); }

Value Value::array_from(Array items) { return Value(std::make_shared<Array>(std::move(items))); }

double Value::number() const {
  if (k_ == kInt) return static_cast<double>(u_.i);
  if (k_ == kDouble) return u_.d;
  return 0;
}

int64_t Value::other_integer() const {
  if (k_ == kDouble) {
    double d = u_.d;
    if (!std::isfinite(d)) return 0;
    // Casting a double outside the int64_t range is undefined, so the limits sit just inside it.
    // Values between them are cut towards zero: -2.7 gives -2.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(d);
  }
  return 0;
}

const std::string& Value::empty_string() {
  static const std::string empty;
  return empty;
}

const Array& Value::no_items() {
  static const Array none;
  return none;
}

Array& Value::not_an_array() const {
  raise(arg_error("array access", 1081, "expects an array"));
  // Reached only when raise returns. All non-arrays on this thread share this one array, so the
  // result must not be kept across another failing call.
  static thread_local Array scratch;
  scratch.clear();
  return scratch;
}

const ArrayRef& Value::array_ref() const {
  static const ArrayRef none;
  return is_array() ? u_.a : none;
}

const BlockRef& Value::no_block() {
  static const BlockRef none;
  return none;
}

// The copy constructor has already set k_, but the payload is still raw memory, hence placement
// new instead of assignment. Plain kinds are filtered out by the caller, which leaves blocks for
// the default case.
void Value::copy_shared(const Value& o) {
  switch (k_) {
    case kString:
      new (&u_.s) StringRef(o.u_.s);
      break;
    case kArray:
      new (&u_.a) ArrayRef(o.u_.a);
      break;
    default:
      new (&u_.blk) BlockRef(o.u_.blk);
      break;
  }
}

Value& Value::assign_shared(const Value& o) noexcept {
  // The temporary holds its own share of the payload, so `o` may be an item inside the array this
  // value is about to drop.
  if (this != &o) *this = Value(o);
  return *this;
}

Value& Value::take_shared(Value& o) noexcept {
  if (this == &o) return *this;
  // Take `o` over before letting go of the old value, which may own `o`.
  const uint8_t k = o.k_;
  Payload taken;
  copy_payload(k, taken, o.u_);
  // The owner moved as bytes with its count unchanged, so `o` must stop counting as an owner. This
  // has to come before release, which may destroy `o` itself.
  o.k_ = kNil;
  if (!plain(k_)) release();
  k_ = k;
  copy_payload(k, u_, taken);
  return *this;
}

// Call only for a kind that is not plain, since the default case destroys a block. Ending as nil
// keeps the destructor from releasing the payload a second time.
void Value::release() {
  switch (k_) {
    case kString:
      u_.s.~StringRef();
      break;
    case kArray:
      u_.a.~ArrayRef();
      break;
    default:
      u_.blk.~BlockRef();
      break;
  }
  k_ = kNil;
}

bool Value::same_slow(const Value& o) const {
  // Tested before the kinds are compared, because 1 and 1.0 have different kinds yet are the same
  // number. A NaN is not the same even as itself.
  if (is_number() && o.is_number()) {
    if (is_int() && o.is_int()) return integer() == o.integer();
    return number() == o.number();
  }
  if (k_ != o.k_) return false;
  switch (k_) {
    case kNil:
      return true;
    case kLogical:
      return logical() == o.logical();
    case kString:
      return str() == o.str();
    case kDate:
      return date() == o.date();
    case kArray:
      return array_ref() == o.array_ref();
    case kBlock:
      return block() == o.block();
  }
  return false;
}

std::string format_number(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Inf" : "-Inf";
  // The shortest form of 100000 would be 1e+05, so whole numbers below 1e15 are printed digit by
  // digit instead.
  if (d == std::floor(d) && std::fabs(d) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", d);
    // Negative zero passes the whole-number test and prints as "-0"; the sign is dropped here.
    return std::string(buf) == "-0" ? "0" : buf;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

namespace {
void display_into(const Value& v, std::string& out, bool quoted, int depth) {
  switch (v.type()) {
    case Value::Type::Nil:
      out += "NIL";
      return;
    case Value::Type::Logical:
      out += v.logical() ? ".T." : ".F.";
      return;
    case Value::Type::Number:
      out += v.is_int() ? std::to_string(v.integer()) : format_number(v.number());
      return;
    case Value::Type::String:
      if (quoted) {
        out += '"';
        out += v.str();
        out += '"';
      } else {
        out += v.str();
      }
      return;
    case Value::Type::Date: {
      if (v.date().julian == 0) {
        out += "  /  /  ";
        return;
      }
      int y, m, d;
      v.date().to_ymd(y, m, d);
      char buf[40];  // room for any int, so the compiler sees no truncation
      // The remainder of a negative year is negative, so 100 is added before the second remainder:
      // -4713 gives -13, then 87.
      std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m, d, ((y % 100) + 100) % 100);
      out += buf;
      return;
    }
    case Value::Type::Array: {
      // Arrays are shared by reference, so one can contain itself. The outermost has depth 0, so
      // 33 nested levels are written out before the rest becomes {...}.
      if (depth > 32) {
        out += "{...}";
        return;
      }
      out += '{';
      bool first = true;
      for (const Value& item : v.items()) {
        if (!first) out += ", ";
        first = false;
        display_into(item, out, true, depth + 1);
      }
      out += '}';
      return;
    }
    case Value::Type::Block:
      out += v.block()->text;
      return;
  }
}
}  // namespace

std::string Value::display() const {
  std::string out;
  display_into(*this, out, false, 0);
  return out;
}

char Value::type_letter() const {
  switch (type()) {
    case Type::Nil:
      return 'U';
    case Type::Logical:
      return 'L';
    case Type::Number:
      return 'N';
    case Type::String:
      return 'C';
    case Type::Date:
      return 'D';
    case Type::Array:
      return 'A';
    case Type::Block:
      return 'B';
  }
  return 'U';
}

const Value& nil_value() {
  static const Value nil;
  return nil;
}

const Value& field(const Value& record, int64_t n) {
  // The test for n below 1 is needed because 0 would pass the size comparison and then index at n
  // - 1.
  if (!record.is_array() || n < 1) return nil_value();
  const Array& a = record.items();
  // The reference points into the array's storage, so growing the array can invalidate it.
  return static_cast<uint64_t>(n) <= a.size() ? a[static_cast<size_t>(n - 1)] : nil_value();
}

Value& slot(const Value& record, int64_t n) {
  if (record.is_array() && n >= 1 && static_cast<uint64_t>(n) <= record.items().size())
    return record.arr()[static_cast<size_t>(n - 1)];
  raise(bound_error("array access", n));
  static thread_local Value scratch;
  scratch = Value();
  return scratch;
}

}  // namespace zb
