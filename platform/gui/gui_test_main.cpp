// The GUI kit's test program. Runs offscreen unless started as a child under Xvfb ("x11") or
// without an application object ("noapp"); see gui_test_support.h.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/codepage/codepage.h"
#include "platform/gui/gui_test_support.h"

extern char** environ;

namespace zb::gui::testing {

std::string test_mode() { return qEnvironmentVariable("ZB_GUI_TEST_MODE").toStdString(); }

// The child writes to a temporary file instead of a pipe, so it cannot block on a full pipe while
// the parent only polls for its end.
int run_self(const std::string& filter, const std::string& mode,
             const std::vector<std::string>& env, int timeout_s, std::string& output) {
  char out_name[] = "/tmp/zb_gui_child_XXXXXX";
  const int out_fd = mkstemp(out_name);
  if (out_fd < 0) return -1;
  // The name goes at once, but the open descriptor keeps the file alive until it is closed, so no
  // exit path leaves it behind.
  unlink(out_name);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    // An inherited mode is left out so that the one added below is the only entry of that name.
    if (s.rfind("ZB_GUI_TEST_MODE=", 0) != 0) env_strings.push_back(s);
  }
  env_strings.push_back("ZB_GUI_TEST_MODE=" + mode);
  for (const std::string& e : env) env_strings.push_back(e);
  std::vector<char*> envp;
  // envp points into the strings, so env_strings must not change from here until the spawn.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string filter_arg = "--gtest_filter=" + filter;
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), filter_arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  if (rc == 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int done = 0;
    // waitpid returns 0 while the child runs; it is polled every 20 ms until the deadline.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      // The killed child still has to be waited for, or it would remain as a zombie.
      waitpid(pid, &status, 0);
      status = -1;
    } else {
      // A child ended by a signal has no exit status and reports -1, like a time-out.
      status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  output.clear();
  // The child shares this file offset, which now stands at the end of its output.
  lseek(out_fd, 0, SEEK_SET);
  char buf[4096];
  for (ssize_t n; (n = read(out_fd, buf, sizeof buf)) > 0;) output.append(buf, n);
  close(out_fd);
  return status;
}

WindowDef main_window_def() {
  WindowDef s;
  s.name = "win1";
  s.title = "Lomvar";
  s.rect = {10, 10, 444, 394};
  s.kind = WindowKind::kMain;
  s.background = Rgb{236, 233, 216};
  s.notify_icon = "KVELICON";
  return s;
}

void KitTest::TearDown() {
  // A handler that does nothing stands in while "win1", a main window, is released; the empty one
  // set afterwards removes it.
  set_main_window_released_handler([] {});
  for (const char* name : {"win3", "win2", "win1", "other"}) release_window(name);
  set_main_window_released_handler({});
  release_resources();
  // Comes last, because it deletes the widgets whose deletion the releases above deferred.
  flush_deletes();
}

// Works per UTF-16 unit, so a character outside the basic plane would arrive as two separate keys.
void type_text(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    const Qt::Key key = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
  }
}

QString from_bytes(const std::string& bytes) {
  const std::string utf8 = codepage::cp1256_to_utf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string bytes(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  auto b = codepage::utf8_to_cp1256(std::string_view(utf8.constData(), utf8.size()));
  // Marks the test as failed but does not stop it; the caller gets an empty string.
  if (!b) ADD_FAILURE() << "test text without Windows-1256 form";
  return b.value_or("");
}

}  // namespace zb::gui::testing

// Under LeakSanitizer: the session bus library that Qt's xcb platform loads keeps a buffer to
// the end of the process; it is not the kit's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  const std::string mode = zb::gui::testing::test_mode();
  if (mode == "x11") {
    // Qt reads the platform when the application object is created, so this has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "xcb");
  } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");  // also when CTest lists the tests
  }
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QApplication> app;
  if (mode != "noapp") {
    app = std::make_unique<QApplication>(argc, argv);
    // Otherwise closing a test's last window would ask the application to quit.
    app->setQuitOnLastWindowClosed(false);
  }
  return RUN_ALL_TESTS();
}
