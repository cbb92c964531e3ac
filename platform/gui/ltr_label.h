// Internal: a plain-text label laid out left to right whatever its first letter. Qt would give a
// text that begins with an Arabic letter ("6 = ط" begins with one after the weak digit) a
// right-to-left paragraph and right-align it; the kit's captions are placed for left-to-right
// paragraphs, Arabic runs still reading right to left inside them. A label marked right to left
// (an Arabic sentence) gets a right-to-left paragraph instead.
#pragma once

#include <QLabel>

namespace zb::gui::detail {

class LtrLabel : public QLabel {
 public:
  explicit LtrLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  void set_right_to_left(bool on) { rtl_ = on; }
  bool right_to_left() const { return rtl_; }
  // The flags the text is drawn with.
  int draw_flags() const;
  // From now on the label's font is the largest one, not above the font set now, in which the
  // text fits the label and the part of it inside its parent; kept so when the parent resizes.
  void shrink_to_fit();
  // Where the text is drawn, in the label's coordinates: inside the margins and, for a label that
  // shrinks to fit, inside its parent.
  QRect text_room() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit();

  bool rtl_ = false;
  bool fitting_ = false;
  QFont base_font_;
};

}  // namespace zb::gui::detail
