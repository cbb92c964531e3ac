// Hot keys of a window: a key with modifiers that runs an action whichever control has the
// focus; the key press does not reach the focused control. Keys are given as virtual-key codes
// and modifier codes of the classic desktop API (VK_DELETE = 46, letters = their upper-case
// ASCII code; MOD_ALT = 1, MOD_CONTROL = 2, MOD_SHIFT = 4, MOD_WIN = 8).
//
// A hot key acts only while a window of this application is active: keys typed into other
// programs stay theirs. Inside the application it comes before the focused control. While a
// question box or file dialog of the kit is open, hot keys are held back: the key goes to the
// box or is dropped.
#pragma once

#include <functional>
#include <string_view>

#include "platform/gui/gui_types.h"

namespace zb::gui {

inline constexpr int kModAlt = 1;
inline constexpr int kModControl = 2;
inline constexpr int kModShift = 4;
inline constexpr int kModWin = 8;
inline constexpr int kVkDelete = 46;

enum class HotKeyRoute {
  kNone,         // not registered: unknown window, unsupported key, or already defined
  kApplication,  // taken from the application's own key events
};

// Registers a hot key for the window until the window is released or release_resources() runs.
// The action runs from the message loop, never inside the key event itself. With a condition,
// the key is taken only while the condition holds; otherwise it goes on to the focused control.
HotKeyRoute define_hot_key(std::string_view window, int virtual_key, int modifiers, Action action,
                           std::function<bool()> when = {});

// How a registered hot key is delivered now (kNone when it is not registered).
HotKeyRoute hot_key_route(std::string_view window, int virtual_key, int modifiers);

// Unregisters every hot key of the window.
void release_hot_keys(std::string_view window);

}  // namespace zb::gui
