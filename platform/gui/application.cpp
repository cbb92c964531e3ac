#include "platform/gui/application.h"

#include <QApplication>
#include <QThread>

namespace zb::gui {

bool init_gui(int& argc, char** argv) {
  QCoreApplication* existing = QCoreApplication::instance();
  if (existing) {
    auto* app = qobject_cast<QApplication*>(existing);
    if (!app || QThread::currentThread() != app->thread()) return false;
    app->setQuitOnLastWindowClosed(false);
    return true;
  }
  // Kept for the life of the process: windows may outlive main()'s locals.
  auto* app = new QApplication(argc, argv);
  app->setQuitOnLastWindowClosed(false);  // the main window's release ends the loop
  return true;
}

bool gui_running() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void process_waiting_events() {
  if (gui_running()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int run_message_loop() { return gui_running() ? QApplication::exec() : -1; }

void quit_message_loop(int code) { QCoreApplication::exit(code); }

}  // namespace zb::gui
