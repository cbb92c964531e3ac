/*
 * Draws the label's text itself so that the paragraph direction is the one chosen, not the one Qt
 * derives from the text. Measuring in fit() and drawing in paintEvent() share draw_flags() and
 * text_room(); if they differed, a text found to fit could be cut off.
 */
#include "platform/gui/ltr_label.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace zb::gui::detail {

int LtrLabel::draw_flags() const {
  // AlignAbsolute keeps left as left; without it Qt mirrors the alignment for right-to-left
  // layout.
  int flags = static_cast<int>(alignment()) | Qt::AlignAbsolute |
              (rtl_ ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
  if (wordWrap()) flags |= Qt::TextWordWrap;
  return flags;
}

void LtrLabel::shrink_to_fit() {
  // Every fit starts from this font, so the text can grow again with the parent.
  base_font_ = font();
  if (!fitting_ && parentWidget()) parentWidget()->installEventFilter(this);
  fitting_ = true;
  fit();
}

bool LtrLabel::eventFilter(QObject* watched, QEvent* event) {
  if (fitting_ && watched == parentWidget() && event->type() == QEvent::Resize) fit();
  return QLabel::eventFilter(watched, event);
}

QRect LtrLabel::text_room() const {
  QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  if (fitting_ && parentWidget()) {
    const QWidget* p = parentWidget();
    // A label at x = 50 in a parent 180 wide has at most 130 pixels.
    room.setWidth(std::min(room.width(), p->width() - x() - room.x()));
    room.setHeight(std::min(room.height(), p->height() - y() - room.y()));
  }
  return room;
}

void LtrLabel::fit() {
  const QRect room = text_room();
  QFont f = base_font_;
  // From 9 points it tries 9, 8.5 and so on down to 6.5, which stays even if the text is still too
  // large. A font of 6 points or less is left as it is.
  for (qreal size = f.pointSizeF(); size > 6; size -= 0.5) {
    f.setPointSizeF(size);
    const QRect need = QFontMetrics(f).boundingRect(room, draw_flags(), text());
    if (need.width() <= room.width() && need.height() <= room.height()) break;
  }
  setFont(f);
}

void LtrLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.drawText(text_room(), draw_flags(), text());
}

}  // namespace zb::gui::detail
