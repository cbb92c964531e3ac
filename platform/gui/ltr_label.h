// Internal: a plain-text label laid out left to right whatever its first letter. Qt would give a
// text that begins with an Arabic letter ("6 = ط" begins with one after the weak digit) a
// right-to-left paragraph and right-align it; the kit's captions are placed for left-to-right
// paragraphs, Arabic runs still reading right to left inside them.
#pragma once

#include <QLabel>

namespace zb::gui::detail {

class LtrLabel : public QLabel {
 public:
  explicit LtrLabel(QWidget* parent = nullptr) : QLabel(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zb::gui::detail
