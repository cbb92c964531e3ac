// Renders the README's pictures of the translator as PNG files: the main window with a translated
// text, one of its questions, the help and letter windows, and word mode. Offscreen by default
// (client areas only); on an X display with a window manager (QT_QPA_PLATFORM=xcb) each picture
// is taken from the screen with the window manager's frame and title.
// Usage: lomvar_screenshots OUT_DIR
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

#include "app/app_functions.h"
#include "app/help_windows.h"
#include "app/main_window.h"
#include "app/translate_command.h"
#include "app/word_mode.h"
#include "framework/core/globals.h"
#include "platform/gui/controls.h"
#include "platform/gui/gui_qt.h"
#include "platform/gui/windows.h"

namespace {

bool on_x11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Lets the widget be drawn and, on X11, framed by the window manager (at most two seconds).
void settle(QWidget* w) {
  QElapsedTimer clock;
  clock.start();
  do {
    QApplication::processEvents();
    QThread::msleep(20);
  } while (clock.elapsed() < 300 ||
           (on_x11() && clock.elapsed() < 2000 &&
            (!w->windowHandle() || w->windowHandle()->frameMargins().isNull())));
}

bool save(QWidget* w, const QString& path) {
  if (!w) return false;
  settle(w);
  if (on_x11() && w->screen()) {
    const QRect f = w->frameGeometry();
    return w->screen()->grabWindow(0, f.x(), f.y(), f.width(), f.height()).save(path);
  }
  return w->grab().save(path);
}

bool save(const char* window, const QString& path) {
  return save(zb::gui::window_widget(window), path);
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
  // The status bar as it reads after the first start: "Ready", the word mode hint seen.
  QSettings(lomvar::kSettingsOrganisation, lomvar::kSettingsApplication)
      .setValue(lomvar::kWordModeHintKey, true);
  lomvar::register_app_functions();
  lomvar::install_gui_services();
  zb::set_global("TRUE", zb::Value(true));  // as MAIN leaves them: the questions' answers
  zb::set_global("FALSE", zb::Value(false));
  if (!lomvar::open_main_window()) return 1;
  const QDir out(QString::fromLocal8Bit(argv[1]));
  bool ok = true;

  // "ezayak" asks twice: e (Yes: alef) and z (No: zain, pictured).
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    const bool z = box->text().startsWith("(z)");
    if (z) ok = save(box, out.filePath("question.png")) && ok;
    box->button(z ? QMessageBox::No : QMessageBox::Yes)->click();
  });
  answerer.start(50);
  zb::gui::set_value(
      lomvar::kMainWindow, lomvar::kFrancoBox,
      "salam 3alaykom\r\nezayak ya 7abibi\r\nkifak ya 4ab\r\nana bakhaf mn il 6ayyara");
  lomvar::MYTRANSLATE({});
  answerer.stop();
  ok = save(lomvar::kMainWindow, out.filePath("main_window.png")) && ok;

  lomvar::MYHELP({});
  ok = save(lomvar::kHelpWindow, out.filePath("help_window.png")) && ok;
  lomvar::MYHELPWIN({});
  ok = save(lomvar::kLetterWindow, out.filePath("letter_window.png")) && ok;
  zb::gui::release_window(lomvar::kLetterWindow);
  zb::gui::release_window(lomvar::kHelpWindow);

  // Word mode, the cursor after "bokra": its spellings in the strip.
  if (lomvar::set_word_mode(true)) {
    auto* franco =
        qobject_cast<QTextEdit*>(zb::gui::control_widget(lomvar::kMainWindow, lomvar::kFrancoBox));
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
