// Plain value types of the GUI kit's interface. No Qt here: the framework may include the kit's
// headers. All texts are Windows-1256 bytes; the kit converts them at the Qt boundary.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zb::gui {

// What a button, menu item or hot key runs. Called on the GUI thread from the message loop.
using Action = std::function<void()>;

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Pixels: column and row of the top-left corner, then width and height.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// A font by face name and point size.
struct FontDef {
  std::string name = "Arial";
  int size = 9;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  bool operator==(const FontDef&) const = default;
};

// One entry of a menu: an item with an action, a separator, or a popup holding items.
struct MenuEntry {
  std::string caption;  // Windows-1256; unused for a separator
  Action action;        // for an item
  bool separator = false;
  std::vector<MenuEntry> items;  // non-empty for a popup
  bool checkable = false;        // an item that shows a check mark, toggled when chosen
  bool checked = false;          // its state at first

  static MenuEntry item(std::string caption, Action action) {
    return MenuEntry{std::move(caption), std::move(action), false, {}};
  }
  // The action runs after the check mark has changed (menu_item_checked gives the new state).
  static MenuEntry check_item(std::string caption, bool checked, Action action) {
    MenuEntry e{std::move(caption), std::move(action), false, {}};
    e.checkable = true;
    e.checked = checked;
    return e;
  }
  static MenuEntry popup(std::string caption, std::vector<MenuEntry> items) {
    return MenuEntry{std::move(caption), {}, false, std::move(items)};
  }
  static MenuEntry separator_line() { return MenuEntry{{}, {}, true, {}}; }
};

// A file-dialog filter: a description ("Text") and a pattern ("*.txt").
struct FileFilter {
  std::string description;
  std::string pattern;
};

}  // namespace zb::gui
