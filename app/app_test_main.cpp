// The translator's test program: real widgets, offscreen unless QT_QPA_PLATFORM says otherwise
// (CTest lists the tests by running the binary without the variable).
#include <gtest/gtest.h>

#include <QApplication>

#include "app/app_functions.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  lomvar::register_app_functions();
  lomvar::install_gui_services();
  return RUN_ALL_TESTS();
}
