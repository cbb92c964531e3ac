// The main reaction R_LOMVAR_18ZENK1: the translator's main window `win1` with its two edit
// boxes, two buttons, status bar, captions, main menu, context menu, notify menu and hot keys.
#pragma once
#include "framework/core/value.h"

namespace lomvar {

// Window and control names that the commands address.
inline constexpr const char* kMainWindow = "win1";
inline constexpr const char* kFrancoBox = "edit1";
inline constexpr const char* kArabicBox = "edit2";
inline constexpr const char* kIconResource = "KVELICON";
inline constexpr const char* kStatusItem = "STATUSITEM";

// Typed input is limited to this many characters (a line break counts two).
inline constexpr int kTypingLimit = 64738;

// Defines win1 with every control, menu and hot key in creation order, centres and shows it.
// Returns false, doing nothing, when a window named win1 is already defined. Does not run the
// message loop. Needs a running GUI.
bool open_main_window();

// R_LOMVAR_18ZENK1() -> nil: open_main_window(), then the GUI message loop until win1 is
// released; a second call while win1 exists returns at once. Releasing win1 closes every open
// table and ends the loop with status 0.
zb::Value R_LOMVAR_18ZENK1(zb::Args args);

}  // namespace lomvar
