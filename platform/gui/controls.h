// Controls of a window, addressed by window name and control name ("win1", "edit1"). Geometry is
// in the window's client coordinates. Buttons and labels are named for screen readers by their
// captions. Define functions return false when the window is unknown
// or it already has a control of that name. Controls are kept in creation order, which is also
// the keyboard tab order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui_types.h"

namespace zb::gui {

// A multi-line edit box. Its value is Windows-1256 bytes with CR LF line breaks. Bytes set
// through set_value() are returned unchanged by value() until the user edits the box; typed
// characters that Windows-1256 cannot hold are refused with a beep. A paste or drop inserts what
// fits (presentation forms folded to plain letters, other characters without a byte left out,
// then cut at the typing limit), beeps once when something was left out and tells on_paste_cut.
struct EditBoxDef {
  std::string name;
  Rect rect;
  std::string value;  // initial text, Windows-1256
  FontDef font;
  bool read_only = false;  // text can still be selected and copied
  std::optional<Rgb> background, foreground;
  int max_length = 0;  // bytes the user may type (line break = 2); 0 for no limit
  bool vertical_scroll = true, horizontal_scroll = true;
  std::string tooltip;
  std::string accessible_name;  // what a screen reader calls the box (Windows-1256)
  bool right_to_left = false;   // right-aligned right-to-left paragraphs (Arabic text)
  bool wrap = false;            // lines wrap at the box's width (a text to read)
  // After a paste that left characters out: how many had no Windows-1256 byte, and how many
  // more the typing limit had no room for.
  std::function<void(int not_in_code_page, int over_limit)> on_paste_cut;
};

struct ButtonDef {
  std::string name;
  Rect rect;
  std::string caption;
  FontDef font;
  std::string tooltip;
  Action on_click;
  bool flat = false;
};

enum class Align { kLeft, kCenter, kRight };

struct LabelDef {
  std::string name;
  Rect rect;
  std::string caption;
  FontDef font;
  bool transparent = false;  // shows the window's background instead of its own
  std::optional<Rgb> background, foreground;
  Align align = Align::kLeft;
  bool border = false;
  // A right-to-left paragraph, right-aligned (Arabic text); otherwise left to right, whatever
  // the first letter, with `align`.
  bool right_to_left = false;
  // The font shrinks (in half points, down to 6) until the wrapped text fits the label's
  // rectangle and the part of it inside the window.
  bool shrink_to_fit = false;
};

bool define_edit_box(std::string_view window, const EditBoxDef& def);
bool define_button(std::string_view window, const ButtonDef& def);
bool define_label(std::string_view window, const LabelDef& def);

// A status bar along the window's bottom edge (control name `bar_name`) with one item filling
// it (control name `item_name`).
bool define_status_bar(std::string_view window, std::string_view bar_name,
                       std::string_view item_name, std::string_view item_text);

// The edit box's text as Windows-1256 bytes with CR LF line breaks; nullopt when there is no
// such edit box.
std::optional<std::string> value(std::string_view window, std::string_view control);

// Replaces the edit box's whole text. False when there is no such edit box.
bool set_value(std::string_view window, std::string_view control, std::string_view bytes);

// The caption of a label, button or status item (Windows-1256); nullopt for other controls.
std::optional<std::string> caption(std::string_view window, std::string_view control);

// Changes a caption. False when the control has none.
bool set_caption(std::string_view window, std::string_view control, std::string_view bytes);

// True when the window has a control of that name.
bool control_defined(std::string_view window, std::string_view control);

// The window's control names in creation order (empty for an unknown window).
std::vector<std::string> control_names(std::string_view window);

}  // namespace zb::gui
