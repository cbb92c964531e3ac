// Windows addressed by name ("win1"). A window has a client area below its menu bar; controls
// are placed in client coordinates. One window may be the main window: releasing it releases
// every other window and ends the message loop.
#pragma once

#include <string>
#include <string_view>

#include "platform/gui/gui_types.h"

namespace zb::gui {

enum class WindowKind {
  kMain,   // the application's main window
  kChild,  // stays above the main window and is released with it
};

struct WindowDef {
  std::string name;
  std::string title;  // Windows-1256
  // Outer position and size. The client area gets the size minus the frame the window manager
  // draws (none without a window manager).
  Rect rect;
  WindowKind kind = WindowKind::kMain;
  bool minimize_box = true;
  bool maximize_box = false;
  bool sizable = false;
  std::optional<Rgb> background;  // client area colour
  std::string icon;               // icon resource name (register_icon); empty for none
  std::string notify_icon;        // resource for the notification-area icon; empty for none
  std::string notify_tooltip;     // Windows-1256; empty for none
  bool escape_closes = false;     // Escape pressed in the window releases it
};

// Makes an icon resource of an image file (PNG, ICO, XPM...) known under `name`.
void register_icon(std::string_view name, std::string_view file_path);

// Defines a window, hidden. Returns false when a window of that name exists, or when a second
// main window is asked for. Names compare without regard to ASCII case.
bool define_window(const WindowDef& def);

// True while a window of that name is defined (from define_window until its release).
bool window_defined(std::string_view name);

// Centres the window on its screen's available area. False for an unknown window.
bool center_window(std::string_view name);

// Shows the window and gives it the focus. False for an unknown window.
bool show_window(std::string_view name);

// Closes the window and forgets it and its controls and hot keys; a later define_window may
// reuse the name at once. Releasing the main window first releases all others, then runs the
// main-release handler. The window's close box does the same. False for an unknown window.
bool release_window(std::string_view name);

// True while the window is the application's active window (it has the keyboard focus).
bool window_active(std::string_view name);

// Sets what runs after the main window is released (default: end the message loop with 0).
void set_main_window_released_handler(Action handler);

// The window's title (Windows-1256), or "" for an unknown window.
std::string window_title(std::string_view name);

}  // namespace zb::gui
