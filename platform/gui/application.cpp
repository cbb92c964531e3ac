#include "platform/gui/application.h"

#include <QApplication>
#include <QThread>
#include <optional>

namespace zb::gui {
namespace {

// An exit asked for while no loop runs. Qt would keep it as a flag that makes every later
// nested loop (each modal box) return at once; the kit keeps it for run_message_loop() instead.
std::optional<int> pending_quit;

}  // namespace

namespace detail {
void clear_pending_quit() { pending_quit.reset(); }
}  // namespace detail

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
