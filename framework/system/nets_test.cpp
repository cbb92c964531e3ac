/*
 * Tests the nets by creating servers and reading back the globals ZB_NETS and ZB_SYSMEM.
 * new_server makes the new server the active one, and ZB_SYSWORK then starts it; some tests call
 * ZB_SNEWNET and ZB_SASER directly to skip that start. Servers, nets and system slots are shared
 * global state, so each test begins with fresh_state, and server numbers count from 1 within a
 * test.
 */
#include "framework/system/nets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/framework_test_support.h"
#include "framework/system/systasks.h"

namespace zb {
namespace {

void new_server(Value name, Value type, Value eigen = "000") {
  ZB_NEWSERVER(std::vector<Value>{name, type, eigen});
}

// Number of the active server, counted in order of creation.
int64_t as() { return global("ZB_AS").integer(); }

TEST(Nets, TypeWordsAddressServers) {
  testing::fresh_state();
  struct Case {
    Value type;
    int64_t number;
  } cases[] = {
      {"  slave ", ST_SLAVE},
      {"Slaves", ST_NONE},
      {"procedure", ST_PROCEDURE},
      {"Class", ST_CLASS},
      {"MASTER", ST_MASTER},
      {"Network", ST_NETWORK},
      {"connection", ST_CONNECTION},
      {"data", ST_DATA},
      {"Code", ST_CODE},
      {"veto", ST_VETO},
      {"Super Data", ST_SUPER_DATA},
      {"super code", ST_SUPER_CODE},
      {" SUPER VETO", ST_SUPER_VETO},
      {"doubles", ST_DOUBLES},
      {"SUPER  DATA", ST_NONE},
      {"SUPERDATA", ST_NONE},
      {"", ST_NONE},
      {Value(3), ST_NONE},
      {Value(), ST_NONE},
  };
  // Each round adds one more server named "S". The newest is active, so ZB_SERTYPE reads the type
  // just given.
  for (const Case& c : cases) {
    new_server("S", c.type);
    EXPECT_EQ(ZB_SERTYPE().integer(), c.number) << c.type.display();
    EXPECT_TRUE(ZB_SERTYPE().is_int());
  }
  // Round trip over 1 to 13, which catches a word table and an enum that have drifted apart.
  for (int n = 1; n <= ST_COUNT; ++n) EXPECT_EQ(server_type_number(server_type_word(n)), n);
  EXPECT_EQ(server_type_word(0), "");
  EXPECT_EQ(server_type_word(14), "");
}

TEST(Nets, NameTypeAndEigenvalueOfTheActiveServer) {
  testing::fresh_state();
  EXPECT_EQ(ZB_SERNAME().display(), "");  // no server yet: nothing raised
  EXPECT_EQ(ZB_SERTYPE().integer(), 0);
  EXPECT_TRUE(ZB_SEREIGEN().is_nil());
  new_server("  hub one ", "Network", " 007 ");
  EXPECT_EQ(ZB_SERNAME().str(), "HUB ONE");
  EXPECT_EQ(ZB_SEREIGEN().str(), " 007 ");  // unchanged
  new_server("x", "Slave", Value(12));
  EXPECT_TRUE(ZB_SEREIGEN().same(Value(12)));
}

TEST(Nets, NetworkServerCreatesNetAndOrdinaryServersJoinIt) {
  testing::fresh_state();
  new_server("Hub", "NETWORK", "100");
  EXPECT_TRUE(ZB_SYSWORK().logical());
  // The 0 is the net type held by SM_NET_TYPE in a fresh state, and the 5 is ST_NETWORK.
  EXPECT_EQ(global("ZB_NETS").display(), "{{\"HUB\", 0, {{\"HUB\", 5, \"100\"}}}}");
  EXPECT_EQ(sysmem(SM_NET_NAME).str(), "HUB");
  EXPECT_EQ(ZB_GETNETNAME().str(), "HUB");

  // Joined through ZB_SYSWORK, the name arrives as "M1". ZB_SASER itself stores names as given, as
  // a later test shows with "b ".
  new_server(" m1 ", "Master", "200");
  EXPECT_TRUE(ZB_SYSWORK().logical());
  new_server("p1", "procedure", "300");
  EXPECT_TRUE(ZB_SYSWORK().logical());
  new_server("c1", "Connection", "400");  // takes part in no net
  EXPECT_TRUE(ZB_SYSWORK().logical());
  // A type string that is no type word starts without an error and joins nothing.
  new_server("u1", "Unknown", "500");
  EXPECT_TRUE(ZB_SYSWORK().logical());
  EXPECT_EQ(global("ZB_NETS").display(),
            "{{\"HUB\", 0, {{\"HUB\", 5, \"100\"}, {\"M1\", 4, \"200\"}, {\"P1\", 1, \"300\"}}}}");

  EXPECT_EQ(ZB_GETNETNAME().str(), "");  // u1 is in no net
  EXPECT_TRUE(ZB_GETNETTYPE().is_nil());
  // Makes " m1 " active again by its number, so the lookup must find it as the second member of
  // HUB.
  global("ZB_AS") = Value(2);
  EXPECT_EQ(ZB_GETNETNAME().str(), "HUB");
  EXPECT_TRUE(ZB_GETNETTYPE().same(Value(0)));
}

TEST(Nets, NoCurrentNetMeansNothingIsJoined) {
  testing::fresh_state();
  new_server("Server1", "Slave", "000");
  // Copies the slots into a new array, so the loop below compares with the values from before the
  // start.
  Value sysmem_before = Value::array_from(global("ZB_SYSMEM").items());
  EXPECT_TRUE(ZB_SYSWORK().logical());
  EXPECT_TRUE(global("ZB_NETS").items().empty());
  for (size_t i = 0; i < sysmem_before.items().size(); ++i)
    EXPECT_TRUE(global("ZB_SYSMEM").items()[i].same(sysmem_before.items()[i])) << "slot " << i + 1;
  sysmem(SM_NET_NAME) = Value("   ");  // blanks are no net either
  ZB_SASER(std::vector<Value>{"X", 3, "1"});
  EXPECT_TRUE(global("ZB_NETS").items().empty());
  EXPECT_EQ(ZB_GETNETNAME().str(), "");
}

TEST(Nets, MemberOfTwoNetsBelongsToTheFirstAndNetTypeComesFromSysmem) {
  testing::fresh_state();
  new_server("A", "Network", "1");
  ZB_SNEWNET();
  // Set between the two creations: net A keeps type 0 and net B gets 7, since the type is read
  // when a net is created.
  sysmem(SM_NET_TYPE) = Value(7);
  new_server("B", "Network", "2");
  ZB_SNEWNET();
  EXPECT_EQ(sysmem(SM_NET_NAME).str(), "B");  // the latest net is current
  // The current net's name is compared trimmed and upper-cased; the member is stored as given.
  sysmem(SM_NET_NAME) = Value(" a ");
  ZB_SASER(std::vector<Value>{"b ", 4, "x"});
  EXPECT_EQ(
      global("ZB_NETS").display(),
      "{{\"A\", 0, {{\"A\", 5, \"1\"}, {\"b \", 4, \"x\"}}}, {\"B\", 7, {{\"B\", 5, \"2\"}}}}");
  EXPECT_EQ(ZB_GETNETNAME().str(), "A");  // B is a member of A (first) and of B
  EXPECT_TRUE(ZB_GETNETTYPE().same(Value(0)));
  // Server 1 is A itself, found through its own entry as the creating member.
  global("ZB_AS") = Value(1);
  EXPECT_EQ(ZB_GETNETNAME().str(), "A");
}

TEST(Nets, NetServerRunsItsStartFunctionsOnceInOrder) {
  testing::fresh_state();
  std::vector<std::string> calls;
  // The recorders keep a reference to the local `calls`, so they must not be called after this
  // test returns. The tag is copied because the parameter is gone by then.
  auto recorder = [&calls](std::string tag) {
    return [&calls, tag](Args) {
      calls.push_back(tag + "@" + std::to_string(as()));
      return Value();
    };
  };
  register_function("T_NET_CS", recorder("CS"));
  register_function("T_NET_VS", recorder("VS"));
  register_function("T_NET_SS", recorder("SS"));
  // The data companion is a server of its own: it starts and registers its events in the net.
  register_function("T_NET_DS", [&calls](Args) {
    // Makes HubData server 3 and active, so the record below reads "DS@3". ZB_SYSWORK then runs
    // for it while the call for Hub is still under way.
    new_server("HubData", "Data", "D");
    calls.push_back("DS@" + std::to_string(as()) + " work=" + ZB_SYSWORK().display());
    return Value();
  });
  new_server("Other", "Slave", "0");
  new_server("Hub", "Network", "N");
  // The setters are called in the order VS, SS, DS, CS, so the expected DS, CS, VS, SS can only
  // come from the fixed running order.
  ZB_SETVS(std::vector<Value>{"T_NET_VS"});
  // Blanks and lower case show that the stored name need not be written exactly as registered.
  ZB_SETSS(std::vector<Value>{" t_net_ss "});
  ZB_SETDS(std::vector<Value>{"T_NET_DS"});
  ZB_SETCS(std::vector<Value>{"T_NET_CS"});
  EXPECT_TRUE(ZB_SYSWORK().logical());
  // CS, VS and SS report server 2, so Hub was made active again after the DS function had left
  // server 3 active.
  EXPECT_EQ(calls, (std::vector<std::string>{"DS@3 work=.F.", "CS@2", "VS@2", "SS@2"}));
  EXPECT_EQ(as(), 2);
  // Used slots hold "" rather than nil.
  for (int s : {SM_NEXT_DS, SM_NEXT_CS, SM_NEXT_VS, SM_NEXT_SS}) EXPECT_EQ(sysmem(s).str(), "");
  // The companion's entries serve the net that was current when it started.
  const Value& list7 = slot(global("ZB_SSSYS"), EV_ELECTRON_ADD);
  ASSERT_EQ(list7.items().size(), 1u);
  EXPECT_EQ(
      list7.display(),
      "{{\"Circuits\\networks_data_events\\SubShells_Events\\electron_add\", 7, \"HUB\", 3}}");

  calls.clear();
  new_server("Hub2", "Network", "N2");
  // Only CS is set here. The other slots were cleared by Hub's run, or T_NET_DS would be called
  // again and `calls` would not stay empty.
  ZB_SETCS(std::vector<Value>{"   "});  // blank: nothing to call
  EXPECT_TRUE(ZB_SYSWORK().logical());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(sysmem(SM_NET_NAME).str(), "HUB2");
}

TEST(Nets, UnknownStartFunctionIsARuntimeErrorAndKeepsTheActiveServer) {
  testing::fresh_state();
  new_server("A", "Slave", "0");
  new_server("Hub", "Network", "N");
  ZB_SETDS(std::vector<Value>{"NO_SUCH_START_FUNCTION"});
  EXPECT_THROW(ZB_SYSWORK(), testing::RaisedError);
  // Hub is still active although the error left ZB_SYSWORK in the middle of its start functions.
  EXPECT_EQ(as(), 2);
}

}  // namespace
}  // namespace zb
