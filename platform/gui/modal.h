// Internal: bookkeeping of the kit's modal boxes and dialogs, which hold back the hot keys.
#pragma once

class QWidget;

namespace zb::gui::detail {

// Marks a kit box or dialog as open for the scope's lifetime.
class ModalScope {
 public:
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};

// True while hot keys must not act: a kit box is open, or any modal widget is active.
bool hot_keys_held_back();

// The owner of a new box: the active window, else the main window, else none.
QWidget* box_owner();

}  // namespace zb::gui::detail
