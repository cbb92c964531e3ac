#include "framework/errors/errorlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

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

struct Settings {
  std::string state_name = "zb";
  std::string file;        // "" until the default is first needed
  bool is_default = true;  // `file` is (or will be) the default
  bool moved = false;      // the default is in the user's state folder
  bool on = true;
};

Settings& settings() {
  static Settings s;
  return s;
}

// ErrorLog.htm in the program's folder, or in the user's state folder when the program's
// folder cannot be written (an installed program run by a user). Made when first needed, so
// that a program that sets its own state folder name first never creates another's.
void resolve_default(Settings& s) {
  const std::string program = platform::process::program_folder();
  const std::string folder =
      error_log_folder(program, ::access(program.c_str(), W_OK) == 0, std::getenv("XDG_STATE_HOME"),
                       std::getenv("HOME"), s.state_name);
  s.moved = folder != program && platform::files::make_folders(folder, 0700);
  s.file = s.moved ? folder + "/ErrorLog.htm" : program + "\\ErrorLog.htm";
}

// One entry in the making. Its text stays in memory until html_end, which hands it to the
// file in a single append under a lock, so reports of processes that share the log never
// interleave or overwrite each other.
struct Pending {
  std::string bytes;
  bool head_if_empty = false;  // the file's head goes first when the file is still empty
};

// Handles opened by html_ini / html_errorlog and not yet closed.
std::map<int, Pending>& open_handles() {
  static std::map<int, Pending> h;
  return h;
}

// Records a freshly opened descriptor as a handle. Descriptor 0 (possible when standard input
// was closed) would read as "no handle", so it is moved to a higher number first.
int keep(int fd, bool head_if_empty) {
  if (fd == 0) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    ::close(fd);
    fd = moved;
  }
  if (fd <= 0) return -1;
  open_handles()[fd] = Pending{{}, head_if_empty};
  return fd;
}

// Opens the log file. In a folder that other users can write, a symbolic link at the log's
// name may have been planted to make this process write elsewhere, so it is not followed.
// Nothing is ever truncated here except on html_ini's explicit request.
int open_log(const std::string& path, int flags) {
  if (platform::files::folder_writable_by_others(path)) flags |= O_NOFOLLOW;
  return ::open(path.c_str(), flags | O_APPEND | O_CLOEXEC, 0666);
}

bool writable(int handle) {
  return handle > 0 && settings().on && open_handles().count(handle) != 0;
}

void add_text(int handle, std::string_view bytes) {
  if (writable(handle)) open_handles()[handle].bytes += bytes;
}

std::string head(const std::string& title) {
  std::string head = "<HTML><HEAD><TITLE>" + title + "</TITLE></HEAD>";
  head += kStyle;
  head += "<BODY>";
  head += kCrLf;
  head += "<H1 Align=Center>" + title + "</H1><BR>";
  head += kCrLf;
  return head;
}

const std::string& log_head() {
  static const std::string h = head("Runtime Errorlog File<br>") + "<HR>\r\n";
  return h;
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

// Appends the entry while holding a write lock on the whole file (an open-file-description
// lock, so it also excludes other handles of this process). The lock makes "is the file still
// empty, then the head goes first" and the append one step for every writer of the log.
void flush(int fd, const Pending& entry) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  bool locked = false;
  while (!locked) {
    locked = ::fcntl(fd, F_OFD_SETLKW, &lock) == 0;
    if (!locked && errno != EINTR) break;
  }
  struct stat st;
  bool empty = ::fstat(fd, &st) == 0 && st.st_size == 0;
  write_all(fd, entry.head_if_empty && empty ? log_head() + entry.bytes : entry.bytes);
  lock.l_type = F_UNLCK;
  if (locked) ::fcntl(fd, F_OFD_SETLK, &lock);
}

int handle_arg(const Value& v) { return v.is_number() ? static_cast<int>(v.integer()) : -1; }

const std::string& log_file() {
  Settings& s = settings();
  if (s.is_default && s.file.empty()) resolve_default(s);
  return s.file;
}

}  // namespace

const std::string& error_log_file() { return log_file(); }

void set_error_log_file(std::string_view name) {
  Settings& s = settings();
  s.is_default = name.empty();
  s.moved = false;
  s.file = std::string(name);
}

std::string error_log_folder(const std::string& program_folder, bool program_folder_writable,
                             const char* xdg_state_home, const char* home,
                             std::string_view state_name) {
  if (program_folder_writable) return program_folder;
  const std::string name(state_name);
  if (xdg_state_home && xdg_state_home[0] == '/') return std::string(xdg_state_home) + "/" + name;
  if (home && home[0] == '/') return std::string(home) + "/.local/state/" + name;
  return program_folder;
}

void set_error_log_state_name(std::string_view name) {
  Settings& s = settings();
  s.state_name = std::string(name);
  if (s.is_default) s.file.clear();
}

bool error_log_moved() {
  log_file();
  return settings().moved;
}

bool error_log_enabled() { return settings().on; }

void set_error_log_enabled(bool on) { settings().on = on; }

int html_errorlog() {
  if (!settings().on) return -1;
  const std::string& name = log_file();
  std::string path = platform::files::native_path(name);
  if (!platform::files::file_exists(path)) {
    // Another process may create the file at the same moment: create without truncating and
    // let whichever entry lands first in the empty file carry the head.
    int handle = keep(open_log(path, O_RDWR | O_CREAT), true);
    if (handle <= 0) show_stop_box("Error", "Can`t open errorlog file " + name);
    return handle;
  }
  return keep(open_log(path, O_RDWR), true);
}

int html_ini(const std::string& name, const std::string& title) {
  if (!settings().on) return -1;
  std::string path = platform::files::native_path(name);
  int handle = keep(open_log(path, O_WRONLY | O_CREAT | O_TRUNC), false);
  if (handle <= 0) {
    show_stop_box("Error", "Can`t open errorlog file " + name);
    return -1;
  }
  add_text(handle, head(title));
  return handle;
}

void html_linetext(int handle, std::string_view text) {
  if (!writable(handle)) return;
  std::string line(rtrim(text));
  line += "<BR>";
  line += kCrLf;
  add_text(handle, line);
}

void html_line(int handle) { add_text(handle, "<HR>\r\n"); }

void html_end(int handle) {
  auto it = handle > 0 ? open_handles().find(handle) : open_handles().end();
  if (it == open_handles().end()) return;
  add_text(handle, "</BODY></HTML>");
  if (!it->second.bytes.empty()) flush(handle, it->second);
  open_handles().erase(it);
  ::close(handle);
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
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
