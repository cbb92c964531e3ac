// MYDEL, MYEXIT and MYABOUT: clearing both boxes, the confirmed exit, the About box; and the
// desktop's additions MYUNDODEL (Delete undone) and MYCOPY (the Arabic text to the clipboard).
#pragma once
#include "framework/core/value.h"

namespace lomvar {

// MYDEL() -> nil: empties edit1, then edit2. Asks nothing.
zb::Value MYDEL(zb::Args args);

// MYUNDODEL() -> nil: right after MYDEL (both boxes still empty), puts back both texts it
// removed; otherwise does nothing.
zb::Value MYUNDODEL(zb::Args args);

// True while MYUNDODEL would bring texts back.
bool delete_can_be_undone();

// MYCOPY() -> nil: puts the whole text of edit2 on the clipboard (as UTF-8 for other programs).
zb::Value MYCOPY(zb::Args args);

// MYEXIT() -> 0 when the question "Are You Sure" (title "Close Lomvar") is answered No, and
// nothing changes; on Yes releases win1, which ends the program, and returns nil.
zb::Value MYEXIT(zb::Args args);

// MYABOUT() -> nil: the About box (program name, version, one line on what it does); returns
// when it is closed.
zb::Value MYABOUT(zb::Args args);

}  // namespace lomvar
