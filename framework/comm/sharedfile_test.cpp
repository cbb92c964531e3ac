// Opening and closing the shared table, its path, the run-time errors of a table that cannot
// be used, server registration, DBCREATE, and tables shared with other programs' tools.
#include "framework/comm/sharedfile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "framework/comm/mailbox.h"
#include "framework/comm/shared_test_support.h"
#include "framework/core/state.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "tests/support/shell.h"

namespace zb {
namespace {

using platform::dbf::Table;

// Drives the shared-file transport through script calls and direct C++ calls, against real tables
// in a temporary folder made afresh by the fixture. Helpers evaluate a script line and turn the
// exception that carries a run-time error back into a value, so a test can check codes, file names
// and message text. Between calls the tests look at the state the transport keeps: the open flag
// and alias in the system slots, the work areas and the parked table. Other users of a table are
// played by a second Table object in the same process, by rewriting the file, or by external
// command-line tools.
class SharedTable : public testing::SharedFiles {
 protected:
  // Runs `text` and returns the run-time error it raised (gencode 0 when none).
  static ErrorRecord error_of(const std::string& text) {
    try {
      eval(text);
    } catch (const testing::RaisedError& e) {
      return e.record;
    }
    return ErrorRecord{};
  }
  // Gives back an empty string when nothing was raised, so a search for a non-empty message then
  // fails the test.
  static std::string message_of(const std::string& text) {
    try {
      eval(text);
    } catch (const testing::RaisedError& e) {
      return e.message;
    }
    return "";
  }
};

TEST_F(SharedTable, OneSharedTableIsOpenAtATime) {
  eval("ZB_OVFILE(\"ZB2.DBF\")");
  EXPECT_TRUE(sysmem(SM_SHARED_OPEN).logical());
  EXPECT_EQ(sysmem(SM_SHARED_ALIAS).str(), "ZB2");
  EXPECT_EQ(work_areas().alias(), "ZB2");
  const int area = work_areas().current_area();
  // Moves away from the shared table's area, so that the next call has to select it again for the
  // area check to hold.
  work_areas().select_area(7);
  eval("ZB_OVFILE(\"ZB1.DBF\")");  // selects the open one, whatever file is named
  EXPECT_EQ(work_areas().current_area(), area);
  EXPECT_EQ(work_areas().table("ZB1"), nullptr);
  eval("ZB_CVFILE()");
  EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());
  EXPECT_EQ(sysmem(SM_SHARED_ALIAS).str(), "");
  // The mailbox may stay parked with its descriptor open after closing, but parking takes it out
  // of its work area, so the alias is no longer found.
  EXPECT_EQ(work_areas().table("ZB2"), nullptr);
  eval("ZB_CVFILE()");  // nothing open: nothing happens
  // An area closed behind the transport's back is opened afresh.
  eval("ZB_OVFILE(\"ZB2.DBF\")");
  // The system slots still say open with alias ZB2 after this. ZB_OVFILE fails to select that
  // alias, clears the slots and goes on to a normal open.
  work_areas().close_all();
  eval("ZB_OVFILE(\"ZB2.DBF\")");
  EXPECT_NE(work_areas().table("ZB2"), nullptr);
}

TEST_F(SharedTable, PathIsTheVslPathAndTheNameMappedOnce) {
  EXPECT_EQ(shared_table_path("ZB2.DBF"), dir_ + "/ZB2.DBF");
  eval("ZB_SVSP(\"C:\\data\\mail\")");
  EXPECT_EQ(shared_table_path("ZB2.DBF"), "/data/mail/ZB2.DBF");
  // An empty folder leaves just a backslash and the file name, which maps to the root folder.
  eval("ZB_SVSP(\"\")");
  EXPECT_EQ(shared_table_path("ZB2.DBF"), "/ZB2.DBF");
  // The rest expects the open to fail, which it would not do if such a file existed.
  if (platform::files::file_exists("/ZB2.DBF")) GTEST_SKIP() << "/ZB2.DBF exists here";
  ErrorRecord e = error_of("ZB_OVFILE(\"ZB2.DBF\")");
  EXPECT_EQ(e.filename, "/ZB2.DBF");
  EXPECT_EQ(e.gencode, EG_OPEN);
}

TEST_F(SharedTable, TablesThatCannotBeUsedAreRunTimeErrors) {
  { std::ofstream(file("NOTDBF.DBF")) << "this is not a table, just some text long enough"; }
  ErrorRecord e = error_of("ZB_OVFILE(\"MISSING.DBF\")");
  EXPECT_EQ(e.gencode, EG_OPEN);
  EXPECT_EQ(e.oscode, ENOENT);
  // CANDEFAULT is set only for the sharing violation code, so a missing file does not offer it.
  EXPECT_FALSE(e.candefault);
  EXPECT_EQ(e.filename, file("MISSING.DBF"));
  EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());
  e = error_of("ZB_OVFILE(\"NOTDBF.DBF\")");
  EXPECT_EQ(e.gencode, EG_OPEN);
  // The file itself could be opened and only its content was refused, so there is no OS code to
  // report.
  EXPECT_EQ(e.oscode, 0);

  ZB_NEWSERVER(std::vector<Value>{"S", "Slave", "000"});
  std::unique_ptr<Table> held;
  // The exclusive open must outlive every check below; letting go of it earlier would let the
  // mailbox open.
  ASSERT_TRUE(Table::open(file("ZB2.DBF"), platform::dbf::OpenMode::kExclusive, held).ok);
  e = error_of("ZB_CVSER()");
  EXPECT_EQ(e.gencode, EG_OPEN);
  EXPECT_EQ(e.oscode, 32);
  EXPECT_TRUE(e.candefault);

  // A handler that lets the program go on: nothing is open, nothing is written.
  int errors = 0;
  // Replaces the handler whose exceptions the helpers catch. This one counts and returns, so the
  // code after the raise runs and has to cope with having no table.
  set_error_handler([&](const ErrorRecord&) { return ++errors, Value(false); });
  eval("ZB_CVSER()");
  EXPECT_EQ(errors, 1);
  Value args[] = {Value("3"), Value("B"), Value("x")};
  // With no mailbox open the write returns 0, and the failed open reaches the handler once more,
  // making two errors.
  EXPECT_EQ(ZB_VSL2WRITEMSG(Args(args, 3)).integer(), 0);
  EXPECT_EQ(errors, 2);
  EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());
}

// Also when the mailbox loses the field in place while this program has it parked, after a
// pass that found all its fields.
TEST_F(SharedTable, MailboxWithoutAFieldItNeedsIsAnErrorNamingTheField) {
  auto fields = testing::mailbox_fields();
  fields.pop_back();  // no ZB_R5
  ASSERT_TRUE(platform::dbf::create_table(file("lacking.dbf"), fields).ok);
  std::string lacking;
  // Kept as raw bytes so that it can be written over the mailbox in place, as the same file under
  // the same name.
  ASSERT_TRUE(platform::files::read_file(file("lacking.dbf"), lacking).ok);
  ZB_NEWSERVER(std::vector<Value>{"S", "Slave", "000"});
  for (const bool parked_first : {false, true}) {
    SCOPED_TRACE(parked_first ? "rewritten while parked" : "made without it");
    if (parked_first) {
      ASSERT_TRUE(platform::dbf::create_table(file("ZB2.DBF"), testing::mailbox_fields()).ok);
      eval("ZB_CVSER()");
      // Makes sure the second round really starts from a parked table whose fields were already
      // checked. Reopening it may reuse that check only if the header is unchanged; otherwise
      // every field is looked up again.
      ASSERT_NE(parked_shared_table(kMailbox), nullptr);
    }
    std::ofstream(file("ZB2.DBF"), std::ios::binary | std::ios::trunc) << lacking;
    EXPECT_EQ(message_of("ZB_CVSER()"),
              "Error DBF/1003  Field does not exist: " + file("ZB2.DBF") + "->ZB_R5");
    // The table is closed before the missing field is raised, so even an exception leaves nothing
    // open.
    EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());
    EXPECT_EQ(work_areas().table("ZB2"), nullptr);
  }
}

TEST_F(SharedTable, NewServerAtLevelTwoRegistersInTheServerTable) {
  ZB_NEWSERVER(std::vector<Value>{"SERVER1", "Slave", "000"});
  ZB_NEWSERVER(std::vector<Value>{"A name longer than the twenty-wide field", "Master", "1"});
  auto t = open_table("ZB1.DBF");
  ASSERT_EQ(t->record_count(), 2);
  std::string name, type;
  t->go_to(2);
  t->read_field(ST_NAME, name);
  t->read_field(ST_TYPE, type);
  // Text is cut at the field's 20 characters, and shorter text such as Master is filled up with 14
  // blanks.
  EXPECT_EQ(name, "A name longer than t");
  EXPECT_EQ(type, "Master              ");
  EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());

  // Held elsewhere for longer than the patience: the line, no record, the server all the same.
  ASSERT_TRUE(t->lock_table().ok);
  platform::console::begin_capture();
  ZB_NEWSERVER(std::vector<Value>{"S3", "Slave", "000"});
  // The waiting side gives up after the table has not changed for 2000 ms, so this step takes
  // about two seconds.
  EXPECT_EQ(platform::console::end_capture().text, "\nLock Process Failed");
  EXPECT_EQ(t->record_count(), 2);
  EXPECT_EQ(global("ZB_SERVERS").items().size(), 3u);
  EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());

  // Level 1 touches no table, not even a missing one.
  t.reset();
  std::remove(file("ZB1.DBF").c_str());
  eval("ZB_SVSL(\"1\")");
  ZB_NEWSERVER(std::vector<Value>{"S4", "Slave", "000"});
  EXPECT_FALSE(platform::files::file_exists(file("ZB1.DBF")));
}

TEST_F(SharedTable, DbcreateMakesTheTableItIsGiven) {
  // The last entry leaves out its decimals, which then count as 0. The lower-case name and type
  // come back in upper case.
  eval("DBCREATE(\"" + file("T.DBF") +
       "\", {{\"NAME\", \"C\", 12, 0}, {\"qty\", \"n\", 6, 2}, {\"BORN\", \"D\", 8}})");
  auto t = open_table("T.DBF");
  ASSERT_EQ(t->fields().size(), 3u);
  EXPECT_EQ(t->fields()[1].name, "QTY");
  EXPECT_EQ(t->fields()[1].type, 'N');
  EXPECT_EQ(t->fields()[1].width, 6);
  EXPECT_EQ(t->fields()[1].decimals, 2);
  EXPECT_EQ(t->fields()[2].type, 'D');
  EXPECT_EQ(t->record_count(), 0);

  // The first three structures are refused by DBCREATE itself: none given, an entry of two items,
  // an empty type. The name and width cases get past that check and fail when the table is
  // created, so the text after the colon comes from there.
  const struct {
    const char* call;
    const char* message;
  } bad[] = {
      {"DBCREATE(\"X.DBF\")", "Argument error: DBCREATE"},
      {"DBCREATE(\"X.DBF\", {{\"A\", \"C\"}})", "Argument error: DBCREATE"},
      {"DBCREATE(\"X.DBF\", {{\"A\", \"\", 5}})", "Argument error: DBCREATE"},
      {"DBCREATE(\"X.DBF\", {{\"TOOLONGANAME\", \"C\", 5}})", "TOOLONGANAME"},
      {"DBCREATE(\"X.DBF\", {{\"A\", \"C\", 300}})", "Argument error: DBCREATE: "},
      {"DBCREATE(\"/no/such/folder/X.DBF\", {{\"A\", \"C\", 3}})", "Create error: /no/such"},
  };
  for (const auto& c : bad)
    EXPECT_NE(message_of(c.call).find(c.message), std::string::npos)
        << c.call << " gave " << message_of(c.call);
}

TEST_F(SharedTable, StartReactionIsStoredInTheServer) {
  // ZB_SMSR stores nothing without an active server, so one has to be made first.
  ZB_NEWSERVER(std::vector<Value>{"S", "Slave", "000"});
  eval("ZB_SMSR(\"Circuits\\C\\B\\START\")");
  EXPECT_EQ(server_slot(SRV_START_REACTION).str(), "Circuits\\C\\B\\START");
}

// A mailbox made by shapelib's tools (lower-case file name, records added without our locks)
// works, and what the transport writes reads back in shapelib and in Python's dbfread.
TEST_F(SharedTable, MailboxSharedWithOtherProgramsTools) {
  if (!testing::shell_succeeds("command -v dbfcreate && command -v dbfadd && command -v dbfdump"))
    GTEST_SKIP() << "shapelib's tools are not installed";
  // Only the lower-case file is left, so the mailbox opens only if the path lookup ignores case.
  std::remove(file("ZB2.DBF").c_str());
  const std::string mail = "'" + file("zb2.dbf") + "'";
  int status = 0;
  // The widths differ from those of the fixture's mailbox on purpose of the test: only the field
  // names are checked, so reads and writes must follow the widths in the header.
  testing::run_shell(
      "dbfcreate " + mail +
          " -s OP_CODE 2 -s ZB_R1 16 -s ZB_R2 16 -s ZB_R3 100 -s ZB_R4 12 -s ZB_R5 6",
      status);
  ASSERT_EQ(status, 0);
  const int64_t b = server("B");
  veto("RECV", "ONREQ()");
  eval("ZB_RECVETO(\"RECV\")");
  eval("DEFINE(\"ONREQ\", {|| seen := ZB_GSSNAME(), ZB_ACCCON()})");
  // Leaves the empty mailbox parked, so the record added next by the other program has to be
  // noticed through a table that was already open.
  poll(b);
  testing::run_shell("dbfadd " + mail + " 1 PEER Slave 042 B FALSE", status);
  ASSERT_EQ(status, 0);
  poll(b);
  // The name comes back with its padding: PEER and 12 blanks fill the 16-wide field.
  EXPECT_EQ(global("SEEN").str(), "PEER            ");
  testing::run_shell("dbfadd " + mail + " 3 PEER B ' some data ' '1' FALSE", status);
  poll(b);
  eval("ZB_CSD(\"reply\")");
  std::string dump = testing::run_shell("dbfdump " + mail, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(dump.find("1       PEER             Slave            042"), std::string::npos) << dump;
  EXPECT_NE(dump.find("TRUE"), std::string::npos) << dump;
  EXPECT_NE(dump.find("3       B                PEER             reply"), std::string::npos)
      << dump;

  const std::string py = "/usr/bin/python3";
  if (!testing::shell_succeeds(py + " -c 'import dbfread'"))
    GTEST_SKIP() << "python3-dbfread is not installed";
  // Strict decoding makes a byte that does not fit the code page an error instead of a replaced
  // character.
  const std::string script =
      "import dbfread, sys\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1256', char_decode_errors='strict')\n"
      "for r in t: print('live', r['OP_CODE'], r['ZB_R1'], r['ZB_R3'], repr(r['ZB_R4']), "
      "r['ZB_R5'])\n"
      "for r in t.deleted: print('deleted', r['OP_CODE'], r['ZB_R3'])\n";
  { std::ofstream(file("read.py")) << script; }
  std::string out = testing::run_shell(py + " '" + file("read.py") + "' " + mail, status);
  EXPECT_EQ(status, 0);
  // The handled request stays live with its last field turned from FALSE to TRUE, while the data
  // message was deleted once read. The reply's number is right-aligned in ten characters, nine
  // blanks and a 1, and the deleted line has two blanks because the data itself starts with one.
  EXPECT_EQ(out,
            "live 1 PEER 042 'B' TRUE\n"
            "live 3 B reply '         1' FALSE\n"
            "deleted 3  some data\n");
}

}  // namespace
}  // namespace zb
