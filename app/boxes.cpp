/*
 * Reads and writes the main window's boxes by control name and sorts a Yes/No reply into three
 * outcomes; a missing box takes one shared error path, which may return.
 */
#include "app/boxes.h"

#include "app/main_window.h"
#include "framework/core/globals.h"
#include "framework/core/rterror.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"

namespace lomvar {
namespace {

void missing_control(std::string_view control) {
  zb::ErrorRecord e = zb::generic_error(zb::EG_NOVAR, 1003, "Control not defined",
                                        std::string(kMainWindow) + "." + std::string(control));
  zb::raise(e);
}

}  // namespace

std::string box_text(std::string_view control) {
  std::optional<std::string> text = zb::gui::value(kMainWindow, control);
  if (!text) {
    missing_control(control);
    return {};
  }
  // The string lives inside the optional, so without the move it would be copied.
  return std::move(*text);
}

void set_box_text(std::string_view control, std::string_view bytes) {
  if (!zb::gui::set_value(kMainWindow, control, bytes)) missing_control(control);
}

void show_status(std::string_view text) { zb::gui::set_caption(kMainWindow, kStatusItem, text); }

Answer ask(std::string_view title, std::string_view message) {
  const zb::Value myout(zb::gui::ask_yes_no(title, message));
  // The globals are read after the reply, and TRUE is tried first, so it wins if both match. When
  // neither does, MYSAVE and MYOPEN show no file dialog.
  if (myout.same(zb::global("TRUE"))) return Answer::kTrue;
  if (myout.same(zb::global("FALSE"))) return Answer::kFalse;
  return Answer::kNeither;
}

bool answered_true(std::string_view title, std::string_view message) {
  return ask(title, message) == Answer::kTrue;
}

}  // namespace lomvar
