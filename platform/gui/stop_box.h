// What the run-time error handler needs of the kit: the stop box and the release of the kit's
// resources. Both work without a running GUI (zbsh, errors before start-up).
#pragma once

#include <functional>
#include <string_view>

namespace zb::gui {

// Shows a box with the stop icon, an OK button and the title, and returns when it is closed.
// Without a running GUI the title and text go to the fallback (default: stderr, as UTF-8).
void show_stop_box(std::string_view title, std::string_view text);

// The box of a fatal run-time error: show_stop_box("Runtime Error", text).
void show_runtime_error_box(std::string_view text);

// The box of the kit's own failures (such as an error log that cannot be created):
// show_stop_box("Error", text).
void show_error_box(std::string_view text);

// Replaces what show_stop_box does when no GUI runs; an empty function restores the default.
using StopBoxFallback = std::function<void(std::string_view title, std::string_view text)>;
void set_stop_box_fallback(StopBoxFallback fallback);

// Unregisters every hot key of every window and deletes the kit's font definitions, in the order
// the controls were registered. Windows stay as they are. Safe to call more than once.
void release_resources();

}  // namespace zb::gui
