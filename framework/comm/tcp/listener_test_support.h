// A listener in the test process: server "LSN" with the receive veto "RECV" and the vetos
// "STOP" and "STOPALL", its input channel "IN", bound to a port the system chose. The
// receive-veto reaction appends {reason code, received veto name} to the global LOG, answers a
// connection request by the global ANSWER and, when the global REPLY is not empty, replies to
// data with it. The console is captured for the whole case.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/comm/tcp/tcp.h"
#include "framework/comm/tcp/tcp_test_support.h"
#include "framework/comm/tcp/vars.h"
#include "framework/core/eval.h"
#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "framework/framework_test_support.h"
#include "platform/console/console.h"

namespace zb::tcp::testing {

class TcpListener : public ::testing::Test {
 protected:
  void SetUp() override {
    zb::testing::fresh_state();
    eval("LOG := {}");
    eval("ANSWER := .T.");
    eval("REPLY := \"\"");
    eval(
        "DEFINE(\"ONRECV\", {|| AADD(LOG, {ZB_SERVERS[ZB_AS][25], ZB_RVNAME()}), "
        "IIF(ZB_RTCON(), IIF(ANSWER, ZB_ACCCON(), ZB_REFCON()), NIL), "
        "IIF(ZB_RTSD() .AND. !EMPTY(REPLY), ZB_CSD(REPLY), NIL)})");
    eval("DEFINE(\"ONSTOP\", {|| AADD(LOG, {\"STOP\"})})");
    eval("DEFINE(\"ONSTOPALL\", {|| AADD(LOG, {\"STOPALL\"})})");
    ZB_NEWSERVER(std::vector<Value>{"LSN", "Master", "001"});
    set_global("ZB_FLAG3", Value(3));
    define_veto("RECV", "ONRECV");
    define_veto("STOP", "ONSTOP");
    define_veto("STOPALL", "ONSTOPALL");
    define_input_channel();
    set_global("ZB_FLAG3", Value(0));
    eval("ZB_RECVETO(\"RECV\")");
    platform::console::begin_capture();
    eval("ZB_SVSL(\"4\")");
    eval("ZB_VSL4BIND(\"0\")");
    port_ = listener_port();
    ASSERT_GT(port_, 0);
  }

  void TearDown() override {
    close_transport();
    platform::console::end_capture();
  }

  static std::string log() { return global("LOG").display(); }
  static size_t log_size() { return global("LOG").items().size(); }
  static size_t clients() { return socket_list(vars().server_clients).size(); }

  // The lines filed in the input channel so far.
  static std::vector<std::string> filed() {
    std::vector<std::string> lines;
    for (const Value& e : global("ZB_VARS").items()) lines.push_back(slot(e, 8).str());
    return lines;
  }

  // A client that connected, greeted as `name` and got the listener's answer.
  std::unique_ptr<Peer> accepted(const std::string& name) {
    auto peer = std::make_unique<Peer>(port_);
    EXPECT_TRUE(peer->ok());
    peer->greet(name);
    const size_t before = clients();
    EXPECT_TRUE(run_engine_until(
        [&] { return clients() == before + 1 && listen_state() == LS_CONNECTED; }));
    EXPECT_EQ(peer->line(), "Connection Accepted");
    return peer;
  }

  int port_ = 0;
};

}  // namespace zb::tcp::testing
