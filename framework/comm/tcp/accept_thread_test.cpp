// The accept thread and its hand-over to the main thread.
#include "framework/comm/tcp/accept_thread.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "framework/comm/tcp/listener_test_support.h"
#include "framework/core/functions.h"
#include "platform/threads/threads.h"

namespace zb::tcp::testing {
namespace {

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
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    auto peer = std::make_unique<Peer>(Peer::Adopt{}, s);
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

}  // namespace
}  // namespace zb::tcp::testing
