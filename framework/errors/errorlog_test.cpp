/*
 * Checks the HTML error log byte for byte and the stop boxes that go with it. The ErrorLog tests
 * mostly raise a fatal error through raise_fatal, then compare the file at log_path() with text
 * built from kHead and the closing tags, and the boxes recorded in boxes_ with the plain form of
 * the same message. A few call the html_ functions directly to pin down single lines and handles.
 * The ErrorLogPlace tests make no report: they check which folder and file name are chosen. The
 * log name and state name are process-wide, so a test that changes them outside the fixture has to
 * put them back.
 */
#include "framework/errors/errorlog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <tuple>

#include "framework/core/eval.h"
#include "framework/core/frames.h"
#include "framework/errors/error_road_test_support.h"
#include "platform/process/process.h"

namespace zb {
namespace {

using testing::ErrorRoadTest;
using testing::kStep120;
using testing::main_piece;

// Has to stay above kHead: both strings are built at start-up in order of definition, and kHead
// copies this one.
const std::string kStyle =
    "<style> body{ font-family: sans-serif;background-color: #ffffff;font-size: 75%;color: "
    "#000000;}h1{font-family: sans-serif;font-size: 150%;color: #0000cc;font-weight: "
    "bold;background-color: #f0f0f0;}.updated{font-family: sans-serif;color: #cc0000;font-size: "
    "110%;}.normaltext{font-family: sans-serif;font-size: 100%;color: #000000;font-weight: "
    "normal;text-transform: none;text-decoration: none;}</style>";

// The title stands twice, in TITLE and in H1. The first CR LF comes straight after "<BODY>" with
// no "<BR>"; the second line does end in "<BR>".
const std::string kHead = "<HTML><HEAD><TITLE>Runtime Errorlog File<br></TITLE></HEAD>" + kStyle +
                          "<BODY>\r\n<H1 Align=Center>Runtime Errorlog File<br></H1><BR>\r\n";

using Stamp = std::tuple<int, int, int, int, int, int>;

// Year first, so that tuple comparison follows time order: {25,12,31,23,59,59} sorts before
// {26,1,1,0,0,0}. The year is cut to two digits because the log line has no more.
Stamp stamp_of(const platform::process::DateTime& t) {
  return {t.year % 100, t.month, t.day, t.hour, t.minute, t.second};
}

class ErrorLog : public ErrorRoadTest {
 protected:
  // Raises `e` as a fatal error and returns the date/time line the entry got, after checking
  // its form and that it was taken while the report ran.
  std::string report(const ErrorRecord& e) {
    // The entry's time cannot be predicted, so it is bracketed by two clock readings. Both
    // comparisons below allow equality because stamps have whole seconds and a report usually
    // starts and ends within one.
    Stamp before = stamp_of(platform::process::now());
    EXPECT_EQ(raise_fatal(e), 1);
    Stamp after = stamp_of(platform::process::now());
    std::string log = read(log_path());
    std::smatch m;
    static const std::regex kLine(
        "<p class=\"updated\">Date: (\\d\\d)/(\\d\\d)/(\\d\\d)  Time: (\\d\\d):(\\d\\d):(\\d\\d)"
        "<BR>\r\n");
    // An earlier report in the same file has a matching line too. The loop runs through all of
    // them and keeps the last, which belongs to the report just appended.
    std::string last;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kLine);
         it != std::sregex_iterator(); ++it)
      m = *it, last = m.str(0);
    EXPECT_FALSE(last.empty()) << log;
    // EXPECT_FALSE does not stop the function, and std::stoi throws on the empty groups of a match
    // that never happened.
    if (last.empty()) return "";
    // The line reads MM/DD/YY, so group 3, the year, goes first to fit the order of Stamp.
    Stamp got{std::stoi(m[3]), std::stoi(m[1]), std::stoi(m[2]),
              std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])};
    EXPECT_LE(before, got);
    EXPECT_LE(got, after);
    return last;
  }
};

TEST_F(ErrorLog, NewFileThenASecondReportAppendedAfterTheClosingTags) {
  testing::register_translator_rows();
  std::string first, second;
  {
    FrameGuard main("MAIN", 3);
    FrameGuard translate("MYTRANSLATE", 172);
    first = report(arg_error("+"));
  }
  // The text "Error Details:" is passed with its own CR LF, which is not a trailing blank, so
  // "<BR>" lands on a line by itself.
  const std::string entry1 = first + "Error BASE/1081  Argument error: +</p><BR>\r\n" +
                             "Error Details:\r\n<BR>\r\n" +
                             main_piece(kStep120, "MYTRANSLATE()", 172) + "<BR>\r\n";
  EXPECT_EQ(read(log_path()), kHead + "<HR>\r\n" + entry1 + "<HR>\r\n</BODY></HTML>");

  {
    FrameGuard translate("MYTRANSLATE", 400);  // offset 348: in no step
    ErrorRecord e = generic_error(EG_OPEN, 1001, "Open error", "");
    e.filename = "C:\\DATA\\X.DBF";
    e.oscode = 2;
    second = report(e);
  }
  const std::string entry2 =
      second + "Error BASE/1001  Open error: C:\\DATA\\X.DBF (DOS Error 2)</p><BR>\r\n" +
      "Error Details:\r\n<BR>\r\n";
  // The second entry follows the first closing tags directly, with no new head and no rule in
  // front of it.
  EXPECT_EQ(read(log_path()), kHead + "<HR>\r\n" + entry1 + "<HR>\r\n</BODY></HTML>" + entry2 +
                                  "<HR>\r\n</BODY></HTML>");
  // Fatal on purpose: boxes_[1] is read next and must exist.
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].text,
            "Error BASE/1001  Open error: C:\\DATA\\X.DBF (DOS Error 2)\r\n\r\nError Details:\r\n");
}

TEST_F(ErrorLog, HeadStyleBlockIsOneLineOf402Characters) {
  int h = html_ini(log_path(), "T");
  ASSERT_GT(h, 0);
  html_end(h);
  std::string log = read(log_path());
  // A plain title without "<br>" shows that the head takes the caller's title in both places
  // rather than a fixed one.
  const std::string open = "<HTML><HEAD><TITLE>T</TITLE></HEAD>";
  ASSERT_EQ(log.compare(0, open.size(), open), 0) << log;
  size_t body = log.find("<BODY>\r\n");
  ASSERT_NE(body, std::string::npos);
  std::string style = log.substr(open.size(), body - open.size());
  EXPECT_EQ(style.size(), 402u);
  EXPECT_EQ(style, kStyle);
  EXPECT_EQ(log.substr(body), "<BODY>\r\n<H1 Align=Center>T</H1><BR>\r\n</BODY></HTML>");
}

TEST_F(ErrorLog, LinesLoseTrailingBlanksOnlyAndUnknownHandlesAreIgnored) {
  // A framework path: "\" separators name the same file.
  std::string framework_path = log_path();
  // The character at dir_.size() is the separator between the folder and the file name; only that
  // one is changed, so read(log_path()) below still finds the file.
  framework_path[dir_.size()] = '\\';
  Value name(framework_path), title("T");
  int h = static_cast<int>(HTML_INI(std::vector<Value>{name, title}).integer());
  ASSERT_GT(h, 0);
  html_linetext(h, "  two\r\nlines  \r\n   ");
  html_linetext(h, "");
  html_line(h);
  ::testing::internal::CaptureStdout();
  // Handle 1 passes the "greater than 0" test, so only the check that the log itself opened it can
  // turn it away. It is also the descriptor number of standard output, hence the capture.
  html_linetext(1, "not for standard output");  // not a handle the log opened
  html_end(1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  html_end(h);
  html_linetext(h, "after the end");  // closed: nothing is written
  html_end(h);
  std::string log = read(log_path());
  // 11 is the length of "</H1><BR>" plus CR LF (5 + 4 + 2), so the comparison starts right after
  // the head. The three final spaces of the first text are gone, while its leading spaces, the
  // blanks before its inner CR LF and that CR LF remain; the empty text leaves a bare "<BR>".
  EXPECT_EQ(log.substr(log.find("</H1><BR>\r\n") + 11),
            "  two\r\nlines  \r\n<BR>\r\n<BR>\r\n<HR>\r\n</BODY></HTML>");
}

TEST_F(ErrorLog, LoggingSwitchOffTouchesNoFileButStillShowsTheBox) {
  // The call returns the switch as it was, so ".T." also proves that logging was on when the test
  // began.
  EXPECT_EQ(eval("_SETERRORLOG(.F.)").display(), ".T.");
  EXPECT_EQ(html_errorlog(), -1);
  EXPECT_EQ(html_ini(log_path(), "T"), -1);
  EXPECT_EQ(raise_fatal(arg_error("+")), 1);
  EXPECT_FALSE(platform::files::file_exists(log_path()));
  // One box in all: html_ini above returned -1 without showing its "Error" box, because the switch
  // was off rather than the creation refused.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Runtime Error");
  EXPECT_EQ(boxes_[0].text, "Error BASE/1081  Argument error: +\r\n\r\nError Details:\r\n");
}

TEST_F(ErrorLog, UncreatableLogShowsItsOwnBoxThenTheReport) {
  // The folder does not exist, so creation fails. The box must repeat the name exactly as set,
  // backslashes included, and a name set explicitly must not get its folder created.
  const std::string name = dir_ + "\\missing\\ErrorLog.htm";
  set_error_log_file(name);
  EXPECT_EQ(raise_fatal(arg_error("+")), 1);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].title, "Error");
  EXPECT_EQ(boxes_[0].text, "Can`t open errorlog file " + name);
  EXPECT_EQ(boxes_[1].title, "Runtime Error");
  EXPECT_EQ(boxes_[1].text, "Error BASE/1081  Argument error: +\r\n\r\nError Details:\r\n");
  EXPECT_FALSE(platform::files::file_exists(dir_ + "/missing"));
}

TEST_F(ErrorLog, ExistingLogThatCannotBeOpenedIsSkippedSilently) {
  // A folder at the log's name makes the name exist, so the log is opened rather than created.
  // That failure brings no "Error" box, unlike a failed creation.
  ASSERT_EQ(::mkdir(log_path().c_str(), 0755), 0);  // exists, but cannot be opened for writing
  EXPECT_EQ(raise_fatal(arg_error("+")), 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Runtime Error");
}

TEST_F(ErrorLog, ThreeProcessesReportingAtOnceLoseNoReport) {
  constexpr int kWriters = 3, kReports = 200;
  std::vector<pid_t> kids;
  for (int w = 0; w < kWriters; ++w) {
    // The children share the log path set up by the fixture, so all three compete to create the
    // file, write its head and append to it.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // raise_fatal stands on the left of "&&" in the loop, so the remaining reports are still
      // made after one has failed.
      bool all = true;
      for (int n = 0; n < kReports; ++n)
        all = raise_fatal(generic_error(
                  EG_ARG, 1081, "w" + std::to_string(w) + "-" + std::to_string(n), "")) == 1 &&
              all;
      ::_exit(all ? 0 : 1);
    }
    kids.push_back(pid);
  }
  // Every child must have ended before the log is read, or late entries would be missing from the
  // count.
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string log = read(log_path());
  // 6 is the length of "<HR>" plus CR LF. Only one head may exist: a second one written by a
  // racing process would stay in `body` and stop the matching loop.
  ASSERT_EQ(log.compare(0, kHead.size() + 6, kHead + "<HR>\r\n"), 0) << log.substr(0, 600);
  static const std::regex kEntry(
      "<p class=\"updated\">Date: \\d\\d/\\d\\d/\\d\\d  Time: \\d\\d:\\d\\d:\\d\\d<BR>\r\n"
      "Error BASE/1081  w(\\d)-(\\d+)</p><BR>\r\nError Details:\r\n<BR>\r\n<HR>\r\n"
      "</BODY></HTML>");
  std::string body = log.substr(kHead.size() + 6);
  std::set<std::string> seen;
  std::smatch m;
  // match_continuous ties each match to the start of what is left. Without it the search would
  // skip over a torn or interleaved entry, and the test would pass on a damaged log.
  while (std::regex_search(body, m, kEntry, std::regex_constants::match_continuous)) {
    // Must come before `body` is reassigned, because `m` holds iterators into it.
    seen.insert(m.str(1) + "-" + m.str(2));
    body = m.suffix();
  }
  EXPECT_EQ(body, "") << "left after " << seen.size() << " whole reports";
  // 3 writers times 200 reports gives 600 different "writer-number" pairs; a set is used so that
  // an entry written twice cannot make up for a lost one.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kReports));
}

TEST_F(ErrorLog, TextsFromTheErrorAreEscapedButTheBoxShowsThemAsTheyAre) {
  ErrorRecord e = generic_error(EG_OPEN, 1001, "<script>alert(\"x\")</script> & co", "");
  e.filename = "C:\\A&B\\<X>.DBF";
  EXPECT_EQ(raise_fatal(e), 1);
  const std::string escaped =
      "Error BASE/1001  &lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; co: "
      "C:\\A&amp;B\\&lt;X&gt;.DBF</p><BR>\r\nError Details:\r\n<BR>\r\n<HR>\r\n</BODY></HTML>";
  std::string log = read(log_path());
  // Guards the subtraction below, which would wrap around to a huge unsigned offset if the log
  // were shorter than the expected tail.
  ASSERT_GE(log.size(), escaped.size());
  EXPECT_EQ(log.substr(log.size() - escaped.size()), escaped);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text,
            "Error BASE/1001  <script>alert(\"x\")</script> & co: C:\\A&B\\<X>.DBF\r\n\r\n"
            "Error Details:\r\n");
}

// A peer's text in the failing operation keeps the message one line in the log and the box.
TEST_F(ErrorLog, ControlCharactersInTheMessageAreShownEscaped) {
  // The CR LF would otherwise start a line that looks like a new entry's date, and the escape
  // character could act on a terminal.
  EXPECT_EQ(raise_fatal(no_function_error("EVIL\r\nDate: forged\x1b[2J")), 1);
  const std::string log = read(log_path());
  EXPECT_NE(log.find("Undefined function: EVIL\\r\\nDate: forged\\x1b[2J</p><BR>\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text.find('\x1b'), std::string::npos);
  EXPECT_EQ(boxes_[0].text.find("\r\nDate"), std::string::npos) << boxes_[0].text;
}

// A symbolic link at the log's name is followed in a private folder and refused in a folder
// that other users can write (where it is not the owner's own doing); a dangling one there
// brings the "cannot open" box instead of creating the file it points at.
TEST_F(ErrorLog, SymbolicLinkIsFollowedOnlyInAPrivateFolder) {
  struct Case {
    mode_t folder_mode;
    bool target_exists;
    // Whether the report must arrive in the link's target; when false, the target has to stay
    // exactly as it was.
    bool followed;
    // Expected stop boxes: 1 is the report alone, 2 adds the "Error" box of a failed creation. An
    // existing target makes the log count as present, so a refused open is silent; a dangling link
    // counts as no file and takes the creation path.
    size_t boxes;
  } cases[] = {{0700, true, true, 1}, {0777, true, false, 1}, {01777, false, false, 2}};
  const std::string target = dir_ + "/elsewhere.htm";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder_mode);
    const std::string folder = dir_ + "/logs";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // mkdir's mode is reduced by the umask, which would normally remove write permission for
    // others, so the exact mode is set separately.
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    ::unlink(target.c_str());
    if (c.target_exists) {
      ASSERT_TRUE(platform::files::append_file(target, "old").ok);
    }
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/ErrorLog.htm").c_str()), 0);
    set_error_log_file(folder + "/ErrorLog.htm");
    // The recorder keeps boxes from earlier cases, and the count below is for this case alone.
    boxes_.clear();
    EXPECT_EQ(raise_fatal(arg_error("+")), 1);
    std::string now = read(target);
    if (c.followed) {
      EXPECT_NE(now.find("Argument error: +</p>"), std::string::npos) << now;
    } else {
      EXPECT_EQ(now, c.target_exists ? "old" : "");
    }
    EXPECT_EQ(platform::files::file_exists(target), c.target_exists);
    EXPECT_EQ(boxes_.size(), c.boxes);
    // Frees the name for the next case's mkdir. Only the link is deleted with the folder, not its
    // target, which is why each case also unlinks the target at its start.
    std::system(("rm -rf '" + folder + "'").c_str());
  }
}

TEST(ErrorLogPlace, TheProgramFolderWhenWritableElseTheUsersStateFolder) {
  // The first row shows that a writable program folder wins even when both other places are
  // usable; in the last row neither the empty nor the null path counts, so the program folder
  // comes back although it cannot be written.
  const struct {
    bool writable;
    const char *state, *home, *folder;
  } cases[] = {
      {true, "/s", "/h", "/opt/zb/bin"},
      {false, "/s", "/h", "/s/zb"},
      {false, nullptr, "/h", "/h/.local/state/zb"},
      {false, "relative", "/h", "/h/.local/state/zb"},  // not absolute: ignored
      {false, "", nullptr, "/opt/zb/bin"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_log_folder("/opt/zb/bin", c.writable, c.state, c.home, "zb"), c.folder)
        << c.writable << " " << (c.state ? c.state : "-") << " " << (c.home ? c.home : "-");
  }
  EXPECT_EQ(error_log_folder("/opt/zb/bin", false, "/s", "/h", "lomvar"), "/s/lomvar");
}

TEST(ErrorLogPlace, ANameSetExplicitlyStaysAsGivenAndTheDefaultIsTheProgramsFolder) {
  set_error_log_file("/somewhere/else/Log.htm");
  // A new state name may move only a default log, so the explicit name must survive it.
  set_error_log_state_name("lomvar");
  EXPECT_EQ(error_log_file(), "/somewhere/else/Log.htm");
  set_error_log_file("");  // the test program's folder can be written: the default stays there
  EXPECT_EQ(error_log_file(), platform::process::program_folder() + "\\ErrorLog.htm");
  EXPECT_FALSE(error_log_moved());
  // The state name outlives the test, so the starting value is put back for those that follow.
  set_error_log_state_name("zb");
}

}  // namespace
}  // namespace zb
