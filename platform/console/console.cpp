/*
 * Sends each output call down one of three paths: into the capture record while a capture runs,
 * into a memory buffer while a batch is open, or straight to the stream. Capture is tested first,
 * so captured calls reach neither the buffer nor the terminal. Escape sequences are dropped when
 * the stream in use is not a terminal. Capture and batch state is shared by all callers, without
 * locking.
 */
#include "platform/console/console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace platform::console {
namespace {

std::optional<Capture>& capture() {
  static std::optional<Capture> c;
  return c;
}

// Output held by a batch is written once it reaches this size.
constexpr std::size_t kBatchBytes = 64 * 1024;

// Nothing stays in bytes once depth is back to 0; file and tty are set by the outermost
// begin_batch.
struct Held {
  int depth = 0;
  std::string bytes;
  FILE* file = nullptr;  // where the batch writes
  bool tty = false;      // whether that is a terminal
} held;

FILE* out() {
  if (held.depth > 0) return held.file;
  return isatty(STDOUT_FILENO) ? stdout : stderr;
}

bool out_is_tty() { return held.depth > 0 ? held.tty : isatty(fileno(out())) != 0; }

void write_now(FILE* f, std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // qout puts the line break first, so without this a line-buffered terminal would hold back the
  // text after it.
  std::fflush(f);
}

void write(std::string_view bytes) {
  if (held.depth == 0) return write_now(out(), bytes);
  held.bytes += bytes;
  if (held.bytes.size() >= kBatchBytes) flush();
}

int color_code(std::string_view letters) {
  if (letters == "N" || letters.empty()) return 0;
  if (letters == "B") return 4;
  if (letters == "G") return 2;
  if (letters == "BG" || letters == "GB") return 6;
  if (letters == "R") return 1;
  if (letters == "RB" || letters == "BR") return 5;
  if (letters == "GR" || letters == "RG") return 3;
  if (letters == "W") return 7;
  return -1;
}

}  // namespace

// Without a slash the background is black. "GR+/B*" gives 90 + 3 and 100 + 4, so the codes are
// 93;104.
std::string ansi_for(std::string_view pair) {
  auto slash = pair.find('/');
  std::string_view fg = pair.substr(0, slash);
  std::string_view bg = slash == std::string_view::npos ? "N" : pair.substr(slash + 1);
  bool fg_bright = !fg.empty() && fg.back() == '+';
  if (fg_bright) fg.remove_suffix(1);
  bool bg_bright = !bg.empty() && (bg.back() == '+' || bg.back() == '*');
  if (bg_bright) bg.remove_suffix(1);
  int f = color_code(fg), b = color_code(bg);
  if (f < 0 || b < 0) return {};
  return "\x1b[" + std::to_string((fg_bright ? 90 : 30) + f) + ";" +
         std::to_string((bg_bright ? 100 : 40) + b) + "m";
}

void set_color(std::string_view pair) {
  if (capture()) {
    capture()->colors.emplace_back(pair);
    return;
  }
  if (out_is_tty()) write(ansi_for(pair));
}

void clear() {
  if (capture()) {
    ++capture()->clears;
    return;
  }
  if (out_is_tty()) write("\x1b[2J");
}

void home() {
  if (capture()) {
    ++capture()->homes;
    return;
  }
  if (out_is_tty()) write("\x1b[H");
}

void qout(std::string_view text) {
  if (capture()) {
    capture()->text += '\n';
    capture()->text += text;
    return;
  }
  std::string line = "\n";
  line += text;
  write(line);
}

void qqout(std::string_view text) {
  if (capture()) {
    capture()->text += text;
    return;
  }
  write(text);
}

void wait_key() {
  if (capture()) {
    ++capture()->waits;
    return;
  }
  flush();
  int fd = open("/dev/tty", O_RDONLY | O_NOCTTY);
  if (fd < 0) return;
  termios old{};
  if (tcgetattr(fd, &old) == 0) {
    termios raw = old;
    // The key arrives without Enter and is not shown.
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    char c;
    (void)!read(fd, &c, 1);
    // Runs whatever read returned; otherwise the terminal would be left without echo and line
    // editing.
    tcsetattr(fd, TCSANOW, &old);
  }
  close(fd);
}

void begin_batch() {
  if (held.depth++ > 0) return;
  held.file = isatty(STDOUT_FILENO) ? stdout : stderr;
  held.tty = isatty(fileno(held.file)) != 0;
}

void end_batch() {
  // An unmatched call must not take depth to -1, or the next begin_batch would only bring it to 0
  // and hold nothing.
  if (held.depth == 0) return;
  flush();
  --held.depth;
}

void flush() {
  if (held.bytes.empty()) return;
  write_now(held.file ? held.file : out(), held.bytes);
  held.bytes.clear();
}

// Starting again during a capture discards what was recorded so far.
void begin_capture() { capture() = Capture{}; }

Capture end_capture() {
  Capture c = capture().value_or(Capture{});
  capture().reset();
  return c;
}

}  // namespace platform::console
