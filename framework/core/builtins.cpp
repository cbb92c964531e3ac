/*
 * Implements the language's built-in functions on strings, numbers, arrays, blocks and dates, and
 * registers them by name at the end. Arguments come in as a span, read mostly through arg(), and
 * an unsuitable one is reported through raise() with the function's name and an error number.
 * Functions that grow an array or build a string of a requested length compare the size with
 * size_limits() before allocating. Positions in strings and arrays count from 1, so a search that
 * finds nothing can return 0.
 */
#include "framework/core/builtins.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/core/eval.h"
#include "framework/core/expr.h"
#include "framework/core/frames.h"
#include "framework/core/functions.h"
#include "framework/core/names.h"
#include "framework/core/rterror.h"
#include "platform/console/console.h"
#include "platform/process/process.h"

namespace zb {
namespace {

// On success `out` points at the argument's own string without copying it, so it may be used only
// while that argument lives.
Value need_string(Args a, size_t i, const char* fn, const std::string*& out) {
  const Value& v = arg(a, i);
  if (!v.is_string()) return raise(arg_error(fn, 1099));
  out = &v.str();
  return Value(true);
}

// The length of a string is its number of bytes, and nil counts as length 0 instead of an error.
Value fn_len(Args a) {
  const Value& v = arg(a, 0);
  if (v.is_string()) return Value(static_cast<int64_t>(v.str().size()));
  if (v.is_array()) return Value(static_cast<int64_t>(v.items().size()));
  if (v.is_nil()) return Value(0);
  return raise(arg_error("LEN", 1111));
}

Value fn_aadd(Args a) {
  const Value& arr = arg(a, 0);
  if (!arr.is_array()) return raise(arg_error("AADD", 1123));
  if (arr.items().size() >= size_limits().array_items) return raise(size_error("AADD"));
  // The push changes the caller's array in place; the result is the added value, not the array.
  arr.arr().push_back(arg(a, 1));
  return arg(a, 1);
}

// The first argument is the block and the rest become the block's own arguments. The size test
// matters because subspan(1) may not be taken from an empty span.
Value fn_eval(Args a) { return eval_block(arg(a, 0), a.size() > 1 ? a.subspan(1) : Args{}); }

Value fn_qout(Args a) {
  std::string line;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i) line += ' ';
    line += a[i].display();
  }
  platform::console::qout(line);
  return Value();
}

Value fn_valtype(Args a) { return Value(std::string(1, arg(a, 0).type_letter())); }

// The number right-aligned in `width` characters with `dec` decimals (0..30), or `width`
// asterisks when it does not fit.
std::string str_of(double d, int64_t width, int dec) {
  char buf[400];  // the longest double (309 digits), a sign, a point and 30 decimals
  const int n = std::snprintf(buf, sizeof buf, "%.*f", dec, d);
  // snprintf returns the length the full text needs, so this one test catches both a cut-off text
  // and one wider than asked. With width 6 and 2 decimals 3.14159 becomes two blanks and "3.14";
  // 12345 in width 3 becomes "***".
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf || n > width)
    return std::string(static_cast<size_t>(width), '*');
  std::string s(static_cast<size_t>(width - n), ' ');
  s.append(buf, static_cast<size_t>(n));
  return s;
}

// STR(number[, width[, decimals]]): decimals beyond 30 count as 30 and a width below 1 as 10;
// a width longer than the longest string is the size-limit error.
Value fn_str(Args a) {
  const Value& n = arg(a, 0);
  if (!n.is_number()) return raise(arg_error("STR", 1099));
  int64_t dec = arg(a, 2).is_number() ? arg(a, 2).integer() : -1;
  // Without usable decimals a whole number gets none, and any other number gets as many as
  // format_number() writes after the point. If that text is "12.5", dec is 1 and the default width
  // below is 11 + 1 = 12.
  if (dec < 0) {
    if (n.is_int()) {
      dec = 0;
    } else {
      std::string plain = format_number(n.number());
      auto dot = plain.find('.');
      dec = dot == std::string::npos ? 0 : static_cast<int64_t>(plain.size() - dot - 1);
    }
  }
  dec = std::min<int64_t>(dec, 30);
  int64_t width = arg(a, 1).is_number() ? arg(a, 1).integer() : (dec ? 11 + dec : 10);
  if (width < 1) width = 10;
  // The width is at least 1 by now, so the cast to unsigned cannot turn a negative number into a
  // huge one.
  if (static_cast<uint64_t>(width) > size_limits().string_bytes) return raise(size_error("STR"));
  return Value(str_of(n.number(), width, static_cast<int>(dec)));
}

Value fn_val(Args a) {
  const std::string* s;
  if (!need_string(a, 0, "VAL", s).logical()) return Value(0);
  std::string_view t = ltrim(*s);
  // At most 64 characters are looked at, copied because strtod needs a terminated string. Text
  // after the number is ignored, so "12abc" gives 12, and text that starts with no number gives 0.
  std::string num(t.substr(0, std::min<size_t>(t.size(), 64)));
  char* end = nullptr;
  double d = std::strtod(num.c_str(), &end);
  if (end == num.c_str()) return Value(0);
  std::string used(num.c_str(), static_cast<size_t>(end - num.c_str()));
  if (used.find_first_of(".eE") == std::string::npos) {
    // Whole numbers that fit are read exactly, not through a double.
    int64_t i = 0;
    // from_chars does not accept a leading plus sign, so it is stepped over. Reading the digits
    // directly keeps 9007199254740993 exact, where a double would end in 2.
    const char* first = used.c_str() + (used[0] == '+');
    auto r = std::from_chars(first, used.c_str() + used.size(), i);
    if (r.ec == std::errc() && r.ptr == used.c_str() + used.size()) return Value(i);
    // Reached when from_chars cannot take the whole text, as with "0x1F", which strtod reads as
    // 31. The bound keeps the cast within the 64-bit range; anything larger stays a double.
    if (std::fabs(d) < 9e18) return Value(static_cast<int64_t>(d));
  }
  return Value(d);
}

// The trimming function is a template parameter, so one body serves ALLTRIM, LTRIM, RTRIM and
// TRIM, and errors carry the name TRIM for all four.
template <std::string_view (*F)(std::string_view)>
Value trim_fn(Args a) {
  const Value& v = arg(a, 0);
  if (!v.is_string()) return raise(arg_error("TRIM", 1100));
  return Value(std::string(F(v.str())));
}

Value fn_upper(Args a) {
  const std::string* s;
  if (!need_string(a, 0, "UPPER", s).logical()) return Value("");
  return Value(upper(*s));
}

Value fn_lower(Args a) {
  const std::string* s;
  if (!need_string(a, 0, "LOWER", s).logical()) return Value("");
  std::string r = *s;
  // Only the ASCII letters A to Z change, 32 being their distance from a to z; other bytes stay as
  // they are, whatever the locale.
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return Value(r);
}

Value fn_substr(Args a) {
  const std::string* s;
  if (!need_string(a, 0, "SUBSTR", s).logical()) return Value("");
  if (!arg(a, 1).is_number()) return raise(arg_error("SUBSTR", 1110));
  int64_t len = static_cast<int64_t>(s->size());
  int64_t start = arg(a, 1).integer();
  // A negative start counts from the end: for "HELLO" and -2 it becomes 5 - 2 + 1 = 4, which gives
  // "LO". A start still before the string, such as -9, is moved to the first character.
  if (start < 0) start = len + start + 1;
  if (start < 1) start = 1;
  if (start > len) return Value("");
  // Without a count the whole length is asked for, and substr() stops at the end of the string by
  // itself.
  int64_t count = arg(a, 2).is_number() ? arg(a, 2).integer() : len;
  if (count <= 0) return Value("");
  return Value(s->substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

Value fn_left(Args a) {
  const std::string* s;
  if (!need_string(a, 0, "LEFT", s).logical()) return Value("");
  int64_t n = arg(a, 1).integer();
  if (n <= 0) return Value("");
  return Value(s->substr(0, static_cast<size_t>(n)));
}

Value fn_right(Args a) {
  const std::string* s;
  if (!need_string(a, 0, "RIGHT", s).logical()) return Value("");
  int64_t n = arg(a, 1).integer();
  if (n <= 0) return Value("");
  // Asking for more than there is gives the whole string; the test also keeps the subtraction
  // below from wrapping around.
  if (static_cast<size_t>(n) >= s->size()) return Value(*s);
  return Value(s->substr(s->size() - static_cast<size_t>(n)));
}

Value fn_at(Args a) {
  const std::string *needle, *hay;
  if (!need_string(a, 0, "AT", needle).logical()) return Value(0);
  if (!need_string(a, 1, "AT", hay).logical()) return Value(0);
  // find() would report an empty needle at offset 0, which would come out as position 1, so it is
  // answered as not found.
  if (needle->empty()) return Value(0);
  auto p = hay->find(*needle);
  return Value(p == std::string::npos ? int64_t{0} : static_cast<int64_t>(p + 1));
}

Value fn_empty(Args a) {
  const Value& v = arg(a, 0);
  switch (v.type()) {
    case Value::Type::Nil:
      return Value(true);
    case Value::Type::Logical:
      return Value(!v.logical());
    case Value::Type::Number:
      return Value(v.number() == 0);
    case Value::Type::String:
      // A string made up of blanks, tabs and line breaks counts as empty, not just one of length
      // 0.
      return Value(v.str().find_first_not_of(" \t\r\n") == std::string::npos);
    case Value::Type::Date:
      return Value(v.date().julian == 0);
    case Value::Type::Array:
      return Value(v.items().empty());
    case Value::Type::Block:
      return Value(false);
  }
  return Value(true);
}

Value fn_chr(Args a) {
  if (!arg(a, 0).is_number()) return raise(arg_error("CHR", 1104));
  // Only the low eight bits are used, so 321 gives the same character as 65, "A".
  return Value(std::string(1, static_cast<char>(arg(a, 0).integer() & 0xFF)));
}

Value fn_asc(Args a) {
  const std::string* s;
  if (!need_string(a, 0, "ASC", s).logical()) return Value(0);
  // The cast to unsigned char keeps bytes above 127 positive: byte 0xE9 gives 233, not -23.
  return Value(s->empty() ? 0 : static_cast<int64_t>(static_cast<unsigned char>((*s)[0])));
}

Value fn_space(Args a) {
  if (!arg(a, 0).is_number()) return raise(arg_error("SPACE", 1105));
  int64_t n = arg(a, 0).integer();
  if (n <= 0) return Value("");
  if (n > static_cast<int64_t>(size_limits().string_bytes)) return raise(size_error("SPACE"));
  return Value(std::string(static_cast<size_t>(n), ' '));
}

Value fn_replicate(Args a) {
  const std::string* s;
  if (!need_string(a, 0, "REPLICATE", s).logical()) return Value("");
  if (!arg(a, 1).is_number()) return raise(arg_error("REPLICATE", 1106));
  int64_t n = arg(a, 1).integer();
  if (n <= 0 || s->empty()) return Value("");
  // Dividing the limit avoids an overflow that multiplying n by the size could cause; the empty
  // string has already returned, so the divisor is not 0. With a limit of 100 bytes a 3-byte
  // string may be repeated 33 times.
  if (n > static_cast<int64_t>(size_limits().string_bytes / s->size()))
    return raise(size_error("REPLICATE"));
  std::string r;
  r.reserve(s->size() * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) r += *s;
  return Value(r);
}

Value fn_seconds(Args) { return Value(platform::process::seconds_since_midnight()); }

Value fn_date(Args) {
  auto t = platform::process::now();
  return Value(Date::from_ymd(t.year, t.month, t.day));
}

Value fn_array(Args a) {
  int64_t n = arg(a, 0).integer();
  if (n < 0) return raise(arg_error("ARRAY", 1131));
  if (n > static_cast<int64_t>(size_limits().array_items)) return raise(size_error("ARRAY"));
  return Value::array_of(static_cast<size_t>(n));
}

Value fn_atail(Args a) {
  const Value& v = arg(a, 0);
  // An empty array and a value that is no array both give nil, without an error.
  if (!v.is_array() || v.items().empty()) return Value();
  return v.items().back();
}

Value fn_asize(Args a) {
  const Value& v = arg(a, 0);
  int64_t n = arg(a, 1).integer();
  if (!v.is_array() || n < 0) return raise(arg_error("ASIZE", 2023));
  if (n > static_cast<int64_t>(size_limits().array_items)) return raise(size_error("ASIZE"));
  // Changes the caller's array in place: shrinking drops elements from the end, growing appends
  // nil.
  v.arr().resize(static_cast<size_t>(n));
  return v;
}

Value fn_ascan(Args a) {
  const Value& v = arg(a, 0);
  if (!v.is_array()) return Value(0);
  const Value& want = arg(a, 1);
  const Array& items = v.items();
  // A block is not searched for as a value but handed to scan_block() together with the elements.
  if (want.is_block()) return Value(scan_block(want, items));
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].type() == want.type() && binary_op(BinOp::Eq, items[i], want).logical())
      return Value(static_cast<int64_t>(i + 1));
  return Value(0);
}

// DEFINE(name, block): registers the block as a function callable by name. A call runs as an
// active call of generated code named after the function, on the line where it was defined.
Value fn_define(Args a) {
  const Value& name = arg(a, 0);
  const Value& block = arg(a, 1);
  if (!name.is_string() || trim(name.str()).empty() || !block.is_block())
    return raise(arg_error("DEFINE", 1099));
  // Trimming and upper-casing come before the reserved check, so " len " is recognised as LEN and
  // refused.
  std::string proc = upper(trim(name.str()));
  if (is_reserved_function(proc)) {
    return raise(generic_error(EG_ARG, 1099,
                               proc + " is the framework's own and cannot be redefined", "DEFINE"));
  }
  // The line is that of the innermost active call, or 0 when nothing is running.
  int line = active_calls().empty() ? 0 : active_calls().back().line;
  define_function(block, proc, line);
  return Value();
}

}  // namespace

void register_builtin_functions() {
  register_functions({
      {"LEN", fn_len},
      {"AADD", fn_aadd},
      {"EVAL", fn_eval},
      {"QOUT", fn_qout},
      {"VALTYPE", fn_valtype},
      {"STR", fn_str},
      {"VAL", fn_val},
      {"ALLTRIM", trim_fn<trim>},
      {"LTRIM", trim_fn<ltrim>},
      {"RTRIM", trim_fn<rtrim>},
      {"TRIM", trim_fn<rtrim>},
      {"UPPER", fn_upper},
      {"LOWER", fn_lower},
      {"SUBSTR", fn_substr},
      {"LEFT", fn_left},
      {"RIGHT", fn_right},
      {"AT", fn_at},
      {"EMPTY", fn_empty},
      {"CHR", fn_chr},
      {"ASC", fn_asc},
      {"SPACE", fn_space},
      {"REPLICATE", fn_replicate},
      {"SECONDS", fn_seconds},
      {"DATE", fn_date},
      {"ARRAY", fn_array},
      {"ATAIL", fn_atail},
      {"ASIZE", fn_asize},
      {"ASCAN", fn_ascan},
      {"DEFINE", fn_define},
  });
}

}  // namespace zb
