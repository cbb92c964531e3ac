// The translator as a user meets it: build/bin/lomvar on a private X server, typed into and
// driven with real key presses; the output box is read back through the program's own Save
// command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/gui/x_session.h"

namespace lomvar::xtest {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 10000;
const std::string kLetterWindowTitle = "الاحرف الانجليزيه المعربة مع ترجمتها ";

std::string hex_of(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
    out += buf;
  }
  return out;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool wait_for_file(const fs::path& p, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class LomvarE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start()) << "no Xvfb";
    ASSERT_TRUE(x_.connect(server_.display()));
    char name[] = "/tmp/lomvar_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    char home[] = "/tmp/lomvar_e2e_home_XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    home_ = home;
  }
  void TearDown() override {
    if (running(app_)) wait_exit(app_, 0);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    fs::remove_all(home_, ec);
  }

  // Starts the program (with arguments, which it ignores) and waits for its main window. Its
  // settings and picks live in a folder of the test's own, so that neither what the user chose
  // nor what another test left there changes what the program does.
  uint32_t start_lomvar() {
    app_ = spawn({LOMVAR_BIN, "ignored", "arguments"},
                 {"DISPLAY=" + server_.display(), "QT_QPA_PLATFORM=xcb",
                  "LSAN_OPTIONS=suppressions=" LSAN_SYSTEM_SUPP,
                  "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                  "XDG_DATA_HOME=" + (home_ / "data").string(),
                  "XDG_STATE_HOME=" + (home_ / "state").string()},
                 dir_.string());
    if (app_.pid < 0) return 0;
    const uint32_t w = x_.wait_for_window("Lomvar", kWaitMs);
    if (w) xdotool(server_.display(), {"windowfocus", "--sync", std::to_string(w)});
    return w;
  }

  // Why start_lomvar() found no main window, for the failure message.
  std::string no_window() const {
    std::string titles;
    for (const std::string& t : x_.visible_titles()) titles += " \"" + t + "\"";
    return std::string(running(app_) ? "the program runs" : "the program has ended") +
           "; windows shown:" + titles;
  }

  int key(const std::string& keys) { return xdotool(server_.display(), {"key", keys}); }

  // Waits for the window (a box or dialog) and gives it the keyboard focus, as clicking it
  // would; without a window manager the focus may reach it only after it is shown.
  bool focus(const std::string& title) {
    const uint32_t w = x_.wait_for_window(title, kWaitMs);
    return w && xdotool(server_.display(), {"windowfocus", "--sync", std::to_string(w)}) == 0;
  }
  int type(const std::string& text) {
    return xdotool(server_.display(), {"type", "--delay", "20", text});
  }

  // Exit through the window's context menu (its last item).
  void choose_exit(uint32_t window) {
    const std::vector<uint32_t> before = x_.popups();
    xdotool(server_.display(),
            {"mousemove", "--window", std::to_string(window), "300", "330", "click", "3"});
    EXPECT_NE(x_.wait_for_new_popup(before, kWaitMs), 0u) << "no context menu opened";
    key("Up");
    key("Return");
  }

  XServer server_;
  XClient x_;
  Child app_;
  fs::path dir_;
  fs::path home_;
};

TEST_F(LomvarE2E, TypeTranslateSaveThenExitAskedAndTheCloseBoxEndsWithZero) {
  const uint32_t w = start_lomvar();
  ASSERT_NE(w, 0u) << "main window not shown: " << no_window();
  int width = 0, height = 0;
  ASSERT_TRUE(x_.size(w, width, height));
  EXPECT_EQ(width, 444);  // no window manager: the outer size is the window's own
  EXPECT_EQ(height, 394);
  int min_w, min_h, max_w, max_h;
  ASSERT_TRUE(x_.size_hints(w, min_w, min_h, max_w, max_h));
  EXPECT_EQ(min_w, max_w);  // not resizable
  EXPECT_EQ(min_h, max_h);
  EXPECT_GT(max_w, 0);

  ASSERT_EQ(type("salam"), 0);
  ASSERT_EQ(key("ctrl+t"), 0);
  ASSERT_EQ(key("ctrl+s"), 0);
  ASSERT_TRUE(focus("Do you want to save Franco text or arabic text"));
  key("Return");  // Yes, the default: the Arabic text
  ASSERT_TRUE(focus("Save Arabic File"));
  const fs::path out = dir_ / "arabic.txt";
  type(out.string());
  key("Return");
  ASSERT_TRUE(wait_for_file(out, kWaitMs));
  ASSERT_TRUE(x_.wait_until_gone("Save Arabic File", kWaitMs));
  EXPECT_EQ(hex_of(read_file(out)), "D3 C7 E1 C7 E3");

  choose_exit(w);
  ASSERT_TRUE(focus("Close Lomvar"));
  key("n");  // No: nothing changes
  ASSERT_TRUE(x_.wait_until_gone("Close Lomvar", kWaitMs));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(running(app_));
  EXPECT_NE(x_.wait_for_window("Lomvar", 1000), 0u);

  ASSERT_TRUE(x_.close_window(w));
  EXPECT_EQ(wait_exit(app_, kWaitMs), 0);
  // Nothing but the saved file: no table or other file was created.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir_)) files.push_back(e.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"arabic.txt"});
}

TEST_F(LomvarE2E, ExitAnsweredYesEndsWithZero) {
  const uint32_t w = start_lomvar();
  ASSERT_NE(w, 0u) << no_window();
  choose_exit(w);
  ASSERT_TRUE(focus("Close Lomvar"));
  key("Return");  // Yes
  EXPECT_EQ(wait_exit(app_, kWaitMs), 0);
}

// The same on a desktop: a real window manager draws frames and titles and moves the focus, and
// other programs run beside the translator.
class LomvarOnADesktop : public LomvarE2E {
 protected:
  void SetUp() override {
    LomvarE2E::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(x_.start_window_manager(server_.display())) << "openbox did not start";
  }
  void TearDown() override {
    if (running(other_)) wait_exit(other_, 0);
    LomvarE2E::TearDown();
  }

  // Activates a window the way a click on it would, and waits for it.
  bool activate(uint32_t window) {
    return xdotool(server_.display(), {"windowactivate", "--sync", std::to_string(window)}) == 0;
  }

  // Saves a box through the program's own Save command (Yes: the Arabic box) and returns the
  // file's bytes as hex.
  std::string saved(bool arabic, const std::string& name) {
    key("ctrl+s");
    if (!focus("Do you want to save Franco text or arabic text")) return "<no question>";
    key(arabic ? "Return" : "n");
    const char* dialog = arabic ? "Save Arabic File" : "Save Franco File";
    if (!focus(dialog)) return "<no dialog>";
    const fs::path out = dir_ / name;
    type(out.string());
    key("Return");
    // The program replaces a file by a rename: once it is there, it is whole.
    if (!wait_for_file(out, kWaitMs) || !x_.wait_until_gone(dialog, kWaitMs)) {
      return "<not saved>";
    }
    return hex_of(read_file(out));
  }

  Child other_;
};

// Keys typed into another program are that program's: they reach it and leave the translator's
// boxes alone. Back in the translator, Delete empties both boxes and Ctrl+Z brings them back.
TEST_F(LomvarOnADesktop, KeysOfAnotherProgramStayThereAndDeleteCanBeUndone) {
  const uint32_t w = start_lomvar();
  ASSERT_NE(w, 0u) << no_window();
  ASSERT_TRUE(activate(w));
  ASSERT_EQ(type("salam"), 0);
  ASSERT_EQ(key("ctrl+t"), 0);

  const fs::path events = dir_ / "events.txt";
  other_ = spawn({"sh", "-c", "exec xev -event keyboard > " + events.string()},
                 {"DISPLAY=" + server_.display()}, dir_.string());
  const uint32_t xev = x_.wait_for_window("Event Tester", kWaitMs);
  ASSERT_NE(xev, 0u);
  ASSERT_TRUE(activate(xev));
  key("Delete");
  key("ctrl+s");
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  std::string seen;
  while (std::chrono::steady_clock::now() < until &&
         (seen.find("Delete") == std::string::npos || seen.find(", s)") == std::string::npos)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen = read_file(events);
  }
  EXPECT_NE(seen.find("(keysym 0xffff, Delete)"), std::string::npos) << seen;
  EXPECT_NE(seen.find("(keysym 0x73, s)"), std::string::npos) << seen;
  EXPECT_FALSE(x_.wait_for_window("Do you want to save Franco text or arabic text", 300));

  ASSERT_TRUE(activate(w));
  EXPECT_EQ(saved(false, "franco.txt"), "73 61 6C 61 6D");
  EXPECT_EQ(saved(true, "arabic.txt"), "D3 C7 E1 C7 E3");
  ASSERT_TRUE(activate(w));
  key("Delete");
  EXPECT_EQ(saved(true, "deleted.txt"), "");
  key("ctrl+z");
  EXPECT_EQ(saved(false, "franco2.txt"), "73 61 6C 61 6D");
  EXPECT_EQ(saved(true, "arabic2.txt"), "D3 C7 E1 C7 E3");
}

// The help and letter windows belong to the main window: after a click on it both are still
// above it, and Help brings the open help window to the front.
TEST_F(LomvarOnADesktop, HelpWindowsStayAboveTheMainWindowAfterAClickOnIt) {
  const uint32_t w = start_lomvar();
  ASSERT_NE(w, 0u) << no_window();
  ASSERT_TRUE(activate(w));
  key("F1");
  const uint32_t help = x_.wait_for_window("Help Window", kWaitMs);
  ASSERT_NE(help, 0u);
  // The help window's button btn3 (100 x 30 at 71, 130) opens the letter window.
  xdotool(server_.display(),
          {"mousemove", "--window", std::to_string(help), "121", "145", "click", "1"});
  const uint32_t letters = x_.wait_for_window(kLetterWindowTitle, kWaitMs);
  ASSERT_NE(letters, 0u) << "the letter window did not open";
  EXPECT_EQ(x_.transient_for(help), w);
  EXPECT_EQ(x_.transient_for(letters), w);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  const auto wait_for = [&](const std::function<bool()>& done) {
    while (!done() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };
  // The program activates the new window; the click on the main window comes after that.
  ASSERT_TRUE(wait_for([&] { return x_.active_window() == letters; }));

  // The main window to the top left corner, where the help windows (centred) leave it uncovered.
  xdotool(server_.display(), {"windowmove", std::to_string(w), "0", "0"});
  int x = -1, y = -1;
  ASSERT_TRUE(wait_for([&] { return x_.position(w, x, y) && x <= 50 && y <= 50; }))
      << "the main window did not move";
  xdotool(server_.display(),
          {"mousemove", "--window", std::to_string(w), "100", "200", "click", "1"});
  ASSERT_TRUE(wait_for([&] { return x_.active_window() == w; }))
      << "the click did not reach the main window";
  const std::vector<uint32_t> order = x_.stacking_order();
  const auto level = [&](uint32_t window) {
    return std::find(order.begin(), order.end(), window) - order.begin();
  };
  ASSERT_LT(level(help), static_cast<long>(order.size()));
  ASSERT_LT(level(letters), static_cast<long>(order.size()));
  EXPECT_LT(level(w), level(help));
  EXPECT_LT(level(w), level(letters));

  key("F1");  // Help again: the open help window comes to the front and takes the keys
  EXPECT_TRUE(wait_for([&] { return x_.active_window() == help; }));
  const std::vector<uint32_t> after = x_.stacking_order();
  EXPECT_EQ(after.empty() ? 0u : after.back(), help);
}

// Escape leaves a run of questions with the output as it was; F1, Escape, Alt+F, F10, Alt+H and
// Ctrl+Q work from the keyboard.
TEST_F(LomvarOnADesktop, EscapeCancelsTheQuestionsAndTheKeyboardReachesEveryCommand) {
  const uint32_t w = start_lomvar();
  ASSERT_NE(w, 0u) << no_window();
  ASSERT_TRUE(activate(w));
  ASSERT_EQ(type("uz"), 0);
  key("ctrl+t");
  const std::string q_u = " \u0648= \u0644\u0627 , \u0627\u0646\u062A = \u0646\u0639\u0645 ";
  ASSERT_TRUE(focus(q_u)) << "no question for u";
  key("Escape");
  EXPECT_TRUE(x_.wait_until_gone(q_u, kWaitMs));
  EXPECT_FALSE(x_.wait_for_window("\u0632 = \u0644\u0627 , \u0630 = \u0646\u0639\u0645 ", 500));
  EXPECT_EQ(saved(true, "cancelled.txt"), "");
  EXPECT_EQ(saved(false, "input.txt"), "75 7A");

  ASSERT_TRUE(activate(w));
  key("F1");
  const uint32_t help = x_.wait_for_window("Help Window", kWaitMs);
  ASSERT_NE(help, 0u);
  ASSERT_TRUE(activate(help));
  key("Escape");
  EXPECT_TRUE(x_.wait_until_gone("Help Window", kWaitMs));

  // Each key opens a menu whose first item (Return) shows the named box; it is then closed.
  const struct {
    const char* keys;
    const char* box;
    const char* answer;
    const char* then;  // a dialog that follows the answer, closed with Escape; "" for none
  } menus[] = {
      {"alt+f", "Do you want to save Franco text or arabic text", "n", "Save Franco File"},
      {"F10", "Do you want to save Franco text or arabic text", "n", "Save Franco File"},
      {"alt+h", "About Lomvar", "Return", ""},
  };
  for (const auto& m : menus) {
    SCOPED_TRACE(m.keys);
    ASSERT_TRUE(activate(w));
    const std::vector<uint32_t> before = x_.popups();
    key(m.keys);
    ASSERT_NE(x_.wait_for_new_popup(before, kWaitMs), 0u) << "no menu opened";
    key("Return");
    ASSERT_TRUE(focus(m.box)) << "no menu opened";
    key(m.answer);
    const std::string last = *m.then ? m.then : m.box;
    if (*m.then) {
      ASSERT_TRUE(focus(m.then));
      key("Escape");
    }
    ASSERT_TRUE(x_.wait_until_gone(last, kWaitMs));
  }

  ASSERT_TRUE(activate(w));
  key("ctrl+q");
  ASSERT_TRUE(focus("Close Lomvar"));
  key("Return");
  EXPECT_EQ(wait_exit(app_, kWaitMs), 0);
}

// The program run from a shell without any display: its output (stdout and stderr) and status.
struct ProgramRun {
  std::string output;
  int status;
};
ProgramRun run_without_display(const std::string& args) {
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " LOMVAR_BIN " " +
                          args + " 2>&1 </dev/null";
  ProgramRun r{"", -1};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(LomvarCommandLine, AnswersWithoutADisplayAndFailsWithOneLineWhenItNeedsOne) {
  const struct {
    const char* args;
    int status;
    const char* output_starts;
  } cases[] = {
      {"--help", 0, "Usage: lomvar [--help | --version]\n"},
      {"ignored --version", 0, "lomvar 1.0.0\nFree software under the MIT licence"},
      {"", 1, "lomvar: cannot open the display \"\""},
      {"ignored arguments", 1, "lomvar: cannot open the display \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun r = run_without_display(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output.rfind(c.output_starts, 0), 0u) << r.output;
    if (c.status != 0) {
      EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
  }
}

}  // namespace
}  // namespace lomvar::xtest
