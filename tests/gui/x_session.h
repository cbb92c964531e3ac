// Driving the real translator program from outside under a private X server: start Xvfb on a
// free display, start programs on it, find their windows through xcb, press keys through
// xdotool, close windows the way a window manager does. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lomvar::xtest {

// An Xvfb server on a display it finds free, ended with the object.
class XServer {
 public:
  XServer() = default;
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Starts the server and waits (at most `timeout_ms`) until it takes connections.
  bool start(int timeout_ms = 10000);
  // ":N", valid after start().
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A started program.
struct Child {
  pid_t pid = -1;
};

// Starts `argv` in folder `cwd` with the current environment plus `env` ("NAME=value",
// replacing variables of the same name). pid -1 on failure.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd);

// Waits at most `timeout_ms` for the child to end: its exit status, or -1 when it was still
// running (it is then killed) or ended by a signal.
int wait_exit(Child& child, int timeout_ms);

// The child's resident memory in bytes (VmRSS), or -1.
long resident_bytes(const Child& child);

// True while the child has not ended.
bool running(const Child& child);

// Runs xdotool with the arguments on the display; its exit status (-1 on time-out, 10 s).
int xdotool(const std::string& display, const std::vector<std::string>& args);

// An xcb connection for looking at windows.
class XClient {
 public:
  XClient() = default;
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool connect(const std::string& display);

  // Starts a window manager (openbox) on the display and waits, at most `timeout_ms`, until it
  // has taken over and manages new windows; false when it did not. It ends with the display's
  // server.
  bool start_window_manager(const std::string& display, int timeout_ms = 20000);

  // The client windows the window manager stacks, bottom to top (empty without one).
  std::vector<uint32_t> stacking_order() const;
  // The window the window manager has made active (_NET_ACTIVE_WINDOW), 0 for none.
  uint32_t active_window() const;
  // The window named by the window's WM_TRANSIENT_FOR, 0 when it names none.
  uint32_t transient_for(uint32_t window) const;

  // The first viewable top-level window whose title is `title` (also inside a window manager's
  // frame), waiting at most `timeout_ms` and looking every `poll_ms`; 0 when there is none.
  uint32_t wait_for_window(const std::string& title, int timeout_ms, int poll_ms = 10) const;
  // The viewable override-redirect top-level windows: open popup menus (and tooltips).
  std::vector<uint32_t> popups() const;
  // Waits at most `timeout_ms` for a viewable popup that is not in `before`; 0 when none came.
  uint32_t wait_for_new_popup(const std::vector<uint32_t>& before, int timeout_ms) const;
  // Waits at most `timeout_ms` until no viewable top-level window has the title; true then.
  bool wait_until_gone(const std::string& title, int timeout_ms) const;
  // The titles of the viewable top-level windows.
  std::vector<std::string> visible_titles() const;

  // The window's top left corner on the screen; false when it cannot be read.
  bool position(uint32_t window, int& x, int& y) const;
  // The window's size; false when it cannot be read.
  bool size(uint32_t window, int& width, int& height) const;
  // The size hints the window sets: minimum and maximum size (0 when not set).
  bool size_hints(uint32_t window, int& min_w, int& min_h, int& max_w, int& max_h) const;

  // Asks the window to close, as a window manager's close box does (WM_DELETE_WINDOW).
  bool close_window(uint32_t window) const;

 private:
  std::string title_of(uint32_t window) const;
  // The viewable window titled `title` among `window` and its descendants (3 levels), or 0.
  uint32_t find_titled(uint32_t window, const std::string& title, int depth) const;
  uint32_t atom(const char* name) const;

  xcb_connection_t* c_ = nullptr;
  uint32_t root_ = 0;
};

}  // namespace lomvar::xtest
