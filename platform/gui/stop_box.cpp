/*
 * Brings a fatal message to the user by one of two routes. With the GUI running, the box opens on
 * the GUI thread and the caller waits until it is closed; otherwise the text goes to the installed
 * fallback or, if that is empty, to stderr. The release of resources uses the same hop to the GUI
 * thread.
 */
#include "platform/gui/stop_box.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/hot_key_table.h"
#include "platform/gui/registry.h"

namespace zb::gui {
namespace {

StopBoxFallback& fallback() {
  static StopBoxFallback f;
  return f;
}

void write_to_stderr(std::string_view title, std::string_view text) {
  std::string body = codepage::cp1256_to_utf8(text);
  // Removes just the CR of each pair: "a\r\nb" becomes "a\nb". A lone CR stays.
  for (size_t at; (at = body.find("\r\n")) != std::string::npos;) body.erase(at, 1);
  const std::string head = codepage::cp1256_to_utf8(title);
  std::fprintf(stderr, "%s\n%s\n", head.c_str(), body.c_str());
  std::fflush(stderr);
}

// Runs `fn` on the GUI thread, waiting for it; the error handler may run on another thread.
void on_gui_thread(const std::function<void()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call to the current thread would deadlock, so the GUI thread calls directly,
  // as does a process without an application object.
  if (!app || QThread::currentThread() == app->thread()) {
    fn();
  } else {
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
  }
}

}  // namespace

void show_stop_box(std::string_view title, std::string_view text) {
  if (!gui_running()) {
    if (fallback()) {
      fallback()(title, text);
    } else {
      write_to_stderr(title, text);
    }
    return;
  }
  // Capturing the views by reference works because the call returns only after the box has closed.
  on_gui_thread([&] { show_message_box(BoxIcon::kStop, title, text); });
}

void show_runtime_error_box(std::string_view text) { show_stop_box("Runtime Error", text); }

void show_error_box(std::string_view text) { show_stop_box("Error", text); }

void set_stop_box_fallback(StopBoxFallback f) { fallback() = std::move(f); }

void release_resources() {
  on_gui_thread([] {
    detail::release_all_hot_keys();
    detail::registry().delete_fonts();
  });
}

}  // namespace zb::gui
