#include "framework/errors/errorlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "framework/core/names.h"
#include "framework/errors/kit.h"
#include "platform/files/files.h"
#include "platform/process/process.h"

namespace zb {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// The head's style block, one line.
constexpr std::string_view kStyle =
    "<style> body{ font-family: sans-serif;background-color: #ffffff;font-size: 75%;color: "
    "#000000;}h1{font-family: sans-serif;font-size: 150%;color: #0000cc;font-weight: "
    "bold;background-color: #f0f0f0;}.updated{font-family: sans-serif;color: #cc0000;font-size: "
    "110%;}.normaltext{font-family: sans-serif;font-size: 100%;color: #000000;font-weight: "
    "normal;text-transform: none;text-decoration: none;}</style>";

std::string default_file() { return platform::process::program_folder() + "\\ErrorLog.htm"; }

struct Settings {
  std::string file = default_file();
  bool on = true;
};

Settings& settings() {
  static Settings s;
  return s;
}

// Handles opened by html_ini / html_errorlog and not yet closed.
std::set<int>& open_handles() {
  static std::set<int> h;
  return h;
}

// Records a freshly opened descriptor as a handle. Descriptor 0 (possible when standard input
// was closed) would read as "no handle", so it is moved to a higher number first.
int keep(int fd) {
  if (fd == 0) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    ::close(fd);
    fd = moved;
  }
  if (fd <= 0) return -1;
  open_handles().insert(fd);
  return fd;
}

bool writable(int handle) {
  return handle > 0 && settings().on && open_handles().count(handle) != 0;
}

// Writes all of `bytes`; a failing write ends the attempt (the report goes on without it).
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void write_text(int handle, std::string_view bytes) {
  if (writable(handle)) write_all(handle, bytes);
}

int handle_arg(const Value& v) { return v.is_number() ? static_cast<int>(v.integer()) : -1; }

}  // namespace

const std::string& error_log_file() { return settings().file; }

void set_error_log_file(std::string_view name) {
  settings().file = name.empty() ? default_file() : std::string(name);
}

bool error_log_enabled() { return settings().on; }

void set_error_log_enabled(bool on) { settings().on = on; }

int html_errorlog() {
  if (!settings().on) return -1;
  const std::string& name = settings().file;
  std::string path = platform::files::native_path(name);
  if (!platform::files::file_exists(path)) {
    int handle = html_ini(name, "Runtime Errorlog File<br>");
    if (handle > 0) html_line(handle);
    return handle;
  }
  int handle = keep(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (handle > 0) ::lseek(handle, 0, SEEK_END);
  return handle;
}

int html_ini(const std::string& name, const std::string& title) {
  if (!settings().on) return -1;
  std::string path = platform::files::native_path(name);
  int handle = keep(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (handle <= 0) {
    show_stop_box("Error", "Can`t open errorlog file " + name);
    return -1;
  }
  std::string head = "<HTML><HEAD><TITLE>" + title + "</TITLE></HEAD>";
  head += kStyle;
  head += "<BODY>";
  head += kCrLf;
  head += "<H1 Align=Center>" + title + "</H1><BR>";
  head += kCrLf;
  write_text(handle, head);
  return handle;
}

void html_linetext(int handle, std::string_view text) {
  if (!writable(handle)) return;
  std::string line(rtrim(text));
  line += "<BR>";
  line += kCrLf;
  write_all(handle, line);
}

void html_line(int handle) { write_text(handle, "<HR>\r\n"); }

void html_end(int handle) {
  if (handle <= 0 || open_handles().count(handle) == 0) return;
  write_text(handle, "</BODY></HTML>");
  open_handles().erase(handle);
  ::close(handle);
}

Value SETERRORLOGFILE(Args args) {
  const Value& name = arg(args, 0);
  set_error_log_file(name.is_string() ? name.str() : std::string());
  return Value();
}

Value SETERRORLOG(Args args) {
  bool was = settings().on;
  if (arg(args, 0).is_logical()) settings().on = arg(args, 0).logical();
  return Value(was);
}

Value HTML_ERRORLOG(Args) { return Value(html_errorlog()); }

Value HTML_INI(Args args) { return Value(html_ini(text_of(arg(args, 0)), text_of(arg(args, 1)))); }

Value HTML_LINETEXT(Args args) {
  html_linetext(handle_arg(arg(args, 0)), text_of(arg(args, 1)));
  return Value();
}

Value HTML_LINE(Args args) {
  html_line(handle_arg(arg(args, 0)));
  return Value();
}

Value HTML_END(Args args) {
  html_end(handle_arg(arg(args, 0)));
  return Value();
}

}  // namespace zb
