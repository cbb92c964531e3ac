/*
 * Feeds error records, both made up and taken from real table failures, to the installed handler
 * and checks the outcome: a value for the softly answered kinds, or exit status 1 with a box and a
 * log entry for the rest. A fatal report ends in these tests as a ProcessExit exception, so a test
 * can go on and look at what the report left behind. Boxes are collected in boxes_, while the log
 * is read back from log_path(). Several tests swap the kit's release action or its box to observe
 * or disturb the steps of a report.
 */
#include "framework/errors/errors.h"

#include <gtest/gtest.h>

#include "framework/core/eval.h"
#include "framework/core/frames.h"
#include "framework/core/workareas.h"
#include "framework/errors/error_road_test_support.h"
#include "platform/dbf/dbf.h"

namespace zb {
namespace {

using testing::ErrorRoadTest;
using testing::kStep120;
using testing::main_piece;

// Keeps the subcode, description and operation fixed, so cases built here differ just in the three
// fields that decide between a soft answer and a report.
ErrorRecord record(int gencode, int oscode, bool candefault) {
  ErrorRecord e = generic_error(gencode, 1001, "Test error", "TEST");
  e.oscode = oscode;
  e.candefault = candefault;
  return e;
}

class ErrorHandler : public ErrorRoadTest {};

TEST_F(ErrorHandler, ThreeKindsContinueSoftlyEverythingElseIsReported) {
  struct Case {
    const char* what;
    ErrorRecord error;
    const char* result;  // nullptr: the error is reported and ends the process
    bool net_error;
  } cases[] = {
      {"division by zero", zero_div_error("/"), "0", false},
      {"open, sharing violation", record(EG_OPEN, 32, true), ".F.", true},
      {"append lock", record(EG_APPENDLOCK, 0, true), ".F.", true},
      {"append lock with an OS code", record(EG_APPENDLOCK, 11, true), ".F.", true},
      {"open, sharing violation, no default", record(EG_OPEN, 32, false), nullptr, false},
      {"open, file missing", record(EG_OPEN, 2, true), nullptr, false},
      {"append lock, no default", record(EG_APPENDLOCK, 0, false), nullptr, false},
      {"argument error", arg_error("+"), nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag, the collected boxes and the log file outlive a single case, so each is reset here.
    // Otherwise the append-lock rows, which leave the flag true, would spoil the following row
    // that expects false.
    set_net_error(false);
    boxes_.clear();
    std::remove(log_path().c_str());
    if (c.result) {
      EXPECT_EQ(raise(c.error).display(), c.result);
      EXPECT_TRUE(boxes_.empty());
      EXPECT_FALSE(platform::files::file_exists(log_path()));
    } else {
      EXPECT_EQ(raise_fatal(c.error), 1);
      // Asserted rather than expected, because the next check reads boxes_[0].
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].title, "Runtime Error");
      EXPECT_TRUE(platform::files::file_exists(log_path()));
    }
    EXPECT_EQ(net_error(), c.net_error);
  }
}

TEST_F(ErrorHandler, RealTableFailuresSetTheNetworkErrorFlag) {
  using namespace platform::dbf;
  const std::string table = dir_ + "/SHARED.DBF";
  ASSERT_TRUE(create_table(table, {{"NAME", 'C', 10, 0}}).ok);

  std::unique_ptr<Table> exclusive, shared;
  // The exclusive handle has to stay open while the shared open is tried, since it is what causes
  // the sharing violation.
  ASSERT_TRUE(Table::open(table, OpenMode::kExclusive, exclusive).ok);
  Status refused = Table::open(table, OpenMode::kShared, shared);
  ASSERT_EQ(refused.gen_code, kGenOpen);
  ASSERT_EQ(refused.os_code, kOsSharingViolation);
  ErrorRecord open_error = record(refused.gen_code, refused.os_code, true);
  open_error.filename = table;
  EXPECT_EQ(raise(open_error).display(), ".F.");
  EXPECT_EQ(eval("NETERR()").display(), ".T.");
  EXPECT_EQ(eval("NETERR(.F.)").display(), ".T.");  // the flag as it was, then cleared
  EXPECT_EQ(eval("NETERR()").display(), ".F.");
  // Gives the file up so that the two shared opens below can succeed.
  exclusive.reset();

  std::unique_ptr<Table> holder, appender;
  ASSERT_TRUE(Table::open(table, OpenMode::kShared, holder).ok);
  ASSERT_TRUE(Table::open(table, OpenMode::kShared, appender).ok);
  // The table lock held through one handle makes the append through the other fail.
  ASSERT_TRUE(holder->lock_table().ok);
  Status locked = appender->append_blank();
  ASSERT_EQ(locked.gen_code, kGenAppendLock);
  EXPECT_EQ(raise(record(locked.gen_code, locked.os_code, true)).display(), ".F.");
  // NETERR(.F.) cleared the flag above, so a true value here comes from the append failure alone.
  EXPECT_TRUE(net_error());

  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(platform::files::file_exists(log_path()));
}

TEST_F(ErrorHandler, ReportReleasesClosesShowsAndExitsInThatOrder) {
  testing::register_translator_rows();
  const std::string table = dir_ + "/T.DBF";
  ASSERT_TRUE(platform::dbf::create_table(table, {{"NAME", 'C', 10, 0}}).ok);
  ASSERT_TRUE(work_areas().use(table).ok);

  std::vector<std::string> events;
  // Each hook notes whether a table is open at the moment it runs. The two strings thus prove that
  // the tables are closed after the release and before the box.
  set_release_kit_resources([&] {
    events.push_back(work_areas().table() ? "release, table open" : "release, table closed");
  });
  // This box replaces the one installed before, so it has to fill boxes_ itself for the checks at
  // the end.
  set_message_box([&](const std::string& title, const std::string& text) {
    events.push_back(work_areas().table() ? "box, table open" : "box, table closed");
    boxes_.push_back({title, text});
  });

  // Innermost first: MYTRANSLATE is mapped, MAIN's line is in no step, and the walk ends at
  // the frame without a name, so OUTER (whose line would map) adds nothing.
  FrameGuard outer("OUTER", 172);
  FrameGuard unnamed("", 0);
  FrameGuard main("MAIN", 5);
  FrameGuard translate("MYTRANSLATE", 172);
  ErrorRecord e = generic_error(EG_BOUND, 1132, "Bound error", "array access");
  e.oscode = 2;
  EXPECT_EQ(raise_fatal(e), 1);

  EXPECT_EQ(events, (std::vector<std::string>{"release, table open", "box, table closed"}));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Runtime Error");
  EXPECT_EQ(boxes_[0].text,
            "Error BASE/1132  Bound error: array access (DOS Error 2)\r\n\r\nError Details:\r\n" +
                main_piece(kStep120, "MYTRANSLATE()", 172));
}

TEST_F(ErrorHandler, DetailSwitchOffShowsTheOneLineMessage) {
  testing::register_translator_rows();
  // The call returns the old setting, so the switch is already off when the next line reads it.
  EXPECT_EQ(eval("_LSHOWDETAILERROR(.F.)").display(), ".T.");
  EXPECT_EQ(eval("_LSHOWDETAILERROR()").display(), ".F.");
  FrameGuard translate("MYTRANSLATE", 172);
  ErrorRecord e = record(EG_OPEN, 2, false);
  e.filename = "C:\\DATA\\X.DBF";
  EXPECT_EQ(raise_fatal(e), 1);
  ASSERT_EQ(boxes_.size(), 1u);
  // With a file name in the record, the message shows that name in place of the operation TEST.
  EXPECT_EQ(boxes_[0].text, "Error BASE/1001  Test error: C:\\DATA\\X.DBF");
  // The log still holds the full entry.
  EXPECT_NE(read(log_path()).find(" Step: " + std::string(kStep120)), std::string::npos);
}

TEST_F(ErrorHandler, ShowErrorFromACallStringShowsItsText) {
  // The detail switch is turned off first, so that the full text in the box can be due just to the
  // absent error record.
  EXPECT_EQ(eval("_LSHOWDETAILERROR(.F.)").display(), ".T.");
  try {
    eval("SHOWERROR(\"Stopped by the program\")");
    ADD_FAILURE() << "SHOWERROR returned";
  } catch (const testing::ProcessExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Runtime Error");
  EXPECT_EQ(boxes_[0].text, "Stopped by the program");  // no error record: the full text
  EXPECT_FALSE(platform::files::file_exists(log_path()));
}

TEST_F(ErrorHandler, AnErrorDuringTheReportEndsTheProcessAtOnce) {
  // The release action runs after the log entry is written and before the box is shown. An error
  // raised in it therefore leaves a finished log and no box.
  set_release_kit_resources([] { raise(arg_error("release", 1099)); });
  ::testing::internal::CaptureStderr();
  int code = raise_fatal(arg_error("+"));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(err, "Error BASE/1099  Argument error: release\n");
  // The report that was interrupted had already finished its log entry.
  EXPECT_EQ(read(log_path()).substr(read(log_path()).size() - 14), "</BODY></HTML>");
  // The next error is reported normally again.
  set_release_kit_resources({});
  // The default release action is back by now. With the raising one still installed, this report
  // would be cut short in the same way and show no box.
  EXPECT_EQ(raise_fatal(arg_error("-")), 1);
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(ErrorHandler, ConsoleBoxWritesTitleAndTextToStderr) {
  set_message_box({});
  ::testing::internal::CaptureStderr();
  // The text ends with a line break of its own and the console form adds another, hence the two at
  // the end of the expected output.
  show_stop_box("Runtime Error", "Error BASE/1\r\n\r\nError Details:\r\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Runtime Error\nError BASE/1\n\nError Details:\n\n");
}

TEST_F(ErrorHandler, ErrorsysSetsTheKitDefaults) {
  // Both settings are moved away from their defaults first, so that ERRORSYS has something to
  // reset.
  eval("_SETERRORLOG(.F.)");
  eval("_SETERRORLOGFILE(\"elsewhere.htm\")");
  EXPECT_EQ(error_log_file(), "elsewhere.htm");
  EXPECT_EQ(eval("ERRORSYS()").display(), "NIL");
  EXPECT_EQ(error_log_file(), platform::process::program_folder() + "\\ErrorLog.htm");
  EXPECT_EQ(eval("_SETERRORLOG()").display(), ".T.");
  eval("_SETERRORLOGFILE(\"\")");
  EXPECT_EQ(error_log_file(), platform::process::program_folder() + "\\ErrorLog.htm");
  // ERRORSYS installed DEFERROR: a division by zero yields 0 through the evaluator.
  EXPECT_EQ(eval("10 / 0").display(), "0");
}

}  // namespace
}  // namespace zb
