// Shared pieces of the translator's widget tests: a fresh framework state with the main window
// open, bounded event pumping, and keys pressed on real widgets.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <string>

#include "app/main_window.h"
#include "framework/core/globals.h"
#include "framework/framework_test_support.h"
#include "platform/gui/box_driver.h"
#include "platform/gui/controls.h"
#include "platform/gui/gui_qt.h"
#include "platform/gui/stop_box.h"
#include "platform/gui/windows.h"

namespace lomvar::testing {

using zb::gui::testing::ModalDriver;

// Processes events until `done` holds or `ms` have passed; returns `done()`.
inline bool pump_until(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qSleep(2);
  }
  return done();
}

// Processes what is waiting now (queued hot-key actions included).
inline void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

inline QWidget* widget(const char* control, const char* window = kMainWindow) {
  return zb::gui::control_widget(window, control);
}

inline std::string text_of(const char* control) {
  return zb::gui::value(kMainWindow, control).value_or("<no box>");
}

// Presses a key with modifiers on the widget, as the keyboard would, and lets the queued
// action run.
inline void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  target->setFocus();
  QTest::keyClick(target, key, mods);
  settle();
}

// Registered functions, TRUE and FALSE as MAIN leaves them, win1 open and shown.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zb::testing::fresh_state();
    zb::set_global("TRUE", zb::Value(true));
    zb::set_global("FALSE", zb::Value(false));
    ASSERT_TRUE(open_main_window());
    settle();
  }

  void TearDown() override {
    zb::gui::set_main_window_released_handler([] {});
    for (const char* name : {"win3", "win2", "win1"}) zb::gui::release_window(name);
    zb::gui::set_main_window_released_handler({});
    zb::gui::release_resources();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

}  // namespace lomvar::testing
