/*
 * Shows a message cut with an ellipsis to the label's width. The full text is kept apart, so each
 * resize cuts afresh from it.
 */
#include "platform/gui/status_item.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace zb::gui::detail {

void StatusItem::set_message(const QString& text) {
  message_ = text;
  setAccessibleName(text);
  fit();
}

QSize StatusItem::minimumSizeHint() const {
  // A fixed short word sets the width, so a long message cannot force the window wider.
  return {fontMetrics().horizontalAdvance(QStringLiteral("Ready")),
          QLabel::minimumSizeHint().height()};
}

QSize StatusItem::sizeHint() const { return minimumSizeHint(); }

void StatusItem::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void StatusItem::fit() {
  const int room = contentsRect().width() - 2 * margin() - 2;
  const QString shown = fontMetrics().elidedText(message_, Qt::ElideRight, room);
  setToolTip(shown == message_ ? QString() : message_);
  setText(shown);
}

}  // namespace zb::gui::detail
