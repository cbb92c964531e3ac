// The accept thread and its hand-over to the main thread.
#include "framework/comm/tcp/accept_thread.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "framework/comm/tcp/listener_test_support.h"
#include "framework/core/functions.h"
#include "framework/core/state.h"
#include "platform/threads/threads.h"

namespace zb::tcp::testing {
namespace {

// A client connected to 127.0.0.1:`port` from the loopback address `source` (127.0.0.2 and
// so on, which a listener's allow-list and per-address limits tell apart).
std::unique_ptr<Peer> connect_from(const char* source, int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source, &local.sin_addr);
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  return std::make_unique<Peer>(Peer::Adopt{}, s);
}

// Script code never runs on the accept thread: DEFINE of the accept routine's name is refused,
// and even a function registered under that name from C++ is not what the thread runs.
TEST_F(TcpListener, TheThreadRunsTheFrameworksOwnAcceptWhateverIsRegisteredUnderItsName) {
  try {
    eval("DEFINE(\"zb_vsl4accept\", {|a, b, c, d, e| QOUT(\"script on the accept thread\")})");
    ADD_FAILURE() << "DEFINE was not refused";
  } catch (const zb::testing::RaisedError& e) {
    EXPECT_EQ(e.record.operation, "DEFINE");
    EXPECT_THAT(e.message, ::testing::HasSubstr("ZB_VSL4ACCEPT is the framework's own"));
  }
  std::atomic<bool> replaced_ran{false};
  register_function("ZB_VSL4ACCEPT", [&](Args) {
    replaced_ran = true;
    return Value();
  });
  std::unique_ptr<Peer> a = accepted("A");
  register_function("ZB_VSL4ACCEPT", ZB_VSL4ACCEPT);
  EXPECT_FALSE(replaced_ran);
  EXPECT_THAT(printed(), ::testing::Not(::testing::HasSubstr("script on the accept thread")));
  EXPECT_EQ(clients(), 1u);
}

TEST_F(TcpListener, CalledWithoutReferencesTheBodyDoesNothing) {
  EXPECT_TRUE(eval("ZB_VSL4ACCEPT()").is_nil());
  EXPECT_TRUE(eval("ZB_VSL4ACCEPT(1, 2, 3, 4, 5)").is_nil());
  EXPECT_EQ(printed(), "\nWelcome To\nTCP/IP Server \n BIND \n Port         : 0");
  EXPECT_EQ(listen_state(), LS_LISTENING);
}

// Clients connecting in a burst from another thread, while the main thread runs passes: each
// is handed over whole (never state 3 without its socket in the list), gets its own handshake
// once, and all are accepted in the end. Run under ThreadSanitizer as well.
TEST_F(TcpListener, ABurstOfClientsIsHandedOverWhole) {
  constexpr int kClients = 8;  // within the listen backlog
  std::vector<std::string> answers(kClients);
  std::atomic<bool> release{false};
  threads::Thread burst = threads::start_thread([&] {
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kClients; ++i) {
      peers.push_back(std::make_unique<Peer>(port_));
      peers.back()->greet("C" + std::to_string(i));
    }
    for (int i = 0; i < kClients; ++i) answers[i] = peers[i]->line(20s).value_or("none");
    // The peers stay connected until the main thread has counted them.
    wait_until([&] { return release.load(); }, 30s);
  });
  bool whole = true;
  const bool done = run_engine_until(
      [&] {
        const Array& list = socket_list(vars().server_clients);
        for (sockets::SocketHandle s : pending_handshakes()) {
          whole = whole && std::any_of(list.begin(), list.end(),
                                       [&](const Value& c) { return socket_of(c) == s; });
        }
        if (listen_state() == LS_HANDSHAKE) whole = whole && !list.empty();
        return log_size() == kClients && listen_state() == LS_CONNECTED;
      },
      30s);
  const size_t accepted = clients();
  release = true;
  burst.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(whole);
  EXPECT_EQ(accepted, static_cast<size_t>(kClients));
  for (const std::string& answer : answers) EXPECT_EQ(answer, "Connection Accepted");
  const std::string t = printed();
  for (int i = 0; i < kClients; ++i) {
    const std::string name = "Sender Server Name : C" + std::to_string(i) + "\n";
    const size_t at = t.find(name);
    EXPECT_NE(at, std::string::npos) << name;
    EXPECT_EQ(t.find(name, at + 1), std::string::npos) << name;
  }
}

// Strangers and friends that queued up before the first pass are taken by one accept thread:
// the strangers are closed at once, each friend gets its own handshake.
TEST_F(TcpListener, AQueuedBurstTakesOnlyAllowedPeers) {
  close_transport();
  setenv("ZB_VSL4_ALLOW", "127.0.0.1", 1);
  eval("ZB_SVSL(\"4\")");
  unsetenv("ZB_VSL4_ALLOW");
  eval("ZB_VSL4BIND(\"0\")");
  port_ = listener_port();
  auto from = [&](const char* source) {
    auto peer = connect_from(source, port_);
    peer->greet(source);
    return peer;
  };
  std::unique_ptr<Peer> peers[] = {from("127.0.0.2"), from("127.0.0.1"), from("127.0.0.3"),
                                   from("127.0.0.1")};
  ASSERT_TRUE(run_engine_until([&] { return log_size() == 2 && listen_state() == LS_CONNECTED; }));
  EXPECT_EQ(clients(), 2u);
  EXPECT_EQ(peers[1]->line(), "Connection Accepted");
  EXPECT_EQ(peers[3]->line(), "Connection Accepted");
  EXPECT_EQ(peers[0]->line(), std::nullopt);
  EXPECT_EQ(peers[2]->line(), std::nullopt);
  const std::string t = printed();
  EXPECT_THAT(t, ::testing::HasSubstr("Connection Refused From : 127.0.0.2"));
  EXPECT_THAT(t, ::testing::HasSubstr("Connection Refused From : 127.0.0.3"));
  EXPECT_THAT(t, ::testing::Not(::testing::HasSubstr("Sender Server Name : 127.0.0.2")));
}

// Engine passes for at least `pause`, until `done()` holds as well.
bool run_engine_for(std::chrono::milliseconds pause, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + pause;
  return run_engine_until([&] { return std::chrono::steady_clock::now() >= until && done(); },
                          pause + 10s);
}

// Starts the transport again and listens with ZB_VSL4_CONNECT_TIMEOUT set to `wait_ms`, the
// longest wait for a greeting; returns the new port.
int listen_again(const char* wait_ms) {
  close_transport();
  setenv("ZB_VSL4_CONNECT_TIMEOUT", wait_ms, 1);
  eval("ZB_SVSL(\"4\")");
  unsetenv("ZB_VSL4_CONNECT_TIMEOUT");
  eval("ZB_VSL4BIND(\"0\")");
  printed();
  return listener_port();
}

// A client that greets late (a busy machine) still has its greeting read as the handshake,
// never as data, even when it comes in pieces and long after the handshake's three 100 ms
// receives would have ended; the clients already connected are served meanwhile.
TEST_F(TcpListener, AGreetingThatComesLateIsTheHandshakeAndTheOthersAreServedMeanwhile) {
  port_ = listen_again("600000");  // however slowly the test itself runs
  std::unique_ptr<Peer> early = accepted("EARLY");
  Peer late(port_);
  ASSERT_TRUE(late.ok());
  early->send("meanwhile\r\n");
  ASSERT_TRUE(run_engine_for(500ms, [&] { return filed().size() == 1; }));
  EXPECT_EQ(listen_state(), LS_CONNECTED);
  EXPECT_EQ(clients(), 1u);
  late.send("LATE\r\nSla");
  ASSERT_TRUE(run_engine_for(400ms, [] { return true; }));
  EXPECT_EQ(clients(), 1u);
  late.send("ve\r\n007\r\n");
  ASSERT_TRUE(run_engine_until([&] { return clients() == 2 && listen_state() == LS_CONNECTED; }));
  EXPECT_EQ(late.line(), "Connection Accepted");
  late.send("first data\r\n");
  ASSERT_TRUE(run_engine_until([&] { return filed().size() == 2; }));
  EXPECT_EQ(filed(), (std::vector<std::string>{"meanwhile", "first data"}));
  EXPECT_EQ(sysmem(SM_SENDER_NAME).str(), "LATE");
  EXPECT_EQ(log(), "{{1, \"\"}, {2, \"\"}, {1, \"\"}, {2, \"\"}}");
  EXPECT_THAT(printed(), ::testing::HasSubstr("\nSender Server Name : LATE\nSender Server Type : "
                                              "Slave\nSender Server Eigen Value : 007\n"));
}

// The greeting is awaited for ZB_VSL4_CONNECT_TIMEOUT at most: a client that has not greeted
// by then, or that leaves before it has, is closed with the trace line of a departing client;
// programs never see it (no connection request, never in VSL4_SCONSARR).
TEST_F(TcpListener, AClientThatDoesNotGreetInTimeOrLeavesFirstIsClosedUnseen) {
  port_ = listen_again("300");
  const auto start = std::chrono::steady_clock::now();
  Peer silent(port_);
  ASSERT_TRUE(silent.ok());
  silent.send("HALF\r\nA GREETING");
  std::string t;
  const std::string timed_out = " Connection Closed, Error Code : " + std::to_string(ETIMEDOUT);
  ASSERT_TRUE(run_engine_until([&] { return (t += printed()).find(timed_out) != t.npos; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(silent.line(), std::nullopt);
  EXPECT_EQ(clients(), 0u);
  EXPECT_EQ(listen_state(), LS_LISTENING);

  port_ = listen_again("600000");
  Peer quitter(port_);
  ASSERT_TRUE(quitter.ok());
  quitter.send("QUITTER\r\n");
  quitter.close();
  t.clear();
  ASSERT_TRUE(run_engine_until(
      [&] {
        return (t += printed()).find(" Connection Closed, Error Code : ") != std::string::npos;
      },
      60s));
  EXPECT_THAT(t, ::testing::Not(::testing::HasSubstr("Sender Server Name")));
  EXPECT_EQ(clients(), 0u);
  EXPECT_EQ(log(), "{}");
}

// Clients whose greeting is still coming are limited per peer address and in all: one more is
// closed at once, and each limit traces its first refusal only, until it has had room again.
// Clients that have greeted are not counted; nobody waits on the ones held.
TEST_F(TcpListener, PendingGreetingsAreLimitedPerAddressAndInAll) {
  close_transport();
  setenv("ZB_VSL4_GREETINGS", "3", 1);
  setenv("ZB_VSL4_GREETINGS_PER_ADDRESS", "2", 1);
  eval("ZB_SVSL(\"4\")");
  unsetenv("ZB_VSL4_GREETINGS");
  unsetenv("ZB_VSL4_GREETINGS_PER_ADDRESS");
  eval("ZB_VSL4BIND(\"0\")");
  port_ = listener_port();
  std::string seen_text;
  auto from = [&](const char* source) {
    auto peer = connect_from(source, port_);
    // Each is held (or refused) before the next connects.
    const size_t seen = seen_text.size();
    EXPECT_TRUE(run_engine_until([&] {
      seen_text += printed();
      return seen_text.find("Send welcome", seen) != std::string::npos;
    }));
    run_engine(1);
    seen_text += printed();
    return peer;
  };
  std::unique_ptr<Peer> a1 = from("127.0.0.1"), a2 = from("127.0.0.1"), a3 = from("127.0.0.1"),
                        a4 = from("127.0.0.1"), b1 = from("127.0.0.2"), c1 = from("127.0.0.3"),
                        c2 = from("127.0.0.3");
  const std::string per_address =
      "\nToo Many Pending Greetings From One Address, Connection Refused From : 127.0.0.1\n";
  const std::string in_all = "\nToo Many Pending Greetings, Connection Refused From : 127.0.0.3\n";
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = seen_text.find(what); at != std::string::npos;
         at = seen_text.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(per_address), 1u) << seen_text;
  EXPECT_EQ(count(in_all), 1u) << seen_text;
  for (Peer* refused : {a3.get(), a4.get(), c1.get(), c2.get()})
    EXPECT_EQ(refused->line(100ms), std::nullopt);
  EXPECT_EQ(clients(), 0u);
  // One greets: it is a client now, and there is room for one more held greeting.
  a1->greet("A1");
  ASSERT_TRUE(run_engine_until([&] { return clients() == 1; }));
  EXPECT_EQ(a1->line(), "Connection Accepted");
  std::unique_ptr<Peer> c3 = from("127.0.0.3");
  c3->greet("C3");
  b1->greet("B1");
  ASSERT_TRUE(run_engine_until([&] { return clients() == 3; }));
  EXPECT_EQ(c3->line(), "Connection Accepted");
  EXPECT_EQ(b1->line(), "Connection Accepted");
  EXPECT_EQ(count(in_all), 1u);
}

}  // namespace
}  // namespace zb::tcp::testing
