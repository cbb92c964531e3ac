// The GUI-kit services the error road needs: the stop message box and the release of the kit's
// resources (hot keys, font definitions). Both are replaceable: the application installs its
// Qt forms at start-up, tests install recorders. Main thread only.
#pragma once
#include <functional>
#include <string>

namespace zb {

// Shows a stop box with an OK button and returns when it is closed. `title` and `text` are
// Windows-1256 bytes; CR LF separates lines of `text`.
using MessageBoxFn = std::function<void(const std::string& title, const std::string& text)>;

// Installs the stop box; an empty function restores the console form, which writes the title
// and the text (CR LF shown as line breaks) to stderr.
void set_message_box(MessageBoxFn box);

// Shows a stop box through the installed form.
void show_stop_box(const std::string& title, const std::string& text);

// Installs the action that releases the kit's resources before a fatal report ends the
// process (hot keys unregistered, font definitions deleted, in registration order); an empty
// function restores the default, which does nothing (a program without a GUI has none).
void set_release_kit_resources(std::function<void()> release);

// Runs the installed release action.
void release_kit_resources();

}  // namespace zb
