#include "platform/gui/application.h"

#include <QApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace zb::gui {
namespace {

// An exit asked for while no loop runs. Qt would keep it as a flag that makes every later
// nested loop (each modal box) return at once; the kit keeps it for run_message_loop() instead.
std::optional<int> pending_quit;

// While the application object is made: Qt's messages are kept back, and a fatal one (no
// display, no usable platform plugin) ends the process with one line of our own.
std::string program_name = "program";
std::string held_messages;
QtMessageHandler previous_handler = nullptr;

void start_up_messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    held_messages += qFormatLogMessage(type, context, text).toStdString() + "\n";
    return;
  }
  const QByteArray display = qgetenv("DISPLAY");
  std::fprintf(stderr,
               "%s: cannot open the display \"%s\" (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n",
               program_name.c_str(), display.constData());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

namespace detail {
void clear_pending_quit() { pending_quit.reset(); }
}  // namespace detail

namespace {

QApplication* make_application(int& argc, char** argv) {
  if (argc > 0 && argv[0]) {
    program_name = argv[0];
    program_name = program_name.substr(program_name.rfind('/') + 1);
  }
  previous_handler = qInstallMessageHandler(start_up_messages);
  auto* app = new QApplication(argc, argv);
  qInstallMessageHandler(previous_handler);
  if (!held_messages.empty()) std::fputs(held_messages.c_str(), stderr);
  held_messages.clear();
  return app;
}

}  // namespace

bool init_gui(int& argc, char** argv) {
  QCoreApplication* existing = QCoreApplication::instance();
  if (existing) {
    auto* app = qobject_cast<QApplication*>(existing);
    if (!app || QThread::currentThread() != app->thread()) return false;
    app->setQuitOnLastWindowClosed(false);
    return true;
  }
  // Kept for the life of the process: windows may outlive main()'s locals.
  QApplication* app = make_application(argc, argv);
  app->setQuitOnLastWindowClosed(false);  // the main window's release ends the loop
  return true;
}

bool gui_running() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void process_waiting_events() {
  if (gui_running()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int run_message_loop() {
  if (!gui_running()) return -1;
  if (pending_quit) {
    const int code = *pending_quit;
    pending_quit.reset();
    return code;
  }
  return QApplication::exec();
}

void quit_message_loop(int code) {
  if (!gui_running()) return;
  if (QThread::currentThread()->loopLevel() > 0) {
    QCoreApplication::exit(code);
  } else {
    pending_quit = code;
  }
}

}  // namespace zb::gui
