/*
 * Carries out the window's commands on the two text boxes, the clipboard, the exit question and
 * the About box. Deleting and undoing share one saved pair of texts, kept for the life of the
 * process. Each command opens a frame under its own name before doing anything else.
 */
#include "app/window_commands.h"

#include "app/boxes.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/texts.h"
#include "framework/core/frames.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/windows.h"

namespace lomvar {
namespace {

// The texts the last MYDEL removed.
struct Deleted {
  std::string franco, arabic;
};
Deleted& last_deleted() {
  static Deleted d;
  return d;
}

}  // namespace

zb::Value MYDEL(zb::Args) {
  zb::FrameGuard frame("MYDEL");
  step(111);
  // Both texts must be saved before either box is emptied. A second MYDEL on empty boxes saves two
  // empty texts, which leaves nothing to undo.
  last_deleted() = {box_text(kFrancoBox), box_text(kArabicBox)};
  step(112);
  set_box_text(kFrancoBox, "");
  step(113);
  set_box_text(kArabicBox, "");
  step(114);
  return zb::Value();
}

bool delete_can_be_undone() {
  const Deleted& d = last_deleted();
  // Requiring empty boxes keeps an undo from overwriting newer text.
  return (!d.franco.empty() || !d.arabic.empty()) && box_text(kFrancoBox).empty() &&
         box_text(kArabicBox).empty();
}

zb::Value MYUNDODEL(zb::Args) {
  zb::FrameGuard frame("MYUNDODEL");
  if (!delete_can_be_undone()) return zb::Value();
  Deleted d = std::move(last_deleted());
  // Clears the saved pair explicitly, since moved-from strings have no certain content; one delete
  // is undone once.
  last_deleted() = {};
  set_box_text(kFrancoBox, d.franco);
  set_box_text(kArabicBox, d.arabic);
  return zb::Value();
}

zb::Value MYCOPY(zb::Args) {
  zb::FrameGuard frame("MYCOPY");
  zb::gui::copy_to_clipboard(box_text(kArabicBox));
  return zb::Value();
}

zb::Value MYEXIT(zb::Args) {
  zb::FrameGuard frame("MYEXIT");
  const ExitTexts& t = texts().exit;
  step(103);
  step(104);
  const bool yes = answered_true(t.title, t.question);
  step(105);
  if (yes) {
    step(106);
    zb::gui::release_window(kMainWindow);
    return zb::Value();
  }
  step(107);
  step(108);
  return zb::Value(0);
}

zb::Value MYABOUT(zb::Args) {
  zb::FrameGuard frame("MYABOUT");
  const AboutTexts& t = texts().about;
  step(100);
  step(101);
  zb::gui::show_about_box(t.name, t.version, t.description + "\n" + t.licence);
  step(102);
  return zb::Value();
}

}  // namespace lomvar
