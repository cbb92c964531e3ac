// The translator's entry: --help and --version answer without a display; otherwise the error
// report first, then the GUI kit, the initialisation procedure and MAIN with the command-line
// arguments (at most eight are kept; none is read).
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/app_functions.h"
#include "app/startup.h"
#include "app/texts.h"
#include "framework/errors/errorlog.h"
#include "framework/errors/errors.h"
#include "platform/gui/application.h"

namespace {

constexpr const char* kUsage =
    "Usage: lomvar [--help | --version]\n"
    "Turns Franco text (Arabic written with Latin letters and digits) into Arabic script.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Any other argument is accepted and ignored. The program needs a display (DISPLAY).\n";

// Answers --help and --version; returns true when the program is to end with status 0.
bool answered_option(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return true;
    }
    if (a == "--version") {
      const lomvar::AboutTexts& t = lomvar::texts().about;
      std::printf("lomvar %s\n%s\n", t.version.c_str(), t.licence.c_str());
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (answered_option(argc, argv)) return 0;
  lomvar::register_app_functions();
  // An installed translator that cannot write its own folder keeps its log in
  // $XDG_STATE_HOME/lomvar.
  zb::set_error_log_state_name("lomvar");
  zb::ERRORSYS();
  zb::gui::init_gui(argc, argv);
  lomvar::install_gui_services();
  lomvar::INIT_LOMVAR();
  std::vector<zb::Value> args;
  for (int i = 1; i < argc && args.size() < 8; ++i) args.emplace_back(argv[i]);
  lomvar::MAIN(zb::Args(args));
  return 0;
}
