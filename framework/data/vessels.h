// The open vessel: the atom names of one vessel in a list with a cursor (ZB_SYSMEM slots 45
// and 46). One vessel list is open at a time. Main thread only.
#pragma once
#include "framework/core/value.h"

namespace zb {

// ZB_OVESSEL(name) -> nil: opens the last vessel of the active server whose trimmed, upper-cased
// name begins with the given name treated alike (an empty name matches every vessel). The list
// holds the vessel's atom names in entry order; the cursor is 1, or 0 when the list is empty.
// Does nothing while ZB_VESSELS is empty.
Value ZB_OVESSEL(Args args);
// ZB_CVESSEL() -> nil: empty list, cursor 0.
Value ZB_CVESSEL(Args args);
// ZB_GTFAA, ZB_GTLAA, ZB_GTNAA, ZB_GTPAA -> nil: first, last, next, previous atom name.
Value ZB_GTFAA(Args args);
Value ZB_GTLAA(Args args);
Value ZB_GTNAA(Args args);
Value ZB_GTPAA(Args args);
// ZB_ANAME() -> the current atom name as stored; "" when there is no current entry.
Value ZB_ANAME(Args args);
// ZB_AACOUNT() -> the number of atom names in the list.
Value ZB_AACOUNT(Args args);
// ZB_SAA() -> nil: ZB_SELECT(1, current atom name with surrounding blanks removed).
Value ZB_SAA(Args args);

void register_vessel_functions();

}  // namespace zb
