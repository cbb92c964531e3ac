// Controls of a window, addressed by window name and control name ("win1", "edit1"). Geometry is
// in the window's client coordinates. Define functions return false when the window is unknown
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
// through set_value() are returned unchanged by value() until the user edits the box; typed or
// pasted characters that Windows-1256 cannot hold are refused with a beep.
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
