// Start-up of the translator: the initialisation procedure, MAIN, and the small functions
// WIN32EVENTS and STARTSERVER.
//
// The translator is generated code: each procedure holds an active-call frame and marks the
// line of each visual step on the generated-source scale (base line 52 of the main reaction),
// so the run-time error report names the step in which an error happened.
#pragma once
#include <string>

#include "framework/core/frames.h"
#include "framework/core/value.h"

namespace lomvar {

// Address of the main reaction and the base line of its step map.
inline constexpr const char* kMainAddress = "Circuits\\Main\\Main\\Main";
inline constexpr int kBaseLine = 52;

// Step marker: the current procedure is now executing the visual step at `offset`.
inline void step(int offset) { zb::step_line(kBaseLine + offset); }

// INIT_LOMVAR: ZB_ON, then the main reaction's step map (base line, goal, 297 rows).
void INIT_LOMVAR();

// MAIN(up to eight arguments, ignored): steps 1-10 of start-up; the last step calls the main
// reaction by its address, which returns only when the main window is gone.
zb::Value MAIN(zb::Args args);

// WIN32EVENTS(): processes the waiting GUI messages and returns nil.
zb::Value WIN32EVENTS(zb::Args args);

// STARTSERVER(): runs the framework's main loop (ZB_FIREON).
zb::Value STARTSERVER(zb::Args args);

// The folder for the default "ErrorLog.htm": `program_folder` when it can be written, else
// $XDG_STATE_HOME/lomvar (`xdg_state_home` when absolute, otherwise `home`/.local/state);
// `program_folder` again when neither variable gives an absolute folder.
std::string error_log_folder(const std::string& program_folder, bool program_folder_writable,
                             const char* xdg_state_home, const char* home);

// Moves the default error log to error_log_folder() when the program's folder cannot be
// written, creating that folder (mode 0700). A log name set explicitly stays as given.
void place_error_log();

// Registers MAIN, WIN32EVENTS and STARTSERVER with the function registry.
void register_startup_functions();

}  // namespace lomvar
