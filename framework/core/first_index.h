// An index over a registry that only grows: for every key, the position of the first record
// per server.
//
// A lookup by name that would scan a registry from its first record and take the first record
// of the active server whose key matches asks this index instead. The index catches up with
// records appended since the last lookup, and starts over when the registry global holds
// another array or has shrunk. Every answer is checked against the record itself; a record
// that no longer carries the key it was indexed under makes the index start over, so the
// result is always the one the scan would give for registries whose records are not edited in
// place. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/value.h"

namespace zb {

class FirstIndex {
 public:
  // The key of a record, or false for a record the lookup skips (malformed, wrong type). The
  // key may view the record's own text or `scratch`, where a key made of parts is written.
  using KeyOf = bool (*)(const Value& record, std::string& scratch, std::string_view& key);
  enum class Case { kExact, kFold };  // kFold: keys compare after ASCII upper-casing

  static constexpr size_t npos = static_cast<size_t>(-1);

  // `server_slot` is the 1-based slot compared with the server given to find (Value::same);
  // 0 indexes the first record per key whatever its server.
  FirstIndex(int server_slot, KeyOf key_of, Case key_case);

  // 0-based position in `registry` of the first record whose key equals `key` and whose
  // server slot is the same as `server` (ignored when server_slot is 0); npos when none.
  size_t find(const Value& registry, std::string_view key, const Value& server = Value());

  // Counts the times the index started over; positions found before stay valid while it is
  // unchanged.
  uint64_t generation() const { return generation_; }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t key = 0;    // 1 + index into keys_, 0 = empty slot
    uint32_t first = 0;  // position of the first record with this key
    uint32_t more = 0;   // 1 + index into more_: first records of further servers, 0 = none
  };

  void reset(const ArrayRef& registry);
  void catch_up(const Value& registry);
  void add(const Array& records, size_t position);
  Slot* slot_for(std::string_view key, uint64_t hash);
  void grow();
  size_t lookup(const Array& records, std::string_view key, const Value& server,
                std::string_view& indexed_key);
  bool owned_by(const Value& record, const Value& server) const;
  uint64_t hash(std::string_view key) const;
  bool same_key(std::string_view a, std::string_view b) const;

  std::string scratch_;
  int server_slot_;
  KeyOf key_of_;
  Case case_;
  ArrayRef held_;  // the indexed array, kept so that a new array can never reuse its address
  size_t indexed_ = 0;
  uint64_t generation_ = 0;
  std::vector<Slot> slots_;  // open addressing, a power of two in size, at most half full
  std::vector<std::string> keys_;
  std::vector<std::vector<uint32_t>> more_;
};

// Appends `v` to a key made of parts so that two values give the same text exactly when
// Value::same holds for them (numbers by value, other scalars by type and content).
void append_key_part(std::string& key, const Value& v);

}  // namespace zb
