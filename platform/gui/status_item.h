// Internal: the status bar's item. Shows its message on one line; a message longer than the
// bar is cut with an ellipsis and shown whole in the item's tooltip (and to screen readers).
#pragma once

#include <QLabel>
#include <QString>

namespace zb::gui::detail {

class StatusItem : public QLabel {
 public:
  StatusItem() = default;

  void set_message(const QString& text);
  const QString& message() const { return message_; }

  // Asks for no more room than a short message needs, so that a long one cannot widen the
  // window or push the bar's other parts out.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();

  QString message_;
};

}  // namespace zb::gui::detail
