// The menus of a window: the main menu (menu bar), the context menu (secondary mouse button on the
// window, its labels and buttons) and the notify menu (the notification-area icon's menu).
// Defining a menu again replaces it. False for an unknown window.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/gui/gui_types.h"

namespace zb::gui {

// `popups` are MenuEntry::popup entries, left to right.
bool define_main_menu(std::string_view window, const std::vector<MenuEntry>& popups);

bool define_context_menu(std::string_view window, const std::vector<MenuEntry>& items);

// Opens the window's menu bar with its first popup open and that popup's first item highlighted,
// as F10 does on other desktops.
// False when the window has no menu bar.
bool open_main_menu(std::string_view window);

// Also puts the window's notify icon into the notification area when the desktop has one.
bool define_notify_menu(std::string_view window, const std::vector<MenuEntry>& items);

// Items of the window's main menu are found by caption (Windows-1256), in any popup. These
// return false, or nullopt, when there is no such item.
std::optional<bool> menu_item_checked(std::string_view window, std::string_view caption);
bool set_menu_item_checked(std::string_view window, std::string_view caption, bool checked);
std::optional<bool> menu_item_enabled(std::string_view window, std::string_view caption);
bool set_menu_item_enabled(std::string_view window, std::string_view caption, bool enabled);

}  // namespace zb::gui
