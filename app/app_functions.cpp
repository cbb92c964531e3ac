/*
 * Joins the application to the framework before the main window opens: one function fills the
 * table of callable names, the other hands over the hooks and the icon that need the GUI kit.
 */
#include "app/app_functions.h"

#include <QImageReader>
#include <string>

#include "app/file_commands.h"
#include "app/help_windows.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/translate_command.h"
#include "app/window_commands.h"
#include "framework/core/functions.h"
#include "framework/errors/kit.h"
#include "framework/framework.h"
#include "platform/gui/stop_box.h"
#include "platform/gui/windows.h"

// The resources compiled into the program (resources/lomvar_icons); a static library's need
// naming once so the linker keeps them.
static void init_icon_resources() { Q_INIT_RESOURCE(lomvar_icons); }

namespace lomvar {

void register_app_functions() {
  zb::register_all_functions();
  register_startup_functions();
  zb::register_functions({{"R_LOMVAR_18ZENK1", R_LOMVAR_18ZENK1},
                          {"MYTRANSLATE", MYTRANSLATE},
                          {"MYSAVE", MYSAVE},
                          {"MYOPEN", MYOPEN},
                          {"MYDEL", MYDEL},
                          {"MYUNDODEL", MYUNDODEL},
                          {"MYCOPY", MYCOPY},
                          {"MYEXIT", MYEXIT},
                          {"MYABOUT", MYABOUT},
                          {"MYHELP", MYHELP},
                          {"MYHELPWIN", MYHELPWIN}});
}

void install_gui_services() {
  zb::set_message_box([](const std::string& title, const std::string& text) {
    zb::gui::show_stop_box(title, text);
  });
  zb::set_release_kit_resources([] { zb::gui::release_resources(); });
  // Q_INIT_RESOURCE must not expand inside a namespace, hence the global helper. Without this call
  // the ":/lomvar/" paths below could find nothing.
  init_icon_resources();
  // SVG reading comes from an image plugin, so it is looked up at run time, with the QApplication
  // already created. If only png and jpeg are listed, the PNG path is taken.
  const bool svg = QImageReader::supportedImageFormats().contains("svg");
  zb::gui::register_icon(kIconResource, svg ? ":/lomvar/lomvar.svg" : ":/lomvar/lomvar.png");
}

}  // namespace lomvar
