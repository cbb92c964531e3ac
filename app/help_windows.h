// MYHELP and MYHELPWIN: the help window `win2` and the letter window `win3`, non-modal children
// of the main window with fixed Arabic texts.
#pragma once
#include "framework/core/value.h"

namespace lomvar {

inline constexpr const char* kHelpWindow = "win2";
inline constexpr const char* kLetterWindow = "win3";
inline constexpr const char* kWordHelpWindow = "win4";
inline constexpr const char* kWordHelpItem = "Word Mode Help";  // Help menu

// MYHELP() -> nil: defines, centres and shows win2 with its labels and buttons; does nothing
// while win2 exists (it is neither rebuilt nor raised).
zb::Value MYHELP(zb::Args args);

// MYHELPWIN() -> nil: the same for win3, the letter table; reached from win2's button btn3.
zb::Value MYHELPWIN(zb::Args args);

// MYWORDHELP() -> nil: the "Word Mode Help" window win4, how word mode, its strip and keys and
// the personal lexicon work; raised when it is open already.
zb::Value MYWORDHELP(zb::Args args);

}  // namespace lomvar
