#include "framework/comm/connections.h"

#include <gtest/gtest.h>

#include "framework/comm/vetos.h"
#include "framework/core/eval.h"
#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/framework_test_support.h"

namespace zb {
namespace {

// Two servers in one process: A (position 1) with a connection to B (position 2). Vetos are
// bound to reactions by hand (the circuit calls of the veto section do that in a program).
class Local : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::fresh_state();
    eval("log := {}");
    eval("answer := .T.");
    // B's receive-veto reaction records what it sees and answers a request.
    eval(
        "DEFINE(\"ONRECV\", {|| AADD(log, {\"recv\", ZB_AS, IIF(ZB_RTCON(), 1, "
        "IIF(ZB_RTSD(), 2, IIF(ZB_RTSV(), 3, 0))), ZB_GSSNAME(), ZB_RVNAME(), "
        "LEN(ZB_VARS)}), IIF(ZB_RTCON(), IIF(answer, ZB_ACCCON(), ZB_REFCON()), NIL)})");
    eval("DEFINE(\"ONSTOP\", {|| AADD(log, {\"STOP\", ZB_AS})})");
    eval("DEFINE(\"ONSTOPALL\", {|| AADD(log, {\"STOPALL\", ZB_AS})})");

    ZB_NEWSERVER(std::vector<Value>{"A", "Slave", "001"});
    set_global("ZB_FLAG3", Value(4));
    eval("ZB_NEWCONNECTION(\"MYCON\")");
    eval("ZB_CONSET(\"AIN\", 1)");
    for (int k = 5; k <= 8; ++k)
      eval("ZB_CONSET(\"" +
           std::string(k == 8   ? "MYCON"
                       : k == 5 ? "DATA"
                       : k == 6 ? "K"
                                : "P") +
           "\", " + std::to_string(k) + ")");
    eval("ZB_CONSERVER(\"B\")");

    ZB_NEWSERVER(std::vector<Value>{"B", "Master", "002"});
    set_global("ZB_FLAG3", Value(3));
    veto("RECV", "ONRECV");
    veto("STOP", "ONSTOP");
    veto("STOPALL", "ONSTOPALL");
    eval("ZB_NEWCHANNEL(\"BIN\")");
    Value& ch = global("ZB_CHANNELS").arr().back();
    slot(ch, CH_ATOM) = Value("BDATA");
    slot(ch, CH_SHELL) = Value("BK");
    slot(ch, CH_SUBSHELL) = Value("BP");
    // B's data tree: atom 1, shell 1, subshell 1 of server 2.
    global("ZB_ATOMS").arr().push_back(Value::array({2, 1, "BDATA"}));
    global("ZB_SHELLS").arr().push_back(Value::array({2, 1, 1, "BK"}));
    global("ZB_SUBSHELLS").arr().push_back(Value::array({2, 1, 1, 1, "BP"}));
    eval("ZB_RECVETO(\"RECV\")");
    eval("ZB_SICH(\"BIN\")");
    set_global("ZB_AS", Value(1));
  }

  void veto(const std::string& name, const std::string& fn) {
    eval("ZB_NEWVETO(\"" + name + "\")");
    Value& v = global("ZB_VETOS").arr().back();
    slot(v, VETO_CIRCUIT) = Value("C");
    slot(v, VETO_BRANCH) = Value("B");
    slot(v, VETO_RESISTANCE) = Value(name);
    eval("ZB_NEWR(\"" + fn + "()\", \"Circuits\\C\\B\\" + name + "\")");
  }

  static std::string log() { return global("LOG").display(); }
};

TEST_F(Local, ConversationBetweenTwoServers) {
  EXPECT_TRUE(eval("ZB_SCC(\"DATA\", \"K\", \"P\", \"MYCON\")").logical());
  EXPECT_FALSE(eval("ZB_CONACC()").logical());
  EXPECT_TRUE(eval("ZB_CSD(\"early\")").logical() == false);
  eval("ZB_CCONNECT()");
  EXPECT_EQ(log(), "{{\"recv\", 2, 1, \"A\", \"\", 0}}");
  EXPECT_EQ(global("ZB_AS").integer(), 1);
  EXPECT_TRUE(eval("ZB_CONACC()").logical());
  EXPECT_EQ(server_slot(SRV_INPUT_CHANNEL).str(), "AIN");

  eval("log := {}");
  EXPECT_TRUE(eval("ZB_CSD(\"hello\")").is_nil());
  // The data reaction ran before the block was stored.
  EXPECT_EQ(log(), "{{\"recv\", 2, 2, \"A\", \"\", 0}}");
  EXPECT_EQ(global("ZB_VARS").display(), "{{2, 1, 1, 1, 1, 2, \"DATA_BLOCK\", \"hello\"}}");

  eval("log := {}");
  eval("ZB_CSV(\"STOP\")");
  // Receive veto first, then only the later of STOP and STOPALL.
  EXPECT_EQ(log(), "{{\"recv\", 2, 3, \"A\", \"STOP\", 1}, {\"STOPALL\", 2}}");

  eval("ZB_CDISCONNECT()");
  EXPECT_EQ(sysmem(SM_CONNECTION).integer(), 0);
  EXPECT_TRUE(sysmem(SM_TARGETS).items().empty());
  EXPECT_EQ(slot(global("ZB_CONNECTIONS").items()[0], CON_PEERS).display(), "{\"B\"}");
  eval("log := {}");
  EXPECT_TRUE(eval("ZB_CSD(\"late\")").is_nil());
  EXPECT_EQ(log(), "{}");
  EXPECT_EQ(global("ZB_VARS").items().size(), 1u);
}

TEST_F(Local, RefusedConnectionCannotSend) {
  eval("answer := .F.");
  eval("ZB_SCC(\"DATA\", \"K\", \"P\", \"MYCON\")");
  eval("ZB_CCONNECT()");
  EXPECT_FALSE(eval("ZB_CONACC()").logical());
  EXPECT_FALSE(eval("ZB_CSD(\"x\")").logical());
  EXPECT_FALSE(eval("ZB_CSV(\"STOP\")").logical());
  EXPECT_EQ(global("LOG").items().size(), 1u);
}

TEST_F(Local, ChoosingAConnectionByNamePrefix) {
  EXPECT_TRUE(eval("ZB_SCC(\"DA\", \"k\", \"\", \"MY\")").logical());
  EXPECT_EQ(sysmem(SM_CONNECTION).integer(), 1);
  sysmem(SM_CONNECTION) = Value(0);
  EXPECT_FALSE(eval("ZB_SCC(\"DATA\", \"K\", \"P\", \"MYCON2\")").logical());
  EXPECT_EQ(sysmem(SM_CONNECTION).integer(), 0);
  // A connection defined after the lookups, its variable named slot by slot: it is found once
  // its last slot is set, and the first connection still wins where both match.
  set_global("ZB_FLAG3", Value(4));
  eval("ZB_NEWCONNECTION(\"SECOND\")");
  const char* sets[] = {"ZB_CONSET(\"DATA\", 5)", "ZB_CONSET(\"K\", 6)", "ZB_CONSET(\"P\", 7)",
                        "ZB_CONSET(\"MYCON2\", 8)"};
  for (const char* set : sets) {
    EXPECT_FALSE(eval("ZB_SCC(\"DATA\", \"K\", \"P\", \"MYCON2\")").logical()) << set;
    eval(set);
  }
  EXPECT_TRUE(eval("ZB_SCC(\"DATA\", \"K\", \"P\", \"MYCON2\")").logical());
  EXPECT_EQ(sysmem(SM_CONNECTION).integer(), 2);
  EXPECT_TRUE(eval("ZB_SCC(\"DA\", \"k\", \"\", \"MY\")").logical());
  EXPECT_EQ(sysmem(SM_CONNECTION).integer(), 1);
}

TEST_F(Local, UnsetReceiveVetoCallsTheLastVetoAndNoChannelStoresNothing) {
  set_global("ZB_AS", Value(2));
  eval("ZB_RECVETO(\"\")");
  eval("ZB_SICH(\"NOSUCH\")");
  set_global("ZB_AS", Value(1));
  eval("ZB_SCC(\"DATA\", \"K\", \"P\", \"MYCON\")");
  eval("ZB_CCONNECT()");
  EXPECT_EQ(log(), "{{\"STOPALL\", 2}}");
  server_slot(SRV_ACCEPTED) = Value(true);
  eval("ZB_CSD(\"x\")");
  EXPECT_TRUE(global("ZB_VARS").items().empty());
}

TEST(Levels, LevelsAndPathsAndMissingTransports) {
  testing::fresh_state();
  ZB_NEWSERVER(std::vector<Value>{"A", "Slave", "001"});
  eval("ZB_SVSP(\"/tmp/x\")");
  EXPECT_EQ(eval("ZB_GVSP(1)").str(), "/tmp/x");
  eval("ZB_SVSL(\"2\")");
  EXPECT_EQ(eval("ZB_GVSL()").integer(), 2);
  EXPECT_TRUE(eval("ZB_CONACC()").logical());
  // Level 3 is level 2 with the layer-3 mode flag; the IPC client is built by layer3.cpp.
  eval("ZB_SVSL(\"3\")");
  EXPECT_EQ(eval("ZB_GVSL()").integer(), 2);
  // Level 4 starts the TCP transport (framework/comm/tcp) and stays 4.
  eval("ZB_SVSL(\"4\")");
  EXPECT_EQ(eval("ZB_GVSL()").integer(), 4);
  EXPECT_TRUE(sysmem(SM_L3_MODE).logical());
  for (const char* noop : {"ZB_CBT()", "ZB_CET()", "ZB_CSIC()", "ZB_CSOC()", "ZB_CCPF(1, 2, 3)",
                           "ZB_CCGF(1, 2, 3)", "ZB_ENDBIND()"})
    EXPECT_TRUE(eval(noop).is_nil()) << noop;
}

}  // namespace
}  // namespace zb
