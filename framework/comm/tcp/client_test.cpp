// The client role over real loopback sockets, against a listener of the test's own that runs
// on another thread: the handshake and its answers, data and vetos both ways, closing, and the
// connection operations at VSL level 4.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "framework/comm/tcp/tcp.h"
#include "framework/comm/tcp/tcp_test_support.h"
#include "framework/comm/tcp/vars.h"
#include "framework/core/eval.h"
#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "framework/framework_test_support.h"
#include "platform/console/console.h"
#include "platform/threads/threads.h"

namespace zb::tcp::testing {
namespace {

using ::testing::HasSubstr;

// A listener of the test's own: accepts one client on its thread, reads the three handshake
// lines, sends `answer` (a line, `delay` later; none when `close_at_once`), then runs `then` on
// the client.
class FakeListener {
 public:
  // The socket is already listening when the thread starts, so a test may connect as soon as the
  // constructor returns. Port 0 lets the system pick a free port, which port() then reports.
  explicit FakeListener(std::string answer, std::function<void(Peer&)> then = {},
                        bool close_at_once = false,
                        std::chrono::milliseconds delay = std::chrono::milliseconds(0))
      : listener_(sockets::listen_on(0)), port_(sockets::bound_port(listener_)) {
    thread_ = threads::start_thread([this, answer, then, close_at_once, delay] {
      Peer client(Peer::Adopt{}, sockets::accept_connection(listener_));
      // A line that does not come is recorded as "?", so the greeting has three entries even when
      // the client sends fewer.
      for (int i = 0; i < 3; ++i) greeting_.push_back(client.line().value_or("?"));
      if (close_at_once) return;
      std::this_thread::sleep_for(delay);
      client.send(answer + "\r\n");
      if (then) then(client);
    });
  }
  // The thread uses listener_ and greeting_, so it has to end before the socket is closed and the
  // members go away. Tests that called join() themselves get a second call here, which thread_ has
  // to accept.
  ~FakeListener() {
    join();
    sockets::close_socket(listener_);
  }
  int port() const { return port_; }
  void join() { thread_.join(); }
  // The handshake lines it got; read after join().
  const std::vector<std::string>& greeting() const { return greeting_; }

 private:
  // Declared before port_, whose initializer reads it; members are initialized in the order of
  // their declaration.
  sockets::SocketHandle listener_;
  int port_;
  std::vector<std::string> greeting_;
  threads::Thread thread_;
};

// Each test starts from fresh framework state with a server "CLI" at level 4, whose veto "RECV"
// logs what arrives. Console output is captured, so that tests can compare the trace text exactly.
class TcpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    zb::testing::fresh_state();
    eval("LOG := {}");
    // Each call appends a pair to LOG: slot 25 of the active server's record and the received veto
    // name. A data line gives {2, ""} and the veto PING gives {3, "PING"}.
    eval("DEFINE(\"ONRECV\", {|| AADD(LOG, {ZB_SERVERS[ZB_AS][25], ZB_RVNAME()})})");
    ZB_NEWSERVER(std::vector<Value>{"CLI", "Slave", "007"});
    set_global("ZB_FLAG3", Value(3));
    define_veto("RECV", "ONRECV");
    define_input_channel();
    set_global("ZB_FLAG3", Value(0));
    eval("ZB_RECVETO(\"RECV\")");
    platform::console::begin_capture();
    eval("ZB_SVSL(\"4\")");
    // Drops what the set-up printed, so that a test's first printed() holds only its own output.
    printed();
  }
  // The transport is closed while the capture is still on, so that anything printed by closing
  // stays out of the test's output.
  void TearDown() override {
    close_transport();
    platform::console::end_capture();
  }
  // The call returns only once the answer is in or the wait is over, so state() can be read right
  // after it without an engine pass.
  static void connect(int port) {
    eval("ZB_VSL4CONNECT(\"127.0.0.1\", \"" + std::to_string(port) + "\")");
  }
  static int64_t state() { return vars().client_state.integer(); }
};

// Case and outer blanks of the answer are ignored, but the whole line has to match: "Connection
// Accepted, welcome" leaves CS_NONE.
TEST_F(TcpClient, TheAnswerDecidesTheClientState) {
  struct Case {
    const char* answer;
    bool close_at_once;
    int64_t state;
  } cases[] = {
      {"Connection Accepted", false, CS_ACCEPTED},
      {"connection accepted   ", false, CS_ACCEPTED},
      {"  CONNECTION ACCEPTED", false, CS_ACCEPTED},
      {"Connection Refused", false, CS_NONE},
      {"Connection Accepted, welcome", false, CS_NONE},
      {"", false, CS_NONE},
      {"", true, CS_NONE},  // closed without an answer
  };
  for (const Case& c : cases) {
    FakeListener fake(c.answer, {}, c.close_at_once);
    connect(fake.port());
    // greeting() is filled by the listener's thread and may be read only after this.
    fake.join();
    EXPECT_EQ(state(), c.state) << c.answer;
    EXPECT_EQ(fake.greeting(), (std::vector<std::string>{"CLI", "Slave", "007"}));
    // The trace shows the answer as it was sent, with its blanks and case, although the comparison
    // ignores both.
    EXPECT_EQ(printed(),
              "\n Connect \n Address : 127.0.0.1\n Port         : " + std::to_string(fake.port()) +
                  "\nSend Server Name : CLI\nSend Server Type : Slave"
                  "\nSend Server Eigen Value : 007\nConnection Status : " +
                  c.answer);
  }
  // Refused connections are kept in the list as well, so it has one entry for each case.
  EXPECT_EQ(socket_list(vars().client_sockets).size(), std::size(cases));
}

// The connect and the wait for the answer share one time-out, so that a listener that takes the
// connection and never answers holds the caller (the main loop) no longer than that.
TEST_F(TcpClient, AnAnswerAfterTheConnectTimeOutCountsAsARefusal) {
  // Long enough for the prompt listener's thread to answer on a busy machine.
  setenv("ZB_VSL4_CONNECT_TIMEOUT", "1000", 1);
  // Startup runs again while the variable is set, and the variable is removed straight after, so
  // the time-out has to be taken over during this call.
  eval("ZB_VSL4STARTUP()");
  unsetenv("ZB_VSL4_CONNECT_TIMEOUT");
  printed();
  // The answer comes 2500 ms after the greeting, well past the time-out, so the status in the
  // trace stays empty.
  FakeListener late("Connection Accepted", {}, false, 2500ms);
  connect(late.port());
  EXPECT_EQ(state(), CS_NONE);
  EXPECT_THAT(printed(), ::testing::EndsWith("\nConnection Status : "));
  late.join();
  FakeListener prompt("Connection Accepted", {}, false, 0ms);
  connect(prompt.port());
  EXPECT_EQ(state(), CS_ACCEPTED);
}

TEST_F(TcpClient, AFailedConnectionStillBecomesTheCurrentSocket) {
  // Listening and closing again yields a port number on which nothing is expected to listen, so
  // the connect fails.
  const sockets::SocketHandle gone = sockets::listen_on(0);
  const int port = sockets::bound_port(gone);
  sockets::close_socket(gone);
  connect(port);
  EXPECT_EQ(state(), CS_NONE);
  EXPECT_EQ(vars().current_socket.display(), "-1");
  EXPECT_EQ(vars().client_sockets.display(), "{-1}");
  EXPECT_THAT(printed(), HasSubstr("\nConnection Status : "));
  // The engine passes over the -1 entry without printing anything.
  run_engine(2);
  EXPECT_EQ(printed(), "");
  // With the state at CS_NONE both sends stop at a notice and print no error code, unlike a send
  // after a close.
  eval("ZB_VSL4SENDDATA(\"x\")");
  eval("ZB_VSL4SENDVETO(\"y\")");
  EXPECT_EQ(printed(), "\n No Connection To Send Data \n No Connection To Send Veto ");
}

TEST_F(TcpClient, DataAndVetosBothWaysThenClose) {
  // Written on the listener's thread, so it is compared only after fake.join().
  std::vector<std::string> got;
  FakeListener fake("Connection Accepted", [&](Peer& client) {
    for (int i = 0; i < 2; ++i) got.push_back(client.line().value_or("?"));
    // Three lines go out but only two reach the log: the blank one causes neither a trace nor a
    // reaction.
    client.send("to client\r\n   \r\n[(*VetoSys*)]PING\r\n");
    got.push_back(client.line().value_or("?"));  // waits for the end
  });
  connect(fake.port());
  ASSERT_EQ(state(), CS_ACCEPTED);
  printed();
  eval("ZB_VSL4SENDDATA(\"from client\")");
  eval("ZB_VSL4SENDVETO(\"HELLO\")");
  EXPECT_EQ(printed(),
            "\n Send Data :from client\r\n\n Error Code : 0"
            "\n Send Data :[(*VETOSYS*)]HELLO\r\n\n Error Code : 0");
  ASSERT_TRUE(run_engine_until([] { return global("LOG").items().size() == 2; }));
  EXPECT_EQ(global("LOG").display(), "{{2, \"\"}, {3, \"PING\"}}");
  // Only the data line is stored as a block; the veto reaches the reaction and leaves nothing
  // here.
  EXPECT_EQ(global("ZB_VARS").items().size(), 1u);
  EXPECT_EQ(printed(),
            "\nData : to client\n Data Arrival :to client\n Error Code : 0"
            "\nVeto : PING\n Data Arrival :[(*VetoSys*)]PING\n Error Code : 0");

  eval("ZB_VSL4CLIENTCLOSE()");
  fake.join();
  EXPECT_EQ(got, (std::vector<std::string>{"from client", "[(*VETOSYS*)]HELLO", "?"}));
  // The closed socket stays in its place as one that cannot be used.
  EXPECT_EQ(vars().client_sockets.display(), "{-1}");
  // Closing does not reset the state, so the next send is still attempted on socket -1 and reports
  // EBADF.
  EXPECT_EQ(state(), CS_ACCEPTED);
  eval("ZB_VSL4SENDDATA(\"late\")");
  EXPECT_EQ(printed(), "\n Send Data :late\r\n\n Error Code : " + std::to_string(EBADF));
  run_engine(2);
  EXPECT_EQ(printed(), "");
}

TEST_F(TcpClient, ConnectionOperationsReachEveryAccessPointOfTheTargets) {
  std::string got;
  FakeListener fake("Connection Accepted", [&](Peer& client) {
    got = client.line().value_or("?");
    got += "|" + client.line().value_or("?");
  });
  set_global("ZB_FLAG3", Value(4));
  // The connection "MYCON" names "LSN" as its target server, and ZB_SCC then selects it by the
  // same four names that are set here.
  eval("ZB_NEWCONNECTION(\"MYCON\")");
  eval("ZB_CONSET(\"IN\", 1)");
  eval("ZB_CONSET(\"DATA\", 5)");
  eval("ZB_CONSET(\"K\", 6)");
  eval("ZB_CONSET(\"P\", 7)");
  eval("ZB_CONSET(\"MYCON\", 8)");
  eval("ZB_CONSERVER(\"LSN\")");
  set_global("ZB_FLAG3", Value(0));
  // This access point belongs to a server that is not a target. Connecting to it too would leave
  // two entries in client_sockets instead of the one expected below.
  eval("ZB_DSAP(\"OTHER\", \"127.0.0.1\", \"1\")");
  // The name differs from "LSN" in case and blanks and still has to be found as the target's
  // access point.
  eval("ZB_DSAP(\" lsn \", \"127.0.0.1\", \"" + std::to_string(fake.port()) + "\")");
  ASSERT_TRUE(eval("ZB_SCC(\"DATA\", \"K\", \"P\", \"MYCON\")").logical());
  eval("ZB_CCONNECT()");
  EXPECT_EQ(state(), CS_ACCEPTED);
  EXPECT_EQ(socket_list(vars().client_sockets).size(), 1u);
  eval("ZB_CSD(\"payload\")");
  eval("ZB_CSV(\"STOP\")");
  fake.join();
  EXPECT_EQ(got, "payload|[(*VETOSYS*)]STOP");
}

TEST_F(TcpClient, StartBindListensOnTheServersOwnAccessPoint) {
  // The access point carries the server's own name, "CLI", which is how ZB_STARTBIND finds the
  // port to bind.
  eval("ZB_DSAP(\"CLI\", \"127.0.0.1\", \"0\")");
  eval("ZB_STARTBIND()");
  EXPECT_EQ(listen_state(), LS_LISTENING);
  // The trace shows the requested port 0, while listener_port() gives the one the system chose.
  EXPECT_GT(listener_port(), 0);
  EXPECT_EQ(printed(), "\n BIND \n Port         : 0");
}

}  // namespace
}  // namespace zb::tcp::testing
