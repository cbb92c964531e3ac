// Benchmark support: the translator's real main window, offscreen unless QT_QPA_PLATFORM says
// otherwise. Call set_offscreen() before the QApplication exists, open_window() after.
#pragma once

#include <QApplication>

#include "app/app_functions.h"
#include "app/main_window.h"

namespace lomvar::bench {

inline void set_offscreen() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The program's functions registered and win1 open and shown; false when it could not open.
inline bool open_window() {
  register_app_functions();
  install_gui_services();
  if (!open_main_window()) return false;
  QApplication::processEvents();
  return true;
}

}  // namespace lomvar::bench
