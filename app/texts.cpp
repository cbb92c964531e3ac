/*
 * Builds the texts on the first call of texts() and hands out the same constant object afterwards.
 * build_texts() fills one struct per window or command, taking the larger ones from the builders
 * above it. Plain ASCII captions are assigned directly, since their bytes are the same in UTF-8
 * and Windows-1256, while Arabic ones pass through cp1256_literal(). A literal that cannot be
 * converted therefore ends the process at that first call, whichever text the caller wanted.
 */
#include "app/texts.h"

#include <cstdio>
#include <cstdlib>

#include "platform/codepage/codepage.h"

#ifndef LOMVAR_VERSION
// Has to be a string literal, because it initialises the std::string version of AboutTexts.
#define LOMVAR_VERSION "0"
#endif

namespace lomvar {

std::string cp1256_literal(std::string_view utf8) {
  auto bytes = zb::codepage::utf8_to_cp1256(utf8);
  if (!bytes) {
    // A string_view need not end in a null byte, so its length goes along as the precision, which
    // printf takes as an int.
    std::fprintf(stderr, "lomvar: text without a Windows-1256 form: %.*s\n",
                 static_cast<int>(utf8.size()), utf8.data());
    std::abort();
  }
  return *bytes;
}

namespace {

MainWindowTexts main_window_texts() {
  MainWindowTexts t;
  t.title = "Lomvar";
  t.franco_caption = "Farnco Text";
  t.arabic_caption = "Arabic Text";
  t.translate = "Translate";
  t.translate_tip = "Translate The Text (ctrl+t)";
  t.erase = "Delete";
  t.erase_tip = "Delete The Text (del)";
  t.status = "Ready";
  t.file_popup = "File";
  t.save_item = "Save File (ctrl+s)";
  t.open_item = "Open File (ctrl+o)";
  t.exit_item = "Exit";
  t.help_popup = "Help";
  t.about_item = "About";
  t.help_item = "Help";
  t.translate_item = "Translate (ctrl+t)";
  return t;
}

FileCommandTexts file_command_texts() {
  FileCommandTexts t;
  t.which_text = "Arabic Text = Yes , Franco Text = No";
  t.save_question_title = "Do you want to save Franco text or arabic text";
  t.open_question_title = "What file language do you want to open";
  t.save_arabic = "Save Arabic File";
  t.save_franco = "Save Franco File";
  t.open_arabic = "Open Arabic Text";
  t.open_franco = "Open Franco Text";
  t.filter_description = "Text";
  t.filter_pattern = "*.txt";
  return t;
}

HelpWindowTexts help_window_texts() {
  HelpWindowTexts t;
  t.title = "Help Window";
  t.heading = cp1256_literal("شرح البرنامج");
  t.author = cp1256_literal("تم التصميم على يد المبرمج تورفل");
  t.made_with = cp1256_literal("بتقنية KVEL");
  // The two pieces join before the conversion, so the space ending the first keeps the words
  // apart.
  t.summary = cp1256_literal(
      "البرنامج يعمل على ترجمة النص من الانجليزية المعربه الى العربية مع امكانيه حفظ النص "
      "العربى و الانجليزى المعرب");
  t.letters_hint = cp1256_literal("لمعرفة احرف الترجمة المستخدمة داخل البرنامج");
  t.open_letters = cp1256_literal("اضغط هنا");
  t.close = cp1256_literal("خروج");
  return t;
}

LetterWindowTexts letter_window_texts() {
  LetterWindowTexts t;
  // The space at the end belongs to the title; the tests compare it as a final 20.
  t.title = cp1256_literal("الاحرف الانجليزيه المعربة مع ترجمتها ");
  struct Row {
    const char* name;
    int x, y;
    const char* utf8;
  };
  // Row order becomes the order of t.letters. The uneven blanks are part of the captions: lbl23
  // has none and must give exactly 31 3D D9.
  static const Row rows[] = {
      {"lbl8", 310, 140, "a , e = ا "}, {"lbl9", 310, 110, " b = ب "},
      {"lbl10", 310, 80, "g = ج "},     {"lbl13", 310, 50, "7 = ح "},
      {"lbl14", 310, 170, "5 = خ"},     {"lbl15", 10, 50, "d = د"},
      {"lbl16", 10, 80, "z = ذ"},       {"lbl17", 11, 110, "r = ر"},
      {"lbl18", 10, 140, "z = ز"},      {"lbl19", 10, 170, "c , s=س"},
      {"lbl20", 10, 200, "4 = ش"},      {"lbl21", 11, 230, "9 = ص"},
      {"lbl22", 100, 50, "6 = ط"},      {"lbl23", 100, 80, "1=ظ"},
      {"lbl24", 100, 109, "3 = ع"},     {"lbl25", 101, 141, "8 = غ"},
      {"lbl26", 100, 170, "2 = ق"},     {"lbl27", 100, 200, "2 = أ"},
      {"lbl28", 101, 229, "f = ف"},     {"lbl29", 210, 80, "l = ل"},
      {"lbl30", 210, 110, "m = م"},     {"lbl31", 210, 140, "n = ن"},
      {"lbl32", 210, 170, "h = ه"},     {"lbl33", 210, 200, "o,w = و"},
      {"lbl34", 212, 230, "y,e,i = ى"}, {"lbl35", 210, 50, "k = ك"},
      {"lbl38", 310, 200, "Q = ق"},
  };
  for (const Row& r : rows) {
    const std::string name = r.name;
    // The opaque flag hangs on these two names, so renaming either label would make it
    // transparent.
    t.letters.push_back(
        {name, r.x, r.y, cp1256_literal(r.utf8), name == "lbl14" || name == "lbl15"});
  }
  t.note = cp1256_literal(
      "محلوظه هامة : بعض الاحرف الانجليزى تكون لها اكثر من ترجمة و يمكن اختيار الحرف المراد "
      "بالاختيار بنعم او لا");
  t.heading = cp1256_literal("الاحرف الانجليزية مع الترجمة");
  t.close = cp1256_literal("خروج");
  return t;
}

Texts build_texts() {
  Texts t;
  t.main = main_window_texts();
  t.files = file_command_texts();
  // Filled by position in the field order of StatusTexts; all fields are strings, so a swap would
  // still compile. The third text has a blank at both ends because a count precedes it and a
  // reason follows, as in "3 characters left out: the box is full".
  t.status = {"Translation cancelled: the Arabic text is as it was", "Opened as UTF-8",
              " characters left out: ", "Windows-1256 has no letter for them", "the box is full"};
  t.desktop = {"Undo Delete", "Copy Arabic Text", "Text, UTF-8"};
  t.exit = {"Are You Sure", "Close Lomvar"};
  t.about = {"Lomvar", LOMVAR_VERSION,
             "Turns Franco text (Arabic written with Latin letters and digits) into Arabic script.",
             "Free software under the MIT licence (see LICENSE)."};
  t.help = help_window_texts();
  t.letters = letter_window_texts();
  return t;
}

}  // namespace

const Texts& texts() {
  // A local static is initialised once, even when threads race for the first call, and references
  // to it stay valid until the program exits.
  static const Texts t = build_texts();
  return t;
}

}  // namespace lomvar
