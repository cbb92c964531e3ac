/*
 * Holds the windows, icons and fonts in vectors and finds entries by linear search, names through
 * same_name. Windows sit behind unique_ptr, so a Window pointer stays good while others are added
 * or removed. A Control pointer points into its window's vector and does not survive that vector
 * growing.
 */
#include "platform/gui/registry.h"

#include <algorithm>

#include "platform/gui/kit_window.h"

namespace zb::gui::detail {

// Folds only a to z, so "win1" equals "WIN1" while bytes above 0x7F must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return upper(x) == upper(y); });
}

Window* Registry::window(std::string_view name) {
  for (auto& w : windows_) {
    if (same_name(w->name, name)) return w.get();
  }
  return nullptr;
}

Window* Registry::main_window() {
  for (auto& w : windows_) {
    if (w->def.kind == WindowKind::kMain) return w.get();
  }
  return nullptr;
}

Control* Registry::control(std::string_view window_name, std::string_view name) {
  Window* w = window(window_name);
  if (!w) return nullptr;
  for (Control& c : w->controls) {
    if (same_name(c.name, name)) return &c;
  }
  return nullptr;
}

// Does not look for a duplicate name; define_window checks that first.
Window& Registry::add_window(const WindowDef& def) {
  auto w = std::make_unique<Window>();
  w->name = def.name;
  w->def = def;
  windows_.push_back(std::move(w));
  return *windows_.back();
}

// Destroys the Window. The name must not view that window's own string, as it is still compared
// with later entries.
void Registry::remove_window(std::string_view name) {
  std::erase_if(windows_,
                [&](const std::unique_ptr<Window>& w) { return same_name(w->name, name); });
}

std::vector<std::string> Registry::window_names() const {
  std::vector<std::string> names;
  for (const auto& w : windows_) names.push_back(w->name);
  return names;
}

void Registry::add_icon(std::string_view name, const QIcon& icon) {
  for (auto& [n, i] : icons_) {
    if (same_name(n, name)) {
      i = icon;
      return;
    }
  }
  icons_.emplace_back(std::string(name), icon);
}

QIcon Registry::icon(std::string_view name) const {
  for (const auto& [n, i] : icons_) {
    if (same_name(n, name)) return i;
  }
  return QIcon();
}

QFont Registry::font(const FontDef& def) {
  for (const auto& [s, f] : fonts_) {
    if (s == def) return f;
  }
  QFont f(QString::fromStdString(def.name));
  // A size of 0 or less becomes 9 points, but the entry is stored under the definition as given,
  // so sizes 0 and 9 make two entries.
  f.setPointSize(def.size > 0 ? def.size : 9);
  f.setBold(def.bold);
  f.setItalic(def.italic);
  f.setUnderline(def.underline);
  f.setStrikeOut(def.strikeout);
  fonts_.emplace_back(def, f);
  return f;
}

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace zb::gui::detail
