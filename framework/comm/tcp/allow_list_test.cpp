// Peer allow-lists: which entries read as address blocks and which addresses they let in.
#include "framework/comm/tcp/allow_list.h"

#include <gtest/gtest.h>

namespace zb::tcp {
namespace {

// Each case runs the list through parsing and lookup together, so the empty list shows that no
// blocks means no access, not open access.
TEST(AllowList, EntriesAndTheAddressesTheyLetIn) {
  struct Case {
    const char* list;
    const char* peer;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {" 10.0.0.0/8 , 192.168.1.7", "10.200.3.4", true},
      {"10.0.0.0/8,192.168.1.7", "192.168.1.7", true},
      {"10.0.0.0/8,192.168.1.7", "192.168.1.8", false},
      {"10.1.2.3/16", "10.1.99.1", true},  // bits after the prefix do not matter
      {"10.1.2.3/16", "10.2.0.1", false},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"127.0.0.2/32", "127.0.0.2", true},
      {"", "127.0.0.1", false},
      {"127.0.0.1", "localhost", false},  // only dotted peers are compared
      {"127.0.0.1", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_allowed(parse_blocks(c.list, nullptr), c.peer), c.allowed)
        << c.list << " / " << c.peer;
  }
}

TEST(AllowList, EntriesThatAreNotBlocksAreLeftOutAndReported) {
  std::vector<std::string> bad;
  // Eight pieces between the commas: two are blocks, five are reported in list order, and the
  // empty one after "1.2.3" is neither.
  const std::vector<AddressBlock> blocks =
      parse_blocks("127.0.0.1,localhost,10.0.0.0/33,1.2.3,,10.0.0.0/,8.8.8.8/x,127.0.0.2", &bad);
  EXPECT_EQ(blocks.size(), 2u);
  EXPECT_EQ(bad, (std::vector<std::string>{"localhost", "10.0.0.0/33", "1.2.3", "10.0.0.0/",
                                           "8.8.8.8/x"}));
  EXPECT_TRUE(is_allowed(blocks, "127.0.0.2"));
  // An unreadable prefix drops the whole entry; it does not fall back to the single address in
  // front of the slash.
  EXPECT_FALSE(is_allowed(blocks, "8.8.8.8"));
}

}  // namespace
}  // namespace zb::tcp
