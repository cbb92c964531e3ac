#include "platform/threads/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/threads/hand_over.h"

namespace zb::threads {
namespace {

using std::chrono::milliseconds;

TEST(Threads, StartedThreadRunsAndJoinWaitsForIt) {
  int result = 0;
  Thread t = start_thread([&] { result = 42; });
  ASSERT_TRUE(t.joinable());
  t.join();
  EXPECT_FALSE(t.joinable());
  EXPECT_EQ(result, 42);
  t.join();  // a second join does nothing
}

TEST(Threads, EmptyHandleHasNothingToJoin) {
  Thread t;
  EXPECT_FALSE(t.joinable());
  t.join();
}

// Destroying or overwriting a handle waits for its thread: the body's write is seen after.
TEST(Threads, DestroyingOrReplacingAHandleWaitsForTheThread) {
  std::atomic<int> finished{0};
  auto slow = [&] {
    std::this_thread::sleep_for(milliseconds(50));
    ++finished;
  };
  { Thread t = start_thread(slow); }
  EXPECT_EQ(finished, 1);
  Thread t = start_thread(slow);
  t = start_thread(slow);
  EXPECT_GE(finished, 2);
  Thread moved = std::move(t);
  EXPECT_FALSE(t.joinable());
  moved.join();
  EXPECT_EQ(finished, 3);
}

TEST(Threads, DetachedThreadRuns) {
  // Shared ownership: the detached thread may still be leaving put() when the test ends.
  auto done = std::make_shared<HandOver<std::thread::id>>();
  ASSERT_TRUE(start_detached([done] { done->put(std::this_thread::get_id()); }));
  const std::optional<std::thread::id> id = done->wait_take(milliseconds(10000));
  ASSERT_TRUE(id.has_value());
  EXPECT_NE(*id, std::this_thread::get_id());
}

}  // namespace
}  // namespace zb::threads
