/*
 * Finds the first record of a registry array that has a given key and, when a server slot is set,
 * belongs to a given server. FirstIndex::find first indexes records appended since the last call,
 * then probes a hash table whose slots point to the key and to the positions that have it. It
 * rereads the key of the record it found and rebuilds the index if that has changed. A shared edit
 * counter makes FirstIndex and MatchCache drop what they hold after a reported edit.
 */
#include "framework/core/first_index.h"

#include <algorithm>
#include <functional>

#include "framework/core/names.h"

namespace zb {
namespace {

uint64_t& edits() {
  static uint64_t n = 0;
  return n;
}

// Slot `n` of a record, nullptr when the record is not an array of at least n slots.
const Value* slot_of(const Value& record, int n) {
  if (!record.is_array() || record.items().size() < static_cast<size_t>(n)) return nullptr;
  return &record.items()[static_cast<size_t>(n) - 1];
}

}  // namespace

void note_registry_edit() { ++edits(); }
uint64_t registry_edits() { return edits(); }

// Appends one part of a composite key: type letter, value, then an end mark. Strings are written
// in hex, so their bytes cannot be taken for the mark: "ab" gives 6162.
void append_key_part(std::string& key, const Value& v) {
  key += v.type_letter();
  if (v.is_int()) {
    key += std::to_string(v.integer());
  } else if (v.is_number()) {
    // A whole double is written like an integer, so 2.0 and 2 give the same digits.
    double d = v.number();
    bool whole = d == static_cast<double>(static_cast<int64_t>(d)) && d > -9.2e18 && d < 9.2e18;
    key += whole ? std::to_string(static_cast<int64_t>(d)) : format_number(d);
  } else if (v.is_string()) {
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : v.str()) key += kHex[c >> 4], key += kHex[c & 15];
  } else if (v.is_logical()) {
    key += v.logical() ? 'T' : 'F';
  } else if (v.is_date()) {
    key += std::to_string(v.date().julian);
  } else if (!v.is_nil()) {
    // Arrays and blocks count by identity: two arrays with equal items give different parts.
    key += std::to_string(
        reinterpret_cast<uintptr_t>(v.is_array() ? static_cast<const void*>(v.array_ref().get())
                                                 : static_cast<const void*>(v.block().get())));
  }
  key += '\x01';
}

FirstIndex::FirstIndex(int server_slot, KeyOf key_of, Case key_case, Keep keep)
    : server_slot_(server_slot), key_of_(key_of), case_(key_case), keep_(keep) {}

// Must fold case exactly when same_key does, or equal keys would be searched for in different
// places.
uint64_t FirstIndex::hash(std::string_view key) const {
  return case_ == Case::kFold ? upper_hash(key) : std::hash<std::string_view>{}(key);
}

bool FirstIndex::same_key(std::string_view a, std::string_view b) const {
  return case_ == Case::kFold ? equal_upper(a, b) : a == b;
}

bool FirstIndex::owned_by(const Value& record, const Value& server) const {
  if (server_slot_ == 0) return true;
  const Value* s = slot_of(record, server_slot_);
  return s && s->same(server);
}

void FirstIndex::reset(const ArrayRef& registry) {
  held_ = registry;
  edits_ = registry_edits();
  indexed_ = 0;
  ++generation_;
  // The size must stay a power of two, because probing uses size - 1 as a mask.
  slots_.assign(16, Slot{});
  keys_.clear();
  more_.clear();
}

// Returns the slot that holds the key, or the empty slot where it belongs. The search ends because
// add keeps at least half of the slots empty. The pointer is good only until the table grows or is
// reset.
FirstIndex::Slot* FirstIndex::slot_for(std::string_view key, uint64_t h) {
  size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.key == 0 || (s.hash == h && same_key(keys_[s.key - 1], key))) return &s;
  }
}

void FirstIndex::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  size_t mask = slots_.size() - 1;
  // Keys in the table are distinct, so each slot moves by its stored hash without comparing keys.
  for (const Slot& s : old) {
    if (s.key == 0) continue;
    size_t i = s.hash & mask;
    while (slots_[i].key != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void FirstIndex::add(const Array& records, size_t position) {
  const Value& record = records[position];
  std::string_view key;
  if (!key_of_(record, scratch_, key)) return;
  if (server_slot_ != 0 && !slot_of(record, server_slot_)) return;
  auto pos = static_cast<uint32_t>(position);
  uint64_t h = hash(key);
  Slot* s = slot_for(key, h);
  if (s->key == 0) {
    keys_.emplace_back(key);
    *s = Slot{h, static_cast<uint32_t>(keys_.size()), pos, 0};
    // With 16 slots, the ninth key doubles the table to 32.
    if (2 * keys_.size() > slots_.size()) grow();
    return;
  }
  // Unless every position is kept, only the first one for each key and server is stored, so a find
  // starting after it does not see later duplicates.
  if (keep_ != Keep::kEvery) {
    if (server_slot_ == 0) return;
    const Value& server = *slot_of(record, server_slot_);
    if (owned_by(records[s->first], server)) return;
    if (s->more != 0)
      for (uint32_t p : more_[s->more - 1])
        if (owned_by(records[p], server)) return;
  }
  if (s->more == 0) {
    more_.emplace_back();
    s->more = static_cast<uint32_t>(more_.size());
  }
  more_[s->more - 1].push_back(pos);
}

void FirstIndex::catch_up(const Value& registry) {
  const ArrayRef& ref = registry.array_ref();
  // A different array, a shorter one or a reported edit forces a rebuild. Otherwise only new
  // records are added: with 100 indexed and 103 present, just the last 3.
  if (ref != held_ || ref->size() < indexed_ || edits_ != registry_edits()) reset(ref);
  for (; indexed_ < ref->size(); ++indexed_) add(*ref, indexed_);
}

size_t FirstIndex::lookup(const Array& records, std::string_view key, const Value& server,
                          size_t from, std::string_view& indexed_key) {
  Slot* s = slot_for(key, hash(key));
  if (s->key == 0) return npos;
  indexed_key = keys_[s->key - 1];
  if (s->first >= from && owned_by(records[s->first], server)) return s->first;
  if (s->more == 0) return npos;
  // Positions were added in ascending order, which the binary search for `from` relies on.
  const std::vector<uint32_t>& more = more_[s->more - 1];
  auto it =
      std::lower_bound(more.begin(), more.end(), from, [](uint32_t p, size_t f) { return p < f; });
  for (; it != more.end(); ++it)
    if (owned_by(records[*it], server)) return *it;
  return npos;
}

size_t FirstIndex::find(const Value& registry, std::string_view key, const Value& server,
                        size_t from) {
  if (!registry.is_array()) return npos;
  catch_up(registry);
  const Array& records = *held_;
  std::string_view indexed_key;
  size_t p = lookup(records, key, server, from, indexed_key);
  std::string_view now;
  // Only a hit is checked against its record. A miss is returned as it is, so an edit that gives a
  // record a new key has to be reported through note_registry_edit.
  if (p == npos || (key_of_(records[p], scratch_, now) && now == indexed_key)) return p;
  // The record was edited after it was indexed: index the registry as it stands now.
  reset(held_);
  catch_up(registry);
  return lookup(records, key, server, from, indexed_key);
}

MatchCache::Answer& MatchCache::answer_for(const Value& registry, std::string_view query) {
  const ArrayRef& ref = registry.array_ref();
  // Growth alone does not clear the answers; they stay when records are only appended.
  if (ref != held_ || ref->size() < size_ || edits_ != registry_edits()) {
    answers_.clear();
    held_ = ref;
    edits_ = registry_edits();
  }
  size_ = ref->size();
  auto it = answers_.find(query);
  if (it != answers_.end()) return it->second;
  // A full cache is emptied whole, which ends the life of references returned earlier.
  if (answers_.size() >= kMaxAnswers) answers_.clear();
  return answers_.emplace(std::string(query), Answer{}).first->second;
}

}  // namespace zb
