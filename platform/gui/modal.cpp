#include "platform/gui/modal.h"

#include <QApplication>

#include "platform/gui/kit_window.h"
#include "platform/gui/registry.h"

namespace zb::gui::detail {
namespace {
int depth = 0;
}  // namespace

ModalScope::ModalScope() { ++depth; }

ModalScope::~ModalScope() { --depth; }

bool hot_keys_held_back() { return depth > 0 || QApplication::activeModalWidget() != nullptr; }

QWidget* box_owner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  if (Window* main = registry().main_window()) return main->widget;
  return nullptr;
}

}  // namespace zb::gui::detail
