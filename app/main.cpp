// The translator's entry: the error report first, then the GUI kit, the initialisation
// procedure and MAIN with the command-line arguments (at most eight are kept; none is read).
#include <vector>

#include "app/app_functions.h"
#include "app/startup.h"
#include "framework/errors/errors.h"
#include "platform/gui/application.h"

int main(int argc, char** argv) {
  lomvar::register_app_functions();
  zb::ERRORSYS();
  zb::gui::init_gui(argc, argv);
  lomvar::install_gui_services();
  lomvar::INIT_LOMVAR();
  std::vector<zb::Value> args;
  for (int i = 1; i < argc && args.size() < 8; ++i) args.emplace_back(argv[i]);
  lomvar::MAIN(zb::Args(args));
  return 0;
}
