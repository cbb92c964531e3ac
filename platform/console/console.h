// Console for trace screens and framework trace lines.
//
// Output goes to the terminal when standard output is one, else to standard error, so that a
// script's own output on stdout stays clean. The key for `wait_key` is read from the controlling
// terminal (never from standard input, which may be a script); with no terminal there is no wait.
// Tests capture everything with `begin_capture` / `end_capture`. Main thread only.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform::console {

// Sets the colour pair, e.g. "BG+/RB" (foreground / background, "+" = bright).
void set_color(std::string_view pair);
// Clears the screen.
void clear();
// Puts the cursor at the top left.
void home();
// Prints a line break followed by `text` (the trace-screen convention).
void qout(std::string_view text);
// Prints `text` on the current line.
void qqout(std::string_view text);
// Waits for any key on the controlling terminal; returns at once when there is none.
void wait_key();

// ANSI escape sequence for a colour pair; empty for an unknown pair.
std::string ansi_for(std::string_view pair);

// What a capture saw: the printed text (no escape sequences), the colours set, and counts.
struct Capture {
  std::string text;
  std::vector<std::string> colors;
  int clears = 0;
  int homes = 0;
  int waits = 0;
};
// Starts capturing: output is recorded instead of written, and wait_key does not wait.
void begin_capture();
// Ends capturing and returns what was recorded.
Capture end_capture();

}  // namespace platform::console
