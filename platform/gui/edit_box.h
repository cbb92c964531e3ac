// Internal: the multi-line edit box, plain text without wrapping. Keeps the bytes it was given
// until the user edits it, and refuses typed characters that Windows-1256 cannot hold; a paste or
// drop keeps what fits.
//
// It is a QTextEdit, not a QPlainTextEdit: the latter lays every line out as wide as the box, so a
// longer right-aligned (Arabic) line reaches out to the left of the text area, where neither the
// scroll bar nor the caret can bring it into view. QTextEdit lays the lines out as wide as the
// widest one.
#pragma once

#include <QTextEdit>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zb::gui::detail {

class EditBox : public QTextEdit {
 public:
  // `max_typed` limits the bytes the user can type (line break = 2); 0 for no limit.
  EditBox(QWidget* parent, int max_typed);

  // Windows-1256 bytes, CR LF line breaks.
  std::string value() const;
  void set_value(std::string_view bytes);
  // True while the box holds exactly the bytes last set (no user edit since).
  bool holds_set_bytes() const { return set_bytes_.has_value(); }
  // Right-aligned right-to-left paragraphs (Arabic text); a new value shows the beginnings of
  // the lines (on the right).
  void set_right_to_left(bool on);
  bool right_to_left() const { return rtl_; }
  // Called after a paste that left characters out (see EditBoxDef::on_paste_cut).
  void set_paste_cut_handler(std::function<void(int, int)> handler) {
    on_paste_cut_ = std::move(handler);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // A read-only box's new text: only what changed is replaced, so that the layout of the rest
  // is kept (a box that follows another's typing gets a new text on every key).
  void replace_changed(const QString& text);
  // The value's length in bytes: characters, with each line break counted twice.
  int byte_length() const;
  // True when `text` may replace the selection: every character fits Windows-1256 and the
  // typing limit holds. Beeps otherwise.
  bool admit(const QString& text);

  std::optional<std::string> set_bytes_;
  std::function<void(int, int)> on_paste_cut_;
  bool setting_ = false;
  bool rtl_ = false;
  int max_typed_;
};

// The beep of refused input; replaceable for tests.
void beep();
void set_beep(std::function<void()> fn);

}  // namespace zb::gui::detail
