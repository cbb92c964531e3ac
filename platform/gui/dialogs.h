// Modal boxes and file dialogs. Each is modal to the whole application, owned by the active
// window, kept on top, and returns when the user has answered. They hold back the hot keys while
// open. Texts are Windows-1256; paths are in the file system's encoding. Without a running GUI
// nothing is shown: questions answer No, dialogs return "".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui_types.h"

namespace zb::gui {

// A Yes/No question with the question icon; Yes is the default button. There is no way to close
// the box without answering: Escape and the close box do nothing. Returns true for Yes.
// The box is wide enough for a window manager to show its whole title.
bool ask_yes_no(std::string_view title, std::string_view message);

enum class Reply { kYes, kNo, kCancelled };

// The same question, except that Escape and the close box cancel it (kCancelled, also without a
// running GUI).
Reply ask_yes_no_or_cancel(std::string_view title, std::string_view message);

// A save dialog; returns the chosen path, or "" when cancelled. Choosing an existing file asks
// first whether to replace it (title: the dialog's; "No" as default, Escape means No); No goes
// back to the dialog. A name typed without an extension gets the first filter's. The dialog
// starts with filter `initial_filter` selected; `chosen_filter`, when given, receives the index
// of the filter selected at the end.
std::string save_file_dialog(std::string_view title, const std::vector<FileFilter>& filters,
                             int initial_filter = 0, int* chosen_filter = nullptr);

// An open dialog for one existing file; returns its path, or "" when cancelled.
std::string open_file_dialog(std::string_view title, const std::vector<FileFilter>& filters);

// The About box: program name, version and one line on what it does.
void show_about_box(std::string_view program, std::string_view version,
                    std::string_view description);

enum class BoxIcon { kStop, kWarning, kInformation };

// A message box with one OK button.
void show_message_box(BoxIcon icon, std::string_view title, std::string_view text);

}  // namespace zb::gui
