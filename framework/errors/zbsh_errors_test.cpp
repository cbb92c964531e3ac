// The error road end to end: the zbsh binary runs scripts in a temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/files/files.h"

namespace {

struct ScriptRun {
  // Stays -1 unless the command ended by a normal exit, so it can't be mistaken for an exit
  // status.
  int rc = -1;
  std::string out, err;
};

// Gives each test a temporary folder that serves as the working folder of zbsh and holds the
// script, its captured output and any log it names relatively.
class ZbshErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    // The location of the binary comes from the environment, so these tests fail in SetUp when
    // ZB_BIN is not set.
    const char* bin = std::getenv("ZB_BIN");
    ASSERT_NE(bin, nullptr) << "ZB_BIN names the folder of the zbsh binary";
    zbsh_ = std::string(bin) + "/zbsh";
    ASSERT_TRUE(platform::files::file_exists(zbsh_));
    std::string tmpl = std::string(::testing::TempDir()) + "zbsh_errors.XXXXXX";
    // mkdtemp replaces the XXXXXX in the string itself, so dir_ can be taken from it just after
    // the call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string read(const std::string& name) const {
    std::string bytes;
    platform::files::read_file(dir_ + "/" + name, bytes);
    return bytes;
  }

  // Runs `script` with zbsh in the temporary folder, from a file or from standard input.
  ScriptRun run(const std::string& script, bool from_stdin = false) {
    EXPECT_TRUE(platform::files::write_file_atomic(dir_ + "/script.zb", script).ok);
    // The cd makes relative names in the script resolve inside the temporary folder. A script run
    // from a file gets empty standard input, so it can't wait for typing, and timeout stops a run
    // that hangs after 60 seconds.
    std::string cmd = "cd '" + dir_ + "' && timeout 60 '" + zbsh_ + "' " +
                      (from_stdin ? "<script.zb" : "script.zb </dev/null") + " >stdout 2>stderr";
    int status = std::system(cmd.c_str());
    ScriptRun r;
    // std::system returns a wait status, not an exit code, so the code has to be extracted from
    // it.
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read("stdout");
    r.err = read("stderr");
    return r;
  }

  std::string zbsh_, dir_;
};

TEST_F(ZbshErrors, DivisionByZeroYieldsZeroAndWritesNoLog) {
  // The default log lies beside the program, and other tests running at the same time write
  // the one in the build folder: run a copy of zbsh from a folder of this test's own.
  ASSERT_EQ(
      std::system(("mkdir '" + dir_ + "/bin' && cp '" + zbsh_ + "' '" + dir_ + "/bin/'").c_str()),
      0);
  // run() starts whatever zbsh_ names, so from here on the copy is used and its default log would
  // land in this test's bin folder.
  zbsh_ = dir_ + "/bin/zbsh";
  const std::string default_log = dir_ + "/bin/ErrorLog.htm";

  ScriptRun r = run("? 10/0\n? 7\n", /*from_stdin=*/true);
  // The division is answered softly, so the script goes on to print 7 and ends with status 0.
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out, "0\n7\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(platform::files::file_exists(default_log));
  EXPECT_FALSE(platform::files::file_exists(dir_ + "/ErrorLog.htm"));
}

TEST_F(ZbshErrors, RuntimeErrorWritesTheNamedLogShowsTheMessageAndExitsOne) {
  // The log name is given with a backslash, yet the file is read back below as logs/run.htm.
  const std::string script =
      "_SETERRORLOGFILE(\"logs\\run.htm\")\n"
      "? \"before\"\n"
      "? \"a\" + 1\n"
      "? \"after\"\n";
  ASSERT_EQ(std::system(("mkdir '" + dir_ + "/logs'").c_str()), 0);
  ScriptRun first = run(script);
  EXPECT_EQ(first.rc, 1);
  // The missing "after" shows that the script stopped at its third line.
  EXPECT_EQ(first.out, "before\n");
  // The report as the framework makes it, then where the error happened.
  EXPECT_EQ(first.err,
            "Runtime Error\nError BASE/1081  Argument error: +\n\nError Details:\n\n"
            "script.zb:3:7: Argument error: + expects two numbers, two strings or a date and a "
            "number; got string and number\n? \"a\" + 1\n      ^\n");
  std::string log = read("logs/run.htm");
  // The page head must be at the very start of the file, which is why rfind is limited to position
  // 0.
  ASSERT_EQ(log.rfind("<HTML><HEAD><TITLE>Runtime Errorlog File<br></TITLE></HEAD><style>", 0), 0u)
      << log;
  EXPECT_NE(log.find("<BR>\r\n<HR>\r\n<p class=\"updated\">Date: "), std::string::npos);
  const std::string entry_end =
      "Error BASE/1081  Argument error: +</p><BR>\r\nError Details:\r\n<BR>\r\n"
      "<HR>\r\n</BODY></HTML>";
  ASSERT_GT(log.size(), entry_end.size());
  // The entry has no step text, because this script registers no reactions; just the heading and
  // the closing rule follow the message.
  EXPECT_EQ(log.substr(log.size() - entry_end.size()), entry_end);

  ScriptRun second = run(script);
  EXPECT_EQ(second.rc, 1);
  std::string both = read("logs/run.htm");
  ASSERT_EQ(both.rfind(log, 0), 0u);  // the first run's bytes stay as they were
  const std::string next = "<p class=\"updated\">Date: ";
  EXPECT_EQ(both.substr(log.size(), next.size()), next);  // no rule before the second entry
  EXPECT_EQ(both.substr(both.size() - entry_end.size()), entry_end);
  // The second run adds the part of the first log from its date paragraph onwards. If the first
  // log had 1000 bytes with that paragraph at 300, the file would grow by 700 to 1700.
  EXPECT_EQ(both.size(), 2 * log.size() - log.find(next));
}

TEST_F(ZbshErrors, LoggingSwitchOffCreatesNoFile) {
  ScriptRun r = run("_SETERRORLOGFILE(\"ErrorLog.htm\")\n_SETERRORLOG(.F.)\n? UNKNOWN_FN(1)\n");
  EXPECT_EQ(r.rc, 1);
  // Turning the log off leaves the box text and the exit status as they are; just the file is
  // absent.
  EXPECT_EQ(r.err,
            "Runtime Error\nError BASE/1001  Undefined function: UNKNOWN_FN\n\nError Details:\n\n"
            "script.zb:3:3: Undefined function: UNKNOWN_FN\n? UNKNOWN_FN(1)\n  ^\n");
  EXPECT_FALSE(platform::files::file_exists(dir_ + "/ErrorLog.htm"));
}

TEST_F(ZbshErrors, ScriptSeesItsOwnStepsInTheReport) {
  // Both procedures get a reaction of their own, so each call is matched by name and neither
  // relies on the fallback to the last reaction. The numbers at the right are the source lines
  // that the base lines and offsets refer to.
  const std::string script =
      "_SETERRORLOGFILE(\"ErrorLog.htm\")\n"                        // 1
      "ZB_NEWR(\"MAIN()\", \"Script\\Main\")\n"                     // 2
      "ZB_NEWR(\"HALF()\", \"Script\\Half\")\n"                     // 3
      "DEFINE(\"HALF\", {|x| x / \"2\"})\n"                         // 4
      "ZB_ESARES(\"Script\\Main\", 0)\n"                            // 5
      "ZB_ESAGOAL(\"Script\\Main\", \"Try the error road\")\n"      // 6
      "ZB_ESASTEP(\"Script\\Main\", \"Halve a number\", 11, 11)\n"  // 7
      "ZB_ESARES(\"Script\\Half\", 3)\n"                            // 8
      "ZB_ESAGOAL(\"Script\\Half\", \"Halving\")\n"                 // 9
      "ZB_ESASTEP(\"Script\\Half\", \"Divide by two\", 1, 1)\n"     // 10
      "? HALF(8)\n";                                                // 11
  ScriptRun r = run(script);
  EXPECT_EQ(r.rc, 1);
  // Innermost first: HALF runs on the line where it was defined (4 = base 3 + offset 1),
  // then MAIN on line 11.
  const std::string half =
      "\n Called From:  Goal: Halving\n Step: Divide by two\n Resistance: Script\\Half\n"
      " ( HALF() , 4 ) \n";
  const std::string main =
      "\n Called From:  Goal: Try the error road\n Step: Halve a number\n Resistance: "
      "Script\\Main\n ( MAIN() , 11 ) \n";
  EXPECT_EQ(r.err, "Runtime Error\nError BASE/1084  Argument error: /\n\nError Details:\n" + half +
                       main + "\n" +
                       "script.zb:4:23: Argument error: / expects two numbers; got number and "
                       "string\nDEFINE(\"HALF\", {|x| x / \"2\"})\n                      ^\n"
                       "  called from script.zb:11:3\n");
  std::string log = read("ErrorLog.htm");
  // In the log the CR LF pairs are kept, and the text of each call is followed by its own break
  // tag.
  EXPECT_NE(log.find("Error Details:\r\n<BR>\r\n\r\n Called From:  Goal: Halving\r\n Step: "
                     "Divide by two\r\n Resistance: Script\\Half\r\n ( HALF() , 4 ) \r\n<BR>\r\n"
                     "\r\n Called From:  Goal: Try the error road\r\n Step: Halve a number\r\n "
                     "Resistance: Script\\Main\r\n ( MAIN() , 11 ) \r\n<BR>\r\n"
                     "<HR>\r\n</BODY></HTML>"),
            std::string::npos)
      << log;
}

}  // namespace
