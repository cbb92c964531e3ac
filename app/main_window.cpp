/*
 * Builds the main window and runs the message loop until that window is released. The window is
 * defined first, then its controls, menus and hot keys, and it is shown last. Menu items, buttons
 * and hot keys hold the same command functions, which are called without arguments, so a command
 * acts alike however it is started. The loop ends through end_program, which is registered as the
 * release handler and makes run_message_loop return.
 */
#include "app/main_window.h"

#include "app/boxes.h"
#include "app/file_commands.h"
#include "app/help_windows.h"
#include "app/startup.h"
#include "app/texts.h"
#include "app/translate_command.h"
#include "app/window_commands.h"
#include "app/word_mode.h"
#include "framework/core/frames.h"
#include "framework/core/workareas.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/hot_keys.h"
#include "platform/gui/menus.h"
#include "platform/gui/windows.h"

namespace lomvar {
namespace {

namespace gui = zb::gui;

// help_windows.cpp holds a copy of this value and the tests check the client area against it, so
// change all three together.
constexpr gui::Rgb kFace{236, 233, 216};
constexpr gui::Rgb kWhite{255, 255, 255};
constexpr gui::Rgb kBlack{0, 0, 0};

// A command as a menu, button or hot-key action.
gui::Action command(zb::Value (*fn)(zb::Args)) {
  // The command's return value is dropped, so the 0 that MYEXIT gives for a No answer has no
  // effect here.
  return [fn] { fn({}); };
}

gui::FontDef arial(int size) {
  gui::FontDef f;
  f.name = "Arial";
  f.size = size;
  return f;
}

// The status bar after a paste that did not fit whole.
void report_paste_cut(int not_in_code_page, int over_limit) {
  const StatusTexts& t = texts().status;
  std::string text;
  if (not_in_code_page > 0)
    text = std::to_string(not_in_code_page) + t.left_out + t.not_in_code_page;
  // Each part is written only for a count above zero. Counts of 3 and 2 give both parts joined by
  // "; ", 0 and 2 give the second alone, and two zeros send an empty text to show_status.
  if (over_limit > 0) {
    if (!text.empty()) text += "; ";
    text += std::to_string(over_limit) + t.left_out + t.box_full;
  }
  show_status(text);
}

// read_only tells the two boxes apart: true also lays the text out from right to left. With a
// width of 200 the boxes cover 10 to 210 and 230 to 430.
gui::EditBoxDef edit_box(const char* name, int x, bool read_only, const std::string& caption) {
  gui::EditBoxDef e;
  e.name = name;
  e.accessible_name = caption;
  e.right_to_left = read_only;  // the Arabic box
  e.rect = {x, 40, 200, 200};
  e.font = arial(12);
  e.read_only = read_only;
  e.background = kWhite;
  e.foreground = kBlack;
  e.max_length = kTypingLimit;
  e.on_paste_cut = report_paste_cut;
  return e;
}

gui::ButtonDef button(const char* name, gui::Rect rect, const std::string& caption,
                      const std::string& tip, gui::Action action) {
  gui::ButtonDef b;
  b.name = name;
  b.rect = rect;
  b.caption = caption;
  b.font = arial(12);
  b.tooltip = tip;
  b.on_click = std::move(action);
  return b;
}

gui::LabelDef caption_label(const char* name, int x, const std::string& caption) {
  gui::LabelDef l;
  l.name = name;
  l.rect = {x, 10, 200, 20};
  l.caption = caption;
  l.font = arial(13);
  l.transparent = true;
  l.background = kFace;
  l.foreground = kBlack;
  return l;
}

// A popup's caption with its first letter as the Alt mnemonic.
std::string mnemonic(const std::string& caption) { return "&" + caption; }

// The captions from the texts already contain the shortcut, such as "Save File (ctrl+s)", while
// the key itself is bound in define_hot_keys. A changed key needs both places.
void define_menus(const MainWindowTexts& t) {
  using gui::MenuEntry;
  const DesktopMenuTexts& d = texts().desktop;
  step(46);
  gui::define_main_menu(
      kMainWindow,
      {MenuEntry::popup(mnemonic(t.file_popup),
                        {MenuEntry::item(t.save_item, command(MYSAVE)),
                         MenuEntry::item(t.open_item, command(MYOPEN)), MenuEntry::separator_line(),
                         MenuEntry::item(t.exit_item, command(MYEXIT))}),
       options_popup(),
       MenuEntry::popup(mnemonic(t.help_popup),
                        {MenuEntry::item(t.about_item, command(MYABOUT)),
                         MenuEntry::separator_line(), MenuEntry::item(t.help_item, command(MYHELP)),
                         MenuEntry::item(kWordHelpItem, command(MYWORDHELP))})});
  step(59);
  gui::define_context_menu(
      kMainWindow,
      {MenuEntry::item(t.save_item, command(MYSAVE)), MenuEntry::item(t.open_item, command(MYOPEN)),
       MenuEntry::separator_line(), MenuEntry::item(t.translate_item, command(MYTRANSLATE)),
       MenuEntry::item(d.copy_arabic, command(MYCOPY)),
       MenuEntry::item(d.undo_delete, command(MYUNDODEL)), MenuEntry::separator_line(),
       MenuEntry::item(t.exit_item, command(MYEXIT))});
  step(67);
  gui::define_notify_menu(
      kMainWindow,
      {MenuEntry::item(t.about_item, command(MYABOUT)), MenuEntry::separator_line(),
       MenuEntry::item(t.save_item, command(MYSAVE)), MenuEntry::item(t.open_item, command(MYOPEN)),
       MenuEntry::separator_line(), MenuEntry::item(t.exit_item, command(MYEXIT))});
}

// Delete has no modifier, so it is taken from the edit boxes too: in the Franco box it runs MYDEL
// instead of removing a character.
void define_hot_keys() {
  step(75);
  gui::define_hot_key(kMainWindow, gui::kVkDelete, 0, command(MYDEL));
  step(76);
  gui::define_hot_key(kMainWindow, 'T', gui::kModControl, command(MYTRANSLATE));
  step(77);
  gui::define_hot_key(kMainWindow, 'S', gui::kModControl, command(MYSAVE));
  step(78);
  gui::define_hot_key(kMainWindow, 'O', gui::kModControl, command(MYOPEN));
}

// The keys a desktop program is expected to have. Ctrl+Z is taken only right after a pick of
// word mode (taken back) or while a Delete can be undone (the boxes' own undo has it otherwise);
// F10 opens the main window's menu bar.
void define_desktop_keys() {
  // The function keys are numbered in a row, so F10 is 112 + 9 = 121.
  constexpr int kVkF1 = 112, kVkF10 = 121;
  gui::define_hot_key(
      kMainWindow, 'Z', gui::kModControl,
      [] {
        // The pick goes first: MYUNDODEL runs only when undo_pick() returns false, so one key
        // press takes back one thing. The condition below must name both sources, or the key would
        // go to the edit box while one of them still had something to undo.
        if (!undo_pick()) MYUNDODEL({});
      },
      [] { return pick_can_be_undone() || delete_can_be_undone(); });
  gui::define_hot_key(kMainWindow, 'C', gui::kModControl | gui::kModShift, command(MYCOPY));
  gui::define_hot_key(kMainWindow, 'Q', gui::kModControl, command(MYEXIT));
  gui::define_hot_key(kMainWindow, kVkF1, 0, command(MYHELP));
  gui::define_hot_key(kMainWindow, kVkF10, 0, [] { gui::open_main_menu(kMainWindow); });
}

// Releasing win1 (Exit or its close box) ends the program: tables closed, loop ended with 0.
void end_program() {
  zb::work_areas().close_all();
  gui::quit_message_loop(0);
}

}  // namespace

// Both false returns come before any control is defined, and the caller then skips the message
// loop.
bool open_main_window() {
  if (gui::window_defined(kMainWindow)) return false;
  const MainWindowTexts& t = texts().main;
  step(1);
  gui::WindowDef w;
  w.name = kMainWindow;
  w.title = t.title;
  w.rect = {10, 10, 444, 394};
  w.kind = gui::WindowKind::kMain;
  w.minimize_box = true;
  w.maximize_box = false;
  w.sizable = false;
  step(6);
  w.background = kFace;
  w.icon = kIconResource;
  w.notify_icon = kIconResource;
  if (!gui::define_window(w)) return false;
  // Placed after both early returns, so a repeated or failed call leaves the kept encodings alone.
  forget_file_encodings();
  // Without this handler nothing here would end the loop once the window is gone.
  gui::set_main_window_released_handler(end_program);
  step(14);
  gui::center_window(kMainWindow);

  step(15);
  gui::define_edit_box(kMainWindow, edit_box(kFrancoBox, 10, false, t.franco_caption));
  step(21);
  gui::define_edit_box(kMainWindow, edit_box(kArabicBox, 230, true, t.arabic_caption));
  step(28);
  gui::define_button(kMainWindow, button("btn1", {120, 250, 200, 30}, t.translate, t.translate_tip,
                                         command(MYTRANSLATE)));
  step(34);
  gui::define_button(kMainWindow,
                     button("btn2", {10, 250, 100, 30}, t.erase, t.erase_tip, command(MYDEL)));
  step(40);
  gui::define_status_bar(kMainWindow, "StatusBar", kStatusItem, t.status);
  define_menus(t);
  define_hot_keys();
  define_desktop_keys();
  step(79);
  gui::define_label(kMainWindow, caption_label("lbl1", 50, t.franco_caption));
  step(87);
  gui::define_label(kMainWindow, caption_label("lbl2", 280, t.arabic_caption));
  install_word_mode();
  step(95);
  step(97);
  gui::show_window(kMainWindow);
  return true;
}

zb::Value R_LOMVAR_18ZENK1(zb::Args) {
  // The guard lives as long as the function, thus through the whole message loop and the commands
  // it runs.
  zb::FrameGuard frame("R_LOMVAR_18ZENK1");
  if (!open_main_window()) return zb::Value();
  step(98);
  gui::run_message_loop();
  step(99);
  return zb::Value();
}

}  // namespace lomvar
