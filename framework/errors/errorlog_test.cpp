#include "framework/errors/errorlog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <tuple>

#include "framework/core/eval.h"
#include "framework/core/frames.h"
#include "framework/errors/error_road_test.h"

namespace zb {
namespace {

using testing::ErrorRoadTest;
using testing::kStep120;
using testing::main_piece;

const std::string kStyle =
    "<style> body{ font-family: sans-serif;background-color: #ffffff;font-size: 75%;color: "
    "#000000;}h1{font-family: sans-serif;font-size: 150%;color: #0000cc;font-weight: "
    "bold;background-color: #f0f0f0;}.updated{font-family: sans-serif;color: #cc0000;font-size: "
    "110%;}.normaltext{font-family: sans-serif;font-size: 100%;color: #000000;font-weight: "
    "normal;text-transform: none;text-decoration: none;}</style>";

const std::string kHead = "<HTML><HEAD><TITLE>Runtime Errorlog File<br></TITLE></HEAD>" + kStyle +
                          "<BODY>\r\n<H1 Align=Center>Runtime Errorlog File<br></H1><BR>\r\n";

using Stamp = std::tuple<int, int, int, int, int, int>;

Stamp stamp_of(const platform::process::DateTime& t) {
  return {t.year % 100, t.month, t.day, t.hour, t.minute, t.second};
}

class ErrorLog : public ErrorRoadTest {
 protected:
  // Raises `e` as a fatal error and returns the date/time line the entry got, after checking
  // its form and that it was taken while the report ran.
  std::string report(const ErrorRecord& e) {
    Stamp before = stamp_of(platform::process::now());
    EXPECT_EQ(raise_fatal(e), 1);
    Stamp after = stamp_of(platform::process::now());
    std::string log = read(log_path());
    std::smatch m;
    static const std::regex kLine(
        "<p class=\"updated\">Date: (\\d\\d)/(\\d\\d)/(\\d\\d)  Time: (\\d\\d):(\\d\\d):(\\d\\d)"
        "<BR>\r\n");
    std::string last;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kLine);
         it != std::sregex_iterator(); ++it)
      m = *it, last = m.str(0);
    EXPECT_FALSE(last.empty()) << log;
    if (last.empty()) return "";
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
  EXPECT_EQ(read(log_path()), kHead + "<HR>\r\n" + entry1 + "<HR>\r\n</BODY></HTML>" + entry2 +
                                  "<HR>\r\n</BODY></HTML>");
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].text,
            "Error BASE/1001  Open error: C:\\DATA\\X.DBF (DOS Error 2)\r\n\r\nError Details:\r\n");
}

TEST_F(ErrorLog, HeadStyleBlockIsOneLineOf402Characters) {
  int h = html_ini(log_path(), "T");
  ASSERT_GT(h, 0);
  html_end(h);
  std::string log = read(log_path());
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
  framework_path[dir_.size()] = '\\';
  Value name(framework_path), title("T");
  int h = static_cast<int>(HTML_INI(std::vector<Value>{name, title}).integer());
  ASSERT_GT(h, 0);
  html_linetext(h, "  two\r\nlines  \r\n   ");
  html_linetext(h, "");
  html_line(h);
  ::testing::internal::CaptureStdout();
  html_linetext(1, "not for standard output");  // not a handle the log opened
  html_end(1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  html_end(h);
  html_linetext(h, "after the end");  // closed: nothing is written
  html_end(h);
  std::string log = read(log_path());
  EXPECT_EQ(log.substr(log.find("</H1><BR>\r\n") + 11),
            "  two\r\nlines  \r\n<BR>\r\n<BR>\r\n<HR>\r\n</BODY></HTML>");
}

TEST_F(ErrorLog, LoggingSwitchOffTouchesNoFileButStillShowsTheBox) {
  EXPECT_EQ(eval("_SETERRORLOG(.F.)").display(), ".T.");
  EXPECT_EQ(html_errorlog(), -1);
  EXPECT_EQ(html_ini(log_path(), "T"), -1);
  EXPECT_EQ(raise_fatal(arg_error("+")), 1);
  EXPECT_FALSE(platform::files::file_exists(log_path()));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Runtime Error");
  EXPECT_EQ(boxes_[0].text, "Error BASE/1081  Argument error: +\r\n\r\nError Details:\r\n");
}

TEST_F(ErrorLog, UncreatableLogShowsItsOwnBoxThenTheReport) {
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
  ASSERT_EQ(::mkdir(log_path().c_str(), 0755), 0);  // exists, but cannot be opened for writing
  EXPECT_EQ(raise_fatal(arg_error("+")), 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Runtime Error");
}

}  // namespace
}  // namespace zb
