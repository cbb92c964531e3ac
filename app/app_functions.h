// The translator as a framework program: its functions registered by name, so that call
// strings ("R_LOMVAR_18zenk1()", "WIN32EVENTS()") reach them, and the kit's services that the
// error report uses.
#pragma once

namespace lomvar {

// Registers every framework function and the application's: MAIN, WIN32EVENTS, STARTSERVER,
// R_LOMVAR_18ZENK1, MYTRANSLATE, MYSAVE, MYOPEN, MYDEL, MYEXIT, MYABOUT, MYHELP, MYHELPWIN.
// Idempotent.
void register_app_functions();

// Once the GUI runs: the error report shows its stop box through the kit and releases the
// kit's hot keys and fonts before it ends the process; the icon resource KVELICON is made
// known (the program's SVG icon, or its PNG rendering where no SVG reader is installed).
void install_gui_services();

}  // namespace lomvar
