/*
 * Checks that the queue gives nothing when empty, keeps its order and loses nothing when several
 * threads put at once. In the last test each producer sends its number with a rising counter, so
 * the single taker can check every producer's order separately.
 */
#include "platform/threads/hand_over.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/threads/threads.h"

namespace zb::threads {
namespace {

using std::chrono::milliseconds;

TEST(HandOver, EmptyGivesNothing) {
  HandOver<std::string> slot;
  EXPECT_TRUE(slot.empty());
  EXPECT_FALSE(slot.take().has_value());
  EXPECT_FALSE(slot.wait_take(milliseconds(10)).has_value());
}

TEST(HandOver, ValuesComeOutInOrder) {
  HandOver<std::string> slot;
  slot.put("a");
  slot.put("b");
  EXPECT_FALSE(slot.empty());
  EXPECT_EQ(slot.take(), "a");
  EXPECT_EQ(slot.wait_take(milliseconds(10)), "b");
  EXPECT_TRUE(slot.empty());
}

// Several producers at once, one polling taker: every value arrives exactly once, whole, and
// in each producer's own order.
TEST(HandOver, NothingLostOrDuplicatedUnderContention) {
  constexpr int kProducers = 4;
  constexpr int kEach = 5000;
  HandOver<std::pair<int, std::string>> slot;
  // Declared after `slot`, so a failed ASSERT destroys these handles first, which waits for the
  // producers while the queue they use still exists.
  std::vector<Thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.push_back(start_thread([&slot, p] {
      for (int i = 0; i < kEach; ++i) slot.put({p, std::to_string(i)});
    }));
  }
  // The counter expected next from each producer; a lost, repeated or reordered value fails the
  // comparison.
  std::vector<int> next(kProducers, 0);
  int received = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (received < kProducers * kEach && std::chrono::steady_clock::now() < give_up) {
    std::optional<std::pair<int, std::string>> v = slot.wait_take(milliseconds(100));
    // A time-out only means that nothing came within 100 ms; the 30 s limit ends the loop.
    if (!v) continue;
    ASSERT_EQ(v->second, std::to_string(next[v->first])) << "producer " << v->first;
    ++next[v->first];
    ++received;
  }
  for (Thread& t : producers) t.join();
  EXPECT_EQ(received, kProducers * kEach);
  EXPECT_TRUE(slot.empty());
}

}  // namespace
}  // namespace zb::threads
