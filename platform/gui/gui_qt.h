// The Qt objects behind the kit's names, for tests, screenshots and code that must reach Qt
// itself. Only app/ and platform/gui/ may include this header. All return nullptr when the name
// is unknown.
#pragma once

#include <functional>
#include <string_view>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace zb::gui {

// The top-level widget of the window.
QWidget* window_widget(std::string_view window);

// The window's client area: the parent of its controls, below the menu bar.
QWidget* client_area(std::string_view window);

// The widget of a control.
QWidget* control_widget(std::string_view window, std::string_view control);

QMenu* context_menu(std::string_view window);
QMenu* notify_menu(std::string_view window);

// The notification-area icon; nullptr also when the desktop has no notification area.
QSystemTrayIcon* notify_icon(std::string_view window);

// Replaces the beep of refused input (default: QApplication::beep); empty restores it.
void set_beep_function(std::function<void()> beep);

// Number of font definitions the kit holds (they are shared by controls of the same font).
int font_definition_count();

}  // namespace zb::gui
