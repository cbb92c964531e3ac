#include "platform/gui/hot_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/hot_key_table.h"
#include "platform/gui/modal.h"
#include "platform/gui/registry.h"
#ifdef ZB_GUI_X11
#include "platform/gui/x11_grabber.h"
#endif

namespace zb::gui {
namespace {

// A supported virtual key: its Qt key and its X keysym.
struct KeyName {
  int qt_key;
  uint32_t keysym;
};

bool key_name(int vk, KeyName& out) {
  if (vk >= 'A' && vk <= 'Z') {
    out = {Qt::Key_A + (vk - 'A'), static_cast<uint32_t>('a' + (vk - 'A'))};
  } else if (vk >= '0' && vk <= '9') {
    out = {Qt::Key_0 + (vk - '0'), static_cast<uint32_t>(vk)};
  } else if (vk >= 112 && vk <= 123) {  // VK_F1 .. VK_F12
    out = {Qt::Key_F1 + (vk - 112), 0xFFBEu + static_cast<uint32_t>(vk - 112)};
  } else {
    static const struct {
      int vk, qt_key;
      uint32_t keysym;
    } named[] = {
        {8, Qt::Key_Backspace, 0xFF08},      {9, Qt::Key_Tab, 0xFF09},
        {13, Qt::Key_Return, 0xFF0D},        {27, Qt::Key_Escape, 0xFF1B},
        {32, Qt::Key_Space, 0x0020},         {35, Qt::Key_End, 0xFF57},
        {36, Qt::Key_Home, 0xFF50},          {45, Qt::Key_Insert, 0xFF63},
        {kVkDelete, Qt::Key_Delete, 0xFFFF},
    };
    for (const auto& n : named) {
      if (n.vk == vk) {
        out = {n.qt_key, n.keysym};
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
  HotKeyRoute route;
  KeyName key;
  std::vector<uint8_t> keycodes;  // while grabbed from the X server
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

// All hot keys of the process, and the application-wide key filter for those that are not
// grabbed from the X server.
class HotKeyTable : public QObject {
 public:
  std::vector<HotKey> keys;
  bool holding = false;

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

  // Takes the key from the X server; false when that is impossible here.
  bool grab(HotKey& k) {
#ifdef ZB_GUI_X11
    if (!grabber_checked_) {
      grabber_checked_ = true;
      grabber_ = detail::X11Grabber::create();
      if (grabber_) {
        grabber_->on_key = [this](uint8_t keycode, int modifiers, bool press) {
          return on_grabbed_key(keycode, modifiers, press);
        };
      }
    }
    return grabber_ && grabber_->grab(k.key.keysym, k.modifiers, k.keycodes);
#else
    (void)k;
    return false;
#endif
  }

  void ungrab(HotKey& k) {
#ifdef ZB_GUI_X11
    if (grabber_ && !k.keycodes.empty()) grabber_->ungrab(k.keycodes, k.modifiers);
#endif
    k.keycodes.clear();
  }

  void remove_if(const std::function<bool(const HotKey&)>& which) {
    for (HotKey& k : keys) {
      if (which(k)) ungrab(k);
    }
    std::erase_if(keys, which);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (t != QEvent::KeyPress && t != QEvent::ShortcutOverride) return false;
    auto* key_event = static_cast<QKeyEvent*>(event);
    const int modifiers = modifier_codes(key_event->modifiers());
    for (const HotKey& k : keys) {
      if (k.route != HotKeyRoute::kApplication || k.key.qt_key != key_event->key() ||
          k.modifiers != modifiers) {
        continue;
      }
      if (detail::hot_keys_held_back()) return false;  // the open box gets the key
      event->accept();
      // ShortcutOverride accepted: no shortcut of a focused widget may take the key either.
      if (t == QEvent::KeyPress) fire(k.action);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool on_grabbed_key(uint8_t keycode, int modifiers, bool press) {
    for (const HotKey& k : keys) {
      if (k.route != HotKeyRoute::kSystemWide || k.modifiers != modifiers) continue;
      for (uint8_t code : k.keycodes) {
        if (code != keycode) continue;
        if (press && !detail::hot_keys_held_back()) fire(k.action);
        return true;
      }
    }
    return false;
  }

  bool filter_installed_ = false;
  bool grabber_checked_ = false;
#ifdef ZB_GUI_X11
  std::unique_ptr<detail::X11Grabber> grabber_;
#endif
};

HotKeyTable& table() {
  static HotKeyTable* t = new HotKeyTable;  // lives as long as the application object
  return *t;
}

}  // namespace

HotKeyRoute define_hot_key(std::string_view window, int virtual_key, int modifiers, Action action) {
  KeyName key;
  if (!qApp || !detail::registry().window(window) || !key_name(virtual_key, key) ||
      table().taken(virtual_key, modifiers)) {
    return HotKeyRoute::kNone;
  }
  HotKeyTable& t = table();
  t.install_filter();
  HotKey k{std::string(window),       virtual_key, modifiers, std::move(action),
           HotKeyRoute::kApplication, key,         {}};
  // While a box holds the grabs back, a new key stays application-wide.
  if (!t.holding && t.grab(k)) k.route = HotKeyRoute::kSystemWide;
  t.keys.push_back(std::move(k));
  return t.keys.back().route;
}

HotKeyRoute hot_key_route(std::string_view window, int virtual_key, int modifiers) {
  HotKey* k = table().find(window, virtual_key, modifiers);
  return k ? k->route : HotKeyRoute::kNone;
}

void release_hot_keys(std::string_view window) {
  table().remove_if([&](const HotKey& k) { return detail::same_name(k.window, window); });
}

namespace detail {

void release_all_hot_keys() {
  table().remove_if([](const HotKey&) { return true; });
}

void hold_system_grabs(bool hold) {
  HotKeyTable& t = table();
  if (t.holding == hold) return;
  t.holding = hold;
  for (HotKey& k : t.keys) {
    if (k.route != HotKeyRoute::kSystemWide) continue;
    if (hold) {
      t.ungrab(k);
    } else if (!t.grab(k)) {
      k.route = HotKeyRoute::kApplication;  // someone took the key meanwhile
    }
  }
}

}  // namespace detail
}  // namespace zb::gui
