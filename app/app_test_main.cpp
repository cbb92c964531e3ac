// The translator's test program: real widgets, offscreen unless QT_QPA_PLATFORM says otherwise
// (CTest lists the tests by running the binary without the variable).
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "app/app_functions.h"
#include "app/word_mode.h"

namespace {

// The offscreen platform warns about every fixed-size window it cannot pass size hints on.
void quiet_messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("propagateSizeHints"))) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(quiet_messages);
  ::testing::InitGoogleTest(&argc, argv);
  // Settings and the personal lexicon of a user of this machine are never read or written.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("config"));
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  lomvar::register_app_functions();
  lomvar::install_gui_services();
  lomvar::use_word_model(WORDS_MODEL);  // the build's model, as the program finds it beside itself
  return RUN_ALL_TESTS();
}
