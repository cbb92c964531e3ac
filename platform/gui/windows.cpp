/*
 * Creates, shows and releases the kit's windows, keeping the registry entry and the Qt widget in
 * step. A definition becomes a hidden KitWindow plus a registry entry, and later calls find the
 * widget by name. Release drops the entry at once but leaves the widget to Qt's deferred deletion,
 * so the two lifetimes differ for a while. Releasing the main window takes the others along first
 * and then runs the handler.
 */
#include "platform/gui/windows.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/gui/application.h"
#include "platform/gui/hot_keys.h"
#include "platform/gui/kit_window.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/registry.h"

namespace zb::gui {
namespace detail {
void clear_pending_quit();  // application.cpp
}  // namespace detail
namespace {

using detail::KitWindow;
using detail::registry;

// Empty until set; release_window then ends the message loop instead.
Action& main_released_handler() {
  static Action handler;
  return handler;
}

// Null for an unknown name and also when Qt has already deleted the widget, which the QPointer
// notices.
KitWindow* widget_of(std::string_view name) {
  detail::Window* w = registry().window(name);
  return w ? w->widget.data() : nullptr;
}

// A child window is of the dialog type: Qt's X11 platform gives only such windows (not plain
// Qt::Window ones, whatever their parent) WM_TRANSIENT_FOR, and with it a window manager keeps
// them above their main window when that is clicked and raised.
Qt::WindowFlags frame_flags(const WindowDef& def) {
  const Qt::WindowFlags type = def.kind == WindowKind::kChild ? Qt::Dialog : Qt::Window;
  // CustomizeWindowHint switches off Qt's default decorations, so a minimize or maximize button
  // appears only if its hint is added below.
  Qt::WindowFlags flags = type | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (def.minimize_box) flags |= Qt::WindowMinimizeButtonHint;
  if (def.maximize_box) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

// Forgets one window and lets Qt delete its widget once the current event is done (the release
// may come from a click on one of the window's own buttons).
void release_one(std::string_view name) {
  detail::Window* w = registry().window(name);
  if (!w) return;
  // Comes before remove_window because it uses the entry's name.
  release_hot_keys(w->name);
  // Copied out because remove_window destroys the entry and leaves w dangling.
  QPointer<KitWindow> widget = w->widget;
  QPointer<QSystemTrayIcon> tray = w->notify_icon;
  registry().remove_window(name);
  if (tray) {
    // Hidden now, since the deletion waits for the event loop and the icon would linger until
    // then.
    tray->hide();
    tray->deleteLater();
  }
  if (widget) {
    widget->mark_released();
    widget->hide();
    widget->deleteLater();
  }
}

}  // namespace

void register_icon(std::string_view name, std::string_view file_path) {
  const QString path = QFile::decodeName(QByteArray(file_path.data(), file_path.size()));
  registry().add_icon(name, QIcon(path));
}

bool define_window(const WindowDef& def) {
  if (!gui_running() || def.name.empty() || registry().window(def.name)) return false;
  if (def.kind == WindowKind::kMain && registry().main_window()) return false;
  QWidget* parent = nullptr;
  if (def.kind == WindowKind::kChild) {
    // Without a main window the child gets no parent and stands alone.
    if (detail::Window* main = registry().main_window()) parent = main->widget;
  }
  // Owned by its parent, if it has one; otherwise it lives until release_one schedules its
  // deletion.
  auto* w = new KitWindow(def.name, QSize(def.rect.width, def.rect.height), def.sizable, parent,
                          frame_flags(def));
  w->set_escape_closes(def.escape_closes);
  w->setObjectName(QString::fromStdString(def.name));
  w->setWindowTitle(detail::from_cp1256(def.title));
  w->move(def.rect.x, def.rect.y);
  if (def.background) {
    QPalette p = w->client()->palette();
    p.setColor(QPalette::Window, QColor(def.background->r, def.background->g, def.background->b));
    w->client()->setPalette(p);
    w->client()->setAutoFillBackground(true);
  }
  const QIcon icon = registry().icon(def.icon);
  // An unknown or empty icon name gives a null icon, and the window then keeps Qt's default.
  if (!icon.isNull()) w->setWindowIcon(icon);
  // The entry keeps a copy of the definition, so window_title returns the original bytes rather
  // than converting the widget's title back.
  registry().add_window(def).widget = w;
  // A quit asked for before the loop runs is remembered and would end the loop of this new main
  // window at once.
  if (def.kind == WindowKind::kMain) detail::clear_pending_quit();
  return true;
}

bool window_defined(std::string_view name) { return registry().window(name) != nullptr; }

bool window_active(std::string_view name) {
  KitWindow* w = widget_of(name);
  return w && w->isActiveWindow();
}

bool center_window(std::string_view name) {
  KitWindow* w = widget_of(name);
  if (!w) return false;
  w->set_centred();
  w->centre_now();
  return true;
}

bool show_window(std::string_view name) {
  KitWindow* w = widget_of(name);
  if (!w) return false;
  w->show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();
  w->activateWindow();
  return true;
}

bool release_window(std::string_view name) {
  detail::Window* w = registry().window(name);
  if (!w) return false;
  // Read now because release_one destroys the entry that w points to.
  const bool is_main = w->def.kind == WindowKind::kMain;
  if (is_main) {
    // window_names returns copies, so entries can be removed during the loop.
    for (const std::string& other : registry().window_names()) {
      if (!detail::same_name(other, name)) release_one(other);
    }
  }
  release_one(name);
  if (is_main) {
    // By now the registry holds neither the main window nor the others, so a handler may define a
    // new main window straight away.
    if (main_released_handler()) {
      main_released_handler()();
    } else {
      quit_message_loop(0);
    }
  }
  return true;
}

void set_main_window_released_handler(Action handler) {
  main_released_handler() = std::move(handler);
}

std::string window_title(std::string_view name) {
  detail::Window* w = registry().window(name);
  return w ? w->def.title : std::string();
}

}  // namespace zb::gui
