// Internal: what the rest of the kit asks of the hot-key table.
#pragma once

namespace zb::gui::detail {

// Unregisters every hot key of every window.
void release_all_hot_keys();

}  // namespace zb::gui::detail
