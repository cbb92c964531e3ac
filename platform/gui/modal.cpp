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
  // A released window may still count as active until it is deleted; a box it owned would go
  // with it.
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
  if (Window* main = registry().main_window()) return main->widget;
  return nullptr;
}

}  // namespace zb::gui::detail
