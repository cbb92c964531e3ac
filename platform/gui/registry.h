// Internal: the kit's registry of windows and their controls, by name, in creation order; the
// icon resources; the font definitions.
#pragma once

#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui_types.h"
#include "platform/gui/windows.h"

namespace zb::gui::detail {

class KitWindow;

enum class ControlKind { kEditBox, kButton, kLabel, kStatusBar, kStatusItem };

struct Control {
  std::string name;
  ControlKind kind;
  QPointer<QWidget> widget;
};

struct Window {
  std::string name;
  WindowDef def;
  QPointer<KitWindow> widget;
  std::vector<Control> controls;  // creation order
  QPointer<QMenu> context_menu;
  QPointer<QMenu> notify_menu;
  QPointer<QSystemTrayIcon> notify_icon;
};

// Names compare without regard to ASCII case.
bool same_name(std::string_view a, std::string_view b);

class Registry {
 public:
  Window* window(std::string_view name);
  Window* main_window();
  Control* control(std::string_view window, std::string_view name);
  Window& add_window(const WindowDef& def);
  // Forgets the window; its widget is left to the caller.
  void remove_window(std::string_view name);
  // Window names, in creation order.
  std::vector<std::string> window_names() const;

  void add_icon(std::string_view name, const QIcon& icon);
  // The icon resource, or a null icon.
  QIcon icon(std::string_view name) const;

  // The font definition for the def, created on first use.
  QFont font(const FontDef& def);
  void delete_fonts() { fonts_.clear(); }
  int font_count() const { return static_cast<int>(fonts_.size()); }

 private:
  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<std::pair<std::string, QIcon>> icons_;
  std::vector<std::pair<FontDef, QFont>> fonts_;
};

// The one registry of the process (GUI thread only).
Registry& registry();

}  // namespace zb::gui::detail
