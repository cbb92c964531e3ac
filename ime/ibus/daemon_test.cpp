// The engine as applications meet it: the real ibus-daemon on a private session bus starts
// ibus-engine-lomvar from its component file, and an input context sends it keys.
#include <gtest/gtest.h>
#include <ibus.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ime/ibus/ibus_session.h"

namespace lomvar::ime::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Output of a command run by the shell.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// What lomvar-convert gives for `input`, with the personal lexicon of the daemon's user.
std::string convert(const DaemonSession& s, const std::string& input,
                    const std::string& options = "") {
  fs::path in = fs::path(s.dir()) / "convert.in";
  std::ofstream(in, std::ios::binary) << input;
  return run("XDG_DATA_HOME='" + s.data_home() + "' '" ZB_BIN_DIR "/lomvar-convert' " + options +
             " <'" + in.string() + "'");
}

std::vector<std::string> split_tabs(std::string line) {
  while (!line.empty() && line.back() == '\n') line.pop_back();
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
    out.push_back(line.substr(at, tab - at));
  out.push_back(line.substr(at));
  return out;
}

std::vector<std::string> split_blanks(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

class IbusDaemon : public ::testing::Test {
 protected:
  // `prepare` runs before the engine starts, with the session's folder.
  void start(const std::string& components, std::map<std::string, std::string> env = {},
             const std::function<void(const fs::path&)>& prepare = {}) {
    session_ = std::make_unique<DaemonSession>(components, std::move(env));
    if (prepare) prepare(session_->dir());
    std::string error;
    ASSERT_TRUE(session_->wait_ready(seconds(20), &error)) << error;
    client_ = std::make_unique<Client>(*session_);
    ASSERT_NE(client_->context(), nullptr);
    ASSERT_TRUE(client_->use_engine("lomvar", seconds(20), &error))
        << error << "\n"
        << slurp(fs::path(session_->dir()) / "daemon.log");
  }
  void SetUp() override {
    if (!::testing::Test::IsSkipped() &&
        std::string(test_info_name()).find("Installed") == std::string::npos)
      start(LOMVAR_BUILD_COMPONENTS);
  }
  static const char* test_info_name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    client_.reset();
    session_.reset();
  }

  std::unique_ptr<DaemonSession> session_;
  std::unique_ptr<Client> client_;
};

// The three lines commit what lomvar-convert gives for them; a word may differ only for one
// of its own candidates (the engine sees only the words before it, the converter the line).
TEST_F(IbusDaemon, RunningTextCommitsWhatTheConverterGives) {
  Client& c = *client_;
  for (const std::string line :
       {"enta fen? ana hena.", "3andi exam bokra 2 el sob7", "ezayak ya 7abibi, 3amel eh?"}) {
    c.text.clear();
    c.type(line + "\n");
    ASSERT_TRUE(run_until([&] { return !c.text.empty() && c.text.back() == '\n'; }, seconds(10)));
    const std::string expected = convert(*session_, line + "\n");
    if (c.text == expected) continue;
    // Not the same: each differing word must be among the candidates of a Franco word of the
    // line (alone, or joined to the article before it).
    std::vector<std::string> got = split_blanks(c.text), want = split_blanks(expected),
                             franco = split_blanks(line);
    ASSERT_EQ(got.size(), want.size()) << c.text << " / " << expected;
    std::string pieces;
    for (size_t i = 0; i < franco.size(); ++i) {
      pieces += franco[i] + "\n";
      if (i + 1 < franco.size()) pieces += franco[i] + " " + franco[i + 1] + "\n";
    }
    const std::string lists = convert(*session_, pieces, "--latin-punctuation --candidates 9");
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] == want[i]) continue;
      bool both = false;
      std::istringstream in(lists);
      for (std::string l; std::getline(in, l);) {
        auto cands = split_tabs(l);
        auto has = [&](std::string w) {
          for (const char* p : {"؟", "،", ".", "?", ","})
            if (w.size() > strlen(p) && w.compare(w.size() - strlen(p), strlen(p), p) == 0)
              w.resize(w.size() - strlen(p));
          return std::find(cands.begin(), cands.end(), w) != cands.end();
        };
        both = both || (has(got[i]) && has(want[i]));
      }
      EXPECT_TRUE(both) << "word " << i << ": " << got[i] << " for " << want[i];
    }
  }
}

// While `bokra` is typed the preedit shows its best spelling and the list the converter's;
// Down + Space commits the second, and the pick is in the personal lexicon that lomvar-convert
// reads too.
TEST_F(IbusDaemon, CandidatesAndAPickThatIsRecorded) {
  Client& c = *client_;
  c.type("bokra");
  const std::string best = convert(*session_, "bokra\n");
  std::vector<std::string> expected = split_tabs(convert(*session_, "bokra\n", "--candidates 9"));
  ASSERT_TRUE(run_until([&] { return c.table_visible && !c.candidates.empty(); }, seconds(5)));
  EXPECT_TRUE(c.preedit_visible);
  EXPECT_EQ(c.preedit + "\n", best);
  // The converter's spellings, the best first; the others ranked as in the line (the window's
  // order), which may differ from the order of the word alone.
  ASSERT_FALSE(c.candidates.empty());
  EXPECT_EQ(c.candidates[0] + "\n", best);
  std::vector<std::string> shown = c.candidates;
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(c.cursor, 0u);
  EXPECT_TRUE(c.text.empty());
  ASSERT_GE(expected.size(), 2u);
  const std::string second = c.candidates[1];

  EXPECT_TRUE(c.press(IBUS_KEY_Down));
  EXPECT_TRUE(run_until([&] { return c.cursor == 1 && c.preedit == second; }, seconds(5)));
  EXPECT_TRUE(c.press(IBUS_KEY_space));
  EXPECT_TRUE(run_until([&] { return c.text == second + " "; }, seconds(5))) << c.text;
  EXPECT_FALSE(c.table_visible);
  const fs::path lexicon = fs::path(session_->data_home()) / "lomvar" / "personal.tsv";
  EXPECT_NE(slurp(lexicon).find("bokra\t" + second + "\t"), std::string::npos) << slurp(lexicon);
  EXPECT_EQ(convert(*session_, "bokra\n"), second + "\n");

  // Alt+3 picks the third of the list straight away.
  c.text.clear();
  c.type("tamam");
  ASSERT_TRUE(run_until([&] { return c.candidates.size() >= 3; }, seconds(5)));
  const std::string third = c.candidates[2];
  EXPECT_TRUE(c.press('3', IBUS_MOD1_MASK));
  EXPECT_TRUE(run_until([&] { return c.text == third; }, seconds(5))) << c.text;
}

// The text already in the field (the application's surrounding text) is the context of the
// choice: "3amel" after "انت" reads as the converter reads "enta 3amel" (عامل; alone عمل).
TEST_F(IbusDaemon, TheTextBeforeTheCursorIsTheContext) {
  Client& c = *client_;
  std::string in_context = convert(*session_, "enta 3amel");
  in_context = in_context.substr(in_context.rfind(' ') + 1);
  const std::string alone = convert(*session_, "3amel");
  c.text = "انت ";
  c.type("3amel");
  EXPECT_TRUE(run_until([&] { return c.preedit == in_context; }, seconds(5)))
      << c.preedit << " (alone: " << alone << ")";
}

// The personal lexicon is shared: a pick made meanwhile by another program (here
// lomvar-convert --pick) ranks first in the engine, and the engine's own pick keeps it.
TEST_F(IbusDaemon, PicksOfOtherProgramsAreSeenAndKept) {
  Client& c = *client_;
  c.type("tamam");
  ASSERT_TRUE(run_until([&] { return c.candidates.size() >= 2; }, seconds(5)));
  const std::string other = c.candidates[1];
  c.press(IBUS_KEY_Escape);
  convert(*session_, "", "--pick tamam '" + other + "'");
  // The engine looks at the file at most twice a second: type the word again until it shows.
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    c.type("tamam");
    seen = c.preedit == other;
    c.press(IBUS_KEY_Escape);
    if (!seen) run_until([] { return false; }, std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(seen) << c.preedit;

  c.type("bokra");
  ASSERT_TRUE(run_until([&] { return c.candidates.size() >= 2; }, seconds(5)));
  const std::string second = c.candidates[1];
  c.press(IBUS_KEY_Down);
  c.press(IBUS_KEY_space);
  const std::string lexicon = slurp(fs::path(session_->data_home()) / "lomvar" / "personal.tsv");
  EXPECT_NE(lexicon.find("tamam\t" + other + "\t"), std::string::npos) << lexicon;
  EXPECT_NE(lexicon.find("bokra\t" + second + "\t"), std::string::npos) << lexicon;
}

// A click on a candidate in the panel (a panel of this test on the daemon) picks it.
TEST_F(IbusDaemon, AClickInThePanelPicksACandidate) {
  GError* err = nullptr;
  GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
      session_->address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  ASSERT_NE(conn, nullptr) << err->message;
  IBusPanelService* panel = ibus_panel_service_new(conn);
  GVariant* owner = g_dbus_connection_call_sync(
      conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", IBUS_SERVICE_PANEL, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      10000, nullptr, &err);
  ASSERT_NE(owner, nullptr) << err->message;
  g_variant_unref(owner);
  Client& c = *client_;
  // The focus again, so that the daemon tells the new panel which context has it.
  ibus_input_context_focus_out(c.context());
  ibus_input_context_focus_in(c.context());
  c.type("bokra");
  ASSERT_TRUE(run_until([&] { return c.candidates.size() >= 3; }, seconds(5)));
  const std::string third = c.candidates[2];
  ibus_panel_service_candidate_clicked(panel, 2, 1, 0);
  EXPECT_TRUE(run_until([&] { return c.text == third; }, seconds(5))) << c.text;
  ibus_object_destroy(IBUS_OBJECT(panel));
  g_object_unref(panel);
  g_dbus_connection_close_sync(conn, nullptr, nullptr);
  g_object_unref(conn);
}

TEST_F(IbusDaemon, EditingKeysArticleEnglishDigitsAndShortcuts) {
  Client& c = *client_;
  c.type("salamm");
  c.press(IBUS_KEY_BackSpace);
  c.press(IBUS_KEY_space);
  EXPECT_TRUE(run_until([&] { return c.text == "سلام "; }, seconds(5))) << c.text;

  c.text.clear();
  c.type("ahlan");
  EXPECT_TRUE(c.press(IBUS_KEY_Escape));
  EXPECT_TRUE(run_until([&] { return !c.preedit_visible && !c.table_visible; }, seconds(5)));
  EXPECT_TRUE(c.text.empty());

  // The focus moving away commits the word as shown, once.
  c.type("ahlan");
  const std::string shown = c.preedit;
  ASSERT_FALSE(shown.empty());
  ibus_input_context_focus_out(c.context());
  EXPECT_TRUE(run_until([&] { return c.text == shown; }, seconds(5))) << c.text;
  ibus_input_context_focus_in(c.context());
  c.type("ya ");
  ibus_input_context_focus_out(c.context());
  ibus_input_context_focus_in(c.context());
  c.press(IBUS_KEY_Return);
  EXPECT_TRUE(run_until([&] { return c.text == shown + "يا \n"; }, seconds(5))) << c.text;
  c.text.clear();

  // The article waits, then joins; digits and English stay as typed.
  c.type("el sob7 2024 exam");
  EXPECT_TRUE(c.press(IBUS_KEY_Return) == false);
  EXPECT_TRUE(run_until([&] { return c.text == "الصبح 2024 exam\n"; }, seconds(5))) << c.text;

  // Ctrl+C with nothing typed goes to the application, untouched.
  c.text.clear();
  const int commits = c.commits, passed = c.passed;
  EXPECT_FALSE(c.press('c', IBUS_CONTROL_MASK));
  c.drain();
  EXPECT_EQ(c.commits, commits);
  EXPECT_EQ(c.passed, passed + 1);
  EXPECT_TRUE(c.text.empty());

  // Shift+Space keeps the Latin; Latin mode, set from the property, passes every key.
  c.type("ya");
  c.press(IBUS_KEY_space, IBUS_SHIFT_MASK);
  EXPECT_TRUE(run_until([&] { return c.text == "ya "; }, seconds(5))) << c.text;
  ibus_input_context_property_activate(c.context(), "mode", PROP_STATE_UNCHECKED);
  EXPECT_TRUE(
      run_until([&] { return c.mode_label.find("Latin") != std::string::npos; }, seconds(5)))
      << c.mode_label;
  EXPECT_FALSE(c.press('a'));
  ibus_input_context_property_activate(c.context(), "mode", PROP_STATE_CHECKED);
  EXPECT_TRUE(
      run_until([&] { return c.mode_label.find("Word") != std::string::npos; }, seconds(5)));
  EXPECT_TRUE(c.press('a'));
}

// In a password field every key goes to the application as typed, and no pick is learnt.
TEST_F(IbusDaemon, PasswordFieldsGetTheKeysUntouched) {
  Client& c = *client_;
  c.type("bok");
  ibus_input_context_set_content_type(c.context(), IBUS_INPUT_PURPOSE_PASSWORD, 0);
  EXPECT_TRUE(run_until([&] { return !c.preedit_visible; }, seconds(5)));
  const int commits = c.commits;
  c.text.clear();
  for (guint k : {guint('s'), guint('3'), guint(IBUS_KEY_Down), guint(IBUS_KEY_space)})
    EXPECT_FALSE(c.press(k));
  EXPECT_FALSE(c.press('2', IBUS_MOD1_MASK));
  EXPECT_EQ(c.commits, commits);
  EXPECT_EQ(c.text, "s3 ");
  EXPECT_FALSE(fs::exists(fs::path(session_->data_home()) / "lomvar" / "personal.tsv"));
  ibus_input_context_set_content_type(c.context(), IBUS_INPUT_PURPOSE_FREE_FORM, 0);
  EXPECT_TRUE(c.press('s'));
}

// The user's settings name another key for the Latin as typed; the convention chosen in the
// window's Options menu is the engine's too.
TEST_F(IbusDaemon, SettingsOfTheEngineAndOfTheWindow) {
  TearDown();
  start(LOMVAR_BUILD_COMPONENTS, {}, [](const fs::path& dir) {
    fs::create_directories(dir / "config" / "lomvar");
    fs::create_directories(dir / "config" / "Lomvar");
    std::ofstream(dir / "config" / "lomvar" / "ibus-engine.conf")
        << "[Engine]\nLatinKey=Control+l\n";
    std::ofstream(dir / "config" / "Lomvar" / "Lomvar.conf")
        << "[General]\nConvention=maghrebi\nWordMode=true\n";
  });
  Client& c = *client_;
  c.type("ya");
  EXPECT_TRUE(c.press('l', IBUS_CONTROL_MASK));
  EXPECT_TRUE(run_until([&] { return c.text == "ya"; }, seconds(5))) << c.text;
  EXPECT_FALSE(c.press('l', IBUS_CONTROL_MASK));

  const std::string maghrebi = convert(*session_, "9abah\n", "--dialect maghrebi");
  const std::string egyptian = convert(*session_, "9abah\n", "--dialect egyptian");
  c.text.clear();
  c.type("9abah");
  EXPECT_TRUE(run_until([&] { return c.preedit + "\n" == maghrebi; }, seconds(5)))
      << c.preedit << " (egyptian: " << egyptian << ")";
  // Changed in the window: the engine follows at its next focus.
  c.press(IBUS_KEY_Escape);
  std::ofstream(fs::path(session_->dir()) / "config" / "Lomvar" / "Lomvar.conf")
      << "[General]\nConvention=egyptian\n";
  ibus_input_context_focus_out(c.context());
  ibus_input_context_focus_in(c.context());
  c.type("9abah");
  EXPECT_TRUE(run_until([&] { return c.preedit + "\n" == egyptian; }, seconds(5))) << c.preedit;
}
// A damaged model: the engine stays up and passes every key, the reason in its mode label.
TEST_F(IbusDaemon, DamagedModelPassesEveryKey) {
  TearDown();
  const fs::path bad = fs::temp_directory_path() / ("lomvar-bad-" + std::to_string(getpid()));
  std::ofstream(bad) << "not a model";
  start(LOMVAR_BUILD_COMPONENTS, {{"LOMVAR_WORDS_MODEL", bad.string()}});
  Client& c = *client_;
  EXPECT_NE(c.mode_label.find(bad.string()), std::string::npos) << c.mode_label;
  for (guint k : {guint('s'), guint('a'), guint('3'), guint(IBUS_KEY_space), guint(IBUS_KEY_Down)})
    EXPECT_FALSE(c.press(k));
  EXPECT_EQ(c.text, "sa3 ");
  EXPECT_EQ(c.commits, 0);
  EXPECT_NE(slurp(fs::path(session_->dir()) / "daemon.log").find("word mode is off"),
            std::string::npos);
  fs::remove(bad);
}

// `cmake --install` into a fresh prefix gives a component that the daemon starts from there,
// a prefix whose name holds a blank and what the shell and XML treat apart included.
TEST_F(IbusDaemon, InstalledIntoAFreshPrefix) {
  const fs::path prefix =
      fs::temp_directory_path() / ("lomvar prefix &\"$" + std::to_string(getpid()));
  fs::remove_all(prefix);
  const std::string log =
      run("cmake --install '" LOMVAR_BUILD_DIR "' --prefix '" + prefix.string() + "' 2>&1");
  const fs::path component = prefix / "share" / "ibus" / "component" / "lomvar.xml";
  ASSERT_TRUE(fs::exists(component)) << log;
  const std::string xml = slurp(component);
  // The daemon starting the engine from there is the proof that the path is written right.
  EXPECT_NE(xml.find("/libexec/ibus-engine-lomvar\" --ibus</exec>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<longname>Lomvar (Franco)</longname>"), std::string::npos);
  EXPECT_NE(xml.find("<language>ar</language>"), std::string::npos);
  EXPECT_TRUE(fs::exists(prefix / "share" / "lomvar" / "ibus-lomvar.svg"));
  start(component.parent_path().string());
  client_->type("salam ");
  EXPECT_TRUE(run_until([&] { return client_->text == "سلام "; }, seconds(5))) << client_->text;
  TearDown();
  fs::remove_all(prefix);
}

}  // namespace
}  // namespace lomvar::ime::testing
