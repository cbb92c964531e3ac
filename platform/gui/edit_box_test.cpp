// The edit box's value: Windows-1256 bytes with CR LF, kept exactly until the user edits, and
// input that Windows-1256 cannot hold refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include "platform/gui/controls.h"
#include "platform/gui/gui_qt.h"
#include "platform/gui/gui_test_support.h"

namespace zb::gui {
namespace {

using testing::bytes;
using testing::main_window_def;

class EditBoxTest : public testing::KitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(define_window(main_window_def()));
    add_box("edit1", false, 64738);
    add_box("edit2", true, 64738);
    // The handler captures the fixture, so TearDown must take it out again before the fixture is
    // destroyed.
    set_beep_function([this] { ++beeps; });
    show_window("win1");
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_widget("win1")));
    box()->setFocus();
  }
  void TearDown() override {
    set_beep_function({});
    KitTest::TearDown();
  }

  void add_box(const char* name, bool read_only, int max_length) {
    EditBoxDef s;
    s.name = name;
    s.rect = {read_only ? 230 : 10, 40, 200, 200};
    s.read_only = read_only;
    s.right_to_left = read_only;
    s.vertical_scroll = s.horizontal_scroll = true;
    s.max_length = max_length;
    ASSERT_TRUE(define_edit_box("win1", s));
  }
  QTextEdit* box(const char* name = "edit1") {
    return static_cast<QTextEdit*>(control_widget("win1", name));
  }
  void to_end() { box()->moveCursor(QTextCursor::End); }

  int beeps = 0;
};

// Includes the zero byte, so the result must be handled by its length and not as a C string.
std::string all_bytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// Lone CR or LF, zero bytes and a trailing CR could not be rebuilt from the document, which has
// just one kind of break. They survive because value() returns the kept bytes until an edit.
TEST_F(EditBoxTest, SetBytesComeBackUnchanged) {
  const std::string cases[] = {
      "",
      "salam\r\nya",
      "lone\rcr",
      "lone\nlf",
      std::string("nul\0inside\0", 11),
      all_bytes(),
      "\r\n\r\n",
      "trailing\r",
      "\xC7\xE4\xCA \xA0 \x80\xFF",
  };
  for (const std::string& bytes : cases) {
    ASSERT_TRUE(set_value("win1", "edit1", bytes));
    EXPECT_EQ(value("win1", "edit1"), bytes);
  }
}

TEST_F(EditBoxTest, SetBytesAreShownAsText) {
  set_value("win1", "edit1", "\xD3\xC7\xE1\xC7\xE3\r\nab\rc\nd");
  EXPECT_EQ(box()->toPlainText(), QString::fromUtf8("سالام\nab\nc\nd"));
  // CR LF, CR and LF each count as one break, so three breaks give four blocks.
  EXPECT_EQ(box()->document()->blockCount(), 4);
}

TEST_F(EditBoxTest, AnEditEndsTheKeptBytes) {
  set_value("win1", "edit1", "a\rb");
  to_end();
  QTest::keyClicks(box(), "c");
  // Typing "c" drops the kept bytes, so the value is now built from the document and the lone CR
  // comes back as CR LF.
  EXPECT_EQ(value("win1", "edit1"), "a\r\nbc");
}

TEST_F(EditBoxTest, TypedTextBecomesWindows1256WithCrLf) {
  testing::type_text(box(), QString::fromUtf8("salam سلام"));
  QTest::keyClick(box(), Qt::Key_Return);
  QTest::keyClick(box(), Qt::Key_Return, Qt::ShiftModifier);  // still one plain line break
  testing::type_text(box(), QString::fromUtf8("x\u00A0y"));   // no-break space stays A0
  EXPECT_EQ(value("win1", "edit1"), "salam \xD3\xE1\xC7\xE3\r\n\r\nx\xA0y");
  EXPECT_EQ(beeps, 0);
}

// The beep count runs on through the test: one for the typed letter, one for the paste that loses
// a character, one for the refused input-method commit.
TEST_F(EditBoxTest, RefusesWhatWindows1256CannotHold) {
  QTest::keyClicks(box(), "ab");
  testing::type_text(box(), QString::fromUtf8("Ж"));
  EXPECT_EQ(beeps, 1);
  testing::type_text(box(), QString::fromUtf8("€"));  // has a byte: 80
  EXPECT_EQ(value("win1", "edit1"), "ab\x80");

  QApplication::clipboard()->setText(QString::fromUtf8("ok 中"));
  box()->paste();  // what fits goes in
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(value("win1", "edit1"), "ab\x80ok ");
  QApplication::clipboard()->setText("\r\nnew\rline");
  box()->paste();
  EXPECT_EQ(value("win1", "edit1"), "ab\x80ok \r\nnew\r\nline");

  QInputMethodEvent refused;
  refused.setCommitString(QString::fromUtf8("Ж"));
  QApplication::sendEvent(box(), &refused);
  QInputMethodEvent accepted;
  accepted.setCommitString(QString::fromUtf8("ب"));
  QApplication::sendEvent(box(), &accepted);
  EXPECT_EQ(beeps, 3);
  EXPECT_EQ(value("win1", "edit1"), "ab\x80ok \r\nnew\r\nline\xC8");
}

// A paste keeps every character that fits: presentation forms become the plain letters, what
// Windows-1256 lacks is left out, the rest is cut at the limit; one beep, and the counts go to
// the box's handler.
TEST_F(EditBoxTest, PasteKeepsWhatFitsAndCountsWhatItLeftOut) {
  EditBoxDef def;
  def.name = "short";
  def.rect = {10, 40, 200, 200};
  def.max_length = 8;
  // -1 stays in place when the handler is not called, which tells "nothing left out" apart from a
  // reported count of 0.
  int not_in_code_page = -1, over_limit = -1;
  def.on_paste_cut = [&](int a, int b) { not_in_code_page = a, over_limit = b; };
  ASSERT_TRUE(define_edit_box("win1", def));
  const struct {
    const char* before;
    const char* pasted;  // UTF-8
    std::string after;
    int beeps, not_in_code_page, over_limit;
  } cases[] = {
      {"", "salam", "salam", 0, -1, -1},
      {"", "ok \U0001F600!", "ok !", 1, 1, 0},                // an emoji
      {"", "\uFEDF\uFEE0\uFE8E", "\xE1\xE1\xC7", 0, -1, -1},  // lam lam alef, from a PDF
      {"", "123456789ab", "12345678", 1, 0, 3},               // the limit
      {"1234567", "ab\U0001F600", "1234567a", 1, 1, 1},       // both
      {"1234", "\r\n\r\n", "1234\r\n\r\n", 0, -1, -1},        // breaks count two
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted);
    // Setting the value also replaces what the previous case left in the box.
    set_value("win1", "short", c.before);
    box("short")->setFocus();
    box("short")->moveCursor(QTextCursor::End);
    beeps = 0;
    not_in_code_page = over_limit = -1;
    QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
    box("short")->paste();
    EXPECT_EQ(value("win1", "short"), c.after);
    EXPECT_EQ(beeps, c.beeps);
    EXPECT_EQ(not_in_code_page, c.not_in_code_page);
    EXPECT_EQ(over_limit, c.over_limit);
  }
}

TEST_F(EditBoxTest, TypingStopsAtTheLimit) {
  add_box("short", false, 6);
  QTextEdit* s = box("short");
  s->setFocus();
  QTest::keyClicks(s, "abcd");
  QTest::keyClick(s, Qt::Key_Return);  // 2 bytes: 6 in all
  QTest::keyClicks(s, "e");
  EXPECT_EQ(value("win1", "short"), "abcd\r\n");
  EXPECT_EQ(beeps, 1);
  s->selectAll();
  QTest::keyClicks(s, "z");  // replacing the selection frees its bytes
  EXPECT_EQ(value("win1", "short"), "z");
  // Text set by the program is not limited.
  set_value("win1", "short", "0123456789");
  EXPECT_EQ(value("win1", "short"), "0123456789");
}

TEST_F(EditBoxTest, ReadOnlyBoxIsSelectableAndCopyable) {
  set_value("win1", "edit2", "\xD3\xC7\xE1\xC7\xE3");
  QTextEdit* out = box("edit2");
  out->setFocus();
  QTest::keyClicks(out, "x");
  QTest::keyClick(out, Qt::Key_Delete);
  EXPECT_EQ(value("win1", "edit2"), "\xD3\xC7\xE1\xC7\xE3");
  QTest::keyClick(out, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(out, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("سالام"));
}

// A read-only box replaces only what changed of its text: what it holds afterwards is the new
// text all the same, whatever the old one shared with it.
TEST_F(EditBoxTest, ANewValueReplacesTheOldOneWhateverTheyShare) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"salam 3alekom", "salam ya 3alekom"},  // inserted in the middle
      {"salam ya 3alekom", "salam 3alekom"},  // removed from the middle
      {"abab", "ab"},                         // the common head and tail overlap
      {"aaa", "aa"},
      {"aa", "aaa"},
      {"one\r\ntwo", "one\r\nthree\r\ntwo"},
      {"one\r\ntwo\r\n", "one\r\n"},
      {"same", "same"},
      {"", "new"},
      {"old", ""},
      {"x\r\n\r\ny", "x\r\ny"},
      {"a\rb", "a\rbc"},  // a lone CR
      {"\xC8\xDF\xD1\xC9 \xD3\xE1\xC7\xE3", "\xC8\xDF\xD1\xC7 \xD3\xE1\xC7\xE3"},
  };
  QTextEdit* b = box("edit2");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    set_value("win1", "edit2", c.before);
    set_value("win1", "edit2", c.after);
    QString shown = b->document()->toRawText();
    shown.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    std::string lines;  // a lone CR is shown as a line break
    for (const char* p = c.after; *p; ++p) {
      lines += *p;
      if (*p == '\r' && p[1] != '\n') lines += '\n';
    }
    EXPECT_EQ(bytes(shown), lines);
    EXPECT_EQ(value("win1", "edit2"), c.after);
    EXPECT_EQ(b->textCursor().position(), 0);
  }
  // A new text is shown from the top, as before, wherever the old one was scrolled to.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "line " + std::to_string(i) + "\r\n";
  set_value("win1", "edit2", many + "end");
  QApplication::processEvents();
  b->verticalScrollBar()->setValue(b->verticalScrollBar()->maximum());
  ASSERT_GT(b->verticalScrollBar()->value(), 0);
  set_value("win1", "edit2", many + "the end");
  EXPECT_EQ(b->verticalScrollBar()->value(), 0);
}

// What the box's text area shows, and whether any text is in it (pixels unlike its background).
struct View {
  QImage image;
  bool has_text = false;
};

View view_of(QTextEdit* box) {
  QApplication::processEvents();
  View v;
  v.image = box->viewport()->grab().toImage();
  const QRgb background = box->palette().color(QPalette::Base).rgb();
  for (int y = 0; y < v.image.height() && !v.has_text; ++y) {
    for (int x = 0; x < v.image.width(); ++x) {
      if (v.image.pixel(x, y) != background) {
        v.has_text = true;
        break;
      }
    }
  }
  return v;
}

// A line far wider than the box: at the horizontal scroll bar's minimum, middle and maximum
// each box shows a different part of it, and End and Home bring the line's ends into view.
TEST_F(EditBoxTest, EveryPartOfALongLineCanBeReached) {
  QString arabic, latin;
  for (int i = 0; i < 60; ++i) {
    arabic += QString::fromUtf8(i % 2 ? "سلام " : "بكرة ");
    latin += i % 2 ? "salam " : "bokra ";
  }
  const struct {
    const char* name;
    QString line;
  } cases[] = {{"edit2", arabic.trimmed()}, {"edit1", latin.trimmed()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTextEdit* b = box(c.name);
    set_value("win1", c.name, bytes(c.line + "\nshort"));
    QScrollBar* bar = b->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 3 * b->viewport()->width());
    std::vector<QImage> views;
    for (int value : {bar->minimum(), (bar->minimum() + bar->maximum()) / 2, bar->maximum()}) {
      bar->setValue(value);
      const View v = view_of(b);
      EXPECT_TRUE(v.has_text) << "scroll bar at " << value;
      views.push_back(v.image);
    }
    EXPECT_NE(views[0], views[1]);
    EXPECT_NE(views[1], views[2]);
    // The right-to-left box starts at the line's beginning, on the right.
    if (std::string(c.name) == "edit2")
      EXPECT_EQ(views[2], [&] {
        set_value("win1", c.name, bytes(c.line + "\nshort"));
        return view_of(b).image;
      }());

    b->setFocus();
    b->moveCursor(QTextCursor::Start);
    for (Qt::Key key : {Qt::Key_End, Qt::Key_Home}) {
      QTest::keyClick(b, key);
      const QRect caret = b->cursorRect();
      EXPECT_TRUE(b->viewport()->rect().contains(caret.center())) << "after key " << key;
      EXPECT_TRUE(view_of(b).has_text);
    }
  }
}

}  // namespace
}  // namespace zb::gui
