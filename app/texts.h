// The program's fixed texts: captions, menu items, question texts, dialog titles and the help
// windows' Arabic texts. Written in the source as UTF-8 and held as Windows-1256 bytes, converted
// once on first use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lomvar {

// Converts a UTF-8 literal of this program to Windows-1256 bytes. The literals are fixed, so a
// character without a Windows-1256 byte is a programming error: it ends the process with a
// message on stderr.
std::string cp1256_literal(std::string_view utf8);

struct MainWindowTexts {
  std::string title;                     // win1
  std::string franco_caption;            // lbl1 (spelled as the program has always shown it)
  std::string arabic_caption;            // lbl2
  std::string translate, translate_tip;  // btn1
  std::string erase, erase_tip;          // btn2
  std::string status;                    // the status bar's only item
  std::string file_popup, save_item, open_item, exit_item;  // main menu "File"
  std::string help_popup, about_item, help_item;            // main menu "Help"
  std::string translate_item;                               // context menu
};

// What the status bar says after a command that did not go as usual (it starts as "Ready").
struct StatusTexts {
  std::string translation_cancelled;
  std::string opened_as_utf8;  // a file read as UTF-8
  // A paste that lost characters: "N characters left out: " + the reason.
  std::string left_out, not_in_code_page, box_full;
};

// The desktop's additions to the main window's menus.
struct DesktopMenuTexts {
  std::string undo_delete, copy_arabic;  // context menu
  std::string utf8_filter_description;   // second filter of the save dialog
};

struct FileCommandTexts {
  std::string which_text;  // question message of both commands
  std::string save_question_title;
  std::string open_question_title;
  std::string save_arabic, save_franco;  // save dialog titles (Yes, No)
  std::string open_arabic, open_franco;  // open dialog titles (Yes, No)
  std::string filter_description, filter_pattern;
};

struct ExitTexts {
  std::string question, title;
};

struct AboutTexts {
  std::string name, version, description;
  std::string licence;  // one line: the licence the program is given under
};

// win2, the help window.
struct HelpWindowTexts {
  std::string title;
  std::string heading;       // lbl3
  std::string author;        // lbl4
  std::string made_with;     // lbl5
  std::string summary;       // lbl6
  std::string letters_hint;  // lbl7
  std::string open_letters;  // btn3
  std::string close;         // btn4
};

// One label of the letter table, with its place in win3's client area.
struct LetterLabel {
  std::string name;  // lbl8 ... lbl38
  int x, y;
  std::string text;
  bool opaque;  // lbl14 and lbl15 paint their background
};

// win3, the letter window.
struct LetterWindowTexts {
  std::string title;
  std::vector<LetterLabel> letters;  // in creation order
  std::string note;                  // lbl36
  std::string heading;               // lbl37
  std::string close;                 // btn5
};

struct Texts {
  MainWindowTexts main;
  StatusTexts status;
  DesktopMenuTexts desktop;
  FileCommandTexts files;
  ExitTexts exit;
  AboutTexts about;
  HelpWindowTexts help;
  LetterWindowTexts letters;
};

// All texts, built once; the same object on every call.
const Texts& texts();

}  // namespace lomvar
