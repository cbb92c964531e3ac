// Indexes over registries: lookups that would scan a registry from its first record ask these
// instead and get the position the scan would give.
//
// FirstIndex answers "the first record of this server whose key equals ...": for every key, the
// position of the first record per server. MatchCache answers a lookup by any rule ("the first
// (or last) record whose name begins with ...") from the answer it gave before for the same
// query, looking only at records appended since.
//
// Both catch up with records appended since the last lookup, and start over when the registry
// global holds another array, has shrunk, or a registry record was removed or renamed
// (note_registry_edit). Every answer is checked against the record itself. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/core/names.h"
#include "framework/core/value.h"

namespace zb {

// Writers that remove a record from a registry or change a key of a record in place call this;
// every index and cache starts over at its next lookup. Appending needs no notice.
void note_registry_edit();
uint64_t registry_edits();

class FirstIndex {
 public:
  // The key of a record, or false for a record the lookup skips (malformed, wrong type). The
  // key may view the record's own text or `scratch`, where a key made of parts is written.
  using KeyOf = bool (*)(const Value& record, std::string& scratch, std::string_view& key);
  enum class Case { kExact, kFold };  // kFold: keys compare after ASCII upper-casing

  static constexpr size_t npos = static_cast<size_t>(-1);

  // kEvery keeps every record of a key, for lookups that visit all of them in turn.
  enum class Keep { kFirstPerServer, kEvery };

  // `server_slot` is the 1-based slot compared with the server given to find (Value::same);
  // 0 indexes the first record per key whatever its server.
  FirstIndex(int server_slot, KeyOf key_of, Case key_case, Keep keep = Keep::kFirstPerServer);

  // 0-based position in `registry` of the first record whose key equals `key` and whose
  // server slot is the same as `server` (ignored when server_slot is 0); npos when none.
  // With Keep::kEvery, the first such record at or after position `from`.
  size_t find(const Value& registry, std::string_view key, const Value& server = Value(),
              size_t from = 0);

  // Counts the times the index started over; positions found before stay valid while it is
  // unchanged.
  uint64_t generation() const { return generation_; }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t key = 0;    // 1 + index into keys_, 0 = empty slot
    uint32_t first = 0;  // position of the first record with this key
    uint32_t more = 0;   // 1 + index into more_: first records of further servers (or, with
                         // kEvery, all further records), in registry order; 0 = none
  };

  void reset(const ArrayRef& registry);
  void catch_up(const Value& registry);
  void add(const Array& records, size_t position);
  Slot* slot_for(std::string_view key, uint64_t hash);
  void grow();
  size_t lookup(const Array& records, std::string_view key, const Value& server, size_t from,
                std::string_view& indexed_key);
  bool owned_by(const Value& record, const Value& server) const;
  uint64_t hash(std::string_view key) const;
  bool same_key(std::string_view a, std::string_view b) const;

  std::string scratch_;
  int server_slot_;
  KeyOf key_of_;
  Case case_;
  Keep keep_;
  ArrayRef held_;  // the indexed array, kept so that a new array can never reuse its address
  uint64_t edits_ = 0;
  size_t indexed_ = 0;
  uint64_t generation_ = 0;
  std::vector<Slot> slots_;  // open addressing, a power of two in size, at most half full
  std::vector<std::string> keys_;
  std::vector<std::vector<uint32_t>> more_;
};

// The answers of one lookup rule over one registry, per query. The query text must determine the
// rule's answer completely (server, owner ids, the given name ...): `accepts` is the rule's
// test for that query. With Wins::kFirst the answer is the first record that `accepts`, with
// Wins::kLast the last one, as a scan over the whole registry would find it. A query asked for
// the first time costs one scan; asked again, only the records appended since are examined.
class MatchCache {
 public:
  enum class Wins { kFirst, kLast };
  static constexpr size_t npos = FirstIndex::npos;

  explicit MatchCache(Wins wins) : wins_(wins) {}

  template <typename Accepts>
  size_t find(const Value& registry, std::string_view query, Accepts accepts);

  // Drops every answer: for writers that change what the rule tests in a record in place.
  void forget() { answers_.clear(); }

 private:
  struct Answer {
    size_t position = npos;  // 0-based, npos when no record accepted
    size_t seen = 0;         // records below this were examined
    ArrayRef record;         // the record at `position` when it was found
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static constexpr size_t kMaxAnswers = 4096;

  // The answer kept for `query` in `records`, made empty when it cannot be trusted.
  Answer& answer_for(const Value& registry, std::string_view query);

  Wins wins_;
  ArrayRef held_;
  uint64_t edits_ = 0;
  size_t size_ = 0;
  std::unordered_map<std::string, Answer, Hash, std::equal_to<>> answers_;
};

template <typename Accepts>
size_t MatchCache::find(const Value& registry, std::string_view query, Accepts accepts) {
  if (!registry.is_array()) return npos;
  const Array& records = registry.items();
  Answer& a = answer_for(registry, query);
  if (a.position != npos) {
    const Value& r = records[a.position];
    if (!r.is_array() || r.array_ref() != a.record || !accepts(r)) a = Answer{};
  }
  if (wins_ == Wins::kFirst) {
    if (a.position == npos)
      for (size_t p = a.seen; p < records.size(); ++p)
        if (accepts(records[p])) {
          a.position = p;
          break;
        }
  } else {
    for (size_t p = records.size(); p > a.seen; --p)
      if (accepts(records[p - 1])) {
        a.position = p - 1;
        break;
      }
  }
  a.seen = records.size();
  if (a.position != npos) a.record = records[a.position].array_ref();
  return a.position;
}

// The key of a "same name" lookup (FirstIndex::Case::kFold): the trimmed text in slot N of a
// record; records whose slot N holds no string are skipped.
template <int N>
bool trimmed_slot_key(const Value& record, std::string&, std::string_view& key) {
  const Value& name = field(record, N);
  if (!name.is_string()) return false;
  key = trim(name.str());
  return true;
}

// Appends `v` to a key made of parts so that two values give the same text exactly when
// Value::same holds for them (numbers by value, other scalars by type and content).
void append_key_part(std::string& key, const Value& v);

}  // namespace zb
