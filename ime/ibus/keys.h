// The keys the composer knows, as key symbols and modifier bits. The values are those of the
// X keyboard protocol, which input-method front-ends deliver unchanged, so a front-end passes
// them through as they come.
#pragma once

#include <cstdint>

namespace lomvar::ime {

namespace key {
inline constexpr uint32_t kBackSpace = 0xff08, kTab = 0xff09, kReturn = 0xff0d, kEscape = 0xff1b,
                          kDelete = 0xffff, kHome = 0xff50, kLeft = 0xff51, kUp = 0xff52,
                          kRight = 0xff53, kDown = 0xff54, kPageUp = 0xff55, kPageDown = 0xff56,
                          kEnd = 0xff57, kKpEnter = 0xff8d, kKp0 = 0xffb0, kKp9 = 0xffb9,
                          kLeftTab = 0xfe20, kSpace = 0x20, kKpSpace = 0xff80;
// Shift, Control, Caps Lock, Alt, Super and the other modifier keys themselves.
inline bool is_modifier_key(uint32_t sym) {
  return (sym >= 0xffe1 && sym <= 0xffee) || (sym >= 0xfe01 && sym <= 0xfe0f) || sym == 0xff7e ||
         sym == 0xff7f;
}
}  // namespace key

namespace mod {
inline constexpr uint32_t kShift = 1u << 0, kLock = 1u << 1, kControl = 1u << 2, kAlt = 1u << 3,
                          kSuper = 1u << 26, kHyper = 1u << 27, kMeta = 1u << 28, kMod4 = 1u << 6,
                          kRelease = 1u << 30;
}  // namespace mod

struct Key {
  uint32_t sym = 0;   // key symbol
  uint32_t mods = 0;  // mod:: bits held, kRelease for a release
};

}  // namespace lomvar::ime
