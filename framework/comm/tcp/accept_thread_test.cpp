// The accept thread and its hand-over to the main thread.
#include "framework/comm/tcp/accept_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "framework/comm/tcp/listener_fixture.h"
#include "framework/core/functions.h"
#include "platform/threads/threads.h"

namespace zb::tcp::testing {
namespace {

TEST_F(ListenerTest, TheThreadRunsTheFunctionOfItsNameWithFiveReferences) {
  std::mutex mutex;
  std::vector<std::string> seen;
  std::atomic<bool> ran{false};
  register_function("ZB_VSL4ACCEPT", [&](Args args) {
    std::lock_guard lock(mutex);
    for (const Value& ref : args) seen.push_back(ref.display());
    // Reading the listening socket through its reference gives the one bound.
    seen.push_back(std::to_string(sockets::bound_port(socket_of(args[0].block()->call({})))));
    ran = true;
    return Value();
  });
  run_engine(1);
  const bool ended = wait_until([&] { return ran && running_accept_threads() == 0; });
  register_function("ZB_VSL4ACCEPT", ZB_VSL4ACCEPT);
  ASSERT_TRUE(ended);
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"@VSL4_MYSOCKET", "@VSL4_OSOCKETCLIENT",
                                            "@VSL4_ISLISTEN", "@VSL4_SCONSARR",
                                            "@VSL4_WAITCONNECTION", std::to_string(port_)}));
  // Nothing was written, so nothing changes and no further accept is requested.
  run_engine(1);
  EXPECT_EQ(listen_state(), LS_LISTENING);
  EXPECT_FALSE(vars().wait_connection.logical());
  EXPECT_EQ(running_accept_threads(), 0);
}

TEST_F(ListenerTest, CalledWithoutReferencesTheBodyDoesNothing) {
  EXPECT_TRUE(eval("ZB_VSL4ACCEPT()").is_nil());
  EXPECT_TRUE(eval("ZB_VSL4ACCEPT(1, 2, 3, 4, 5)").is_nil());
  EXPECT_EQ(printed(), "\nWelcome To\nTCP/IP Server \n BIND \n Port         : 0");
  EXPECT_EQ(listen_state(), LS_LISTENING);
}

// Clients connecting in a burst from another thread, while the main thread runs passes: each
// is handed over whole (never state 3 without its socket in the list), gets its own handshake
// once, and all are accepted in the end. Run under ThreadSanitizer as well.
TEST_F(ListenerTest, ABurstOfClientsIsHandedOverWhole) {
  constexpr int kClients = 8;  // within the listen backlog
  std::vector<std::string> answers(kClients);
  threads::Thread burst = threads::start_thread([&] {
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kClients; ++i) {
      peers.push_back(std::make_unique<Peer>(port_));
      peers.back()->greet("C" + std::to_string(i));
    }
    for (int i = 0; i < kClients; ++i) answers[i] = peers[i]->line(20s).value_or("none");
    // Closed peers answer every receive at once, so the passes stay short.
  });
  bool whole = true;
  const bool done = run_engine_until([&] {
    const Array& list = socket_list(vars().server_clients);
    for (sockets::SocketHandle s : pending_handshakes()) {
      whole = whole && std::any_of(list.begin(), list.end(),
                                   [&](const Value& c) { return socket_of(c) == s; });
    }
    if (listen_state() == LS_HANDSHAKE) whole = whole && !list.empty();
    return log_size() == kClients && listen_state() == LS_CONNECTED;
  }, 30s);
  burst.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(whole);
  EXPECT_EQ(clients(), static_cast<size_t>(kClients));
  for (const std::string& answer : answers) EXPECT_EQ(answer, "Connection Accepted");
  const std::string t = printed();
  for (int i = 0; i < kClients; ++i) {
    const std::string name = "Sender Server Name : C" + std::to_string(i) + "\n";
    const size_t at = t.find(name);
    EXPECT_NE(at, std::string::npos) << name;
    EXPECT_EQ(t.find(name, at + 1), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace zb::tcp::testing
