// The way the framework's TCP transport uses this layer: an accept thread that only accepts
// and hands each new connection to the main thread, which owns it from then on, while
// clients in other threads connect, send their greeting and wait for an answer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/sockets/sockets.h"
#include "platform/threads/hand_over.h"
#include "platform/threads/threads.h"

namespace zb::sockets {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 4;

// A client: connect, send three greeting lines in one send, wait for the answer line.
std::string greet(int port, int number) {
  const SocketHandle s = connect_to("127.0.0.1", port);
  if (!is_valid(s)) return "connect failed: " + std::to_string(last_error());
  const std::string name = "Client" + std::to_string(number);
  send_bytes(s, name + "\r\nTYPE\r\n" + std::to_string(number) + "\r\n");
  std::string answer;
  for (int i = 0; i < 100 && receive_line_status(s, &answer) == ReceiveStatus::kTimeout; ++i) {
  }
  close_socket(s);
  return answer;
}

TEST(AcceptHandOver, MainThreadServesConnectionsHandedOverByAcceptThreads) {
  const SocketHandle listener = listen_on(0);
  ASSERT_TRUE(is_valid(listener));
  const int port = bound_port(listener);

  threads::HandOver<SocketHandle> accepted;
  std::vector<std::string> answers(kClients);
  std::vector<threads::Thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(threads::start_thread([&, i] { answers[i] = greet(port, i); }));
    ASSERT_TRUE(clients.back().joinable());
  }

  // One accept thread at a time, a new one after each hand-over, as the transport does.
  std::vector<std::string> names;
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
  for (int served = 0; served < kClients && Clock::now() < give_up; ++served) {
    threads::Thread acceptor =
        threads::start_thread([&] { accepted.put(accept_connection(listener)); });
    std::optional<SocketHandle> client;
    while (!client && Clock::now() < give_up) client = accepted.take();
    ASSERT_TRUE(client && is_valid(*client));
    std::vector<std::string> greeting;
    for (int i = 0; i < 300 && greeting.size() < 3 && Clock::now() < give_up; ++i) {
      std::string line;
      if (receive_line_status(*client, &line) == ReceiveStatus::kLine) greeting.push_back(line);
    }
    ASSERT_EQ(greeting.size(), 3u);
    EXPECT_EQ(greeting[1], "TYPE");
    EXPECT_EQ(greeting[0], "Client" + greeting[2]);
    names.push_back(greeting[0]);
    EXPECT_TRUE(send_bytes(*client, "Connection Accepted\r\n"));
    close_socket(*client);
  }
  for (threads::Thread& c : clients) c.join();
  close_socket(listener);

  EXPECT_EQ(names.size(), static_cast<std::size_t>(kClients));
  for (const std::string& answer : answers) EXPECT_EQ(answer, "Connection Accepted");
}

}  // namespace
}  // namespace zb::sockets
