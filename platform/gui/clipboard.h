// The desktop's clipboard.
#pragma once

#include <string_view>

namespace zb::gui {

// Puts the text (Windows-1256 bytes, CR LF line breaks) on the clipboard as Unicode text, which
// other programs receive as UTF-8 with LF line breaks. False without a running GUI.
bool copy_to_clipboard(std::string_view bytes);

}  // namespace zb::gui
