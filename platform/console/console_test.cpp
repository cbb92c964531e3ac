/*
 * Checks the console without a terminal, through the capture record and through the escape
 * sequences that ansi_for returns as plain strings.
 */
#include "platform/console/console.h"

#include <gtest/gtest.h>

namespace platform::console {
namespace {

TEST(Console, CaptureRecordsLinesColoursAndWaits) {
  begin_capture();
  set_color("BG+/RB");
  clear();
  home();
  qout(" Title");
  qout("");
  qqout("x");
  wait_key();
  Capture c = end_capture();
  // The empty qout adds only its line break, and qqout adds none, so "x" lands on that new line.
  EXPECT_EQ(c.text, "\n Title\nx");
  ASSERT_EQ(c.colors.size(), 1u);
  EXPECT_EQ(c.colors[0], "BG+/RB");
  EXPECT_EQ(c.clears, 1);
  EXPECT_EQ(c.homes, 1);
  EXPECT_EQ(c.waits, 1);
}

TEST(Console, ColourPairsMapToAnsi) {
  struct Case {
    const char* pair;
    const char* ansi;
  } cases[] = {
      {"BG+/RB", "\x1b[96;45m"}, {"W/N", "\x1b[37;40m"}, {"GR+/B", "\x1b[93;44m"},
      {"N/W", "\x1b[30;47m"},    {"XX/N", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ansi_for(c.pair), c.ansi) << c.pair;
}

}  // namespace
}  // namespace platform::console
