// The layer-3 binding against a real mailbox in a temporary folder: what the IPC client
// declares, and the mailbox messages each layer-3 request writes for the gateway "TCPIP".
#include "framework/comm/layer3.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/comm/shared_test_support.h"
#include "framework/core/state.h"
#include "platform/console/console.h"

namespace zb {
namespace {

std::string rtrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Works inside the temporary folder because the path file is looked up in the current folder.
// Console output is captured throughout, so a test that ends the capture to read it has to begin a
// new one for TearDown.
class Layer3 : public testing::SharedFiles {
 protected:
  void SetUp() override {
    SharedFiles::SetUp();
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    // The blanks and the line break are deliberate: each test that builds the client also goes
    // through the trimming of the path.
    write_veto_path("  " + dir_ + "  \r\n");
    platform::console::begin_capture();
  }
  void TearDown() override {
    platform::console::end_capture();
    // The old folder is restored before the base class tears down, so that the process does not
    // stay in the fixture's folder.
    std::filesystem::current_path(old_cwd_);
    SharedFiles::TearDown();
  }

  void write_veto_path(const std::string& text) {
    // Binary mode keeps CR and LF exactly as the test wrote them.
    std::ofstream(dir_ + "/VETOPATH.TXT", std::ios::binary) << text;
  }

  // Server `name` at level 3: the IPC client built in it.
  void level3_server(const std::string& name) {
    server(name);
    eval("ZB_SVSL(\"3\")");
  }

  // The mailbox records from number `from` on, as "op|R1|R2|R3|R4" (fields right-trimmed).
  std::vector<std::string> mail(int64_t from = 1) {
    std::vector<std::string> out;
    auto t = open_table("ZB2.DBF");
    // Record numbers start at 1. Tests pass the count taken before an action plus one, so they see
    // only what that action wrote; if it wrote nothing the list is empty.
    for (int64_t n = from; n <= t->record_count(); ++n) {
      t->go_to(n);
      std::string line;
      for (const char* f : {"OP_CODE", "ZB_R1", "ZB_R2", "ZB_R3", "ZB_R4"}) {
        std::string v;
        t->read_field(f, v);
        // The separator depends on the line being non-empty, which relies on OP_CODE, the first
        // field, not being blank.
        line += (line.empty() ? "" : "|") + rtrimmed(v);
      }
      out.push_back(line);
    }
    return out;
  }
  int64_t mail_count() { return open_table("ZB2.DBF")->record_count(); }

  // A connection APP of the active server to the peer `peer`, made current.
  static void app_connection(const std::string& peer) {
    set_global("ZB_FLAG3", Value(4));
    eval("ZB_NEWCONNECTION(\"APP\")");
    eval("ZB_CONSET(\"APPIN\", 1)");
    // Only the first element spells out std::pair; the list type is deduced from it and the braced
    // ones convert.
    for (auto [v, k] : {std::pair{"APPDATA", 5}, {"A", 6}, {"B", 7}, {"APPCON", 8}})
      eval("ZB_CONSET(\"" + std::string(v) + "\", " + std::to_string(k) + ")");
    eval("ZB_CONSERVER(\"" + peer + "\")");
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(eval("ZB_SCC(\"APPDATA\", \"A\", \"B\", \"APPCON\")").logical());
  }

  // Joins one field of each row of a registry; slots count from 1, so the name of an atom row
  // {server, number, name} is slot 3.
  static std::string names(const char* registry, int name_slot) {
    std::string out;
    for (const Value& r : global(registry).items())
      out += (out.empty() ? "" : " ") + slot(r, name_slot).display();
    return out;
  }

  std::filesystem::path old_cwd_;
};

TEST_F(Layer3, LevelThreeBuildsTheIpcClientAndTheLayerThreeObject) {
  level3_server("APP1");
  EXPECT_EQ(eval("ZB_GVSL()").display(), "2");
  EXPECT_TRUE(sysmem(SM_L3_MODE).logical());
  // The mode flag says that layer 3 is in use, the link flag that a connection through the gateway
  // is open. Building the client sets only the first.
  EXPECT_FALSE(sysmem(SM_L3_LINK).logical());
  EXPECT_EQ(eval("ZB_GVSP()").display(), dir_);
  // The nil passed as the second argument of ZB_NCLASS is held as an empty string.
  EXPECT_EQ(eval("ZB_CLASSES").display(), "{{1, 1, \"VSL3\", \"\", \"DATA:L:S\", \"SYS_C1\\B1\"}}");
  EXPECT_EQ(eval("ZB_OOP2(\"VSL3.FEEDBACK\")").display(), ".F.");
  EXPECT_EQ(eval("ZB_OOP2(\"VSL3.MULTISEND\")").display(), ".F.");
  EXPECT_EQ(eval("{ZB_FLAG, ZB_FLAG2, ZB_FLAG3}").display(), "{4, 3, 4}");
  // What was declared, in order.
  EXPECT_EQ(names("ZB_ATOMS", 3), "DATA");
  EXPECT_EQ(names("ZB_SHELLS", 4), "K L");
  // S appears twice, once under K and once under L. Numbers run on across shells, so the second S
  // is subshell 5.
  EXPECT_EQ(names("ZB_SUBSHELLS", 5), "S P D F S");
  EXPECT_EQ(names("ZB_VARS", 7), "MYCON Socket_Address Socket_Port DATASTR Feedback MultiSend");
  EXPECT_EQ(eval("ZB_VARS[1]").display(), "{1, 1, 1, 2, 1, 1, \"MYCON\", NIL}");
  // Reads as server 1, atom 1, shell 1, subshell 2 (P), variable 1, type 1, then name and value.
  EXPECT_EQ(eval("ZB_VARS[6]").display(), "{1, 1, 2, 5, 6, 1, \"MultiSend\", NIL}");
  // A single name shows that the circuit call made for the veto added no circuit.
  EXPECT_EQ(names("ZB_CIRCUITS", 3), "SYS_C1");
  EXPECT_EQ(names("ZB_BRANCHES", 4), "B1 B2");
  EXPECT_EQ(names("ZB_RES", 5),
            "CONNECT SENDDATA DATAARRIVAL CLOSE STARTUP SENDVETO NEW_CONNECTION LISTEN MAIN");
  EXPECT_EQ(eval("ZB_BRANCHES[2]").display(), "{1, 1, 2, \"B2\", 0, \"OFF\"}");
  EXPECT_EQ(eval("ZB_VETOS").display(),
            "{{1, 1, \"DATA_ARRIVAL\", \"GENERAL\", \"SYS_C1\", \"B1\", \"DATAARRIVAL\"}}");
  EXPECT_EQ(eval("ZB_CHANNELS").display(),
            "{{1, 1, \"MY_INPUT_CHANNEL\", \"Input\", \"DATA\", \"K\", \"S\"}, "
            "{1, 2, \"MY_OUTPUT_CHANNEL\", \"Output\", \"DATA\", \"K\", \"D\"}}");
  EXPECT_EQ(eval("ZB_CONNECTIONS").display(),
            "{{1, 1, \"MYCON\", 1, \"MY_INPUT_CHANNEL\", \"MY_OUTPUT_CHANNEL\", 0, 0, \"DATA\", "
            "\"K\", \"P\", \"MYCON\", {\"TCPIP\"}}}");
  EXPECT_EQ(eval("ZB_RESISTANCES").display(),
            "{{1, \"muzSLC1()\", \"Circuits\\SYS_C1\\B1\\CONNECT\"}, "
            "{1, \"muzSLC2()\", \"Circuits\\SYS_C1\\B1\\SENDDATA\"}, "
            "{1, \"muzSLC3()\", \"Circuits\\SYS_C1\\B1\\DATAARRIVAL\"}, "
            "{1, \"muzSLC4()\", \"Circuits\\SYS_C1\\B1\\CLOSE\"}, "
            "{1, \"muzSLC5()\", \"Circuits\\SYS_C1\\B1\\STARTUP\"}, "
            "{1, \"muzSLC7()\", \"Circuits\\SYS_C1\\B1\\SENDVETO\"}, "
            "{1, \"muzSLC8()\", \"Circuits\\SYS_C1\\B1\\NEW_CONNECTION\"}, "
            "{1, \"muzSLC9()\", \"Circuits\\SYS_C1\\B2\\MAIN\"}, "
            "{1, \"muzSLC10()\", \"Circuits\\SYS_C1\\B1\\LISTEN\"}}");
  EXPECT_EQ(eval("ZB_SERVERS[1][32]").display(), "CIRCUITS\\SYS_C1\\B1\\STARTUP");
}

TEST_F(Layer3, VetoPathLosesItsBlanksAndFinalLineBreak) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {{"  /srv/zb  \r\n", "/srv/zb"},
               {"/srv/zb\n\n", "/srv/zb"},
               {"C:\\ZB \r\n ", "C:\\ZB"},
               {"two words", "two words"},
               {"", ""},
               {" \r\n", ""}};
  for (const Case& c : cases) EXPECT_EQ(veto_path_text(c.text), c.want) << c.text;
  std::filesystem::remove(dir_ + "/VETOPATH.TXT");
  server("APP1");
  // The startup reaction has no method test, so it can be called directly. With the file gone the
  // path becomes empty and no error is raised.
  eval("MUZSLC5()");
  EXPECT_EQ(eval("ZB_GVSP()").display(), "");
}

TEST_F(Layer3, ConnectSendAndCloseGoToTheGatewayInOrder) {
  level3_server("APP1");
  eval("ZB_DSAP(\"PEER\", \"127.0.0.1\", \"5001\")");
  app_connection("PEER");
  int64_t start = mail_count() + 1;
  eval("ZB_CCONNECT()");
  EXPECT_TRUE(sysmem(SM_L3_LINK).logical());
  EXPECT_TRUE(sysmem(SM_L3_MODE).logical());
  // After a layer-3 connect MYCON is current and the gateway is the target.
  EXPECT_EQ(eval("ZB_SYSMEM[23]").display(), "1");
  EXPECT_EQ(eval("ZB_SYSMEM[24]").display(), "{\"TCPIP\"}");
  EXPECT_EQ(eval("ZB_SERVERS[1][21]").display(), "MY_INPUT_CHANNEL");
  std::string conn = std::to_string(start);
  // The connection number is the record number of the request, right-aligned to ten places: record
  // 1 gives nine blanks and "1". Leading blanks survive the trimming in mail().
  std::string c = std::string(10 - conn.size(), ' ') + conn;
  c = rtrimmed(c);
  EXPECT_EQ(mail(start),
            (std::vector<std::string>{"1|APP1|Slave|007|TCPIP", "3|APP1|TCPIP|127.0.0.1|" + c,
                                      "3|APP1|TCPIP|5001|" + c, "2|APP1|TCPIP|CONNECT|" + c}));
  start = mail_count() + 1;
  // Each call of the program becomes two records: the operand as data, then the veto naming the
  // method. PING thus travels as data under SENDVETO, and the disconnect sends CLOSE before the
  // record with op code 4.
  eval("ZB_CSD(\"hello there\")");
  eval("ZB_CSV(\"PING\")");
  eval("ZB_CDISCONNECT()");
  EXPECT_EQ(mail(start),
            (std::vector<std::string>{"3|APP1|TCPIP|hello there|" + c, "2|APP1|TCPIP|SENDDATA|" + c,
                                      "3|APP1|TCPIP|PING|" + c, "2|APP1|TCPIP|SENDVETO|" + c,
                                      "2|APP1|TCPIP|CLOSE|" + c, "4|APP1|TCPIP||" + c}));
  EXPECT_FALSE(sysmem(SM_L3_LINK).logical());
  EXPECT_TRUE(sysmem(SM_L3_MODE).logical());
}

TEST_F(Layer3, SecondConnectWhileLinkedAsksTheObjectAgain) {
  level3_server("APP1");
  eval("ZB_DSAP(\"PEER\", \"127.0.0.1\", \"5001\")");
  app_connection("PEER");
  eval("ZB_CCONNECT()");
  int64_t start = mail_count() + 1;
  // MYCON is current by now and its peer TCPIP has no access point here, yet the open link still
  // leads to the object, which sends the stored address again.
  eval("ZB_CCONNECT()");
  std::vector<std::string> m = mail(start);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0], "1|APP1|Slave|007|TCPIP");
  // The first 21 characters end just after "CONNECT|", which leaves out the connection number.
  EXPECT_EQ(m[3].substr(0, 21), "2|APP1|TCPIP|CONNECT|");
}

TEST_F(Layer3, PeerWithoutAccessPointGetsAPlainRequest) {
  level3_server("APP1");
  app_connection("PEER");
  int64_t start = mail_count() + 1;
  eval("ZB_CCONNECT()");
  // The mode flag alone does not divert a connect: without an access point for PEER the request
  // goes to PEER itself and no link is opened.
  EXPECT_EQ(mail(start), (std::vector<std::string>{"1|APP1|Slave|007|PEER"}));
  EXPECT_FALSE(sysmem(SM_L3_LINK).logical());
}

TEST_F(Layer3, ListenSendsBindAndTheSwitchesInOrder) {
  level3_server("APP1");
  // A server listens at the access point that bears its own name, so this one is defined for APP1
  // and not for a peer.
  eval("ZB_DSAP(\"APP1\", \"127.0.0.1\", \"6000\")");
  eval("ZB_OOP1(\"VSL3.MULTISEND\", .T.)");
  int64_t start = mail_count() + 1;
  eval("ZB_STARTBIND()");
  std::vector<std::string> m = mail(start);
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0], "1|APP1|Slave|007|TCPIP");
  std::vector<std::string> texts;
  // Cuts each line at its last separator to drop the connection number. The request is checked
  // apart because its last field is the addressee.
  for (size_t i = 1; i < m.size(); ++i) texts.push_back(m[i].substr(0, m[i].rfind('|')));
  EXPECT_EQ(texts, (std::vector<std::string>{"3|APP1|TCPIP|127.0.0.1", "3|APP1|TCPIP|6000",
                                             "2|APP1|TCPIP|BIND", "2|APP1|TCPIP|MULTISENDON",
                                             "2|APP1|TCPIP|FEEDBACKOFF"}));
  EXPECT_TRUE(sysmem(SM_L3_LINK).logical());
}

TEST_F(Layer3, RequestReactionsCalledDirectlySendNothing) {
  level3_server("APP1");
  eval("ZB_DSAP(\"PEER\", \"127.0.0.1\", \"5001\")");
  app_connection("PEER");
  // The open connection matters: the silence below then comes from the method test in the
  // reactions and not from having nothing to send over. CLOSE is not in the list because it has no
  // such test.
  eval("ZB_CCONNECT()");
  int64_t before = mail_count();
  for (const char* r : {"SENDDATA", "SENDVETO", "CONNECT"})
    eval(std::string("ZB_CALLR(\"Circuits\\SYS_C1\\B1\\") + r + "\")");
  EXPECT_EQ(mail_count(), before);
}

TEST_F(Layer3, NewConnectionReactionAcceptsRequestsOnly) {
  level3_server("APP1");
  app_connection("PEER");
  eval("ZB_CCONNECT()");  // a plain request record to answer
  int64_t request = mail_count();
  // Sets up by hand what a received message would leave in the server: field 28 is the record to
  // answer, field 25 the reason code. Code 2, data, has to be ignored, and code 1 accepted.
  eval("ZB_SERVERS[1][28] := " + std::to_string(request));
  eval("ZB_SERVERS[1][25] := 2");
  eval("MUZSLC8()");
  EXPECT_EQ(platform::console::end_capture().text, "");
  platform::console::begin_capture();
  eval("ZB_SERVERS[1][25] := 1");
  eval("MUZSLC8()");
  // The leading line break comes from qout, which starts a new line before its text.
  EXPECT_EQ(platform::console::end_capture().text, "\nTHERE ARE CONNECTION");
  platform::console::begin_capture();
  auto t = open_table("ZB2.DBF");
  t->go_to(request);
  std::string answer;
  // The answer is written into the request record itself, so no new record is looked for.
  t->read_field("ZB_R5", answer);
  EXPECT_EQ(rtrimmed(answer), "TRUE");
}

}  // namespace
}  // namespace zb
