/*
 * Drives the main window as a user would and reads the result back from its Qt widgets. The
 * fixture's base class supplies the open window; the tests find controls by the names the kit
 * knows them under, send keys to them and compare texts, geometry and menus. Commands that open a
 * message box block until it is answered, so a ModalDriver is given its click before the call and
 * keeps what it saw for the checks after it. Tests that may enter the message loop arm a timer
 * that ends it.
 */
#include "app/main_window.h"

#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include "app/app_test_support.h"
#include "app/help_windows.h"
#include "app/texts.h"
#include "app/translate_command.h"
#include "app/window_commands.h"
#include "framework/core/functions.h"
#include "framework/errors/kit.h"
#include "platform/gui/application.h"
#include "platform/gui/hot_keys.h"

namespace lomvar {
namespace {

using testing::MainWindowTest;
using testing::ModalDriver;
using testing::press;
using testing::pump_until;
using testing::text_of;
using testing::widget;

// Empty, as it only gives the suite its name. The unnamed namespaces further down are the same
// namespace as this one, so their tests use this class and the helpers above without declaring
// them again.
class MainWindow : public MainWindowTest {};

// Joins the entries with a bar and writes a separator as a dash, as in "About|-|Help|Word Mode
// Help". A submenu adds only its own caption, not its entries. The menu must not be null.
QString outline(QMenu* menu) {
  QStringList parts;
  for (QAction* a : menu->actions()) parts << (a->isSeparator() ? "-" : a->text());
  return parts.join('|');
}

TEST_F(MainWindow, WindowIsFixedCentredAndTitledLomvar) {
  QWidget* w = zb::gui::window_widget(kMainWindow);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "Lomvar");
  // Lets pending window events run first, as the frame's size and place are settled with the
  // window system after the window is shown.
  testing::settle();
  EXPECT_EQ(w->frameGeometry().size(), QSize(444, 394));  // the outer size
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(w->windowIcon().isNull());
  // Centring is checked for the outer frame within the area free of panels. On an area of 1024 by
  // 768 the offset is (1024 - 444) / 2 = 290 and (768 - 394) / 2 = 187.
  const QRect area = w->screen()->availableGeometry();
  EXPECT_EQ(w->frameGeometry().topLeft(),
            area.topLeft() + QPoint((area.width() - 444) / 2, (area.height() - 394) / 2));
  EXPECT_EQ(zb::gui::client_area(kMainWindow)->palette().color(QPalette::Window),
            QColor(236, 233, 216));
}

TEST_F(MainWindow, ControlsInCreationOrderWithTheirGeometryTextsAndFonts) {
  // The status bar takes two names, the bar and its item, and the labels come last because they
  // are defined after the menus.
  EXPECT_EQ(zb::gui::control_names(kMainWindow),
            (std::vector<std::string>{"edit1", "edit2", "btn1", "btn2", "StatusBar", "STATUSITEM",
                                      "lbl1", "lbl2"}));
  // The empty text of the two edit rows is not compared: the loop reads text only for buttons and
  // labels.
  const struct {
    const char* name;
    QRect rect;
    int point_size;
    const char* text;
    const char* tip;
  } controls[] = {
      {"edit1", {10, 40, 200, 200}, 12, "", ""},
      {"edit2", {230, 40, 200, 200}, 12, "", ""},
      {"btn1", {120, 250, 200, 30}, 12, "Translate", "Translate The Text (ctrl+t)"},
      {"btn2", {10, 250, 100, 30}, 12, "Delete", "Delete The Text (del)"},
      {"lbl1", {50, 10, 200, 20}, 13, "Farnco Text", ""},
      {"lbl2", {280, 10, 200, 20}, 13, "Arabic Text", ""},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* w = widget(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), c.rect);
    EXPECT_EQ(w->font().family(), "Arial");
    EXPECT_EQ(w->font().pointSize(), c.point_size);
    EXPECT_EQ(w->toolTip(), c.tip);
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(b->text(), c.text);
      EXPECT_FALSE(b->isDefault());
      EXPECT_FALSE(b->isFlat());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(l->text(), c.text);
      EXPECT_FALSE(l->autoFillBackground());  // transparent
    }
  }
  auto* edit1 = qobject_cast<QTextEdit*>(widget(kFrancoBox));
  auto* edit2 = qobject_cast<QTextEdit*>(widget(kArabicBox));
  EXPECT_FALSE(edit1->isReadOnly());
  EXPECT_TRUE(edit2->isReadOnly());
  EXPECT_TRUE(edit2->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(edit1->palette().color(QPalette::Base), QColor(255, 255, 255));
  EXPECT_EQ(edit1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(edit1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(zb::gui::caption(kMainWindow, "STATUSITEM"), "Ready");
}

TEST_F(MainWindow, EditBoxesTakeTypingUpToTheLimitAndTheOutputBoxTakesNone) {
  QWidget* edit1 = widget(kFrancoBox);
  edit1->setFocus();
  QTest::keyClicks(edit1, "3ala");
  QTest::keyClick(edit1, Qt::Key_Return);
  // Return is read back as two characters, so these four letters and one break make six towards
  // the limit.
  EXPECT_EQ(text_of(kFrancoBox), "3ala\r\n");
  QWidget* edit2 = widget(kArabicBox);
  edit2->setFocus();
  QTest::keyClicks(edit2, "typed");
  EXPECT_EQ(text_of(kArabicBox), "");
  // The limit: the box is filled by typing's own path (a paste) to one below it.
  auto* box = qobject_cast<QTextEdit*>(edit1);
  zb::gui::set_value(kMainWindow, kFrancoBox, "");
  box->setFocus();
  // Leaves room for one character: of the two keys typed next, b brings the text to the limit and
  // c is refused.
  box->insertPlainText(QString(kTypingLimit - 1, 'a'));
  // An empty function keeps the refused key silent; the {} after the typing removes it again.
  zb::gui::set_beep_function([] {});
  QTest::keyClicks(box, "bc");
  zb::gui::set_beep_function({});
  EXPECT_EQ(text_of(kFrancoBox).size(), static_cast<size_t>(kTypingLimit));
}

TEST_F(MainWindow, MenusInTheirOrder) {
  QMenuBar* bar = static_cast<QMainWindow*>(zb::gui::window_widget(kMainWindow))->menuBar();
  ASSERT_EQ(bar->actions().size(), 3);
  EXPECT_EQ(bar->actions()[0]->text(), "&File");  // shown as "File", Alt+F opens it
  EXPECT_EQ(outline(bar->actions()[0]->menu()), "Save File (ctrl+s)|Open File (ctrl+o)|-|Exit");
  EXPECT_EQ(bar->actions()[1]->text(), "&Options");  // Alt+O opens it
  EXPECT_EQ(outline(bar->actions()[1]->menu()), "Word Mode|Convention");
  EXPECT_EQ(bar->actions()[2]->text(), "&Help");
  EXPECT_EQ(outline(bar->actions()[2]->menu()), "About|-|Help|Word Mode Help");
  EXPECT_EQ(outline(zb::gui::context_menu(kMainWindow)),
            "Save File (ctrl+s)|Open File (ctrl+o)|-|Translate (ctrl+t)|Copy Arabic Text|"
            "Undo Delete|-|Exit");
  EXPECT_EQ(outline(zb::gui::notify_menu(kMainWindow)),
            "About|-|Save File (ctrl+s)|Open File (ctrl+o)|-|Exit");
  // The first pair fixes the element type for the plain braces after it. Modifier 2 is Ctrl and 6
  // is Ctrl with Shift (2 + 4); 112 and 121 are F1 and F10. Only the presence of a binding is
  // checked, not its action.
  for (auto [vk, mods] : {std::pair{zb::gui::kVkDelete, 0},
                          {'T', 2},
                          {'S', 2},
                          {'O', 2},
                          {'Z', 2},
                          {'C', 6},
                          {'Q', 2},
                          {112, 0},
                          {121, 0}}) {
    EXPECT_NE(zb::gui::hot_key_route(kMainWindow, vk, mods), zb::gui::HotKeyRoute::kNone) << vk;
  }
}

TEST_F(MainWindow, SecondCallDoesNothing) {
  QWidget* before = zb::gui::window_widget(kMainWindow);
  zb::gui::set_value(kMainWindow, kFrancoBox, "kept");
  // Were the reaction to enter the message loop, this ends it and the check below fails.
  bool loop_ran = false;
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [&] {
    loop_ran = true;
    zb::gui::quit_message_loop(0);
  });
  // The timer can fire only while events are processed. A call that returns at once reaches stop()
  // first, so loop_ran stays false.
  bound.start(2000);
  EXPECT_TRUE(zb::call_function("R_LOMVAR_18ZENK1").is_nil());
  bound.stop();
  EXPECT_FALSE(loop_ran);
  EXPECT_FALSE(open_main_window());
  EXPECT_EQ(zb::gui::window_widget(kMainWindow), before);
  EXPECT_EQ(text_of(kFrancoBox), "kept");
}

// Delete is a hot key: in edit1 it clears both boxes instead of deleting a character, and it
// works from the output box and the buttons, with both boxes empty too.
TEST_F(MainWindow, DeleteClearsBothBoxesWhereverTheFocusIs) {
  for (const char* focus : {kFrancoBox, kArabicBox, "btn1", "btn2"}) {
    SCOPED_TRACE(focus);
    zb::gui::set_value(kMainWindow, kFrancoBox, "salam");
    zb::gui::set_value(kMainWindow, kArabicBox, "out");
    auto* edit1 = qobject_cast<QTextEdit*>(widget(kFrancoBox));
    // With the cursor in front of the s, an ordinary Delete would leave "alam", so an empty box
    // proves that the hot key took it.
    edit1->moveCursor(QTextCursor::Start);
    // Given no click: it is here to show that Delete asks no question.
    ModalDriver driver;
    press(widget(focus), Qt::Key_Delete);
    EXPECT_EQ(text_of(kFrancoBox), "");
    EXPECT_EQ(text_of(kArabicBox), "");
    EXPECT_TRUE(driver.seen().empty());
  }
  press(widget(kFrancoBox), Qt::Key_Delete);
  EXPECT_EQ(text_of(kFrancoBox), "");
  QTest::mouseClick(widget("btn2"), Qt::LeftButton);
  EXPECT_EQ(text_of(kArabicBox), "");
}

// Delete can be taken back right after it, by Ctrl+Z or the context menu; once a box has text
// again, Ctrl+Z is the box's own undo.
TEST_F(MainWindow, DeleteIsUndoneByCtrlZOrTheContextMenuRightAfterIt) {
  const std::string franco = "salam\r\n3ala", arabic = "\xD3\xC7\xE1\xC7\xE3\r\n";
  const struct {
    const char* how;
    std::function<void()> undo;
  } ways[] = {
      {"ctrl+z", [] { press(widget(kFrancoBox), Qt::Key_Z, Qt::ControlModifier); }},
      {"menu",
       [] {
         for (QAction* a : zb::gui::context_menu(kMainWindow)->actions()) {
           if (a->text() == "Undo Delete") a->trigger();
         }
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    zb::gui::set_value(kMainWindow, kFrancoBox, franco);
    zb::gui::set_value(kMainWindow, kArabicBox, arabic);
    press(widget("btn1"), Qt::Key_Delete);
    ASSERT_EQ(text_of(kFrancoBox), "");
    w.undo();
    EXPECT_EQ(text_of(kFrancoBox), franco);
    EXPECT_EQ(text_of(kArabicBox), arabic);
    // The box has its text back, so the Delete can no longer be undone and a second try must
    // change nothing, by either way.
    w.undo();  // nothing more to bring back
    EXPECT_EQ(text_of(kFrancoBox), franco);
  }
  press(widget("btn1"), Qt::Key_Delete);
  QTest::keyClicks(widget(kFrancoBox), "ab");
  press(widget(kFrancoBox), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(text_of(kFrancoBox), franco);  // the typing is undone, not the Delete
  // Restoring the Delete would have filled this box as well, so its being empty shows that
  // MYUNDODEL did not act.
  EXPECT_EQ(text_of(kArabicBox), "");
}

TEST_F(MainWindow, CopyArabicTextPutsTheWholeOutputOnTheClipboardAsUtf8) {
  zb::gui::set_value(kMainWindow, kArabicBox, "\xD3\xC7\xE1\xC7\xE3\r\nok");
  QApplication::clipboard()->clear();
  // The key goes to the Franco box and nothing is selected, yet the whole Arabic box is copied.
  press(widget(kFrancoBox), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // The box holds one byte a letter, five for the first word, while the clipboard text gives ten
  // in UTF-8; the line break becomes a single \n.
  EXPECT_EQ(data->text().toUtf8().toStdString(), "سالام\nok");
}

// The keys a desktop user reaches for; the help windows close with Escape and every control
// has a name for screen readers.
TEST_F(MainWindow, KeyboardReachesMenusHelpAndExit) {
  auto* main = static_cast<QMainWindow*>(zb::gui::window_widget(kMainWindow));
  press(widget(kFrancoBox), Qt::Key_F1);
  ASSERT_TRUE(zb::gui::window_defined("win2"));
  lomvar::MYHELPWIN({});
  QTest::keyClick(zb::gui::control_widget("win3", "btn5"), Qt::Key_Escape);
  EXPECT_FALSE(zb::gui::window_defined("win3"));
  QTest::keyClick(zb::gui::control_widget("win2", "btn4"), Qt::Key_Escape);
  EXPECT_FALSE(zb::gui::window_defined("win2"));
  testing::settle();

  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  // F10 opens the menu bar (Alt+F is pressed for real under a window manager, tests/gui).
  QMenu* file = main->menuBar()->actions()[0]->menu();
  press(widget(kFrancoBox), Qt::Key_F10);
  EXPECT_TRUE(pump_until([&] { return file->isVisible(); }, 2000));
  EXPECT_EQ(file->activeAction(), file->actions().value(0));  // Return chooses "Save File"
  file->close();
  testing::settle();

  ModalDriver driver;
  // No keeps the window open, as the loop at the end still reads its controls.
  driver.click(QMessageBox::No);
  press(widget(kFrancoBox), Qt::Key_Q, Qt::ControlModifier);
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].title, "Close Lomvar");

  // The edit boxes have no caption of their own, so their names are the texts of the labels above
  // them.
  const struct {
    const char* control;
    const char* name;
  } names[] = {{"edit1", "Farnco Text"}, {"edit2", "Arabic Text"}, {"btn1", "Translate"},
               {"btn2", "Delete"},       {"lbl1", "Farnco Text"},  {"lbl2", "Arabic Text"},
               {"STATUSITEM", "Ready"}};
  for (const auto& n : names) EXPECT_EQ(widget(n.control)->accessibleName(), n.name) << n.control;
}

TEST_F(MainWindow, ExitAsksAndNoChangesNothing) {
  zb::gui::set_value(kMainWindow, kFrancoBox, "kept");
  ModalDriver driver;
  driver.click(QMessageBox::No);
  const zb::Value result = lomvar::MYEXIT({});
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].title, "Close Lomvar");
  EXPECT_EQ(driver.seen()[0].text, "Are You Sure");
  EXPECT_EQ(driver.seen()[0].icon, QMessageBox::Question);
  // No gives 0 and Yes gives nil, as the next test shows.
  EXPECT_TRUE(result.same(zb::Value(0)));
  EXPECT_TRUE(zb::gui::window_defined(kMainWindow));
  EXPECT_EQ(text_of(kFrancoBox), "kept");
}

TEST_F(MainWindow, ExitYesAndTheCloseBoxEndTheProgramWithZero) {
  for (bool close_box : {false, true}) {
    SCOPED_TRACE(close_box);
    // The first pass releases the window, so the second opens it again.
    if (!zb::gui::window_defined(kMainWindow)) {
      ASSERT_TRUE(open_main_window());
    }
    lomvar::MYHELP({});
    int loop_status = -2;
    // Deferred with a zero timer, which fires only once events are processed, so that the exit
    // happens while the loop is running.
    QTimer::singleShot(0, [&] {
      if (close_box) {
        zb::gui::window_widget(kMainWindow)->close();
      } else {
        ModalDriver driver;
        driver.click(QMessageBox::Yes);
        EXPECT_TRUE(lomvar::MYEXIT({}).is_nil());
        EXPECT_EQ(driver.seen().size(), 1u);
      }
    });
    // If the window does not end the loop within five seconds, this does so with 99 and the check
    // for 0 fails instead of the test hanging.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { zb::gui::quit_message_loop(99); });
    bound.start(5000);
    loop_status = zb::gui::run_message_loop();
    bound.stop();
    EXPECT_EQ(loop_status, 0);
    EXPECT_FALSE(zb::gui::window_defined(kMainWindow));
    EXPECT_FALSE(zb::gui::window_defined("win2"));  // the help window goes with it
  }
}

TEST_F(MainWindow, AboutNamesTheProgramItsVersionAndWhatItDoes) {
  ModalDriver driver;
  driver.click(QMessageBox::Ok);
  lomvar::MYABOUT({});
  ASSERT_EQ(driver.seen().size(), 1u);
  const QString text = driver.seen()[0].text;
  EXPECT_TRUE(text.contains("Lomvar")) << text.toStdString();
  EXPECT_TRUE(text.contains(LOMVAR_VERSION));
  EXPECT_TRUE(text.contains("Arabic"));
}

}  // namespace
}  // namespace lomvar

namespace lomvar {
namespace {

// Arabic output reads right to left: the first letter of a line is drawn at its right end.
TEST_F(MainWindow, ArabicOutputIsLaidOutRightToLeft) {
  zb::gui::set_value(kMainWindow, kFrancoBox, "ya 7abibi\r\nana bakhaf");
  lomvar::MYTRANSLATE({});
  auto* edit2 = qobject_cast<QTextEdit*>(widget(kArabicBox));
  testing::settle();
  QTextBlock block = edit2->document()->firstBlock();
  ASSERT_TRUE(block.layout() && block.layout()->lineCount() > 0);
  const QTextLine line = block.layout()->lineAt(0);
  // Position 0 must lie to the right of the end. block.length() also counts the paragraph's
  // separator, so the last cursor position is length - 1: 5 for a line of five letters, whose
  // length is 6.
  EXPECT_GT(line.cursorToX(0), line.cursorToX(block.length() - 1));
  EXPECT_EQ(block.textDirection(), Qt::RightToLeft);
  // Also a line that begins with Latin letters: a right-to-left paragraph, right-aligned.
  zb::gui::set_value(kMainWindow, kArabicBox, "Hello, (world)?");
  testing::settle();
  // Fetched again, because set_value has replaced the text the earlier block belonged to.
  block = edit2->document()->firstBlock();
  EXPECT_EQ(block.textDirection(), Qt::RightToLeft);
  EXPECT_TRUE(edit2->document()->defaultTextOption().alignment() & Qt::AlignRight);
}

}  // namespace
}  // namespace lomvar

namespace lomvar {
namespace {

// The error report shows its stop box through the kit and releases the kit's hot keys first.
TEST_F(MainWindow, ErrorReportUsesTheKitsStopBoxAndReleasesTheHotKeys) {
  ModalDriver driver;
  driver.click(QMessageBox::Ok);
  // Releasing comes first, so no hot key can start a command while the stop box is open.
  zb::release_kit_resources();
  zb::show_stop_box("Runtime Error",
                    "Error BASE/1081  Argument error: +\r\n\r\nError Details:\r\n");
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].title, "Runtime Error");
  EXPECT_EQ(driver.seen()[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(driver.seen()[0].text.startsWith("Error BASE/1081  Argument error: +"));
  EXPECT_EQ(zb::gui::hot_key_route(kMainWindow, 'T', zb::gui::kModControl),
            zb::gui::HotKeyRoute::kNone);
  zb::gui::set_value(kMainWindow, kFrancoBox, "salam");
  auto* edit1 = qobject_cast<QTextEdit*>(widget(kFrancoBox));
  // The same start as in the Delete test above, with the opposite outcome: without the hot key
  // only the s goes.
  edit1->moveCursor(QTextCursor::Start);
  press(edit1, Qt::Key_Delete);
  EXPECT_EQ(text_of(kFrancoBox), "alam");  // Delete is an ordinary key again
}

}  // namespace
}  // namespace lomvar
