// Start-up of the GUI kit and its message loop. Everything in the kit runs on the thread that
// called init_gui() (the GUI thread).
#pragma once

namespace zb::gui {

// Creates the application object if there is none yet (argc and argv must outlive it). Returns
// false when an application object exists that is not a GUI one or lives on another thread. The
// display is opened here: without one the process ends with status 1 and the one line
// "PROGRAM: cannot open the display ..." on stderr (set QT_QPA_PLATFORM=offscreen to run
// without a display).
bool init_gui(int& argc, char** argv);

// True when the kit's application object exists, so windows and boxes can be shown.
bool gui_running();

// Processes the events that are waiting, without waiting for new ones, then returns.
void process_waiting_events();

// Runs the message loop until quit_message_loop() or the release of the main window; returns
// the exit code given to quit_message_loop() (0 when the main window was released), or -1 at
// once when the kit has not been started.
int run_message_loop();

// Makes the running message loop return `code`. Asked while no loop runs, the next
// run_message_loop() returns `code` at once, unless a new main window is defined first.
void quit_message_loop(int code = 0);

}  // namespace zb::gui
