/*
 * Builds Qt menus from MenuEntry trees and attaches them to a registered window as menu bar,
 * context menu or notification-area menu. Every public function first looks up the window and
 * fails without side effects when it has no widget. The functions that read or change an item keep
 * no table of their own: they search the live menu bar by caption, so they see the current state
 * and stop finding items once the bar is replaced.
 */
#include "platform/gui/menus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QSystemTrayIcon>

#include "platform/gui/kit_window.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/registry.h"

namespace zb::gui {
namespace {

using detail::from_cp1256;
using detail::registry;

// Calls itself for popups. An entry with an empty item list becomes an ordinary item, so a popup
// without items does not open anything.
void fill(QMenu* menu, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& e : entries) {
    if (e.separator) {
      menu->addSeparator();
    } else if (!e.items.empty()) {
      fill(menu->addMenu(from_cp1256(e.caption)), e.items);
    } else {
      QAction* a = menu->addAction(from_cp1256(e.caption));
      a->setCheckable(e.checkable);
      if (e.checkable) a->setChecked(e.checked);
      // The action is copied, so the entries may go away after the call. Qt emits triggered after
      // the check mark has changed, and not for setChecked().
      QObject::connect(a, &QAction::triggered, a, [action = e.action] {
        if (action) action();
      });
    }
  }
}

detail::Window* usable(std::string_view window) {
  detail::Window* w = registry().window(window);
  return (w && w->widget) ? w : nullptr;
}

// Falls back from the icon named in the definition to the window's icon and then to a standard
// one, so that the tray does not get an empty icon.
QIcon notify_icon_for(const detail::Window& w) {
  QIcon icon = registry().icon(w.def.notify_icon);
  if (icon.isNull()) icon = w.widget->windowIcon();
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  return icon;
}

// The main-menu item with this caption, searched through every popup.
QAction* find_item(const QList<QAction*>& actions, const QString& caption) {
  // Depth first, in menu order: with equal captions the first one wins. The title of a popup is
  // not itself a match.
  for (QAction* a : actions) {
    if (a->menu()) {
      if (QAction* found = find_item(a->menu()->actions(), caption)) return found;
    } else if (!a->isSeparator() && a->text() == caption) {
      return a;
    }
  }
  return nullptr;
}

QAction* main_menu_item(std::string_view window, std::string_view caption) {
  detail::Window* w = usable(window);
  // menuWidget() is asked because QMainWindow::menuBar() would create an empty bar where there is
  // none.
  if (!w || !w->widget->menuWidget()) return nullptr;
  return find_item(w->widget->menuWidget()->actions(), from_cp1256(caption));
}

}  // namespace

// An item that is not checkable gives false; nullopt is kept for a window, bar or item that was
// not found.
std::optional<bool> menu_item_checked(std::string_view window, std::string_view caption) {
  QAction* a = main_menu_item(window, caption);
  if (!a) return std::nullopt;
  return a->isChecked();
}

// Does not run the item's action, so an action may call this without starting itself again.
bool set_menu_item_checked(std::string_view window, std::string_view caption, bool checked) {
  QAction* a = main_menu_item(window, caption);
  if (!a || !a->isCheckable()) return false;
  a->setChecked(checked);
  return true;
}

std::optional<bool> menu_item_enabled(std::string_view window, std::string_view caption) {
  QAction* a = main_menu_item(window, caption);
  if (!a) return std::nullopt;
  return a->isEnabled();
}

bool set_menu_item_enabled(std::string_view window, std::string_view caption, bool enabled) {
  QAction* a = main_menu_item(window, caption);
  if (!a) return false;
  a->setEnabled(enabled);
  return true;
}

bool define_main_menu(std::string_view window, const std::vector<MenuEntry>& popups) {
  detail::Window* w = usable(window);
  if (!w) return false;
  // Has no parent yet; setMenuBar() below takes ownership.
  auto* bar = new QMenuBar;
  bar->setNativeMenuBar(false);  // a global menu would move the client area's origin
  for (const MenuEntry& p : popups) {
    if (p.separator) {
      bar->addSeparator();
    } else if (!p.items.empty()) {
      fill(bar->addMenu(from_cp1256(p.caption)), p.items);
    } else {
      QAction* a = bar->addAction(from_cp1256(p.caption));
      QObject::connect(a, &QAction::triggered, a, [action = p.action] {
        if (action) action();
      });
    }
  }
  w->widget->setMenuBar(bar);  // deletes a previous bar
  return true;
}

bool open_main_menu(std::string_view window) {
  detail::Window* w = usable(window);
  if (!w || !w->widget->menuWidget()) return false;
  auto* bar = qobject_cast<QMenuBar*>(w->widget->menuWidget());
  if (!bar || bar->actions().isEmpty()) return false;
  QAction* first = bar->actions().first();
  bar->setFocus(Qt::MenuBarFocusReason);
  bar->setActiveAction(first);
  // Down on the focused bar opens the popup as its mnemonic does, with the first item
  // highlighted so that Return chooses it; the plain popup below (for styles whose bar takes no
  // keys) opens without a highlight.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  // sendEvent() returns after the key is handled, so the visibility test that follows tells
  // whether the bar opened its popup.
  QCoreApplication::sendEvent(bar, &down);
  // A first entry without a popup has no menu; it is only made active, and the result is still
  // true.
  if (QMenu* menu = first->menu(); menu && !menu->isVisible()) {
    menu->popup(bar->mapToGlobal(bar->actionGeometry(first).bottomLeft()));
  }
  return true;
}

bool define_context_menu(std::string_view window, const std::vector<MenuEntry>& items) {
  detail::Window* w = usable(window);
  if (!w) return false;
  // Deleting a null pointer does nothing, so the first definition needs no special case. The new
  // menu belongs to the window's widget and goes with it.
  delete w->context_menu.data();
  auto* menu = new QMenu(w->widget);
  fill(menu, items);
  w->context_menu = menu;
  w->widget->set_context_menu(menu);
  return true;
}

bool define_notify_menu(std::string_view window, const std::vector<MenuEntry>& items) {
  detail::Window* w = usable(window);
  if (!w) return false;
  delete w->notify_menu.data();
  auto* menu = new QMenu(w->widget);
  fill(menu, items);
  w->notify_menu = menu;
  // An existing icon only gets the new menu, since the one it showed was deleted above. Otherwise
  // an icon is created only if the definition names one and the desktop has a tray; without it the
  // menu is still defined and the result is true.
  if (w->notify_icon) {
    w->notify_icon->setContextMenu(menu);
  } else if (!w->def.notify_icon.empty() && QSystemTrayIcon::isSystemTrayAvailable()) {
    auto* tray = new QSystemTrayIcon(notify_icon_for(*w), w->widget);
    tray->setContextMenu(menu);
    if (!w->def.notify_tooltip.empty()) tray->setToolTip(from_cp1256(w->def.notify_tooltip));
    tray->show();
    w->notify_icon = tray;
  }
  return true;
}

}  // namespace zb::gui
