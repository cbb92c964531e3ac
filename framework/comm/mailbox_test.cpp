// Mailbox messages and the polling pass, with real tables in a temporary folder. Several
// servers of one process share the mailbox here, each with its own read position; the
// multi-process runs are in tests/sharedfile.
#include "framework/comm/mailbox.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "framework/comm/shared_test_support.h"
#include "framework/core/functions.h"
#include "framework/core/state.h"
#include "platform/console/console.h"

namespace zb {
namespace {

using namespace std::chrono_literals;

std::string rtrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class Mailbox : public testing::SharedFiles {
 protected:
  void SetUp() override {
    SharedFiles::SetUp();
    try {
      set_up();
    } catch (const testing::RaisedError& e) {
      FAIL() << e.message;
    }
  }
  void set_up() {
    eval("log := {}");
    eval("answer := .T.");
    eval(
        "DEFINE(\"ONRECV\", {|| AADD(log, {ZB_AS, IIF(ZB_RTCON(), \"req\", IIF(ZB_RTSD(), "
        "\"data\", IIF(ZB_RTSV(), \"veto\", \"?\"))), ZB_GSSNAME(), LEN(ZB_VARS)}), "
        "IIF(ZB_RTCON() .AND. ZB_AS == 2, IIF(answer, ZB_ACCCON(), ZB_REFCON()), NIL)})");
    eval("DEFINE(\"ONNAMED\", {|x| AADD(log, {ZB_AS, x})})");
    a_ = server("A");
    veto("RECV", "ONRECV()");
    input_channel();
    eval("ZB_RECVETO(\"RECV\")");
    set_global("ZB_FLAG3", Value(4));
    eval("ZB_NEWCONNECTION(\"MYCON\")");
    eval("ZB_CONSET(\"IN\", 1)");
    eval("ZB_CONSET(\"DATA\", 5)");
    eval("ZB_CONSET(\"K\", 6)");
    eval("ZB_CONSET(\"P\", 7)");
    eval("ZB_CONSET(\"MYCON\", 8)");
    eval("ZB_CONSERVER(\"B\")");
    b_ = server("B", "Master");
    veto("RECV", "ONRECV()");
    veto("STOP", "ONNAMED('STOP')");
    veto("STOPALL", "ONNAMED('STOPALL')");
    input_channel();
    eval("ZB_RECVETO(\"RECV\")");
    poll(a_);  // first passes: both start at the (empty) table's end
    poll(b_);
  }

  // Record n of the mailbox as "op|R1|R2|R3|[R4]|R5|deleted", trailing blanks removed except in
  // R4, read through a separate open.
  std::string record(int64_t n) {
    auto t = open_table("ZB2.DBF");
    if (!t || !t->go_to(n).ok || t->eof()) return "none";
    std::string out;
    for (const char* f : {MB_OP_CODE, MB_R1, MB_R2, MB_R3})
      out += rtrimmed(mailbox_field(*t, f)) + "|";
    out += "[" + mailbox_field(*t, MB_R4) + "]|" + rtrimmed(mailbox_field(*t, MB_R5)) + "|";
    return out + (t->deleted() ? "*" : " ");
  }
  int64_t count() { return open_table("ZB2.DBF")->record_count(); }
  static std::string log() { return global("LOG").display(); }
  static Value& srv(int64_t pos, int n) { return slot(global("ZB_SERVERS").items()[pos - 1], n); }
  // The data blocks stored so far, as {server, data} pairs.
  static std::string blocks() {
    std::string out;
    for (const Value& e : global("ZB_VARS").items())
      out += "{" + slot(e, 1).display() + "," + slot(e, 8).display() + "}";
    return out;
  }
  // Acts as A sending to B. (The target list is per process; in one process B's accept made A
  // its target.)
  void as_a() {
    set_global("ZB_AS", Value(a_));
    sysmem(SM_TARGETS) = Value::array({"B"});
  }
  // As A: choose MYCON and open it.
  void connect() {
    set_global("ZB_AS", Value(a_));
    ASSERT_TRUE(eval("ZB_SCC(\"DATA\", \"K\", \"P\", \"MYCON\")").logical());
    eval("ZB_CCONNECT()");
  }

  int64_t a_ = 0, b_ = 0;
};

TEST_F(Mailbox, ConversationRequestAcceptDataVetoDisconnect) {
  connect();
  EXPECT_EQ(record(1), "1|A|Slave|007|[B         ]|FALSE| ");
  EXPECT_EQ(srv(a_, SRV_ACCEPTED_LIST).display(), "{1}");
  EXPECT_EQ(srv(a_, SRV_CONNECTION_NO).integer(), 1);
  EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());

  poll(a_);  // A does not take its own request
  EXPECT_EQ(log(), "{}");
  poll(b_);  // B takes it, its reaction accepts
  EXPECT_EQ(log(), "{{2, \"req\", \"A                   \", 0}}");
  EXPECT_EQ(sysmem(SM_SENDER_TYPE).str(), "Slave               ");
  EXPECT_EQ(srv(b_, SRV_REQUEST_REC).integer(), 1);
  EXPECT_EQ(srv(b_, SRV_ACCEPTED_LIST).display(), "{1}");
  EXPECT_EQ(record(1), "1|A|Slave|007|[B         ]|TRUE| ");
  EXPECT_EQ(sysmem(SM_TARGETS).display(), "{\"A                   \"}");

  // B answers with data, A replies with data and a veto.
  eval("ZB_CSD(\"  from b  \")");
  EXPECT_EQ(record(2), "3|B|A|  from b|[         1]|FALSE| ");
  as_a();
  eval("ZB_CSD(\"from a\")");
  eval("ZB_CSV(\"STOP\")");
  EXPECT_EQ(record(3), "3|A|B|from a|[         1]|FALSE| ");
  EXPECT_EQ(record(4), "2|A|B|STOP|[         1]|FALSE| ");

  // Sender identity is per process: both servers see the requester's, as read, padded.
  eval("log := {}");
  for (int i = 0; i < 3; ++i) poll(a_);  // records 2-4: only B's data is for A
  EXPECT_EQ(log(), "{{1, \"data\", \"A                   \", 0}}");
  EXPECT_EQ(blocks(), "{1,from b}");
  EXPECT_EQ(record(2).back(), '*');
  EXPECT_EQ(record(3).back(), ' ');  // A's own messages are not for A
  for (int i = 0; i < 3; ++i) poll(b_);
  EXPECT_EQ(
      log(),
      "{{1, \"data\", \"A                   \", 0}, {2, \"data\", \"A                   \", 1}, "
      "{2, \"veto\", \"A                   \", 2}, {2, \"STOPALL\"}}");
  EXPECT_EQ(blocks(), "{1,from b}{2,from a}");
  EXPECT_EQ(record(3).back(), '*');
  EXPECT_EQ(record(4).back(), '*');
  EXPECT_EQ(srv(b_, SRV_REASON).integer(), 3);

  // A closes: B drops the connection and marks its request deleted.
  as_a();
  eval("ZB_CDISCONNECT()");
  EXPECT_EQ(record(5), "4|A|B||[         1]||" + std::string(" "));
  poll(b_);
  EXPECT_EQ(srv(b_, SRV_ACCEPTED_LIST).display(), "{}");
  EXPECT_EQ(record(1).back(), '*');
  EXPECT_EQ(record(5).back(), '*');
  EXPECT_EQ(srv(b_, SRV_MAIL_POS).integer(), 5);
  EXPECT_EQ(count(), 5);
  EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());
}

// A connection number read back is the numeric value of the field, as VAL gives it, whatever
// the field holds.
TEST_F(Mailbox, ConnectionNumberIsTheValueVALGives) {
  for (const char* stored :
       {"         5", "5         ", "  12  ", "0000000007", "", "          ", "abc", "        -3",
        "       1.5", "      0x10", "       1e3", "  12 34", "9999999999", "123456789012345678"}) {
    SCOPED_TRACE(stored);
    Value text{std::string(stored)};
    const Value want = call_function("VAL", Args(&text, 1));
    const Value got = connection_number(stored);
    EXPECT_EQ(got.is_int(), want.is_int());
    EXPECT_EQ(got.number(), want.number());
  }
}

TEST_F(Mailbox, FirstPassSkipsEveryRecordAlreadyThere) {
  set_global("ZB_AS", Value(a_));
  for (int i = 0; i < 500; ++i) {
    Value args[] = {Value("1"), Value("LATE"), Value("")};
    ASSERT_EQ(ZB_VSL2WRITEMSG(Args(args, 3)).integer(), i + 1);
  }
  eval("ZB_CVFILE()");
  const int64_t late = server("LATE");
  veto("RECV", "ONRECV()");
  eval("ZB_RECVETO(\"RECV\")");
  poll(late);
  EXPECT_EQ(srv(late, SRV_MAIL_POS).integer(), 500);
  EXPECT_FALSE(srv(late, SRV_FIRST_PASS).logical());
  EXPECT_EQ(log(), "{}");
  set_global("ZB_AS", Value(a_));
  Value args[] = {Value("1"), Value("LATE"), Value("")};
  EXPECT_EQ(ZB_VSL2WRITEMSG(Args(args, 3)).integer(), 501);
  eval("ZB_CVFILE()");
  poll(late);
  EXPECT_EQ(log(), "{{3, \"req\", \"A                   \", 0}}");
  EXPECT_EQ(srv(late, SRV_REQUEST_REC).integer(), 501);
  poll(late);  // nothing new
  EXPECT_EQ(srv(late, SRV_MAIL_POS).integer(), 501);
}

TEST_F(Mailbox, DataBeforeAcceptanceIsIgnoredAndStaysUnmarked) {
  eval("answer := .F.");
  connect();
  eval("ZB_CSD(\"too early\")");  // level 2 always lets A send
  poll(b_);                       // B refuses the request
  EXPECT_EQ(record(1), "1|A|Slave|007|[B         ]|FALSE| ");
  poll(b_);
  EXPECT_EQ(log(), "{{2, \"req\", \"A                   \", 0}}");
  EXPECT_EQ(record(2), "3|A|B|too early|[         1]|FALSE| ");
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(srv(b_, SRV_ACCEPTED_LIST).display(), "{}");  // refusing changes nothing else
  EXPECT_EQ(srv(b_, SRV_CONNECTION_NO).integer(), 0);
  EXPECT_EQ(srv(b_, SRV_MAIL_POS).integer(), 2);
}

TEST_F(Mailbox, DataArrivesWithoutSurroundingBlanks) {
  connect();
  poll(b_);
  as_a();
  for (const char* data : {"trailing   ", "   leading", "  both  ", "in  side"})
    eval(std::string("ZB_CSD(\"") + data + "\")");
  for (int i = 0; i < 4; ++i) poll(b_);
  EXPECT_EQ(blocks(), "{2,trailing}{2,leading}{2,both}{2,in  side}");
}

TEST_F(Mailbox, AServerTakesRequestsForLongerNamesThatBeginWithItsName) {
  const int64_t s1 = server("SERVER1");
  veto("RECV", "ONRECV()");
  eval("ZB_RECVETO(\"RECV\")");
  const int64_t s10 = server("SERVER10");
  veto("RECV", "ONRECV()");
  eval("ZB_RECVETO(\"recv \")");  // the same name: trimmed, any case
  poll(s1);
  poll(s10);
  set_global("ZB_AS", Value(a_));
  for (const char* to : {"SERVER10", " server1 "}) {
    Value args[] = {Value("1"), Value(to), Value("")};
    ZB_VSL2WRITEMSG(Args(args, 3));
  }
  eval("ZB_CVFILE()");
  for (int i = 0; i < 2; ++i) {
    poll(s1);
    poll(s10);
  }
  // SERVER1 takes both; SERVER10 only the one for SERVER10.
  EXPECT_EQ(
      log(),
      "{{3, \"req\", \"A                   \", 0}, {4, \"req\", \"A                   \", 0}, "
      "{3, \"req\", \"A                   \", 0}}");
}

TEST_F(Mailbox, UnknownVetoCallsOnlyTheReceiveVetoAndIsMarked) {
  connect();
  poll(b_);
  as_a();
  eval("ZB_CSV(\"NOSUCH\")");
  eval("log := {}");
  poll(b_);
  EXPECT_EQ(log(), "{{2, \"veto\", \"A                   \", 0}}");
  EXPECT_EQ(record(2).back(), '*');
}

TEST_F(Mailbox, EveryReceiveVetoOfTheSameNameIsCalled) {
  veto("RECV", "ONNAMED('second')");  // B's second veto named RECV
  veto("RECVX", "ONNAMED('not the same name')");
  connect();
  poll(b_);
  EXPECT_EQ(log(), "{{2, \"req\", \"A                   \", 0}, {2, \"second\"}}");
}

TEST_F(Mailbox, RequestWithoutReactionLeavesTheMailboxOpenForTheNextPass) {
  eval("ZB_AS := 2");
  eval("ZB_RECVETO(\"NONE\")");
  connect();
  poll(b_);
  EXPECT_TRUE(sysmem(SM_SHARED_OPEN).logical());
  EXPECT_EQ(srv(b_, SRV_REQUEST_REC).integer(), 1);
  poll(b_);  // nothing new, and the table is closed again
  EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());
}

TEST_F(Mailbox, LastRecordIsLeftWhileItsAppenderHoldsTheTableLock) {
  connect();
  poll(b_);  // record 1, the request: accepted
  auto other = open_table("ZB2.DBF");
  ASSERT_TRUE(other->lock_table().ok);
  ASSERT_TRUE(other->append_blank().ok);  // record 2, not filled in yet
  poll(b_);
  EXPECT_EQ(srv(b_, SRV_MAIL_POS).integer(), 1);  // record 2 is left for later
  ASSERT_TRUE(other->write_field(MB_R1, "A").ok);
  ASSERT_TRUE(other->write_field(MB_R2, "B").ok);
  ASSERT_TRUE(other->write_field(MB_R3, "late fill").ok);
  ASSERT_TRUE(other->write_field(MB_R4, "         1").ok);
  ASSERT_TRUE(other->write_field(MB_OP_CODE, "3").ok);
  ASSERT_TRUE(other->commit().ok);
  other->unlock();
  poll(b_);
  EXPECT_EQ(srv(b_, SRV_MAIL_POS).integer(), 2);
  EXPECT_EQ(blocks(), "{2,late fill}");
}

// A table with fewer records than the read position (replaced, or its size caught mid-append)
// has nothing new: the position waits instead of running past records yet to come.
TEST_F(Mailbox, PositionBeyondTheEndWaitsForTheTableToReachIt) {
  srv(b_, SRV_MAIL_POS) = Value(2);
  connect();  // record 1
  poll(b_);
  EXPECT_EQ(srv(b_, SRV_MAIL_POS).integer(), 2);
  EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());
  connect();
  connect();  // records 2 and 3: only 3 lies beyond the position
  poll(b_);
  poll(b_);
  EXPECT_EQ(srv(b_, SRV_MAIL_POS).integer(), 3);
  EXPECT_EQ(srv(b_, SRV_REQUEST_REC).integer(), 3);
  EXPECT_EQ(log(), "{{2, \"req\", \"A                   \", 0}}");
}

TEST_F(Mailbox, EndingAConnectionOutsideAPass) {
  connect();
  connect();  // requests 1 and 2
  srv(b_, SRV_ACCEPTED_LIST) = Value::array({1, 2, 1});
  set_global("ZB_AS", Value(b_));
  EXPECT_TRUE(eval("ZB_VSL2ICA(1)").logical());
  EXPECT_FALSE(eval("ZB_VSL2ICA(3)").logical());
  EXPECT_FALSE(eval("ZB_VSL2ICA(\"1\")").logical());
  eval("ZB_VSL2DFCA(1)");
  EXPECT_EQ(srv(b_, SRV_ACCEPTED_LIST).display(), "{2}");
  EXPECT_FALSE(eval("ZB_VSL2ICA(1)").logical());
  EXPECT_EQ(record(1).back(), '*');
  EXPECT_EQ(record(2).back(), ' ');
  EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());  // opened for the call, closed again
}

TEST_F(Mailbox, RecordLockedElsewhereIsProcessedButNotMarked) {
  connect();
  poll(b_);
  as_a();
  eval("ZB_CSD(\"kept\")");
  auto other = open_table("ZB2.DBF");
  ASSERT_TRUE(other->lock_record(2).ok);
  platform::console::begin_capture();
  poll(b_);
  EXPECT_EQ(platform::console::end_capture().text, "\nLock Process Failed");
  EXPECT_EQ(blocks(), "{2,kept}");
  other->unlock();
  EXPECT_EQ(record(2).back(), ' ');
  EXPECT_FALSE(sysmem(SM_SHARED_OPEN).logical());
}

// A lock held by another process: the write waits for it (up to 2 s) instead of failing.
TEST_F(Mailbox, WritesWaitForALockHeldElsewhereThenGiveUpAfterTwoSeconds) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  auto hold = [&](std::chrono::milliseconds how_long) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::unique_ptr<platform::dbf::Table> t;
      platform::dbf::Table::open(file("ZB2.DBF"), platform::dbf::OpenMode::kShared, t);
      const bool ok = t && t->lock_table().ok;
      (void)!::write(ready[1], ok ? "L" : "F", 1);
      std::this_thread::sleep_for(how_long);
      ::_exit(0);
    }
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'L');
    return pid;
  };
  set_global("ZB_AS", Value(a_));
  Value args[] = {Value("3"), Value("B"), Value("x")};

  pid_t pid = hold(300ms);
  platform::console::begin_capture();
  EXPECT_EQ(ZB_VSL2WRITEMSG(Args(args, 3)).integer(), 1);
  EXPECT_EQ(platform::console::end_capture().text, "");
  ::waitpid(pid, nullptr, 0);

  pid = hold(60000ms);  // ended below: longer than the write waits however late it starts
  const auto start = std::chrono::steady_clock::now();
  platform::console::begin_capture();
  EXPECT_EQ(ZB_VSL2WRITEMSG(Args(args, 3)).integer(), 0);
  EXPECT_EQ(platform::console::end_capture().text, "\nLock Process Failed");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2000ms);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  eval("ZB_CVFILE()");
  EXPECT_EQ(count(), 1);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace zb
