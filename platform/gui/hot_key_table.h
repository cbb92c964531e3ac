// Internal: what the rest of the kit asks of the hot-key table.
#pragma once

namespace zb::gui::detail {

// Lets go of the system-wide grabs while a box is open (so that its keys reach it) and takes
// them again afterwards; a key another client took meanwhile becomes application-wide.
void hold_system_grabs(bool hold);

// Unregisters every hot key of every window.
void release_all_hot_keys();

}  // namespace zb::gui::detail
