/*
 * Grabs key combinations on the X root window, so that they reach the program whichever window has
 * the focus. grab turns a keysym into keycodes and claims each with every state of Caps Lock and
 * Num Lock; the caller keeps the keycodes and hands them back to ungrab. Key events then arrive
 * through Qt's native event filter, which passes those of the root window to on_key.
 */
#include "platform/gui/x11_grabber.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QGuiApplication>
#include <cstdlib>

#include "platform/gui/hot_keys.h"

namespace zb::gui::detail {
namespace {
constexpr uint32_t kNumLockKeysym = 0xFF7F;
}  // namespace

std::unique_ptr<X11Grabber> X11Grabber::create() {
  // The calls need an X connection, so on other Qt platforms, such as offscreen, the result is
  // null and the caller must cope without a grabber.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return nullptr;
  return std::unique_ptr<X11Grabber>(new X11Grabber(x11->connection()));
}

X11Grabber::X11Grabber(xcb_connection_t* connection)
    : conn_(connection), symbols_(xcb_key_symbols_alloc(connection)) {
  root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
  // Needs conn_ and symbols_ to be set already.
  num_lock_mask_ = find_num_lock_mask();
  qGuiApp->installNativeEventFilter(this);
}

X11Grabber::~X11Grabber() {
  // The application object may already be gone at shutdown, and qGuiApp is then null.
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
  xcb_key_symbols_free(symbols_);
}

// The reply is a table of eight rows, one per modifier bit, each with keycodes_per_modifier
// entries. With 4 per row, a Num Lock keycode found at index 16 lies in row 4 and gives 1 << 4 =
// 0x10, which is Mod2.
uint16_t X11Grabber::find_num_lock_mask() const {
  uint16_t mask = 0;
  xcb_keycode_t* num_lock = xcb_key_symbols_get_keycode(symbols_, kNumLockKeysym);
  xcb_get_modifier_mapping_reply_t* reply =
      xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr);
  if (num_lock && reply) {
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
    const int per = reply->keycodes_per_modifier;
    for (int mod = 0; mod < 8 && !mask; ++mod) {
      for (int k = 0; k < per; ++k) {
        for (xcb_keycode_t* n = num_lock; *n != XCB_NO_SYMBOL; ++n) {
          if (map[mod * per + k] == *n) mask = static_cast<uint16_t>(1 << mod);
        }
      }
    }
  }
  // xcb allocates both results with malloc, and free accepts null if either request failed.
  std::free(num_lock);
  std::free(reply);
  return mask ? mask
              : static_cast<uint16_t>(XCB_MOD_MASK_2);  // Num Lock sits on Mod2 almost everywhere
}

// Assumes the usual layout with Alt on Mod1 and the Windows key on Mod4; only Num Lock is looked
// up.
uint16_t X11Grabber::x_mask(int modifiers) const {
  uint16_t mask = 0;
  if (modifiers & kModAlt) mask |= XCB_MOD_MASK_1;
  if (modifiers & kModControl) mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & kModShift) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & kModWin) mask |= XCB_MOD_MASK_4;
  return mask;
}

// The reverse of x_mask. Lock bits are dropped, so Control with Caps Lock (0x04 | 0x02) gives
// plain kModControl.
int X11Grabber::modifier_codes(uint16_t state) const {
  int codes = 0;
  if (state & XCB_MOD_MASK_1) codes |= kModAlt;
  if (state & XCB_MOD_MASK_CONTROL) codes |= kModControl;
  if (state & XCB_MOD_MASK_SHIFT) codes |= kModShift;
  if (state & XCB_MOD_MASK_4) codes |= kModWin;
  return codes;
}

bool X11Grabber::grab(uint32_t keysym, int modifiers, std::vector<uint8_t>& keycodes) {
  keycodes.clear();
  if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym)) {
    // A keysym can sit on several keys, and each of them is grabbed.
    for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c) keycodes.push_back(*c);
    std::free(codes);
  }
  if (keycodes.empty()) return false;
  const uint16_t base = x_mask(modifiers);
  // X matches the modifier state exactly, so a lock key that is on would defeat a single grab.
  // Control with Num Lock on Mod2 needs 0x04, 0x06, 0x14 and 0x16: four grabs per keycode.
  const uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, num_lock_mask_,
                            static_cast<uint16_t>(XCB_MOD_MASK_LOCK | num_lock_mask_)};
  std::vector<xcb_void_cookie_t> cookies;
  for (uint8_t keycode : keycodes) {
    for (uint16_t lock : locks) {
      // owner_events = 0: the events come with the root window, also when one of our own
      // windows has the focus, so the focused control never sees them.
      cookies.push_back(xcb_grab_key_checked(conn_, 0, root_, base | lock, keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
  }
  bool ok = true;
  // The requests are all sent before the first check, so they do not each wait for a separate
  // round trip.
  for (const xcb_void_cookie_t& cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(conn_, cookie)) {
      ok = false;  // BadAccess: another client holds this combination
      std::free(error);
    }
  }
  if (!ok) {
    // All or nothing: one refused combination gives back those already won. The cleared list tells
    // the caller that nothing is held.
    ungrab(keycodes, modifiers);
    keycodes.clear();
  }
  return ok;
}

void X11Grabber::ungrab(const std::vector<uint8_t>& keycodes, int modifiers) {
  const uint16_t base = x_mask(modifiers);
  const uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, num_lock_mask_,
                            static_cast<uint16_t>(XCB_MOD_MASK_LOCK | num_lock_mask_)};
  for (uint8_t keycode : keycodes) {
    for (uint16_t lock : locks) xcb_ungrab_key(conn_, keycode, root_, base | lock);
  }
  // xcb buffers requests; without the flush the keys could stay grabbed until something else is
  // sent.
  xcb_flush(conn_);
}

bool X11Grabber::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t" || !on_key) return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client: 0x82 becomes 2, a key press.
  const uint8_t kind = event->response_type & ~0x80;
  if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
  // A release event has the same layout as a press, so one cast serves both.
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  // Grabbed keys are reported on the root window; other key events are ordinary typing and go on
  // to Qt.
  if (key->event != root_) return false;
  // Returning true keeps the event from Qt, so on_key decides whether the key is used up.
  return on_key(key->detail, modifier_codes(key->state), kind == XCB_KEY_PRESS);
}

}  // namespace zb::gui::detail
