// The stop box without a GUI (the fallback), and the release of the kit's resources.
#include "platform/gui/stop_box.h"

#include <gtest/gtest.h>

#include "platform/gui/application.h"
#include "platform/gui/gui_test_support.h"

namespace zb::gui {
namespace {

// Runs in a child process that has no application object.
TEST(StopBoxChild, WritesTitleAndTextToStderr) {
  if (testing::test_mode() != "noapp") GTEST_SKIP() << "child of StopBox.FallsBackWithoutGui";
  ASSERT_FALSE(gui_running());
  show_runtime_error_box("Error BASE/1081\r\n\xD3\xC7\xE1\xC7\xE3");
  std::string title, text;
  set_stop_box_fallback([&](std::string_view t, std::string_view x) {
    title = t;
    text = x;
  });
  show_error_box("log \xC7");
  EXPECT_EQ(title, "Error");
  EXPECT_EQ(text, "log \xC7");
  set_stop_box_fallback({});
  release_resources();  // nothing to release; must not need a GUI
}

TEST(StopBox, FallsBackWithoutGui) {
  if (!testing::test_mode().empty()) GTEST_SKIP();
  std::string output;
  const int status = testing::run_self("StopBoxChild.*", "noapp", {}, 60, output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(
      output.find("Runtime Error\nError BASE/1081\n\xD8\xB3\xD8\xA7\xD9\x84\xD8\xA7\xD9\x85\n"),
      std::string::npos)
      << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace zb::gui
