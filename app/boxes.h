// What the commands share: the text of an edit box of the main window, and the answer of a
// Yes/No question compared with the program's TRUE and FALSE.
#pragma once
#include <string>
#include <string_view>

namespace lomvar {

// The text ("Value") of the control of win1 as Windows-1256 bytes, CR LF line breaks. A control
// that does not exist is a run-time error ("" when the handler lets the program go on).
std::string box_text(std::string_view control);

// Replaces the whole text of the control of win1; a control that does not exist is a run-time
// error.
void set_box_text(std::string_view control, std::string_view bytes);

// Shows `text` (Windows-1256) in the main window's status bar.
void show_status(std::string_view text);

// Asks the kit's Yes/No question; true when the answer equals the global TRUE.
bool answered_true(std::string_view title, std::string_view message);

// Which of the program's two logical globals a question's answer equals.
enum class Answer { kTrue, kFalse, kNeither };

// Asks the question and compares the answer with TRUE, then with FALSE.
Answer ask(std::string_view title, std::string_view message);

}  // namespace lomvar
