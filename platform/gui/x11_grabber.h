// Internal: system-wide hot keys on X11. Keys are grabbed on the root window (with every
// combination of Caps Lock and Num Lock, which the server counts as modifiers), and a native
// event filter takes their key events before Qt sees them.
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace zb::gui::detail {

class X11Grabber : public QAbstractNativeEventFilter {
 public:
  // A grabber on the application's X connection; nullptr when not running on X11.
  static std::unique_ptr<X11Grabber> create();
  ~X11Grabber() override;

  // Grabs the key (an X keysym) with the modifier codes (kModControl ...). Fills `keycodes`.
  // False, with nothing left grabbed, when the key has no keycode or another client already
  // holds one of the combinations.
  bool grab(uint32_t keysym, int modifiers, std::vector<uint8_t>& keycodes);
  void ungrab(const std::vector<uint8_t>& keycodes, int modifiers);

  // Called for each grabbed key event with its keycode and modifier codes; returns true when the
  // event belongs to a hot key (it is then consumed). `press` is false for the release.
  std::function<bool(uint8_t keycode, int modifiers, bool press)> on_key;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  explicit X11Grabber(xcb_connection_t* connection);
  uint16_t x_mask(int modifiers) const;
  int modifier_codes(uint16_t state) const;
  uint16_t find_num_lock_mask() const;

  xcb_connection_t* conn_;
  uint32_t root_;
  _XCBKeySymbols* symbols_;
  uint16_t num_lock_mask_;
};

}  // namespace zb::gui::detail
