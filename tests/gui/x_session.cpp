/*
 * Runs programs on a private Xvfb display and looks at their windows over an XCB connection, so
 * that GUI tests can drive a real program. The server is started first, and the display name it
 * yields goes to the client connection, to spawned programs through DISPLAY, and to xdotool, which
 * sends the input. Child processes go through spawn() and are reaped by wait_exit(), which also
 * clears the pid in the handle. Window queries are synchronous round trips, and the waiting
 * functions poll them against a steady-clock deadline instead of listening for events.
 */
#include "tests/gui/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

extern char** environ;

namespace lomvar::xtest {
namespace {

using Clock = std::chrono::steady_clock;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The comparison includes equality, so a limit of 0 has passed at once: wait_exit(child, 0) checks
// the child a single time and then kills it.
bool elapsed(Clock::time_point start, int ms) {
  return Clock::now() - start >= std::chrono::milliseconds(ms);
}

// Builds the child's environment from this process's own, with `extra` taking precedence. An
// inherited entry is dropped when its name also occurs in `extra`: given "DISPLAY=:5", an
// inherited "DISPLAY=:0" is left out, so the child does not receive the name twice.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    const std::string name = s.substr(0, s.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) out.push_back(s);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

// Gives the null-terminated pointer array that the spawn call expects. The pointers lead into
// `strings`, which must stay alive and unchanged for as long as the array is used.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// XCB hands out replies as malloc'ed memory that the caller must release with free(), not delete.
template <typename T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

}  // namespace

// SIGTERM first lets the server shut down in order and remove its lock file and socket.
XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    Child c{pid_};
    wait_exit(c, 3000);  // killed outright after that
  }
}

// Works in two stages under one shared deadline: read the display number from the pipe, then
// connect until the server accepts. False means that either stage failed or ran out of time.
bool XServer::start(int timeout_ms) {
  // Xvfb picks a free display itself and writes its number to the pipe; -noreset keeps it from
  // resetting (and refusing connections for a moment) whenever its last client leaves.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // The copy is numbered 3 or higher, so it cannot land on a standard stream; spawn() replaces
  // descriptor 0 in the child.
  const int write_end = fcntl(fds[1], F_DUPFD, 3);  // inherited by Xvfb: no close-on-exec
  close(fds[1]);
  Child c = spawn({"Xvfb", "-displayfd", std::to_string(write_end), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset"},
                  {}, "/");
  // With the parent's copy closed, Xvfb holds the writing end alone. If it dies early, read()
  // reports end of file and the loop below stops instead of using up the whole timeout.
  close(write_end);
  if (c.pid < 0) {
    close(fds[0]);
    return false;
  }
  // Stored before the waiting starts, so that the destructor ends the server even when a later
  // step fails.
  pid_ = c.pid;
  std::string number;
  const auto start = Clock::now();
  // The number may arrive in pieces and is complete only with its newline: "12\n" becomes the
  // display ":12".
  while (!elapsed(start, timeout_ms) && number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[16];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) return false;
  display_ = ":" + number.substr(0, number.find('\n'));
  while (!elapsed(start, timeout_ms)) {
    // xcb_connect() returns a connection object even on failure, so the error has to be asked for,
    // and the object is released in both cases.
    xcb_connection_t* conn = xcb_connect(display_.c_str(), nullptr);
    const bool ok = !xcb_connection_has_error(conn);
    xcb_disconnect(conn);
    if (ok) return true;
    sleep_ms(20);
  }
  return false;
}

// The program is looked up in PATH when argv[0] has no slash. The directory change and the
// redirection apply to the child alone. A failed start is reported as pid -1, which running() and
// wait_exit() accept.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd) {
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = merged_environment(env);
  std::vector<char*> a = pointers(args);
  std::vector<char*> e = pointers(envs);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // Standard input is /dev/null, so a child cannot read from the test's terminal. The descriptor
  // itself closes on exec, while the duplicate made as 0 stays open.
  const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devnull >= 0) posix_spawn_file_actions_adddup2(&actions, devnull, 0);
  Child c;
  if (posix_spawnp(&c.pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (devnull >= 0) close(devnull);
  return c;
}

// WNOWAIT leaves an ended child unreaped, so wait_exit() can still fetch its status afterwards.
bool running(const Child& child) {
  if (child.pid <= 0) return false;
  siginfo_t info;
  // When no child has ended, waitid() succeeds and si_pid stays 0; that is what the return below
  // tests.
  std::memset(&info, 0, sizeof info);
  if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return false;
  }
  return info.si_pid == 0;
}

// Returns the exit status, or -1 for a child that was killed by a signal, overran the timeout or
// has no valid pid. After reaping, the pid is set to -1, because the system may give the old
// number to another process.
int wait_exit(Child& child, int timeout_ms) {
  if (child.pid <= 0) return -1;
  const auto start = Clock::now();
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) break;
    if (done < 0) return -1;
    if (elapsed(start, timeout_ms)) {
      // SIGKILL cannot be caught, so the blocking wait that follows only collects the dead child.
      kill(child.pid, SIGKILL);
      waitpid(child.pid, nullptr, 0);
      child.pid = -1;
      return -1;
    }
    sleep_ms(10);
  }
  child.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The kernel gives the figure in kB: "VmRSS: 2048 kB" yields 2097152. The result is -1 when the
// file or the line is absent.
long resident_bytes(const Child& child) {
  std::ifstream status("/proc/" + std::to_string(child.pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
  }
  return -1;
}

// Blocks until the tool has ended, for at most 10 seconds, and returns its exit status; 0 is
// success, and -1 covers a failed start or a timeout.
int xdotool(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  Child c = spawn(argv, {"DISPLAY=" + display}, "/");
  return wait_exit(c, 10000);
}

XClient::~XClient() {
  if (c_) xcb_disconnect(c_);
}

bool XClient::connect(const std::string& display) {
  c_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c_)) return false;
  // Uses the root window of the first screen; the searches and the window manager properties below
  // refer to it.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  return true;
}

// The 0 for only_if_exists makes the server create an unknown atom, so a result of 0 means that
// the request failed.
uint32_t XClient::atom(const char* name) const {
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : 0;
}

// Tries the UTF-8 title _NET_WM_NAME first and falls back to the older WM_NAME. The length 1024
// counts 32-bit units, so up to 4096 bytes are read.
std::string XClient::title_of(uint32_t window) const {
  for (uint32_t property : {atom("_NET_WM_NAME"), static_cast<uint32_t>(XCB_ATOM_WM_NAME)}) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (r && xcb_get_property_value_length(r.get()) > 0) {
      return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                         xcb_get_property_value_length(r.get()));
    }
  }
  return {};
}

// Searches depth first below `window`, which is not itself compared, for an exact title match. A
// window manager puts a program's window inside a frame, so looking at the root's children alone
// would miss it.
uint32_t XClient::find_titled(uint32_t window, const std::string& title, int depth) const {
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr));
    // A child that is not viewable is skipped along with everything inside it.
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    if (title_of(children[i]) == title) return children[i];
    if (depth > 1) {
      if (uint32_t found = find_titled(children[i], title, depth - 1)) return found;
    }
  }
  return 0;
}

bool XClient::start_window_manager(const std::string& display, int timeout_ms) {
  Child wm = spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + display}, "/");
  if (wm.pid < 0) return false;
  const auto start = Clock::now();
  // The property holds a single window id, hence the length of 4 bytes; it is empty while no
  // window manager has announced itself.
  const auto named = [&] {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    return r && xcb_get_property_value_length(r.get()) == 4;
  };
  while (!named()) {
    if (elapsed(start, timeout_ms)) return false;
    sleep_ms(20);
  }
  // Openbox names itself on the root window early in its start; a window mapped after that but
  // before it has finished starting may never be managed, so never shown. It has finished once
  // it manages a window of ours: a probe is mapped, again each second, until it is managed.
  while (!elapsed(start, timeout_ms)) {
    const xcb_window_t probe = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c_, probe);
    xcb_flush(c_);
    const auto mapped = Clock::now();
    const auto managed = [&] {
      const std::vector<uint32_t> order = stacking_order();
      return std::find(order.begin(), order.end(), probe) != order.end();
    };
    // Each probe gets up to a second to show up in the manager's window list. It is destroyed
    // either way, so a retry starts with a new window.
    bool taken = managed();
    while (!taken && !elapsed(mapped, 1000) && !elapsed(start, timeout_ms)) {
      sleep_ms(10);
      taken = managed();
    }
    xcb_destroy_window(c_, probe);
    xcb_flush(c_);
    if (!taken) continue;
    while (managed()) {  // gone again before the test's own windows come
      if (elapsed(start, timeout_ms)) return false;
      sleep_ms(10);
    }
    return true;
  }
  return false;
}

// Lists the managed windows from bottom to top, so a later position means nearer the front. The
// list is empty when no window manager maintains the property.
std::vector<uint32_t> XClient::stacking_order() const {
  std::vector<uint32_t> order;
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c_,
      xcb_get_property(c_, 0, root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024),
      nullptr));
  if (!r) return order;
  const auto* w = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
  // The length is in bytes and each id takes 4: 12 bytes are three windows.
  order.assign(w, w + xcb_get_property_value_length(r.get()) / 4);
  return order;
}

// Returns 0 when the property is missing, as it is without a window manager, or when no window is
// active.
uint32_t XClient::active_window() const {
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
      nullptr));
  if (!r || xcb_get_property_value_length(r.get()) != 4) return 0;
  return *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
}

uint32_t XClient::transient_for(uint32_t window) const {
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
      nullptr));
  if (!r || xcb_get_property_value_length(r.get()) != 4) return 0;
  return *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
}

// Covers just the direct children of the root, unlike find_titled(). A window without a title adds
// an empty string.
std::vector<std::string> XClient::visible_titles() const {
  std::vector<std::string> titles;
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
  if (!tree) return titles;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr));
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    titles.push_back(title_of(children[i]));
  }
  return titles;
}

// Menus and similar popups set override_redirect to bypass the window manager, which tells them
// apart from ordinary windows.
std::vector<uint32_t> XClient::popups() const {
  std::vector<uint32_t> found;
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
  if (!tree) return found;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr));
    if (attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE && attrs->override_redirect)
      found.push_back(children[i]);
  }
  return found;
}

// `before` must be taken with popups() ahead of the action that opens the popup; otherwise the new
// one counts as already known. The loop looks at least once, even with a timeout of 0.
uint32_t XClient::wait_for_new_popup(const std::vector<uint32_t>& before, int timeout_ms) const {
  const auto start = Clock::now();
  do {
    for (uint32_t w : popups())
      if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    sleep_ms(10);
  } while (!elapsed(start, timeout_ms));
  return 0;
}

// A return of 0 after the timeout also serves tests that expect a window not to appear; those pass
// a short timeout, since the full time is spent.
uint32_t XClient::wait_for_window(const std::string& title, int timeout_ms, int poll_ms) const {
  const auto start = Clock::now();
  do {
    if (uint32_t w = find_titled(root_, title, 3)) return w;
    sleep_ms(poll_ms);
  } while (!elapsed(start, timeout_ms));
  return 0;
}

// A hidden window counts as gone, and so does one that was never shown, so wait for it to appear
// first.
bool XClient::wait_until_gone(const std::string& title, int timeout_ms) const {
  const auto start = Clock::now();
  do {
    if (!find_titled(root_, title, 3)) return true;
    sleep_ms(10);
  } while (!elapsed(start, timeout_ms));
  return false;
}

// Translates the window's own origin to root coordinates, because its geometry is relative to its
// parent, which may be a frame.
bool XClient::position(uint32_t window, int& x, int& y) const {
  Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
      c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr));
  if (!t) return false;
  x = t->dst_x;
  y = t->dst_y;
  return true;
}

bool XClient::size(uint32_t window, int& width, int& height) const {
  Reply<xcb_get_geometry_reply_t> g(
      xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
  if (!g) return false;
  width = g->width;
  height = g->height;
  return true;
}

// False leaves the outputs untouched. A limit whose flag is not set comes back as 0, so equal
// minimum and maximum prove a fixed size only if they are above 0.
bool XClient::size_hints(uint32_t window, int& min_w, int& min_h, int& max_w, int& max_h) const {
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
      nullptr));
  // max_height, the last field used, is at index 8, so at least nine 32-bit values are needed.
  if (!r || xcb_get_property_value_length(r.get()) < 9 * 4) return false;
  // WM_SIZE_HINTS: flags, x, y, width, height, min_width, min_height, max_width, max_height...
  const auto* v = static_cast<const int32_t*>(xcb_get_property_value(r.get()));
  const int32_t flags = v[0];
  min_w = (flags & 16) ? v[5] : 0;  // PMinSize
  min_h = (flags & 16) ? v[6] : 0;
  max_w = (flags & 32) ? v[7] : 0;  // PMaxSize
  max_h = (flags & 32) ? v[8] : 0;
  return true;
}

// Asks the program to close the window, as a title bar's close button does, and leaves it free to
// react. True means that the request was sent, not that the window has closed.
bool XClient::close_window(uint32_t window) const {
  xcb_client_message_event_t ev;
  std::memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = atom("WM_PROTOCOLS");
  ev.data.data32[0] = atom("WM_DELETE_WINDOW");
  ev.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the server delivers the event to the client that created the window.
  xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
  return xcb_flush(c_) > 0;
}

}  // namespace lomvar::xtest
