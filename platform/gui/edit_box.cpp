#include "platform/gui/edit_box.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextOption>
#include <algorithm>

#include "platform/gui/qt_text.h"

namespace zb::gui::detail {
namespace {

std::function<void()>& beep_fn() {
  static std::function<void()> fn;
  return fn;
}

// Paragraph and line separators become plain line feeds, so that one line break is one block.
QString normalise_breaks(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar(u'\r'), QChar(u'\n'));
  text.replace(QChar::ParagraphSeparator, QChar(u'\n'));
  text.replace(QChar::LineSeparator, QChar(u'\n'));
  return text;
}

int bytes_of(const QString& text) {
  return static_cast<int>(text.size() + text.count(QChar(u'\n')) +
                          text.count(QChar::ParagraphSeparator));
}

}  // namespace

void beep() {
  if (beep_fn()) {
    beep_fn()();
  } else {
    QApplication::beep();
  }
}

void set_beep(std::function<void()> fn) { beep_fn() = std::move(fn); }

EditBox::EditBox(QWidget* parent, int max_typed) : QTextEdit(parent), max_typed_(max_typed) {
  setAcceptRichText(false);
  setLineWrapMode(QTextEdit::NoWrap);
  setTabChangesFocus(true);
  connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
    if (!setting_ && (removed || added)) set_bytes_.reset();
  });
}

void EditBox::set_right_to_left(bool on) {
  rtl_ = on;
  QTextOption option = document()->defaultTextOption();
  option.setTextDirection(on ? Qt::RightToLeft : Qt::LeftToRight);
  option.setAlignment(on ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft);
  document()->setDefaultTextOption(option);
}

std::string EditBox::value() const {
  if (set_bytes_) return *set_bytes_;
  QString text = document()->toRawText();  // toPlainText() would turn no-break spaces into blanks
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  if (auto bytes = to_cp1256(text)) return *bytes;
  // Not reachable through the box's inputs, which refuse such characters; drop them rather
  // than invent a substitute.
  std::string bytes;
  for (QChar c : text) {
    if (auto b = to_cp1256(QString(c))) bytes += *b;
  }
  return bytes;
}

void EditBox::set_value(std::string_view bytes) {
  setting_ = true;
  const QString text = from_cp1256(bytes);
  // Line breaks as one character each, the way the document holds them; a lone CR (which the
  // box shows as setPlainText() does) takes the whole way.
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (isReadOnly() && !document()->isEmpty() && !lines.isEmpty() && !lines.contains(u'\r')) {
    replace_changed(lines);
    // As setPlainText() leaves it: the caret at the start, the view at the top.
    QTextCursor start(document());
    setTextCursor(start);
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
  } else {
    setPlainText(text);
  }
  setting_ = false;
  set_bytes_ = std::string(bytes);
  if (rtl_) horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
}

void EditBox::replace_changed(const QString& text) {
  QString old = document()->toRawText();
  old.replace(QChar::ParagraphSeparator, QChar(u'\n'));
  qsizetype head = 0;
  const qsizetype shorter = std::min(old.size(), text.size());
  while (head < shorter && old.at(head) == text.at(head)) ++head;
  qsizetype tail = 0;
  while (tail < shorter - head &&
         old.at(old.size() - 1 - tail) == text.at(text.size() - 1 - tail)) {
    ++tail;
  }
  if (head == old.size() && head == text.size()) return;  // the same text
  QTextCursor cursor(document());
  cursor.setPosition(static_cast<int>(head));
  cursor.setPosition(static_cast<int>(old.size() - tail), QTextCursor::KeepAnchor);
  cursor.insertText(text.mid(head, text.size() - tail - head));
}

int EditBox::byte_length() const {
  const QTextDocument* doc = document();
  return doc->characterCount() - 1 + (doc->blockCount() - 1);
}

bool EditBox::admit(const QString& text) {
  bool ok = fits_cp1256(text);
  if (ok && max_typed_ > 0) {
    const int selected = bytes_of(textCursor().selectedText());
    ok = byte_length() - selected + bytes_of(text) <= max_typed_;
  }
  if (!ok) beep();
  return ok;
}

void EditBox::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) {
    QTextEdit::keyPressEvent(event);
    return;
  }
  const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  const bool is_return = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (is_return && !(event->modifiers() & commands)) {
    // One kind of line break only (Shift+Enter would insert a line separator inside the block).
    if (admit(QStringLiteral("\n"))) {
      textCursor().insertBlock();
      ensureCursorVisible();
    }
    event->accept();
    return;
  }
  // Whatever text a key would insert is checked first; control characters (Backspace, Tab,
  // Ctrl+letter) insert nothing and pass.
  const QString text = event->text();
  const bool inserts = !text.isEmpty() && text.at(0).category() != QChar::Other_Control;
  if (inserts && !admit(text)) {
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void EditBox::inputMethodEvent(QInputMethodEvent* event) {
  if (event->commitString().isEmpty() || isReadOnly() || admit(event->commitString())) {
    QTextEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent without_commit(event->preeditString(), event->attributes());
  QTextEdit::inputMethodEvent(&without_commit);
}

void EditBox::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source->hasText()) return;
  // What fits goes in: characters Windows-1256 has, then as many as the limit leaves room for.
  Fitted fitted = fit_cp1256(normalise_breaks(source->text()));
  QString& text = fitted.text;
  int over_limit = 0;
  if (max_typed_ > 0) {
    const int room = max_typed_ - (byte_length() - bytes_of(textCursor().selectedText()));
    qsizetype keep = 0;
    for (int used = 0; keep < text.size(); ++keep) {
      used += text.at(keep) == QChar(u'\n') ? 2 : 1;
      if (used > room) break;
    }
    over_limit = static_cast<int>(text.size() - keep);
    text.truncate(keep);
  }
  if (!text.isEmpty()) {
    textCursor().insertText(text);
    ensureCursorVisible();
  }
  if (fitted.left_out > 0 || over_limit > 0) {
    beep();
    if (on_paste_cut_) on_paste_cut_(fitted.left_out, over_limit);
  }
}

void EditBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu(event->pos());
  // The standard menu's only submenu inserts Unicode control characters, most of which
  // Windows-1256 cannot hold; this box offers none.
  for (QAction* action : menu->actions()) {
    if (action->menu()) menu->removeAction(action);
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace zb::gui::detail
