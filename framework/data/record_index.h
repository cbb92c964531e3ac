// The record locator of virtual data files: record number k of a data subshell is the k-th
// electron in ZB_VARS order owned by that subshell. Finding it by a scan costs a pass over
// ZB_VARS, so the positions are kept in an index and checked before use.
//
// An entry is used only while ZB_VARS is the same array, the data ids and the change counter of
// ZB_VARS (model.h) are unchanged, no record was removed, and the position still holds the same
// record owned by the subshell; records appended since the last look are indexed from the tail.
// Anything else rebuilds the index. Main thread only.
#pragma once
#include <cstdint>

#include "framework/core/value.h"
#include "framework/data/address.h"

namespace zb {

// The ZB_VARS record that is record number `k` (1-based) of the subshell `ids`; nullptr when
// there is no such record or `ids` is not found.
const Value* find_data_record(const SubshellIds& ids, int64_t k);

// The 1-based ZB_VARS position of record number `k`; 0 when there is none.
size_t data_record_position(const SubshellIds& ids, int64_t k);

// The number of electrons of any type owned by the subshell `ids` (0 when not found).
int64_t count_data_records(const SubshellIds& ids);

}  // namespace zb
