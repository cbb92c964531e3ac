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

FILE* out() { return isatty(STDOUT_FILENO) ? stdout : stderr; }

void write(std::string_view bytes) {
  FILE* f = out();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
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
  if (isatty(fileno(out()))) write(ansi_for(pair));
}

void clear() {
  if (capture()) {
    ++capture()->clears;
    return;
  }
  if (isatty(fileno(out()))) write("\x1b[2J");
}

void home() {
  if (capture()) {
    ++capture()->homes;
    return;
  }
  if (isatty(fileno(out()))) write("\x1b[H");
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
  int fd = open("/dev/tty", O_RDONLY | O_NOCTTY);
  if (fd < 0) return;
  termios old{};
  if (tcgetattr(fd, &old) == 0) {
    termios raw = old;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    char c;
    (void)!read(fd, &c, 1);
    tcsetattr(fd, TCSANOW, &old);
  }
  close(fd);
}

void begin_capture() { capture() = Capture{}; }

Capture end_capture() {
  Capture c = capture().value_or(Capture{});
  capture().reset();
  return c;
}

}  // namespace platform::console
