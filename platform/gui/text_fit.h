// Unicode text for the kit's Windows-1256 boxes.
#pragma once

#include <string>
#include <string_view>

namespace zb::gui {

// UTF-8 text as Windows-1256 bytes, keeping what fits: Arabic presentation forms become the
// plain letters, other characters without a byte are left out and counted in `left_out`.
// Invalid UTF-8 sequences count as left out too.
std::string fit_utf8_to_cp1256(std::string_view utf8, int& left_out);

}  // namespace zb::gui
