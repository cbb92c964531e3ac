// Renders the README's pictures of the translator: the main window with a translated text and
// the letter window, each as PNG (offscreen by default). Usage: lomvar_screenshots OUT_DIR
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>

#include "app/app_functions.h"
#include "app/help_windows.h"
#include "app/main_window.h"
#include "app/translate_command.h"
#include "app/word_mode.h"
#include "platform/gui/controls.h"
#include "platform/gui/gui_qt.h"
#include "platform/gui/windows.h"

namespace {

bool save(const char* window, const QString& path) {
  QWidget* w = zb::gui::window_widget(window);
  if (!w) return false;
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  return w->grab().save(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lomvar_screenshots OUT_DIR\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;  // the pictures show a first start: no settings, no picks
  qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("config"));
  QApplication app(argc, argv);
  lomvar::register_app_functions();
  lomvar::install_gui_services();
  if (!lomvar::open_main_window()) return 1;
  // No letter with two readings, so no question is asked.
  zb::gui::set_value(lomvar::kMainWindow, lomvar::kFrancoBox,
                     "salam 3alaykom\r\nya 7abibi\r\nkifak ya 4ab\r\nana bakhaf mn il 6ayyara");
  lomvar::MYTRANSLATE({});
  const QDir out(QString::fromLocal8Bit(argv[1]));
  bool ok = save(lomvar::kMainWindow, out.filePath("main_window.png"));
  lomvar::MYHELPWIN({});
  ok = save(lomvar::kLetterWindow, out.filePath("letter_window.png")) && ok;
  zb::gui::release_window(lomvar::kLetterWindow);
  // Word mode, the cursor after "bokra": its spellings in the strip.
  if (lomvar::set_word_mode(true)) {
    auto* franco = qobject_cast<QPlainTextEdit*>(
        zb::gui::control_widget(lomvar::kMainWindow, lomvar::kFrancoBox));
    franco->setPlainText("enta fen? ana hena.\n3andi exam bokra\n2 el sob7\nsalam 3alekom");
    QTextCursor cursor = franco->textCursor();
    cursor.setPosition(static_cast<int>(QString("enta fen? ana hena.\n3andi exam bokra").size()));
    franco->setTextCursor(cursor);
    lomvar::translate_words();
    ok = save(lomvar::kMainWindow, out.filePath("word_mode.png")) && ok;
  } else {
    ok = false;
  }
  return ok ? 0 : 1;
}
