#include "platform/gui/ltr_label.h"

#include <QPainter>

namespace zb::gui::detail {

void LtrLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  int flags = static_cast<int>(alignment()) | Qt::AlignAbsolute | Qt::TextForceLeftToRight;
  if (wordWrap()) flags |= Qt::TextWordWrap;
  painter.drawText(contentsRect().adjusted(margin(), margin(), -margin(), -margin()), flags,
                   text());
}

}  // namespace zb::gui::detail
