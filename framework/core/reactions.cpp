#include "framework/core/reactions.h"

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

Value ZB_GRFUNC(Args args) {
  restore_work_area();
  const Value& address = arg(args, 0);
  if (!address.is_string()) return Value();
  const Value& registry = address_registry();
  size_t p = exact_index().find(registry, address.str(), as_global());
  if (p == FirstIndex::npos) return Value();
  return registry.items()[p].items()[RS_CALL - 1];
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

inline bool same_bytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size());
}

// A quick spread of a text over the remembered answers, from its size and three of its words;
// a difference in any byte that it reads reaches the low bits.
inline size_t spread(std::string_view s) {
  constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;
  uint64_t h = s.size();
  if (s.size() >= 8) {
    h = (h ^ load8(s.data())) * kMul;
    h = (h ^ load8(s.data() + s.size() / 2 - 4)) * kMul;
    h ^= load8(s.data() + s.size() - 8);
  } else {
    for (char c : s) h = h * 131 + static_cast<unsigned char>(c);
  }
  h ^= h >> 32;
  h *= kMul;
  return static_cast<size_t>(h ^ (h >> 29));
}

// Where ZB_CALLR's text leads: the entry found (npos when none) and the position of the text's
// first "(" (npos when it has none).
struct Target {
  size_t entry;
  size_t paren;
};

// The targets of texts looked up before, by the text as the caller wrote it (blanks, letter case
// and argument list included), so that calling an address again trims, folds and hashes no key.
// An answer holds while the registry is the same array and the index has not started over; an
// entry found must still carry the server and address it was found with, and "none" holds only
// while no entry has been added. Texts and addresses too long for an answer, and a ZB_AS that is
// no integer, are looked up in the index every time.
class AddressMemo {
 public:
  Target find(std::string_view text) {
    const Value& server = server_global_;
    if (text.size() > kLongest || !server.is_int() || !registry_global_.is_array())
      return look_up(text);
    Answer& a = answers_[spread(text) & (kAnswers - 1)];
    if (a.text_size == text.size() && same_bytes(a.text, text.data(), text.size()) &&
        holds(a, registry_global_.items(), server))
      return {a.entry == kNone ? FirstIndex::npos : a.entry,
              a.paren == kNoParen ? std::string_view::npos : a.paren};
    Target t = look_up(text);
    remember(a, text, t, server);
    return t;
  }

 private:
  static constexpr size_t kAnswers = 256;
  static constexpr size_t kLongest = 100;
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint8_t kNoParen = UINT8_MAX;
  struct Answer {
    uint64_t generation = 0;  // of the index; 0 = no answer
    Value server;             // ZB_AS
    uint32_t entry = kNone;
    uint32_t count = 0;  // entries in the registry when the answer was found
    uint8_t text_size = 0, address_size = 0, paren = kNoParen;
    char text[kLongest];     // the text as the caller wrote it
    char address[kLongest];  // the address of the entry found, as it was then
  };

  static Target look_up(std::string_view text) {
    size_t paren = text.find('(');
    return {find_entry(trim(text.substr(0, paren))), paren};
  }

  bool holds(const Answer& a, const Array& entries, const Value& server) const {
    if (a.generation != index_.generation() || &entries != registry_.get() ||
        !a.server.same(server))
      return false;
    if (a.entry == kNone) return entries.size() == a.count;
    if (a.entry >= entries.size()) return false;
    const Array& e = entries[a.entry].items();
    if (e.size() < RS_ADDRESS) return false;
    const Value& owner = e[RS_SERVER - 1];
    const Value& address = e[RS_ADDRESS - 1];
    return owner.same(server) && address.is_string() && address.str().size() == a.address_size &&
           same_bytes(address.str().data(), a.address, a.address_size);
  }

  void remember(Answer& a, std::string_view text, Target t, const Value& server) {
    a.generation = 0;
    const Array& entries = registry_global_.items();
    std::string_view address;
    if (t.entry != FirstIndex::npos) {
      address = entries[t.entry].items()[RS_ADDRESS - 1].str();
      if (address.size() > kLongest || t.entry >= kNone) return;
    }
    if (entries.size() >= kNone) return;
    registry_ = registry_global_.array_ref();
    a.server = server;
    a.entry = t.entry == FirstIndex::npos ? kNone : static_cast<uint32_t>(t.entry);
    a.count = static_cast<uint32_t>(entries.size());
    a.paren = t.paren == std::string_view::npos ? kNoParen : static_cast<uint8_t>(t.paren);
    a.text_size = static_cast<uint8_t>(text.size());
    if (!text.empty()) std::memcpy(a.text, text.data(), text.size());
    a.address_size = static_cast<uint8_t>(address.size());
    if (!address.empty()) std::memcpy(a.address, address.data(), address.size());
    a.generation = index_.generation();
  }

  const FirstIndex& index_ = trimmed_index();
  const Value& registry_global_ = address_registry();
  const Value& server_global_ = as_global();
  ArrayRef registry_;  // the registry answered for, kept so that no new array takes its place
  Answer answers_[kAnswers];
};

std::string with_arguments(const Value& call, std::string_view arguments) {
  std::string s = text_of(call);
  s.resize(s.size() >= 2 ? s.size() - 2 : 0);
  s += trim(arguments);
  return s;
}

// The parsed call strings of the entries, by entry position, so that calling an entry again
// costs no text lookup. A form is dropped only while no call by address runs: a running call
// holds its form without a reference count of its own, and the reaction it runs may register
// entries (which can make the index start over) or edit its own entry.
class KeptCalls {
 public:
  // Marks a call by address as running for its lifetime.
  class Running {
   public:
    explicit Running(KeptCalls& calls) : calls_(calls) { ++calls_.running_; }
    ~Running() {
      if (--calls_.running_ == 0 && !calls_.retired_.empty()) calls_.retired_.clear();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    KeptCalls& calls_;
  };

  // The parsed form of `call`, the call string of the entry at `position` of the registry as
  // the index of `generation` saw it; nullptr when the call string does not parse.
  const ExprPtr* form(size_t position, const std::string& call, uint64_t generation) {
    if (generation != generation_) {
      for (auto& k : kept_) retire(std::move(k));
      kept_.clear();
      generation_ = generation;
    }
    if (position >= kept_.size()) kept_.resize(position + 1);
    std::unique_ptr<Kept>& k = kept_[position];
    if (!k || !same_bytes(k->text, call)) {
      ParseResult r = parse_expression(call);
      if (!r.expr) return nullptr;
      retire(std::move(k));
      k = std::make_unique<Kept>(Kept{call, std::move(r.expr)});
    }
    return &k->expr;
  }

 private:
  struct Kept {
    std::string text;
    ExprPtr expr;
  };

  void retire(std::unique_ptr<Kept> k) {
    if (k && running_ > 0) retired_.push_back(std::move(k));
  }

  std::vector<std::unique_ptr<Kept>> kept_;
  std::vector<std::unique_ptr<Kept>> retired_;  // dropped while a call ran
  uint64_t generation_ = 0;
  int running_ = 0;
};

// What calls by address keep between calls.
struct CallCaches {
  AddressMemo memo;
  KeptCalls kept;
  const FirstIndex& index = trimmed_index();
  const Value& registry = address_registry();
  const Value& mem = global("ZB_SYSMEM");

  // Work-area restore, when the main loop's shared-file pass has asked for it.
  void restore_if_asked() const {
    const Array& m = mem.items();
    if (m.size() >= SM_SIZE && m[SM_RESTORE_FLAG - 1].logical()) restore_work_area();
  }
};

CallCaches& caches() {
  static CallCaches c;
  return c;
}

Value call_by_address(CallCaches& c, std::string_view text) {
  Target t = c.memo.find(text);
  if (t.entry == FirstIndex::npos) return Value();
  const Value& call = c.registry.items()[t.entry].items()[RS_CALL - 1];
  if (t.paren != std::string_view::npos) return eval(with_arguments(call, text.substr(t.paren)));
  if (!call.is_string()) return eval(call.display());
  const ExprPtr* expr = c.kept.form(t.entry, call.str(), c.index.generation());
  if (!expr) return eval(call.str());
  KeptCalls::Running running(c.kept);
  return evaluate(*expr);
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
