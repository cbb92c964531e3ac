// Shared pieces of the GUI kit's tests.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/gui/controls.h"
#include "platform/gui/stop_box.h"
#include "platform/gui/windows.h"

namespace zb::gui::testing {

// The test mode of this process: "" (offscreen), "x11" (a child under Xvfb) or "noapp" (a child
// without an application object).
std::string test_mode();

// Runs this test binary again with the filter and ZB_GUI_TEST_MODE=mode plus `env` ("NAME=value"
// entries), ending it after `timeout_s`. Returns its exit status (-1 on time-out) and fills
// `output` with its stdout and stderr.
int run_self(const std::string& filter, const std::string& mode,
             const std::vector<std::string>& env, int timeout_s, std::string& output);

// The main window of the translator's shape: "win1", 444 x 394, fixed, minimise box only.
WindowDef main_window_def();

// A button with a caption and nothing else.
inline ButtonDef button_def(std::string name, Rect rect, std::string caption) {
  ButtonDef b;
  b.name = std::move(name);
  b.rect = rect;
  b.caption = std::move(caption);
  return b;
}

// Releases the test windows and deletes their widgets, so each test starts from nothing.
class KitTest : public ::testing::Test {
 protected:
  void TearDown() override;
};

// Unicode text as the kit's Windows-1256 bytes (the test's texts all fit).
std::string bytes(const QString& text);

// The kit's Windows-1256 bytes as Unicode text.
QString from_bytes(const std::string& bytes);

// Types the text into the widget key by key, as a keyboard with that layout would (QTest's own
// keyClicks only knows ASCII).
void type_text(QWidget* widget, const QString& text);

// Deletes widgets whose deletion was deferred.
inline void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace zb::gui::testing
