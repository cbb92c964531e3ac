// MYSAVE and MYOPEN: the text of either edit box to and from a plain text file (raw
// Windows-1256 bytes, no conversion). Each first asks which text is meant (Arabic = Yes,
// Franco = No), then shows the save or open dialog with the filter "Text" / "*.txt".
#pragma once
#include <string>
#include <string_view>

#include "framework/core/value.h"

namespace lomvar {

// MYSAVE() -> nil. Writes the chosen box's text (taken before the dialog is shown) to the chosen
// file through a temporary file and a rename, so a failed save leaves an existing file as it
// was; a failure shows an error box naming the file and the system's reason. A cancelled
// dialog writes nothing and shows nothing.
zb::Value MYSAVE(zb::Args args);

// MYOPEN() -> nil. Sets the chosen box to the chosen file's bytes, less one final 1A byte. A
// cancelled dialog leaves the box as it was; a file that cannot be read leaves the box as it
// was and shows an error box naming the file and the system's reason.
// Forgets in which encoding each box's file was opened or saved (a new main window).
void forget_file_encodings();

zb::Value MYOPEN(zb::Args args);

// A file's bytes as they go into a box: one final 1A byte (the end-of-file mark of old text
// files) dropped, every other byte kept.
std::string text_of_file(std::string bytes);

}  // namespace lomvar
