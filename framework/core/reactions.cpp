#include "framework/core/reactions.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/eval.h"
#include "framework/core/first_index.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/names.h"
#include "framework/core/registries.h"
#include "framework/core/state.h"
#include "framework/core/trace.h"

namespace zb {
namespace {

// The address of a well-formed entry, as ZB_GRFUNC compares it (untrimmed) ...
bool entry_address(const Value& e, std::string&, std::string_view& key) {
  if (!e.is_array() || e.items().size() < 3) return false;
  const Value& a = e.items()[RS_ADDRESS - 1];
  if (!a.is_string()) return false;
  key = a.str();
  return true;
}

// ... and as ZB_CALLR compares it (trimmed).
bool entry_trimmed_address(const Value& e, std::string& scratch, std::string_view& key) {
  if (!entry_address(e, scratch, key)) return false;
  key = trim(key);
  return true;
}

FirstIndex& exact_index() {
  static FirstIndex index(RS_SERVER, entry_address, FirstIndex::Case::kFold);
  return index;
}

FirstIndex& trimmed_index() {
  static FirstIndex index(RS_SERVER, entry_trimmed_address, FirstIndex::Case::kFold);
  return index;
}

}  // namespace

Value ZB_NEWR(Args args) {
  const Value& call = arg(args, 0);
  const Value& address = arg(args, 1);
  if (!address_registry().is_array()) address_registry() = Value::array();
  address_registry().arr().push_back(Value::array({as_global(), call, address}));
  if (tracing())
    trace_screen({" Creating New RESISTANCE...", "", "",
                  trace_label(" FUNCTION NAME", 30, call.display()),
                  trace_label(" RESISTANCE ADDRESS", 30, address.display())});
  return Value();
}

namespace {

// The position of the first entry of the active server whose trimmed, upper-cased address
// equals `address`, npos when none.
size_t find_entry(std::string_view address) {
  return trimmed_index().find(address_registry(), address, as_global());
}

inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Byte equality of `n` bytes, written out for the short texts of addresses and call strings.
inline bool same_bytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (load8(a + i) != load8(b + i)) return false;
    return load8(a + n - 8) == load8(b + n - 8);
  }
  if (n >= 4) {
    uint32_t x, y, u, v;
    std::memcpy(&x, a, 4), std::memcpy(&y, b, 4);
    std::memcpy(&u, a + n - 4, 4), std::memcpy(&v, b + n - 4, 4);
    return x == y && u == v;
  }
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A quick spread of a text over 2^kBits places, from its size and three of its words; every
// byte that it reads has a say in the top bits of the products, which are the bits it gives.
// The three products do not wait for each other.
template <int kBits>
inline size_t spread(std::string_view s) {
  uint64_t h;
  if (s.size() >= 8) {
    h = (load8(s.data()) * 0x9e3779b97f4a7c15ull) ^
        (load8(s.data() + s.size() / 2 - 4) * 0xc2b2ae3d27d4eb4full) ^
        ((load8(s.data() + s.size() - 8) + s.size()) * 0x165667b19e3779f9ull);
  } else {
    h = s.size();
    for (char c : s) h = h * 131 + static_cast<unsigned char>(c);
    h *= 0x9e3779b97f4a7c15ull;
  }
  return static_cast<size_t>(h >> (64 - kBits));
}

std::string with_arguments(const Value& call, std::string_view arguments) {
  std::string s = text_of(call);
  s.resize(s.size() >= 2 ? s.size() - 2 : 0);
  s += trim(arguments);
  return s;
}

// What a text led to: the entry found (npos when none), the position of the text's first "("
// (npos when it has none) and, for ZB_CALLR, the parsed call the text makes (nullptr when it is
// not kept: the call is no string or does not parse).
struct Target {
  size_t entry;
  size_t paren;
  const ExprPtr* form;
};

// The answers of texts looked up before, by the text as the caller wrote it (blanks, letter case
// and argument list included), so that asking again trims, folds and hashes no key. With
// kCalls (ZB_CALLR) an answer also keeps the parsed call that the text makes, so that calling
// again parses nothing and looks no function name up either.
//
// An answer holds while the index has not started over, the registry is the same array, ZB_AS
// is the same server, and: for "none", no entry has been added; for an entry found, the entry
// still belongs to that server and holds the very address (and, with kCalls, call) strings it
// was found with. The answer keeps those strings: a string held by more than one value is never
// changed in place (a write makes its own copy first), so while the entry holds the string the
// answer keeps, its text is the one the answer was made from. Texts and addresses too long for
// an answer are looked up in the index every time.
//
// A form is dropped only while no call by address runs: a running call holds its form without
// a reference count of its own, and the reaction it runs may register entries or edit its own.
template <bool kCalls>
class Memo {
 public:
  explicit Memo(FirstIndex& index) : index_(index) {}

  // Marks a call by address as running for its lifetime.
  class Running {
   public:
    explicit Running(Memo& memo) : memo_(memo) { ++memo_.running_; }
    ~Running() {
      if (--memo_.running_ == 0 && !memo_.retired_.empty()) memo_.retired_.clear();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    Memo& memo_;
  };

  // Each text has two places. A text found in one of them is answered (or its answer made
  // again) there; a text found in neither takes the first, and what was there moves to the
  // second.
  Target find(std::string_view text) {
    Answer* place = &answers_[2 * spread<kBits>(text)];
    for (int k = 0; k < 2; ++k) {
      Answer& a = place[k];
      if (a.text_size != text.size() || !same_bytes(a.text, text.data(), text.size())) continue;
      if (!holds(a)) return remember(a, text);
      return {a.entry == kNone ? FirstIndex::npos : a.entry,
              a.paren == kNoParen ? std::string_view::npos : a.paren, a.form ? &a.form : nullptr};
    }
    return remember_first(place, text);
  }

 private:
  static constexpr int kBits = kCalls ? 10 : 8;
  static constexpr size_t kAnswers = size_t{2} << kBits;
  static constexpr size_t kParsed = kCalls ? 1024 : 2;
  static constexpr size_t kLongest = 100;
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint8_t kNoParen = UINT8_MAX;
  struct Answer {
    uint64_t generation = 0;  // of the index; 0 = no answer
    uint32_t entry = kNone;
    uint32_t count = 0;  // entries in the registry when the answer was found
    uint8_t text_size = 0, paren = kNoParen;
    Value server;         // ZB_AS
    ArrayRef record;      // the entry found
    Value address;        // its address string
    Value call;           // its call string (kCalls, when it is a string)
    ExprPtr form;         // the call parsed (kCalls), nullptr when not kept
    char text[kLongest];  // the text as the caller wrote it
  };

  // The entry is read through the answer's own hold on it, so that reading it need not wait
  // for the walk from the registry to its place.
  bool holds(const Answer& a) const {
    const Array& entries = registry_global_.items();
    if (a.generation != index_.generation() || &entries != registry_.get() ||
        !a.server.same(server_global_))
      return false;
    if (a.entry == kNone) return entries.size() == a.count;
    if (a.entry >= entries.size() || &entries[a.entry].items() != a.record.get()) return false;
    const Array& e = *a.record;
    if (e.size() < RS_ADDRESS || !e[RS_SERVER - 1].same(server_global_) ||
        &e[RS_ADDRESS - 1].str() != &a.address.str())
      return false;
    return !kCalls || !a.form || &e[RS_CALL - 1].str() == &a.call.str();
  }

  Target look_up(std::string_view text) const {
    if constexpr (!kCalls)
      return {index_.find(registry_global_, text, server_global_), std::string_view::npos, nullptr};
    size_t paren = text.find('(');
    return {index_.find(registry_global_, trim(text.substr(0, paren)), server_global_), paren,
            nullptr};
  }

  [[gnu::noinline]] Target remember_first(Answer* place, std::string_view text) {
    if (place[1].form && running_ > 0) retired_.push_back(std::move(place[1].form));
    place[1] = std::move(place[0]);
    return remember(place[0], text);
  }

  [[gnu::noinline]] Target remember(Answer& a, std::string_view text) {
    Target t = look_up(text);
    a.generation = 0;
    const Array& entries = registry_global_.items();
    if (text.size() > kLongest || !registry_global_.is_array() || entries.size() >= kNone ||
        (t.entry != FirstIndex::npos && t.entry >= kNone))
      return t;
    ArrayRef record;
    Value address, call;
    ExprPtr form;
    if (t.entry != FirstIndex::npos) {
      record = entries[t.entry].array_ref();
      const Array& e = *record;
      address = e[RS_ADDRESS - 1];
      if constexpr (kCalls) {
        if (e[RS_CALL - 1].is_string()) {
          call = e[RS_CALL - 1];
          form = t.paren == std::string_view::npos
                     ? parsed(call)
                     : parse_expression(with_arguments(call, text.substr(t.paren))).expr;
        }
      }
    }
    registry_ = registry_global_.array_ref();
    a.server = server_global_;
    a.entry = t.entry == FirstIndex::npos ? kNone : static_cast<uint32_t>(t.entry);
    a.count = static_cast<uint32_t>(entries.size());
    a.paren = t.paren == std::string_view::npos ? kNoParen : static_cast<uint8_t>(t.paren);
    a.text_size = static_cast<uint8_t>(text.size());
    if (!text.empty()) std::memcpy(a.text, text.data(), text.size());
    a.record = std::move(record);
    a.address = std::move(address);
    a.call = std::move(call);
    if (a.form && running_ > 0) retired_.push_back(std::move(a.form));
    a.form = std::move(form);
    a.generation = index_.generation();
    t.form = a.form ? &a.form : nullptr;
    return t;
  }

  // The parsed form of the call string `call`, kept by the string it holds, so that an answer
  // made again after it was dropped parses nothing; nullptr when it does not parse.
  ExprPtr parsed(const Value& call) {
    auto at = reinterpret_cast<uintptr_t>(&call.str()) * 0x9e3779b97f4a7c15ull;
    Parsed& p = parsed_[at >> (64 - std::countr_zero(kParsed))];
    if (&p.call.str() != &call.str() || !p.form) {
      ExprPtr form = parse_expression(call.str()).expr;
      if (!form) return nullptr;
      if (p.form && running_ > 0) retired_.push_back(std::move(p.form));
      p.call = call;
      p.form = std::move(form);
    }
    return p.form;
  }

  struct Parsed {
    Value call;  // held, so that its text cannot change
    ExprPtr form;
  };

  FirstIndex& index_;
  const Value& registry_global_ = address_registry();
  const Value& server_global_ = as_global();
  ArrayRef registry_;  // the registry answered for, kept so that no new array takes its place
  int running_ = 0;
  std::vector<ExprPtr> retired_;  // forms dropped while a call ran
  Answer answers_[kAnswers];
  Parsed parsed_[kParsed];
};

// What calls by address keep between calls.
struct CallCaches {
  Memo<true> calls{trimmed_index()};
  Memo<false> grfunc{exact_index()};
  const Value& registry = address_registry();
  const Value& mem = global("ZB_SYSMEM");

  // Work-area restore, when the main loop's shared-file pass has asked for it.
  void restore_if_asked() const {
    const Array& m = mem.items();
    if (m.size() >= SM_SIZE && m[SM_RESTORE_FLAG - 1].logical()) restore_work_area();
  }
};

CallCaches* made_caches = nullptr;

[[gnu::noinline, gnu::cold]] CallCaches& make_caches() {
  static CallCaches c;
  made_caches = &c;
  return c;
}

inline CallCaches& caches() { return made_caches ? *made_caches : make_caches(); }

// The call of an entry whose parsed form is not kept, made from its text.
[[gnu::noinline]] Value call_by_text(const CallCaches& c, Target t, std::string_view text) {
  const Value& call = c.registry.items()[t.entry].items()[RS_CALL - 1];
  if (t.paren != std::string_view::npos) return eval(with_arguments(call, text.substr(t.paren)));
  return eval(text_of(call));
}

[[gnu::always_inline]] inline Value call_by_address(CallCaches& c, std::string_view text) {
  Target t = c.calls.find(text);
  if (t.entry == FirstIndex::npos) return Value();
  if (!t.form) return call_by_text(c, t, text);
  Memo<true>::Running running(c.calls);
  return evaluate(*t.form);
}

}  // namespace

Value resolve_call(std::string_view text) {
  size_t paren = text.find('(');
  std::string_view arguments = paren == std::string_view::npos ? "" : text.substr(paren);
  size_t p = find_entry(trim(text.substr(0, paren)));
  if (p == FirstIndex::npos) return Value();
  const Value& call = address_registry().items()[p].items()[RS_CALL - 1];
  return arguments.empty() ? call : Value(with_arguments(call, arguments));
}

Value ZB_GRFUNC(Args args) {
  CallCaches& c = caches();
  c.restore_if_asked();
  const Value& address = arg(args, 0);
  if (!address.is_string()) return Value();
  size_t p = c.grfunc.find(address.str()).entry;
  if (p == FirstIndex::npos) return Value();
  return c.registry.items()[p].items()[RS_CALL - 1];
}

Value ZB_CALLR(Args args) {
  CallCaches& c = caches();
  c.restore_if_asked();
  const Value& text = arg(args, 0);
  if (!text.is_string()) return Value();
  return call_by_address(c, text.str());
}

Value callr(std::string_view text) {
  CallCaches& c = caches();
  c.restore_if_asked();
  return call_by_address(c, text);
}

Value ZB_ADDRES(Args args) {
  Value& idle = idle_registry();
  if (!idle.is_array()) idle = Value::array();
  idle.arr().push_back(Value::array({as_global(), arg(args, 0)}));
  return Value();
}

void register_reaction_functions() {
  register_functions({{"ZB_NEWR", ZB_NEWR},
                      {"ZB_GRFUNC", ZB_GRFUNC},
                      {"ZB_CALLR", ZB_CALLR},
                      {"ZB_ADDRES", ZB_ADDRES}});
}

}  // namespace zb
