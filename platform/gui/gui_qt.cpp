/*
 * Turns window and control names into the Qt objects behind them by asking the kit's registry on
 * each call, and passes the beep setting on to the edit box code. The lookups create nothing: an
 * unknown name gives nullptr, and a known one gives whatever its entry currently points to, which
 * can be null too.
 */
#include "platform/gui/gui_qt.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/gui/edit_box.h"
#include "platform/gui/kit_window.h"
#include "platform/gui/registry.h"

namespace zb::gui {

QWidget* window_widget(std::string_view window) {
  detail::Window* w = detail::registry().window(window);
  return w ? w->widget.data() : nullptr;
}

QWidget* client_area(std::string_view window) {
  detail::Window* w = detail::registry().window(window);
  // Unlike the other lookups this one calls into the widget, so the widget pointer itself must be
  // checked first.
  return (w && w->widget) ? w->widget->client() : nullptr;
}

QWidget* control_widget(std::string_view window, std::string_view control) {
  detail::Control* c = detail::registry().control(window, control);
  return c ? c->widget.data() : nullptr;
}

QMenu* context_menu(std::string_view window) {
  detail::Window* w = detail::registry().window(window);
  return w ? w->context_menu.data() : nullptr;
}

QMenu* notify_menu(std::string_view window) {
  detail::Window* w = detail::registry().window(window);
  return w ? w->notify_menu.data() : nullptr;
}

QSystemTrayIcon* notify_icon(std::string_view window) {
  detail::Window* w = detail::registry().window(window);
  return w ? w->notify_icon.data() : nullptr;
}

void set_beep_function(std::function<void()> beep) { detail::set_beep(std::move(beep)); }

int font_definition_count() { return detail::registry().font_count(); }

}  // namespace zb::gui
