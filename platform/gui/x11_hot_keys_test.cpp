// Hot keys on a real X server: the test starts Xvfb and runs the X11Child cases in a child
// process on it, pressing keys with xdotool (XTEST), as a user would, with a second X client
// beside the kit's window.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/gui/box_driver.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/gui_qt.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/hot_keys.h"

// One test binary plays two roles, told apart by test_mode(): with an empty mode UnderXvfb starts
// the server and runs the binary again, and in mode "x11" the X11Child cases do the work. Each
// case starts from the window and the two hot keys that SetUp defines, and the hot keys record
// themselves in `ran`. Key events arrive some time after xdotool returns, so results are polled
// with wait_until, which also runs the Qt events that deliver them.
extern char** environ;

namespace zb::gui {
namespace {

using testing::main_window_def;

// The condition is tested once more after the deadline, so success in the last round still counts.
// With a condition that is never true, this simply runs Qt events for `ms` milliseconds.
bool wait_until(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qSleep(5);
  }
  return done();
}

// Presses keys through the X server; the test's own process is only a client like any other.
void xdotool(const QStringList& args) {
  // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes
  // on.
  ASSERT_EQ(QProcess::execute("xdotool", args), 0) << args.join(' ').toStdString();
}

// Another X client: a window of its own that records the keys it receives.
class OtherClient {
 public:
  OtherClient() : conn_(xcb_connect(nullptr, nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    symbols_ = xcb_key_symbols_alloc(conn_);
  }
  ~OtherClient() {
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(conn_);
  }

  void take_focus() {
    window_ = xcb_generate_id(conn_);
    const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen_->root, 500, 500, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_EVENT_MASK,
                      &mask);
    xcb_map_window(conn_, window_);
    xcb_flush(conn_);
    wait_until([&] {
      // The server refuses the focus to a window that is not yet viewable, so the request is
      // repeated until has_focus() confirms it.
      xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
      return has_focus();
    });
  }

  bool has_focus() {
    auto* reply = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
    const bool ok = reply && reply->focus == window_;
    std::free(reply);
    return ok;
  }

  // True once a press of the key (an X keysym) has arrived at the window.
  bool received(uint32_t keysym) {
    // Every waiting press is kept in pressed_, so a call asking for one key does not lose another
    // key's press for a later call.
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
      if ((e->response_type & ~0x80) == XCB_KEY_PRESS) {
        pressed_.push_back(reinterpret_cast<xcb_key_press_event_t*>(e)->detail);
      }
      std::free(e);
    }
    // Events carry keycodes, and one keysym may sit on several keys, so any of its keycodes
    // counts. Modifiers are not compared: Ctrl+T satisfies received('t').
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    bool found = false;
    for (xcb_keycode_t* c = codes; c && *c != XCB_NO_SYMBOL; ++c) {
      found |= std::find(pressed_.begin(), pressed_.end(), *c) != pressed_.end();
    }
    std::free(codes);
    return found;
  }

 private:
  xcb_connection_t* conn_;
  xcb_screen_t* screen_;
  xcb_key_symbols_t* symbols_;
  xcb_window_t window_ = 0;
  std::vector<uint8_t> pressed_;
};

class X11Child : public testing::KitTest {
 protected:
  void SetUp() override {
    if (testing::test_mode() != "x11") GTEST_SKIP() << "child of X11HotKeys.UnderXvfb";
    ASSERT_TRUE(define_window(main_window_def()));
    EditBoxDef edit;
    edit.name = "edit1";
    edit.rect = {10, 40, 200, 200};
    ASSERT_TRUE(define_edit_box("win1", edit));
    ASSERT_EQ(define_hot_key("win1", kVkDelete, 0, [this] { ran += "del "; }),
              HotKeyRoute::kApplication);
    ASSERT_EQ(define_hot_key("win1", 'T', kModControl, [this] { ran += "translate "; }),
              HotKeyRoute::kApplication);
    show_window("win1");
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_widget("win1")));
    set_value("win1", "edit1", "abc");
    // With the caret before "abc", a typed x gives "xabc", and a Delete that reached the box would
    // remove the a.
    box()->setFocus();
    box()->moveCursor(QTextCursor::Start);
  }

  QTextEdit* box() { return static_cast<QTextEdit*>(control_widget("win1", "edit1")); }

  // Hot keys that ran, in order; one that fired twice would show as "del del ".
  std::string ran;
};

TEST_F(X11Child, KeysActInsteadOfTheFocusedControlOnlyWhileOurWindowIsActive) {
  xdotool({"key", "x"});  // an ordinary key reaches the box: it has the focus
  ASSERT_TRUE(wait_until([&] { return value("win1", "edit1") == "xabc"; }));
  xdotool({"key", "Delete"});
  EXPECT_TRUE(wait_until([&] { return ran == "del "; })) << ran;
  xdotool({"key", "ctrl+t"});
  EXPECT_TRUE(wait_until([&] { return ran == "del translate "; })) << ran;
  // The caret stands after the x, so a Delete that also reached the box would have left "xbc".
  EXPECT_EQ(value("win1", "edit1"), "xabc");

  // Typed into another program, the same keys are that program's.
  OtherClient other;
  other.take_focus();
  ASSERT_TRUE(other.has_focus());
  xdotool({"key", "Delete"});
  xdotool({"key", "ctrl+t"});
  EXPECT_TRUE(wait_until([&] { return other.received(0xFFFF) && other.received('t'); }));
  // Gives a hot key that fires wrongly time to show up; checked at once, `ran` could look right
  // only because the event was still waiting.
  wait_until([] { return false; }, 200);
  EXPECT_EQ(ran, "del translate ");
  EXPECT_EQ(value("win1", "edit1"), "xabc");
}

TEST_F(X11Child, CapsLockAndNumLockDoNotMatter) {
  xdotool({"key", "Caps_Lock"});
  xdotool({"key", "ctrl+t"});
  // Caps Lock goes off as Num Lock goes on, so each lock is tried alone. Both end up off, since
  // the cases share one server.
  xdotool({"key", "Caps_Lock", "Num_Lock"});
  xdotool({"key", "Delete"});
  xdotool({"key", "Num_Lock"});
  EXPECT_TRUE(wait_until([&] { return ran == "translate del "; })) << ran;
}

TEST_F(X11Child, LetGoWhileABoxIsOpen) {
  testing::ModalDriver driver;
  std::string ran_inside;
  // Set up before ask_yes_no, which does not return until the box is answered; the click on No at
  // the end of this step makes it return false.
  driver.then([&](QWidget* w) {
    xdotool({"key", "Delete"});
    xdotool({"key", "ctrl+t"});
    wait_until([] { return false; }, 300);
    ran_inside = ran;
    QTest::mouseClick(static_cast<QMessageBox*>(w)->button(QMessageBox::No), Qt::LeftButton);
  });
  EXPECT_FALSE(ask_yes_no("t", "m"));
  EXPECT_EQ(ran_inside, "");
  // Without a window manager nobody hands the focus back: do it as a click on the window would.
  window_widget("win1")->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_widget("win1")));
  box()->setFocus();
  xdotool({"key", "Delete"});
  // Exactly one "del " also shows that the keys pressed during the box were not kept and run
  // later.
  EXPECT_TRUE(wait_until([&] { return ran == "del "; })) << ran;
  EXPECT_EQ(value("win1", "edit1"), "abc");
}

// Starts Xvfb on a free display; stops it on destruction.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                          "1024x768x24", "-nolisten",  "tcp",      nullptr};
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      // Keeps the destructor from signalling a process that was never started.
      pid_ = -1;
    }
    // With the parent's copy of the write end closed, a server that dies before reporting ends the
    // poll at once instead of after 15 seconds.
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char buf[32] = {};
    if (pid_ > 0 && poll(&p, 1, 15000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0) {
      // Xvfb writes the display number it chose and a newline: "5\n" becomes ":5". On a timeout or
      // failure display_ stays empty, which the test checks.
      display_ = ":" + std::string(buf).substr(0, std::string(buf).find('\n'));
    }
    close(fds[0]);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(X11HotKeys, UnderXvfb) {
  if (!testing::test_mode().empty()) GTEST_SKIP();
  if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
      QStandardPaths::findExecutable("xdotool").isEmpty()) {
    GTEST_SKIP() << "needs Xvfb and xdotool (scripts/install-deps)";
  }
  Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  std::string output;
  const int status =
      testing::run_self("X11Child.*", "x11", {"DISPLAY=" + server.display()}, 120, output);
  EXPECT_EQ(status, 0) << output;
  // Skipped cases would also give exit status 0, so the count proves that the cases really ran. It
  // must change when an X11Child case is added or removed.
  EXPECT_NE(output.find("[  PASSED  ] 3 tests"), std::string::npos) << output;
}

}  // namespace
}  // namespace zb::gui
