/*
 * Runs the real start-up in an empty temporary directory and inspects it from inside the message
 * loop. MAIN does not return while win1 is open, so a zero-delay timer makes the checks and then
 * closes the window, which lets MAIN come back. A second timer bounds the wait. After the return,
 * the test checks that the window, the call frames and the directory are all left empty.
 */
#include "app/startup.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include "app/app_test_support.h"
#include "framework/core/eval.h"
#include "framework/core/frames.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/reactions.h"
#include "framework/errors/errorlog.h"
#include "platform/gui/application.h"
#include "platform/process/process.h"

namespace lomvar {
namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    zb::testing::fresh_state();
    ASSERT_TRUE(dir_.isValid());
    old_cwd_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  }
  void TearDown() override {
    QDir::setCurrent(old_cwd_);
    // A handler that does nothing stands in while win1 is released, so this clean-up triggers no
    // other reaction; the empty one set afterwards removes it.
    zb::gui::set_main_window_released_handler([] {});
    zb::gui::release_window("win1");
    zb::gui::set_main_window_released_handler({});
    // Qt carries out deleteLater from an event loop, and none runs here, so pending deletions are
    // flushed by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QTemporaryDir dir_;
  QString old_cwd_;
};

zb::Value grfunc(const char* address) {
  std::vector<zb::Value> a{address};
  return zb::ZB_GRFUNC(zb::Args(a));
}

// MAIN runs the whole start-up and stays in the message loop until win1 is released; a timer
// looks at the state from inside the loop and then closes the window.
TEST_F(Startup, MainRegistersTheReactionsShowsTheWindowAndTouchesNoTable) {
  INIT_LOMVAR();
  EXPECT_EQ(zb::global("ZB_ESSTEP").items().size(), 297u);
  EXPECT_EQ(zb::global("ZB_AS").integer(), 0);

  bool looked = false;
  QTimer look;
  look.setSingleShot(true);
  QObject::connect(&look, &QTimer::timeout, [&] {
    looked = true;
    EXPECT_TRUE(zb::gui::window_widget("win1")->isVisible());
    EXPECT_EQ(grfunc("Circuits\\Main\\Main\\Main").str(), "R_LOMVAR_18zenk1()");
    EXPECT_EQ(grfunc("WIN32EVENTS").str(), "WIN32EVENTS()");
    EXPECT_EQ(zb::global("ZB_AS").integer(), 1);
    EXPECT_EQ(zb::global("ZB_FLAG").integer(), 4);
    EXPECT_EQ(zb::global("ZB_FLAG2").integer(), 3);
    // MAIN sets this flag three times, to 1, 2 and 3; the last value must stand.
    EXPECT_EQ(zb::global("ZB_FLAG3").integer(), 3);
    EXPECT_TRUE(zb::global("TRUE").same(zb::Value(true)));
    EXPECT_TRUE(zb::global("FALSE").same(zb::Value(false)));
    EXPECT_EQ(zb::global("SP1").str(), "one");
    EXPECT_TRUE(zb::global("SP8").is_nil());
    EXPECT_EQ(zb::global("ZB_RESISTANCES").items().size(), 2u);
    EXPECT_EQ(zb::global("ZB_IDLE").items().size(), 1u);
    const auto& calls = zb::active_calls();
    // A failed ASSERT leaves only this lambda, skipping the close below; the bounding timer then
    // ends the loop.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].procedure, "MAIN");
    EXPECT_EQ(calls.back().procedure, "R_LOMVAR_18ZENK1");
    // 52 + 98 = 150 on the generated-source scale.
    EXPECT_EQ(calls.back().line, kBaseLine + 98);  // "Activate window"
    // The message pump, reached by its call string, returns nil.
    EXPECT_TRUE(zb::eval("WIN32EVENTS()").is_nil());
    EXPECT_TRUE(QDir(QDir::currentPath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    zb::gui::window_widget("win1")->close();
  });
  // Zero delay still waits for an event loop, so the checks cannot run before MAIN enters its own.
  look.start(0);
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [] { zb::gui::quit_message_loop(99); });
  // Ten seconds at most, so a window that fails to close cannot hang the test.
  bound.start(10000);
  std::vector<zb::Value> args{"one", "two", "three"};
  EXPECT_TRUE(MAIN(zb::Args(args)).is_nil());
  bound.stop();
  // Without this, a loop that ended before the timer fired would pass with none of the inner
  // checks made.
  EXPECT_TRUE(looked);
  EXPECT_FALSE(zb::gui::window_defined("win1"));
  EXPECT_TRUE(zb::active_calls().empty());
  EXPECT_TRUE(QDir(QDir::currentPath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace lomvar
