/*
 * Builds the program's three help windows on demand and shows them. Each entry point first asks
 * the GUI kit whether its window name is defined: if so it only shows that window, otherwise it
 * defines, centres and fills a new one and shows it last. The kit's record of window names is the
 * only state they share, so releasing a window is what makes the next call build it again. A
 * button in the first help window calls the entry point of the letter table.
 */
#include "app/help_windows.h"

#include <string>

#include "app/main_window.h"
#include "app/startup.h"
#include "app/stepmap_rows.h"
#include "app/texts.h"
#include "framework/core/frames.h"
#include "platform/gui/controls.h"
#include "platform/gui/windows.h"

namespace lomvar {
namespace {

namespace gui = zb::gui;

constexpr gui::Rgb kFace{236, 233, 216};
constexpr gui::Rgb kBlack{0, 0, 0};

gui::FontDef arial(int size, bool bold = false, bool underline = false) {
  gui::FontDef f;
  f.name = "Arial";
  f.size = size;
  f.bold = bold;
  f.underline = underline;
  return f;
}

// A help window: fixed size, no minimise or maximise box, above the main window.
bool define_help_window(const char* name, const std::string& title, int width, int height) {
  gui::WindowDef w;
  w.name = name;
  w.title = title;
  // The corner 10, 10 is only a starting place, as the three callers centre the window as soon as
  // this function succeeds.
  w.rect = {10, 10, width, height};
  w.kind = gui::WindowKind::kChild;
  w.minimize_box = false;
  w.maximize_box = false;
  w.sizable = false;
  w.background = kFace;
  w.icon = kIconResource;
  // Escape leaves the window undefined, just as the close button does, so a later call builds it
  // afresh.
  w.escape_closes = true;
  // On false the callers return nil before any control is defined.
  return gui::define_window(w);
}

// As an enum class it cannot be swapped by mistake with the bool beside it in label(): the
// compiler rejects that.
enum class Direction { kLeftToRight, kRightToLeft };

void label(const char* window, const std::string& name, gui::Rect rect, const std::string& text,
           gui::FontDef font, bool transparent = true,
           Direction direction = Direction::kLeftToRight) {
  gui::LabelDef l;
  l.right_to_left = direction == Direction::kRightToLeft;
  l.shrink_to_fit = true;
  l.name = name;
  l.rect = rect;
  l.caption = text;
  l.font = std::move(font);
  l.transparent = transparent;
  l.background = kFace;
  l.foreground = kBlack;
  gui::define_label(window, l);
}

void button(const char* window, const char* name, gui::Rect rect, const std::string& caption,
            gui::FontDef font, gui::Action action) {
  gui::ButtonDef b;
  b.name = name;
  b.rect = rect;
  b.caption = caption;
  b.font = std::move(font);
  b.on_click = std::move(action);
  gui::define_button(window, b);
}

constexpr Direction kArabic = Direction::kRightToLeft;

// The action keeps the pointer, not a copy of the name, so the name must outlive the window. The
// constants of the header do.
gui::Action release(const char* window) {
  return [window] { gui::release_window(window); };
}

// Passes two numbers to step() before showing the window: 346 and 348 for MYHELP, 603 and 605 for
// MYHELPWIN. Call it after the last control is defined.
void show(const char* window, int end_offset) {
  step(end_offset);
  step(end_offset + 2);
  gui::show_window(window);
}

// Line breaks occur only between paragraphs, so the box has to wrap the long lines. Shortcuts and
// menu names are spelled out here and must follow a change to the bindings, such as Ctrl+T and
// Ctrl+Z in main_window.cpp.
constexpr const char* kWordHelpText =
    "Word Mode (Options > Word Mode, or Ctrl+Shift+W) converts whole words as you type, "
    "without questions: the Arabic box follows the Franco box and keeps in view the line you "
    "are typing. Translate (Ctrl+T) converts the whole text at once.\r\n\r\n"
    "The strip under the buttons shows the best spellings of the word at the cursor, numbered; "
    "after a space it still shows the word just finished. Click a spelling or press Alt+1 to "
    "Alt+9 to pick it. The last entry is the word as you typed it: picking it keeps the word in "
    "Latin letters. A word kept in Latin letters (an English word) also has Arabic spellings "
    "there. Point at a spelling to see it whole.\r\n\r\n"
    "Ctrl+Z right after a pick takes the pick back.\r\n\r\n"
    "Every pick is learned: it comes first for that word from then on, in every text and every "
    "run. Your picks are kept in your personal lexicon, the file "
    "~/.local/share/lomvar/personal.tsv (under $XDG_DATA_HOME when that is set). To forget "
    "what was learned for a word, right-click the strip and choose Forget This Word.\r\n\r\n"
    "Switch Word Mode off for the letter-by-letter conversion with its questions.";

}  // namespace

zb::Value MYWORDHELP(zb::Args) {
  zb::FrameGuard frame("MYWORDHELP");
  if (gui::window_defined(kWordHelpWindow)) {
    gui::show_window(kWordHelpWindow);
    return zb::Value();
  }
  if (!define_help_window(kWordHelpWindow, kWordHelpItem, 420, 330)) return zb::Value();
  gui::center_window(kWordHelpWindow);
  gui::EditBoxDef text;
  text.name = "edit3";
  text.accessible_name = kWordHelpItem;
  // The box ends at 10 + 270 = 280, ten above the button at 290. The button is centred: (420 -
  // 100) / 2 = 160.
  text.rect = {10, 10, 400, 270};
  text.font = arial(10);
  text.read_only = true;
  text.horizontal_scroll = false;  // the one box of the program that wraps its lines
  text.wrap = true;
  text.background = {255, 255, 255};
  text.foreground = kBlack;
  text.value = kWordHelpText;
  gui::define_edit_box(kWordHelpWindow, text);
  button(kWordHelpWindow, "btn6", {160, 290, 100, 30}, "Close", arial(13),
         release(kWordHelpWindow));
  gui::show_window(kWordHelpWindow);
  return zb::Value();
}

zb::Value MYHELP(zb::Args) {
  zb::FrameGuard frame("MYHELP");
  step(277);
  if (gui::window_defined(kHelpWindow)) {
    gui::show_window(kHelpWindow);  // brought to the front, not rebuilt
    return zb::Value();
  }
  const HelpWindowTexts& t = texts().help;
  step(278);
  if (!define_help_window(kHelpWindow, t.title, 525, 252)) return zb::Value();
  step(291);
  gui::center_window(kHelpWindow);
  step(292);
  // Heights below the given ones where a caption would otherwise run onto the next one.
  label(kHelpWindow, "lbl3", {170, 0, 160, 40}, t.heading, arial(26, true, true), true, kArabic);
  step(302);
  label(kHelpWindow, "lbl4", {150, 40, 200, 20}, t.author, arial(13), true, kArabic);
  step(310);
  label(kHelpWindow, "lbl5", {191, 70, 200, 20}, t.made_with, arial(13), true, kArabic);
  step(318);
  label(kHelpWindow, "lbl6", {7, 100, 510, 30}, t.summary, arial(10), true, kArabic);
  step(326);
  label(kHelpWindow, "lbl7", {180, 130, 220, 20}, t.letters_hint, arial(10), true, kArabic);
  step(334);
  button(kHelpWindow, "btn3", {71, 130, 100, 30}, t.open_letters, arial(10), [] { MYHELPWIN({}); });
  step(340);
  button(kHelpWindow, "btn4", {200, 170, 100, 30}, t.close, arial(13), release(kHelpWindow));
  show(kHelpWindow, 346);
  step(351);
  return zb::Value();
}

zb::Value MYHELPWIN(zb::Args) {
  zb::FrameGuard frame("MYHELPWIN");
  step(352);
  if (gui::window_defined(kLetterWindow)) {
    gui::show_window(kLetterWindow);
    return zb::Value();
  }
  const LetterWindowTexts& t = texts().letters;
  step(353);
  if (!define_help_window(kLetterWindow, t.title, 458, 400)) return zb::Value();
  step(366);
  gui::center_window(kLetterWindow);
  for (const LetterLabel& l : t.letters) {
    // The number of rows is data, so step() gets a number looked up by the label's name instead of
    // a literal. The key includes the blanks inside the brackets.
    step(first_offset("Define Label ( " + l.name + " )"));
    // opaque is the reverse of label()'s transparent flag, hence the negation. The direction is
    // left at its default, left to right, unlike the captions below.
    label(kLetterWindow, l.name, {l.x, l.y, 200, 20}, l.text, arial(9), !l.opaque);
  }
  step(581);
  label(kLetterWindow, "lbl36", {10, 280, 450, 30}, t.note, arial(9), true, kArabic);
  step(589);
  label(kLetterWindow, "lbl37", {150, 11, 220, 38}, t.heading, arial(16), true, kArabic);
  step(597);
  button(kLetterWindow, "btn5", {180, 310, 100, 30}, t.close, arial(13), release(kLetterWindow));
  show(kLetterWindow, 603);
  step(608);
  return zb::Value();
}

}  // namespace lomvar
