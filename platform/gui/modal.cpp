#include "platform/gui/modal.h"

#include <QApplication>

#include "platform/gui/hot_key_table.h"
#include "platform/gui/kit_window.h"
#include "platform/gui/registry.h"

namespace zb::gui::detail {
namespace {
int depth = 0;
}  // namespace

ModalScope::ModalScope() {
  if (depth++ == 0) hold_system_grabs(true);
}

ModalScope::~ModalScope() {
  if (--depth == 0) hold_system_grabs(false);
}

bool hot_keys_held_back() { return depth > 0 || QApplication::activeModalWidget() != nullptr; }

QWidget* box_owner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  if (Window* main = registry().main_window()) return main->widget;
  return nullptr;
}

}  // namespace zb::gui::detail
