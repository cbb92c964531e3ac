#include "platform/gui/hot_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/hot_key_table.h"
#include "platform/gui/modal.h"
#include "platform/gui/registry.h"

namespace zb::gui {
namespace {

// The Qt key of a supported virtual key; false for others.
bool qt_key_of(int vk, int& out) {
  if (vk >= 'A' && vk <= 'Z') {
    out = Qt::Key_A + (vk - 'A');
  } else if (vk >= '0' && vk <= '9') {
    out = Qt::Key_0 + (vk - '0');
  } else if (vk >= 112 && vk <= 123) {  // VK_F1 .. VK_F12
    out = Qt::Key_F1 + (vk - 112);
  } else {
    static const struct {
      int vk, qt_key;
    } named[] = {
        {8, Qt::Key_Backspace}, {9, Qt::Key_Tab},     {13, Qt::Key_Return},
        {27, Qt::Key_Escape},   {32, Qt::Key_Space},  {35, Qt::Key_End},
        {36, Qt::Key_Home},     {45, Qt::Key_Insert}, {kVkDelete, Qt::Key_Delete},
    };
    for (const auto& n : named) {
      if (n.vk == vk) {
        out = n.qt_key;
        return true;
      }
    }
    return false;
  }
  return true;
}

int modifier_codes(Qt::KeyboardModifiers m) {
  int codes = 0;
  if (m & Qt::AltModifier) codes |= kModAlt;
  if (m & Qt::ControlModifier) codes |= kModControl;
  if (m & Qt::ShiftModifier) codes |= kModShift;
  if (m & Qt::MetaModifier) codes |= kModWin;
  return codes;
}

struct HotKey {
  std::string window;
  int vk;
  int modifiers;
  Action action;
  int qt_key;
  std::function<bool()> when;  // empty: always
};

// Runs the action from the message loop, unless a box has opened in the meantime.
void fire(const Action& action) {
  QMetaObject::invokeMethod(
      qApp,
      [action] {
        if (!detail::hot_keys_held_back() && action) action();
      },
      Qt::QueuedConnection);
}

// All hot keys of the process, and the application-wide key filter that delivers them. The
// application receives key events only while one of its own windows is active, so a key typed
// into another program never reaches the filter.
class HotKeyTable : public QObject {
 public:
  std::vector<HotKey> keys;

  HotKey* find(std::string_view window, int vk, int modifiers) {
    for (HotKey& k : keys) {
      if (detail::same_name(k.window, window) && k.vk == vk && k.modifiers == modifiers) return &k;
    }
    return nullptr;
  }

  bool taken(int vk, int modifiers) const {
    for (const HotKey& k : keys) {
      if (k.vk == vk && k.modifiers == modifiers) return true;
    }
    return false;
  }

  void install_filter() {
    if (!filter_installed_ && qApp) {
      qApp->installEventFilter(this);
      filter_installed_ = true;
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (t != QEvent::KeyPress && t != QEvent::ShortcutOverride) return false;
    auto* key_event = static_cast<QKeyEvent*>(event);
    const int modifiers = modifier_codes(key_event->modifiers());
    for (const HotKey& k : keys) {
      if (k.qt_key != key_event->key() || k.modifiers != modifiers) continue;
      if (k.when && !k.when()) return false;
      if (detail::hot_keys_held_back()) return false;  // the open box gets the key
      event->accept();
      // ShortcutOverride accepted: no shortcut of a focused widget may take the key either.
      if (t == QEvent::KeyPress) fire(k.action);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool filter_installed_ = false;
};

HotKeyTable& table() {
  static HotKeyTable* t = new HotKeyTable;  // lives as long as the application object
  return *t;
}

}  // namespace

HotKeyRoute define_hot_key(std::string_view window, int virtual_key, int modifiers, Action action,
                           std::function<bool()> when) {
  int qt_key = 0;
  if (!qApp || !detail::registry().window(window) || !qt_key_of(virtual_key, qt_key) ||
      table().taken(virtual_key, modifiers)) {
    return HotKeyRoute::kNone;
  }
  HotKeyTable& t = table();
  t.install_filter();
  t.keys.push_back(HotKey{std::string(window), virtual_key, modifiers, std::move(action), qt_key,
                          std::move(when)});
  return HotKeyRoute::kApplication;
}

HotKeyRoute hot_key_route(std::string_view window, int virtual_key, int modifiers) {
  return table().find(window, virtual_key, modifiers) ? HotKeyRoute::kApplication
                                                      : HotKeyRoute::kNone;
}

void release_hot_keys(std::string_view window) {
  std::erase_if(table().keys, [&](const HotKey& k) { return detail::same_name(k.window, window); });
}

namespace detail {

void release_all_hot_keys() { table().keys.clear(); }

}  // namespace detail
}  // namespace zb::gui
