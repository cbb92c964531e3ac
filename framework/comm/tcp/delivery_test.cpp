// Delivery of requests, data and vetos to the active server, without sockets.
#include "framework/comm/tcp/delivery.h"

#include <gtest/gtest.h>

#include "framework/comm/tcp/tcp.h"
#include "framework/comm/tcp/tcp_test_support.h"
#include "framework/comm/tcp/vars.h"
#include "framework/comm/vetos.h"
#include "framework/core/eval.h"
#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "framework/framework_test_support.h"
#include "platform/console/console.h"

namespace zb::tcp::testing {
namespace {

// Server 1 "OTHER" and server 2 "LSN" (active). LSN has two vetos named like its receive
// veto, and STOP, STOPALL; OTHER has a veto STOP of its own. Each reaction logs its name, the
// reason code and how many electrons exist.
class TcpDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    zb::testing::fresh_state();
    eval("LOG := {}");
    for (const char* fn : {"R1", "R2", "STOP", "STOPALL", "OTHERSTOP"}) {
      eval(std::string("DEFINE(\"ON") + fn + "\", {|| AADD(LOG, {\"" + fn +
           "\", ZB_SERVERS[ZB_AS][25], LEN(ZB_VARS)})})");
    }
    set_global("ZB_FLAG3", Value(3));
    ZB_NEWSERVER(std::vector<Value>{"OTHER", "Slave", "002"});
    define_veto("STOP", "ONOTHERSTOP");
    ZB_NEWSERVER(std::vector<Value>{"LSN", "Master", "001"});
    define_veto("RECV", "ONR1");
    define_veto("RECV2", "ONR2");
    slot(global("ZB_VETOS").items().back(), VETO_NAME) = Value(" recv ");
    define_veto("STOP", "ONSTOP");
    define_veto("STOPALL", "ONSTOPALL");
    set_global("ZB_FLAG3", Value(0));
    eval("ZB_RECVETO(\"RECV\")");
    platform::console::begin_capture();
    ZB_VSL4STARTUP({});
    platform::console::end_capture();
    platform::console::begin_capture();
  }
  void TearDown() override { platform::console::end_capture(); }
  static std::string log() { return global("LOG").display(); }
  static std::string printed() { return platform::console::end_capture().text; }
};

TEST_F(TcpDelivery, ARequestIsAnnouncedToEverySameNamedReceiveVeto) {
  vars().request_accepted = Value(false);
  EXPECT_TRUE(eval("ZB_VSL4CONNECTIONREQUEST()").logical());
  EXPECT_TRUE(vars().request_accepted.logical());
  EXPECT_EQ(log(), "{{\"R1\", 1, 0}, {\"R2\", 1, 0}}");
  // An empty receive veto is the same name as no veto: nobody is told.
  eval("LOG := {}");
  eval("ZB_RECVETO(\"\")");
  EXPECT_TRUE(eval("ZB_VSL4CONNECTIONREQUEST()").logical());
  EXPECT_EQ(log(), "{}");
}

TEST_F(TcpDelivery, DataIsAnnouncedThenFiledAsReceived) {
  define_input_channel();
  eval("ZB_VSL4DATACOME(\"  some data \")");
  EXPECT_EQ(log(), "{{\"R1\", 2, 0}, {\"R2\", 2, 0}}");
  ASSERT_EQ(global("ZB_VARS").items().size(), 1u);
  EXPECT_EQ(global("ZB_VARS").items()[0].display(),
            "{2, 1, 1, 1, 1, 2, \"DATA_BLOCK\", \"  some data \"}");
  EXPECT_EQ(server_slot(SRV_ELECTRONS).integer(), 1);
  EXPECT_EQ(printed(), "\nData :   some data ");
}

TEST_F(TcpDelivery, TheInputChannelAndItsAddressAreFoundByTheirOwnRules) {
  // The channel and its shell and subshell must be the same name; the atom only has to begin
  // with the channel's atom name, both trimmed.
  struct Case {
    const char* input;     // server slot 21
    const char* channel;   // channel name
    const char* atom;      // atom record name; the channel says " DA "
    const char* shell;     // shell record name; the channel says "K"
    const char* subshell;  // subshell record name; the channel says "P"
    bool filed;
  } cases[] = {
      {"IN", "IN", "DATA", "K", "P", true},     {" in ", "In ", " DATA", " k ", "p", true},
      {"IN", "INPUT", "DATA", "K", "P", false}, {"INPUT", "IN", "DATA", "K", "P", false},
      {"IN", "IN", "D", "K", "P", false},       {"IN", "IN", "DATA", "KK", "P", false},
      {"IN", "IN", "DATA", "K", "PP", false},
  };
  for (const Case& c : cases) {
    for (const char* registry : {"ZB_CHANNELS", "ZB_ATOMS", "ZB_SHELLS", "ZB_SUBSHELLS", "ZB_VARS"})
      set_global(registry, Value::array());
    global("ZB_CHANNELS")
        .arr()
        .push_back(Value::array({2, 1, c.channel, "Input", " DA ", "K", "P"}));
    global("ZB_ATOMS").arr().push_back(Value::array({1, 5, c.atom}));
    global("ZB_SHELLS").arr().push_back(Value::array({1, 5, 6, c.shell}));
    global("ZB_SUBSHELLS").arr().push_back(Value::array({1, 5, 6, 7, c.subshell}));
    server_slot(SRV_INPUT_CHANNEL) = Value(c.input);
    eval("ZB_VSL4DATACOME(\"x\")");
    ASSERT_EQ(global("ZB_VARS").items().size(), c.filed ? 1u : 0u) << c.channel << c.atom;
    if (c.filed) {
      EXPECT_EQ(global("ZB_VARS").items()[0].display().substr(0, 13), "{2, 5, 6, 7, ");
    }
  }
  // A channel of another server is never used.
  set_global("ZB_VARS", Value::array());
  slot(global("ZB_CHANNELS").items()[0], CH_SERVER) = Value(1);
  slot(global("ZB_CHANNELS").items()[0], CH_NAME) = Value("IN");
  eval("ZB_VSL4DATACOME(\"x\")");
  EXPECT_EQ(global("ZB_VARS").items().size(), 0u);
}

TEST_F(TcpDelivery, AVetoCallsTheReceiveVetosThenEveryMatchingVeto) {
  eval("ZB_VSL4VETOCOME(\" STOP \")");
  EXPECT_EQ(log(), "{{\"R1\", 3, 0}, {\"R2\", 3, 0}, {\"STOP\", 3, 0}, {\"STOPALL\", 3, 0}}");
  EXPECT_EQ(eval("ZB_RVNAME()").str(), " STOP ");
  eval("LOG := {}");
  eval("ZB_VSL4VETOCOME(\"stopa\")");
  EXPECT_EQ(log(), "{{\"R1\", 3, 0}, {\"R2\", 3, 0}, {\"STOPALL\", 3, 0}}");
  eval("LOG := {}");
  eval("ZB_VSL4VETOCOME(\"\")");
  EXPECT_EQ(log(),
            "{{\"R1\", 3, 0}, {\"R2\", 3, 0}, {\"R1\", 3, 0}, {\"R2\", 3, 0}, "
            "{\"STOP\", 3, 0}, {\"STOPALL\", 3, 0}}");
  EXPECT_EQ(printed(), "\nVeto :  STOP \nVeto : stopa\nVeto : ");
}

}  // namespace
}  // namespace zb::tcp::testing
