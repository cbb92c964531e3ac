/*
 * Checks the window calls through the public names and the widgets behind them, mostly without a
 * visible frame. Release forgets a window at once but deletes its widget later, so tests watch
 * widgets through QPointer and call flush_deletes before expecting null. Counters in the
 * main-release handler show when, and how often, it runs.
 */
#include "platform/gui/windows.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "platform/gui/application.h"
#include "platform/gui/gui_qt.h"
#include "platform/gui/gui_test_support.h"

namespace zb::gui {
namespace {

using testing::bytes;
using testing::flush_deletes;
using testing::main_window_def;

class WindowsTest : public testing::KitTest {};

// Turns off the minimize box, which a definition has by default, so that a test can check that the
// button is absent.
WindowDef child_def(const char* name) {
  WindowDef s;
  s.name = name;
  s.title = "Help Window";
  s.rect = {10, 10, 525, 252};
  s.kind = WindowKind::kChild;
  s.minimize_box = false;
  s.background = Rgb{236, 233, 216};
  return s;
}

TEST_F(WindowsTest, MainWindowHasFixedSizeTitleFrameAndColour) {
  ASSERT_TRUE(define_window(main_window_def()));
  QWidget* w = window_widget("WIN1");  // names ignore case
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Lomvar");
  // Offscreen there is no frame: the client keeps the whole size, which cannot change.
  EXPECT_EQ(w->size(), QSize(444, 394));
  // Equal lower and upper bounds are what keep a Qt window at one size.
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  const Qt::WindowFlags f = w->windowFlags();
  EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
  EXPECT_EQ(client_area("win1")->palette().color(QPalette::Window), QColor(236, 233, 216));
  EXPECT_TRUE(client_area("win1")->autoFillBackground());
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(window_defined("win1"));
}

TEST_F(WindowsTest, NamesAreUniqueAndThereIsOneMainWindow) {
  ASSERT_TRUE(define_window(main_window_def()));
  // This repeat breaks two rules, the duplicate name and the second main window. The next attempt
  // changes the name, so only the main-window rule can refuse it.
  EXPECT_FALSE(define_window(main_window_def()));
  WindowDef second = main_window_def();
  second.name = "other";
  EXPECT_FALSE(define_window(second));
  EXPECT_TRUE(define_window(child_def("win2")));
  EXPECT_FALSE(window_defined("win9"));
  EXPECT_FALSE(center_window("win9"));
  EXPECT_FALSE(show_window("win9"));
  EXPECT_FALSE(release_window("win9"));
}

TEST_F(WindowsTest, CentredOnTheScreen) {
  ASSERT_TRUE(define_window(main_window_def()));
  QWidget* w = window_widget("win1");
  // Confirms the starting position, so the check after centring proves a move.
  EXPECT_EQ(w->pos(), QPoint(10, 10));
  ASSERT_TRUE(center_window("win1"));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = w->frameGeometry();
  // QRect::center rounds to whole pixels: a 444 by 394 rectangle at 0,0 gives 221,196 instead of
  // 221.5,196.5. One pixel of difference is therefore allowed.
  EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
}

TEST_F(WindowsTest, ArabicTitleIsShownAndKeptAsBytes) {
  WindowDef s = child_def("win3");
  const QString title = QString::fromUtf8("الاحرف الانجليزيه المعربة مع ترجمتها ");
  s.title = bytes(title);
  // One byte for each of the 32 letters and 5 spaces, the last one trailing; UTF-8 would take 69
  // bytes.
  ASSERT_EQ(s.title.size(), 37u);
  ASSERT_TRUE(define_window(s));
  EXPECT_EQ(window_widget("win3")->windowTitle(), title);
  // Comes from the stored definition, so the trailing space must survive as well.
  EXPECT_EQ(window_title("win3"), s.title);
}

TEST_F(WindowsTest, ChildWindowBelongsToMainAndGoesWithIt) {
  ASSERT_TRUE(define_window(main_window_def()));
  ASSERT_TRUE(define_window(child_def("win2")));
  ASSERT_TRUE(define_window(child_def("win3")));
  QPointer<QWidget> main = window_widget("win1");
  QPointer<QWidget> help = window_widget("win2");
  EXPECT_EQ(help->parentWidget(), main.data());
  // Having a parent does not make it an embedded widget: the dialog flag keeps it a top-level
  // window.
  EXPECT_TRUE(help->isWindow());
  EXPECT_FALSE(help->windowFlags() & Qt::WindowMinimizeButtonHint);

  int released = 0;
  set_main_window_released_handler([&] { ++released; });
  ASSERT_TRUE(release_window("win1"));
  // Three windows went, but the handler runs once, for the main window only.
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(window_defined("win1"));
  EXPECT_FALSE(window_defined("win2"));
  EXPECT_FALSE(window_defined("win3"));
  // Until the deferred deletions run, the hidden widgets still exist and both pointers are set.
  flush_deletes();
  EXPECT_TRUE(main.isNull());
  EXPECT_TRUE(help.isNull());
}

TEST_F(WindowsTest, ReleasedNameCanBeDefinedAgainAtOnce) {
  ASSERT_TRUE(define_window(main_window_def()));
  ASSERT_TRUE(define_window(child_def("win2")));
  show_window("win2");
  QPointer<QWidget> first = window_widget("win2");
  ASSERT_TRUE(release_window("win2"));
  EXPECT_FALSE(window_defined("win2"));
  EXPECT_FALSE(first->isVisible());
  ASSERT_TRUE(define_window(child_def("win2")));
  // The first widget is still waiting for deletion, so the two objects are alive together and
  // their addresses must differ.
  EXPECT_NE(window_widget("win2"), first.data());
  flush_deletes();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(window_defined("win1"));
}

TEST_F(WindowsTest, CloseBoxReleasesTheWindow) {
  ASSERT_TRUE(define_window(main_window_def()));
  ASSERT_TRUE(define_window(child_def("win2")));
  int released = 0;
  set_main_window_released_handler([&] { ++released; });
  show_window("win1");
  show_window("win2");
  // Closing the widget takes the same path as the close box: the registry entry goes too, and for
  // a child the main-release handler stays silent.
  window_widget("win2")->close();
  EXPECT_FALSE(window_defined("win2"));
  EXPECT_EQ(released, 0);
  window_widget("win1")->close();
  EXPECT_FALSE(window_defined("win1"));
  EXPECT_EQ(released, 1);
}

TEST_F(WindowsTest, MessageLoopEndsWithTheMainWindow) {
  ASSERT_TRUE(define_window(main_window_def()));
  show_window("win1");
  // The timer fires only once the loop runs, so the release happens inside it. The result 0 comes
  // from the default action, as this test sets no handler.
  QTimer::singleShot(0, [] { release_window("win1"); });
  EXPECT_EQ(run_message_loop(), 0);
  EXPECT_FALSE(window_defined("win1"));
}

TEST_F(WindowsTest, ReleaseBeforeTheLoopEndsItAtOnceAndSparesLaterBoxes) {
  ASSERT_TRUE(define_window(main_window_def()));
  release_window("win1");  // no loop runs yet
  // A nested loop (as a modal box runs) still works.
  QEventLoop nested;
  // If the remembered quit also ended the nested loop, the timer might never fire and this would
  // stay false.
  bool ran = false;
  QTimer::singleShot(0, [&] {
    ran = true;
    nested.quit();
  });
  nested.exec();
  EXPECT_TRUE(ran);
  EXPECT_EQ(run_message_loop(), 0);  // returns at once: the main window is gone
}

TEST_F(WindowsTest, ProcessWaitingEventsRunsWhatIsQueuedAndReturns) {
  // Counts two kinds of waiting work, a posted call and a zero timer; a single call must serve
  // both.
  int ran = 0;
  QMetaObject::invokeMethod(
      qApp, [&] { ++ran; }, Qt::QueuedConnection);
  QTimer::singleShot(0, [&] { ++ran; });
  process_waiting_events();
  EXPECT_EQ(ran, 2);
  process_waiting_events();  // nothing waiting: returns at once
  // Still 2, so neither piece of work runs a second time.
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace zb::gui
