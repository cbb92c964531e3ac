// Hot keys where no system-wide grab is possible (offscreen): application-wide, before the
// focused control, held back while a box is open.
#include "platform/gui/hot_keys.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTextEdit>

#include "platform/gui/box_driver.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/gui_qt.h"
#include "platform/gui/gui_test_support.h"

namespace zb::gui {
namespace {

using testing::main_window_def;

// Every test starts with a shown, active window holding an edit box and a button, plus two hot
// keys: plain Delete and Ctrl+T. Their actions capture the fixture, so they must not outlive it.
class HotKeysTest : public testing::KitTest {
 protected:
  void SetUp() override {
    if (!testing::test_mode().empty()) GTEST_SKIP() << "offscreen only";
    ASSERT_TRUE(define_window(main_window_def()));
    EditBoxDef edit;
    edit.name = "edit1";
    edit.rect = {10, 40, 200, 200};
    ASSERT_TRUE(define_edit_box("win1", edit));
    ASSERT_TRUE(
        define_button("win1", testing::button_def("btn1", {120, 250, 200, 30}, "Translate")));
    // The window must already exist here: define_hot_key answers kNone for a name the registry
    // does not know.
    EXPECT_EQ(define_hot_key("win1", kVkDelete, 0, [this] { ran += "del "; }),
              HotKeyRoute::kApplication);
    EXPECT_EQ(define_hot_key("win1", 'T', kModControl, [this] { ran += "translate "; }),
              HotKeyRoute::kApplication);
    show_window("win1");
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_widget("win1")));
  }

  // Lets queued hot-key actions run.
  static void settle() { QCoreApplication::processEvents(); }

  // Each action appends its own word, so order and repeats both show: Delete fired twice would
  // give "del del ".
  std::string ran;
};

TEST_F(HotKeysTest, RegistrationRules) {
  EXPECT_EQ(hot_key_route("win1", kVkDelete, 0), HotKeyRoute::kApplication);
  EXPECT_EQ(hot_key_route("win1", 'S', kModControl), HotKeyRoute::kNone);
  // Refused because the key is taken, not because the action is empty; define_hot_key does not
  // check the action.
  EXPECT_EQ(define_hot_key("win1", kVkDelete, 0, {}), HotKeyRoute::kNone);  // taken
  EXPECT_EQ(define_hot_key("win9", 'S', kModControl, {}), HotKeyRoute::kNone);
  // 300 lies outside the letter, digit and function-key ranges and is not in the named-key table,
  // so qt_key_of fails.
  EXPECT_EQ(define_hot_key("win1", 300, 0, {}), HotKeyRoute::kNone);  // no such key
}

TEST_F(HotKeysTest, DeleteInAnEditBoxRunsTheActionInsteadOfDeleting) {
  set_value("win1", "edit1", "abc");
  auto* box = static_cast<QTextEdit*>(control_widget("win1", "edit1"));
  box->setFocus();
  // With the cursor before "a", a Delete that got through would leave "bc"; the later x lands in
  // front for the same reason.
  box->moveCursor(QTextCursor::Start);
  QTest::keyClick(box, Qt::Key_Delete);
  EXPECT_EQ(ran, "");  // runs from the message loop, not inside the key event
  settle();
  EXPECT_EQ(ran, "del ");
  EXPECT_EQ(value("win1", "edit1"), "abc");
  QTest::keyClick(box, Qt::Key_X);  // other keys still type
  EXPECT_EQ(value("win1", "edit1"), "xabc");
}

TEST_F(HotKeysTest, ActOnButtonsAndOnlyWithTheirModifiers) {
  QWidget* button = control_widget("win1", "btn1");
  button->setFocus();
  QTest::keyClick(button, Qt::Key_T, Qt::ControlModifier);
  // Modifiers must match exactly: Ctrl+Shift gives 2 | 4 = 6, which is not the registered 2.
  // Likewise plain T gives 0, and Shift+Delete gives 4 instead of 0.
  QTest::keyClick(button, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(button, Qt::Key_T);
  QTest::keyClick(button, Qt::Key_Delete, Qt::ShiftModifier);
  settle();
  EXPECT_EQ(ran, "translate ");
}

TEST_F(HotKeysTest, HeldBackWhileABoxIsOpen) {
  testing::ModalDriver driver;
  driver.then([](QWidget* box) {
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClick(box, Qt::Key_T, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QTest::mouseClick(static_cast<QMessageBox*>(box)->button(QMessageBox::No), Qt::LeftButton);
  });
  // Blocks until the box closes, so the driver's step is set up beforehand; its click on No ends
  // the box and yields false.
  EXPECT_FALSE(ask_yes_no("t", "m"));
  settle();
  // Still empty after the queue has run: held-back keys are dropped, not delivered late.
  EXPECT_EQ(ran, "");
  QTest::keyClick(control_widget("win1", "edit1"), Qt::Key_Delete);
  settle();
  EXPECT_EQ(ran, "del ");
}

TEST_F(HotKeysTest, GoneWithTheWindowOrTheResources) {
  release_resources();
  EXPECT_EQ(hot_key_route("win1", kVkDelete, 0), HotKeyRoute::kNone);
  QTest::keyClick(control_widget("win1", "edit1"), Qt::Key_Delete);
  settle();
  EXPECT_EQ(ran, "");
  EXPECT_TRUE(window_defined("win1"));  // windows stay

  // The window outlived release_resources, so it can take new hot keys, which release_window then
  // removes.
  EXPECT_EQ(define_hot_key("win1", 'O', kModControl, [this] { ran += "open "; }),
            HotKeyRoute::kApplication);
  release_window("win1");
  EXPECT_EQ(hot_key_route("win1", 'O', kModControl), HotKeyRoute::kNone);
}

}  // namespace
}  // namespace zb::gui
