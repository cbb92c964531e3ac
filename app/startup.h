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

// Registers MAIN, WIN32EVENTS and STARTSERVER with the function registry.
void register_startup_functions();

}  // namespace lomvar
