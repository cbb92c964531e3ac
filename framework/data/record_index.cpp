/*
 * Answers "which record is number k of this subshell" from one cached list of positions, kept for
 * the subshell asked about last. Each lookup first reuses and extends the cache or rebuilds it,
 * then checks the single entry it returns. Alternating between two subshells therefore rebuilds on
 * every switch.
 */
#include "framework/data/record_index.h"

#include <vector>

#include "framework/data/model.h"

namespace zb {
namespace {

struct RecordIndex {
  ArrayRef vars;  // the ZB_VARS array indexed (held, so its address cannot be reused)
  Value atom, shell, subshell;
  uint64_t generation = 0;
  size_t scanned = 0;             // positions below this were examined
  std::vector<size_t> positions;  // 0-based positions of the records, in order
  std::vector<ArrayRef> records;  // the record arrays at those positions
};

RecordIndex& index() {
  static RecordIndex i;
  return i;
}

bool same_ids(const RecordIndex& ix, const SubshellIds& ids) {
  return ix.atom.same(ids.atom) && ix.shell.same(ids.shell) && ix.subshell.same(ids.subshell);
}

// True when entry `e` (0-based) still designates its record.
bool entry_holds(const RecordIndex& ix, const Array& vars, size_t e, const SubshellIds& ids) {
  // Compares the identity of the record array, not its contents, so an equal record that took over
  // the position is not mistaken for the indexed one.
  size_t p = ix.positions[e];
  return p < vars.size() && vars[p].is_array() && vars[p].array_ref() == ix.records[e] &&
         owned_by(vars[p], ids);
}

void scan(RecordIndex& ix, const Array& vars, const SubshellIds& ids) {
  // Resumes where the last scan stopped: after 100 positions, three appended records cost three
  // checks. Positions stay ascending, so entry k - 1 is record k.
  for (size_t p = ix.scanned; p < vars.size(); ++p) {
    if (!owned_by(vars[p], ids)) continue;
    ix.positions.push_back(p);
    ix.records.push_back(vars[p].array_ref());
  }
  ix.scanned = vars.size();
}

void rebuild(RecordIndex& ix, const Value& registry, const SubshellIds& ids) {
  ix = RecordIndex{};
  ix.vars = registry.array_ref();
  ix.atom = ids.atom;
  ix.shell = ids.shell;
  ix.subshell = ids.subshell;
  ix.generation = vars_generation();
  scan(ix, registry.items(), ids);
}

// The index brought up to date for `ids`.
RecordIndex& current_index(const Value& registry, const SubshellIds& ids) {
  RecordIndex& ix = index();
  const Array& vars = registry.items();
  // Only the last entry is checked here, to keep reuse cheap; a registry shorter than the scanned
  // part means records were removed.
  bool usable = ix.vars == registry.array_ref() && same_ids(ix, ids) &&
                ix.generation == vars_generation() && vars.size() >= ix.scanned &&
                (ix.positions.empty() || entry_holds(ix, vars, ix.positions.size() - 1, ids));
  if (!usable)
    rebuild(ix, registry, ids);
  else
    scan(ix, vars, ids);
  return ix;
}

}  // namespace

size_t data_record_position(const SubshellIds& ids, int64_t k) {
  const Value& registry = vars_registry();
  // k must be at least 1 before k - 1 becomes unsigned.
  if (!ids.found() || k < 1 || !registry.is_array()) return 0;
  RecordIndex& ix = current_index(registry, ids);
  size_t e = static_cast<size_t>(k - 1);
  if (e >= ix.positions.size()) return 0;
  // An earlier entry can be stale while the last one holds. The rebuilt index may be shorter, so
  // the range is tested again.
  if (!entry_holds(ix, registry.items(), e, ids)) {
    rebuild(ix, registry, ids);
    if (e >= ix.positions.size()) return 0;
  }
  return ix.positions[e] + 1;
}

const Value* find_data_record(const SubshellIds& ids, int64_t k) {
  size_t p = data_record_position(ids, k);
  return p ? &vars_registry().items()[p - 1] : nullptr;
}

int64_t count_data_records(const SubshellIds& ids) {
  const Value& registry = vars_registry();
  if (!ids.found() || !registry.is_array()) return 0;
  return static_cast<int64_t>(current_index(registry, ids).positions.size());
}

}  // namespace zb
