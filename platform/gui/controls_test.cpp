/*
 * Defines controls through the kit's public functions, then inspects the Qt widgets behind them,
 * reached with control_widget() and window_widget(). The fixture puts the main window "win1" in
 * place before a test body runs, and its two helpers supply the edit box and label definitions
 * that the tests vary and compare against. Tests that depend on layout, painting, clicks or focus
 * show the window first; the others read properties from widgets that were not shown.
 */
#include "platform/gui/controls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

#include "platform/gui/gui_qt.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/hot_keys.h"
#include "platform/gui/menus.h"

namespace zb::gui {
namespace {

using testing::bytes;
using testing::main_window_def;

class ControlsTest : public testing::KitTest {
 protected:
  // A failed ASSERT in SetUp() keeps the test body from running, so the bodies can use "win1"
  // without checking it.
  void SetUp() override { ASSERT_TRUE(define_window(main_window_def())); }

  // Tests place two boxes side by side with x = 10 and x = 230: the first ends at 10 + 200 = 210,
  // short of the second. The font is the same for each call, which
  // FontDefinitionsAreSharedAndReleased relies on.
  static EditBoxDef edit(const char* name, int x, bool read_only = false) {
    EditBoxDef s;
    s.name = name;
    s.rect = {x, 40, 200, 200};
    s.font = {"Arial", 12};
    s.read_only = read_only;
    s.background = Rgb{255, 255, 255};
    s.foreground = Rgb{0, 0, 0};
    s.max_length = 64738;
    return s;
  }
  // Size 13 differs from the 12 used by edit(), so a label adds a font definition of its own;
  // making them equal would break the count in FontDefinitionsAreSharedAndReleased.
  static LabelDef label(const char* name, const std::string& caption, bool transparent) {
    LabelDef s;
    s.name = name;
    s.rect = {50, 10, 200, 20};
    s.caption = caption;
    s.font = {"Arial", 13};
    s.transparent = transparent;
    s.background = Rgb{236, 233, 216};
    s.foreground = Rgb{0, 0, 0};
    return s;
  }
};

TEST_F(ControlsTest, PlacedInClientCoordinatesBelowTheMenuBar) {
  ASSERT_TRUE(define_edit_box("win1", edit("edit1", 10)));
  // The menu comes after the edit box on purpose of the check: the box must keep its client
  // position even though the bar takes room above it.
  ASSERT_TRUE(define_main_menu("win1", {MenuEntry::popup("File", {MenuEntry::item("Exit", {})})}));
  show_window("win1");
  QWidget* box = control_widget("win1", "edit1");
  EXPECT_EQ(box->parentWidget(), client_area("win1"));
  EXPECT_EQ(box->geometry(), QRect(10, 40, 200, 200));
  auto* window = static_cast<QMainWindow*>(window_widget("win1"));
  const int menu_height = window->menuBar()->height();
  // With a height of 0 the next check would pass without showing that the client area moved. For a
  // bar 20 high, the box's y of 40 lies at 60 in the window.
  EXPECT_GT(menu_height, 0);
  EXPECT_EQ(client_area("win1")->mapTo(window, QPoint(0, 0)), QPoint(0, menu_height));
}

TEST_F(ControlsTest, EditBoxProperties) {
  ASSERT_TRUE(define_edit_box("win1", edit("edit1", 10)));
  ASSERT_TRUE(define_edit_box("win1", edit("edit2", 230, true)));
  auto* e1 = static_cast<QTextEdit*>(control_widget("win1", "edit1"));
  auto* e2 = static_cast<QTextEdit*>(control_widget("win1", "edit2"));
  EXPECT_EQ(e1->font().family(), "Arial");
  EXPECT_EQ(e1->font().pointSize(), 12);
  EXPECT_EQ(e1->palette().color(QPalette::Base), QColor(255, 255, 255));
  EXPECT_EQ(e1->palette().color(QPalette::Text), QColor(0, 0, 0));
  EXPECT_EQ(e1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(e1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // define_edit_box() sets a wrap mode only when `wrap` is true, so this confirms what the box
  // starts with; a plain QTextEdit would wrap at the widget's width.
  EXPECT_EQ(e1->lineWrapMode(), QTextEdit::NoWrap);
  EXPECT_FALSE(e1->isReadOnly());
  EXPECT_TRUE(e2->isReadOnly());
  // Shows that the keyboard flag survives read-only mode, where Qt by itself leaves mouse
  // selection.
  EXPECT_TRUE(e2->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  EXPECT_TRUE(e1->toolTip().isEmpty());
}

TEST_F(ControlsTest, ButtonRunsItsActionOnAClick) {
  int clicks = 0;
  // The fields are given in declaration order and stop at on_click, so `flat` keeps its default of
  // false, checked below. The action holds `clicks` by reference, which is valid because the click
  // happens within this test.
  ButtonDef b{"btn1",        {120, 250, 200, 30},           "Translate",
              {"Arial", 12}, "Translate The Text (ctrl+t)", [&] { ++clicks; }};
  ASSERT_TRUE(define_button("win1", b));
  show_window("win1");
  auto* button = static_cast<QPushButton*>(control_widget("win1", "btn1"));
  EXPECT_EQ(button->text(), "Translate");
  EXPECT_EQ(button->toolTip(), "Translate The Text (ctrl+t)");
  EXPECT_FALSE(button->isDefault());
  EXPECT_FALSE(button->autoDefault());
  EXPECT_FALSE(button->isFlat());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(caption("win1", "btn1"), "Translate");
}

TEST_F(ControlsTest, TransparentAndOpaqueLabels) {
  const QString arabic = QString::fromUtf8("شرح البرنامج");
  // bytes() supplies the caption in the kit's encoding; comparing both the widget's QString and
  // caption() with the source covers the conversion in each direction.
  LabelDef heading = label("lbl3", bytes(arabic), true);
  heading.font = {"Arial", 26, true, false, true};
  ASSERT_TRUE(define_label("win1", heading));
  ASSERT_TRUE(define_label("win1", label("lbl14", "5 = x", false)));
  auto* transparent = static_cast<QLabel*>(control_widget("win1", "lbl3"));
  auto* opaque = static_cast<QLabel*>(control_widget("win1", "lbl14"));
  EXPECT_EQ(transparent->text(), arabic);
  EXPECT_EQ(caption("win1", "lbl3"), bytes(arabic));
  EXPECT_FALSE(transparent->autoFillBackground());
  EXPECT_TRUE(opaque->autoFillBackground());
  EXPECT_EQ(opaque->palette().color(QPalette::Window), QColor(236, 233, 216));
  EXPECT_EQ(opaque->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_TRUE(transparent->font().bold());
  EXPECT_TRUE(transparent->font().underline());
  EXPECT_EQ(transparent->font().pointSize(), 26);
  // The mask drops the vertical part, since the label is also aligned to the top.
  EXPECT_EQ(transparent->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  EXPECT_EQ(transparent->frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(set_caption("win1", "lbl14", "d = x"));
  EXPECT_EQ(opaque->text(), "d = x");
}

// A caption whose first letter is Arabic keeps a left-to-right paragraph: it starts at the
// label's left edge, where the window's layout puts it, not at the right edge.
TEST_F(ControlsTest, ArabicCaptionsStayLeftAligned) {
  for (const char* utf8 : {"6 = ط", "شرح البرنامج", "d = د"}) {
    SCOPED_TRACE(utf8);
    // Each pass defines "lbl22" again, which would be refused as a duplicate in the same window.
    // The old window is released and its pending deletion carried out before "win1" is defined
    // anew.
    release_window("win1");
    testing::flush_deletes();
    ASSERT_TRUE(define_window(main_window_def()));
    LabelDef s = label("lbl22", bytes(QString::fromUtf8(utf8)), false);
    s.background = Rgb{255, 255, 255};
    ASSERT_TRUE(define_label("win1", s));
    show_window("win1");
    const QImage image = control_widget("win1", "lbl22")->grab().toImage();
    // Starts at the full width, so a picture without dark pixels fails the check below instead of
    // passing it. Black text on white makes a gray value under 128 a sign of a letter; the
    // smallest x found is where the caption begins.
    int leftmost_ink = image.width();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) < 128) leftmost_ink = std::min(leftmost_ink, x);
      }
    }
    // These captions are short for a label 200 wide, so right-aligned text would begin far beyond
    // 10.
    EXPECT_LT(leftmost_ink, 10);
  }
}

TEST_F(ControlsTest, StatusBarWithOneItem) {
  ASSERT_TRUE(define_status_bar("win1", "StatusBar", "STATUSITEM", "Ready"));
  auto* window = static_cast<QMainWindow*>(window_widget("win1"));
  // The bar was defined as "StatusBar"; finding it as "statusbar" shows that lookup ignores case.
  EXPECT_EQ(window->statusBar(), control_widget("win1", "statusbar"));
  EXPECT_EQ(caption("win1", "STATUSITEM"), "Ready");
  EXPECT_FALSE(window->statusBar()->isSizeGripEnabled());
}

TEST_F(ControlsTest, RegistryKeepsCreationOrderAndRefusesDuplicates) {
  ASSERT_TRUE(define_edit_box("win1", edit("edit1", 10)));
  ASSERT_TRUE(define_edit_box("win1", edit("edit2", 230, true)));
  ASSERT_TRUE(define_button("win1", testing::button_def("btn1", {120, 250, 200, 30}, "Translate")));
  ASSERT_TRUE(define_status_bar("win1", "StatusBar", "STATUSITEM", "Ready"));
  ASSERT_TRUE(define_label("win1", label("lbl1", "Farnco Text", true)));
  // One define_status_bar() call adds two entries, the bar and then its item, with the spelling
  // they were given.
  EXPECT_EQ(control_names("win1"), (std::vector<std::string>{"edit1", "edit2", "btn1", "StatusBar",
                                                             "STATUSITEM", "lbl1"}));
  // In turn: a name differing only in case, an unknown window, and a free bar name whose item name
  // is already taken by a label.
  EXPECT_FALSE(define_edit_box("win1", edit("EDIT1", 10)));
  EXPECT_FALSE(define_label("win9", label("lbl1", "x", true)));
  EXPECT_FALSE(define_status_bar("win1", "bar2", "lbl1", "x"));
  // These controls exist but are of the wrong kind: a button and a label have no value, and an
  // edit box has no caption.
  EXPECT_EQ(value("win1", "btn1"), std::nullopt);
  EXPECT_FALSE(set_value("win1", "lbl1", "x"));
  EXPECT_EQ(caption("win1", "edit1"), std::nullopt);
  EXPECT_TRUE(control_defined("win1", "Edit2"));
  EXPECT_FALSE(control_defined("win1", "edit3"));
}

TEST_F(ControlsTest, TabFollowsCreationOrder) {
  ASSERT_TRUE(define_edit_box("win1", edit("edit1", 10)));
  ASSERT_TRUE(define_edit_box("win1", edit("edit2", 230, true)));
  ASSERT_TRUE(define_button("win1", testing::button_def("btn1", {120, 250, 200, 30}, "Translate")));
  ASSERT_TRUE(define_button("win1", testing::button_def("btn2", {10, 250, 100, 30}, "Delete")));
  ASSERT_TRUE(define_label("win1", label("lbl1", "Farnco Text", true)));
  show_window("win1");
  // Keyboard focus needs an active window; without the wait, focusWidget() could be null when the
  // keys are sent.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_widget("win1")));
  control_widget("win1", "edit1")->setFocus();
  std::vector<QWidget*> order;
  // The focused widget is noted before Tab is pressed, so four rounds record four stops and the
  // fourth Tab wraps round to edit1. It also shows that Tab leaves an edit box, that a read-only
  // box is still a stop and that the label is not.
  for (int i = 0; i < 4; ++i) {
    order.push_back(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, (std::vector<QWidget*>{
                       control_widget("win1", "edit1"), control_widget("win1", "edit2"),
                       control_widget("win1", "btn1"), control_widget("win1", "btn2")}));
  EXPECT_EQ(QApplication::focusWidget(), control_widget("win1", "edit1"));
}

TEST_F(ControlsTest, FontDefinitionsAreSharedAndReleased) {
  ASSERT_TRUE(define_edit_box("win1", edit("edit1", 10)));
  // The first box's count is the baseline: a second box in Arial 12 leaves it unchanged, and the
  // label in Arial 13 raises it by one.
  const int after_one = font_definition_count();
  ASSERT_TRUE(define_edit_box("win1", edit("edit2", 230)));
  EXPECT_EQ(font_definition_count(), after_one);
  ASSERT_TRUE(define_label("win1", label("lbl1", "x", true)));
  EXPECT_EQ(font_definition_count(), after_one + 1);
  release_resources();
  EXPECT_EQ(font_definition_count(), 0);
  // The controls keep their look.
  EXPECT_EQ(control_widget("win1", "edit1")->font().pointSize(), 12);
}

}  // namespace
}  // namespace zb::gui
