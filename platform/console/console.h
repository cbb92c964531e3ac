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
// Waits for any key on the controlling terminal; returns at once when there is none. Held
// output is written first.
void wait_key();

// Holds output in memory from the first begin_batch() until the matching end_batch() (calls
// nest), writing it in large pieces instead of one write per line; flush() writes what is held
// at once. Whether the output is a terminal is looked up once per batch.
void begin_batch();
void end_batch();
void flush();

// Holds output for as long as it lives.
class Batch {
 public:
  Batch() { begin_batch(); }
  ~Batch() { end_batch(); }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
};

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
