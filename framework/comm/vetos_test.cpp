/*
 * Exercises definition calls and lookups against real registries, partly by direct calls and
 * partly through evaluated expressions. Each test starts from a fresh state with one server,
 * chooses a section through ZB_FLAG3, and then compares whole records or positions. Several tests
 * ask, add records and ask again, because lookups remember answers between calls.
 */
#include "framework/comm/vetos.h"

#include <gtest/gtest.h>

#include "framework/core/eval.h"
#include "framework/core/first_index.h"
#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/framework_test_support.h"
#include "platform/console/console.h"

namespace zb {
namespace {

class Vetos : public ::testing::Test {
 protected:
  // Server "A" takes position 1 and is the active one, so records made before another server is
  // added belong to it.
  void SetUp() override {
    testing::fresh_state();
    ZB_NEWSERVER(std::vector<Value>{"A", "Slave", "000"});
  }
  static void section(int n) { set_global("ZB_FLAG3", Value(n)); }
};

TEST_F(Vetos, DefinitionCallsActOnlyInTheirSection) {
  section(4);
  ZB_NEWVETO(std::vector<Value>{"V"});
  ZB_NEWCHANNEL(std::vector<Value>{"C"});
  EXPECT_TRUE(global("ZB_VETOS").items().empty());
  // The counter stays at 0 as well: a call outside its section must not use up an id.
  EXPECT_EQ(server_slot(SRV_VETOS).integer(), 0);
  ZB_NEWCONNECTION(std::vector<Value>{"MYCON"});
  ZB_CONTYPE(std::vector<Value>{1});
  ZB_CONSET(std::vector<Value>{"IN", 1});
  // Kind 9 lies outside 1 to 8 and must leave the record, its peer list included, unchanged.
  ZB_CONSET(std::vector<Value>{"X", 9});
  ZB_CONSERVER(std::vector<Value>{"TCPIP"});
  EXPECT_EQ(global("ZB_CONNECTIONS").display(),
            "{{1, 1, \"MYCON\", 1, \"IN\", 0, 0, 0, 0, 0, 0, 0, {\"TCPIP\"}}}");
  section(3);
  ZB_NEWVETO(std::vector<Value>{"V"});
  ZB_VTYPE(std::vector<Value>{"GENERAL"});
  ZB_NEWCHANNEL(std::vector<Value>{"MY_INPUT_CHANNEL"});
  ZB_CHTYPE(std::vector<Value>{"Input"});
  ZB_CONSET(std::vector<Value>{"Y", 2});  // not the connection section: nothing
  EXPECT_EQ(global("ZB_VETOS").display(), "{{1, 1, \"V\", \"GENERAL\", NIL, NIL, NIL}}");
  EXPECT_EQ(global("ZB_CHANNELS").display(),
            "{{1, 1, \"MY_INPUT_CHANNEL\", \"Input\", NIL, NIL, NIL}}");
  EXPECT_EQ(slot(global("ZB_CONNECTIONS").items()[0], 6).integer(), 0);
}

// The fourth veto is the second one of server "B", so its id is 2, and the type set last lands on
// it rather than on an earlier record.
TEST_F(Vetos, IdsCountPerServerAndTypeGoesToTheLatestRecord) {
  section(3);
  ZB_NEWVETO(std::vector<Value>{"A1"});
  ZB_NEWVETO(std::vector<Value>{"A2"});
  ZB_NEWSERVER(std::vector<Value>{"B", "Slave", "000"});
  ZB_NEWVETO(std::vector<Value>{"B1"});
  ZB_NEWVETO(std::vector<Value>{"B2"});
  ZB_VTYPE(std::vector<Value>{"T"});
  const Value& fourth = global("ZB_VETOS").items()[3];
  EXPECT_EQ(slot(fourth, VETO_ID).integer(), 2);
  EXPECT_EQ(slot(fourth, VETO_TYPE).str(), "T");
}

TEST_F(Vetos, TraceScreens) {
  set_global("ZB_VISIBLE", Value(true));
  section(3);
  platform::console::begin_capture();
  ZB_NEWVETO(std::vector<Value>{"STOP"});
  ZB_NEWCHANNEL(std::vector<Value>{"IN"});
  section(4);
  ZB_NEWCONNECTION(std::vector<Value>{"CON"});
  auto c = platform::console::end_capture();
  // The two empty title lines show up as blank lines, and the id is padded to ten columns.
  EXPECT_EQ(c.text,
            "\n Creating New VETO...\n\n\n VETO NAME       : STOP\n VETO ID         :          1"
            "\n Creating New CHANNEL...\n\n\n CHANNEL NAME       : IN"
            "\n CHANNEL ID         :          1"
            "\n Creating New CONNECTION...\n\n\n CONNECTION NAME       : CON"
            "\n CONNECTION ID         :          1");
  // One wait for each of the three screens.
  EXPECT_EQ(c.waits, 3);
}

TEST_F(Vetos, SenderIdentityAndAccessPoints) {
  sysmem(SM_SENDER_NAME) = Value("S1");
  sysmem(SM_SENDER_TYPE) = Value("Slave");
  sysmem(SM_SENDER_EV) = Value("007");
  EXPECT_EQ(eval("ZB_GSSNAME() + ZB_GSSTYPE() + ZB_GSSEV()").str(), "S1Slave007");
  EXPECT_TRUE(eval("ZB_GVDEC()").is_nil());
  eval("ZB_DSAP(\"S1\", \"127.0.0.1\", \"5000\")");
  // The same access point again: nothing checks for duplicates, so both entries are kept.
  eval("ZB_DSAP(\"S1\", \"127.0.0.1\", \"5000\")");
  EXPECT_EQ(global("ZB_SAP").items().size(), 2u);
  eval("ZB_SICH(\"IN\")");
  EXPECT_EQ(server_slot(SRV_INPUT_CHANNEL).str(), "IN");
}

// Servers, vetos and access points looked up, then made: each lookup asked again sees them, by
// its own rule (first or last match, per server).
TEST_F(Vetos, LookupsSeeRecordsMadeAfterThem) {
  auto veto_id = [](int64_t server, const char* name) {
    const Value* v = last_veto_matching(server, Value(name));
    return v ? slot(*v, VETO_ID).display() : "none";
  };
  auto access_port = [](const char* name) {
    Value ap = find_access_point(Value(name));
    return ap.is_array() ? slot(ap, SAP_PORT).display() : "none";
  };
  // Five answers in fixed order: the server by exact name, the server by name-match, the last
  // matching veto of servers 1 and 2, and the port of the access point.
  auto ask = [&] {
    return std::vector<std::string>{std::to_string(find_server(Value(" b "), true)),
                                    std::to_string(find_server(Value("B"), false)), veto_id(1, "R"),
                                    veto_id(2, "R"), access_port("b ")};
  };
  section(3);
  eval("ZB_NEWVETO(\"RECV\")");
  // Asked before any server "B" exists, so that misses, too, are remembered and must be noticed as
  // outdated later.
  EXPECT_EQ(ask(), (std::vector<std::string>{"0", "0", "1", "none", "none"}));
  ZB_NEWSERVER(std::vector<Value>{"BX", "Slave", "000"});
  eval("ZB_NEWVETO(\"REPLY\")");
  eval("ZB_DSAP(\" B\", \"127.0.0.1\", \"5001\")");
  // "BX" now name-matches "B" but is not the same name, so only the second answer changes to 2.
  // "REPLY" belongs to the new server and is its veto number 1.
  EXPECT_EQ(ask(), (std::vector<std::string>{"0", "2", "1", "1", "5001"}));
  ZB_NEWSERVER(std::vector<Value>{"b", "Slave", "000"});
  // Makes server "A" active again, so the next veto is counted as its second.
  set_global("ZB_AS", Value(1));
  eval("ZB_NEWVETO(\"RECV2\")");
  eval("ZB_DSAP(\"B\", \"127.0.0.1\", \"5002\")");
  // Each rule shows here: the exact search finds the third server, the name-match stays with the
  // second, the veto moves on to the later "RECV2", and the access point stays the first one, port
  // 5001.
  EXPECT_EQ(ask(), (std::vector<std::string>{"3", "2", "2", "1", "5001"}));
}

// The walk over every veto of a name: all of them per server, in registry order, including one
// made while the walk is under way.
TEST_F(Vetos, EveryVetoOfANameIncludingOnesMadeOnTheWay) {
  section(3);
  eval("ZB_NEWVETO(\"RECV\")");
  ZB_NEWSERVER(std::vector<Value>{"B", "Slave", "000"});
  eval("ZB_NEWVETO(\" recv \")");
  eval("ZB_NEWVETO(\"RECV2\")");
  set_global("ZB_AS", Value(1));
  eval("ZB_NEWVETO(\"Recv\")");
  auto walk = [](int64_t server, const char* name, bool add) {
    std::vector<size_t> seen;
    // The loop's increment steps past the last hit; without it the same position would be found
    // again.
    for (size_t i = 0; (i = next_veto_named(server, Value(name), i)) != FirstIndex::npos; ++i) {
      seen.push_back(i);
      // Appended at position 4 after the first hit, while server 1 is active, so the walk still
      // has it ahead.
      if (add && seen.size() == 1) eval("ZB_NEWVETO(\"recv\")");
    }
    return seen;
  };
  // Positions 1 and 2 belong to server 2 and are skipped.
  EXPECT_EQ(walk(1, "RECV ", true), (std::vector<size_t>{0, 3, 4}));
  // "RECV2" at position 2 is a different name under the exact rule, although it would name-match.
  EXPECT_EQ(walk(2, "recv", false), (std::vector<size_t>{1}));
  EXPECT_EQ(walk(3, "recv", false), (std::vector<size_t>{}));
}

TEST_F(Vetos, OpeningAChannelSelectsItsAddressAndLoadsIt) {
  section(3);
  ZB_NEWCHANNEL(std::vector<Value>{"MY_INPUT_CHANNEL"});
  slot(global("ZB_CHANNELS").items()[0], CH_ATOM) = Value("DATA");
  slot(global("ZB_CHANNELS").items()[0], CH_SHELL) = Value("K");
  slot(global("ZB_CHANNELS").items()[0], CH_SUBSHELL) = Value("P");
  eval("selected := {}");
  eval("loads := 0");
  // Replacing the two functions records the calls and shows that opening a channel reaches them by
  // name.
  eval("DEFINE(\"ZB_SELECT\", {|n, name| AADD(selected, {n, name})})");
  eval("DEFINE(\"ZB_LOADSUBSHELL\", {|| loads := loads + 1})");
  EXPECT_FALSE(eval("ZB_OPCH(\"OTHER\")").logical());
  // A channel that is not found must not trigger a load.
  EXPECT_EQ(global("LOADS").integer(), 0);
  EXPECT_TRUE(eval("ZB_OPCH(\"my\")").logical());
  EXPECT_TRUE(eval("ZB_OPCH(\"\")").logical());
  // Two successful opens, each giving the three selections in the order of their levels.
  EXPECT_EQ(global("SELECTED").display(),
            "{{1, \"DATA\"}, {2, \"K\"}, {3, \"P\"}, {1, \"DATA\"}, {2, \"K\"}, {3, \"P\"}}");
  EXPECT_EQ(global("LOADS").integer(), 2);
  // A channel of another server is never opened.
  ZB_NEWSERVER(std::vector<Value>{"B", "Slave", "000"});
  EXPECT_FALSE(eval("ZB_OPCH(\"MY\")").logical());
}

}  // namespace
}  // namespace zb
