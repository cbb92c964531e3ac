/*
 * Checks that creating a server yields a complete record, activates it and starts its own
 * counters, and that the trace screen has the exact expected layout. Each test begins from fresh
 * core state, so positions and ids start at 1.
 */
#include "framework/core/servers.h"

#include <gtest/gtest.h>

#include "framework/core/core_test_support.h"
#include "framework/core/globals.h"
#include "framework/core/state.h"
#include "platform/console/console.h"

namespace zb {
namespace {

TEST(Servers, NewServerRecordAndActiveServer) {
  testing::fresh_core_state();
  ZB_NEWSERVER(std::vector<Value>{"Server1", "Slave", "000"});
  EXPECT_EQ(global("ZB_AS").integer(), 1);
  const Value& rec = active_server_record();
  ASSERT_EQ(rec.items().size(), 38u);
  // Compares the whole record in slot order, so a changed default or a moved slot shows up here.
  EXPECT_EQ(rec.display(),
            "{\"Server1\", \"Slave\", \"000\", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, .F., .F., 1, 0, "
            "0, \"\", .F., \"\", \"\", 0, \"\", 0, 0, {}, 0, .T., \"\", 0, 0, \"\", 0, .F., \"\"}");
  EXPECT_EQ(next_id(SRV_CIRCUITS), 1);
  EXPECT_EQ(next_id(SRV_CIRCUITS), 2);
  ZB_NEWSERVER(std::vector<Value>{"Server2", "Master", "001"});
  EXPECT_EQ(global("ZB_AS").integer(), 2);
  // The first server's counter already stands at 2, so a 1 here proves that counters are kept per
  // server.
  EXPECT_EQ(next_id(SRV_CIRCUITS), 1);
}

TEST(Servers, TraceScreen) {
  testing::fresh_core_state();
  // Set after the fresh state, since ZB_ON puts it back to false.
  set_global("ZB_VISIBLE", Value(true));
  platform::console::begin_capture();
  ZB_NEWSERVER(std::vector<Value>{"S", "Slave", "000"});
  auto c = platform::console::end_capture();
  std::string want =
      "\n Creating New Server...\n\n"
      "\n SERVER NAME                : S"
      "\n SERVER TYPE                : Slave"
      "\n SERVER EIGENVALUE          : 000";
  for (const char* l :
       {"ATOMS NUMBER", "SHELLS NUMBER", "SUBSHELLS NUMBER", "ELECTRONS NUMBER", "VESSELS NUMBER",
        "REACTIONS NUMBER", "CIRCUITS NUMBER", "BRANCHES NUMBER", "RESISTANCES NUMBER",
        "VETOS NUMBER", "CHANNELS NUMBER", "CONNECTIONS NUMBER"}) {
    std::string label = std::string(" ") + l;
    // Pads the label with spaces to the 28 columns used by the trace: " ATOMS NUMBER" has 13
    // characters and gains 15.
    label.resize(28, ' ');
    want += "\n" + label + ":          0";
  }
  EXPECT_EQ(c.text, want);
  // The whole screen is expected to pause once, not once per line.
  EXPECT_EQ(c.waits, 1);
}

}  // namespace
}  // namespace zb
