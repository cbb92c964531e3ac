#include "framework/system/systasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/reactions.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/framework_test_support.h"
#include "framework/system/nets.h"

namespace zb {
namespace {

void new_server(Value name, Value type, Value eigen = "000") {
  ZB_NEWSERVER(std::vector<Value>{name, type, eigen});
}

int64_t as() { return global("ZB_AS").integer(); }

const Value& list(int n) { return slot(global("ZB_SSSYS"), n); }

std::string lists_display() {
  std::string s;
  for (int n = 1; n <= EV_COUNT; ++n) s += std::to_string(n) + ":" + list(n).display() + " ";
  return s;
}

void sysadd(Value n, Value address, Value type, Value net) {
  ZB_SYSADD(std::vector<Value>{n, address, type, net});
}

void sysdel(Value n, Value address, Value type, Value net) {
  ZB_SYSDEL(std::vector<Value>{n, address, type, net});
}

bool sysrun(Value n) { return ZB_SYSRUN(std::vector<Value>{n}).logical(); }

// Event kinds and type numbers are plain enumerators; these forms take them as numbers.
void sysadd(int n, Value address, int type, Value net) { sysadd(Value(n), address, type, net); }
void sysdel(int n, Value address, int type, Value net) { sysdel(Value(n), address, type, net); }
bool sysrun(int n) { return sysrun(Value(n)); }

// Registers, for the active server, a reaction at the kind-7 address that logs its tag and the
// active server and then runs `body`.
void electron_add_reaction(const std::string& fn, std::vector<std::string>& log,
                           std::function<void()> body = {}) {
  register_function(fn, [&log, fn, body](Args) {
    log.push_back(fn + "@" + std::to_string(as()));
    if (body) body();
    return Value();
  });
  ZB_NEWR(std::vector<Value>{fn + "()", std::string(event_address(EV_ELECTRON_ADD))});
}

// A net HUB with two DATA event servers (2, 3) and a raising MASTER member (4).
struct HubFixture {
  std::vector<std::string> log;
  HubFixture(std::function<void()> first = {}, std::function<void()> second = {}) {
    testing::fresh_state();
    new_server("Hub", "Network");
    ZB_SYSWORK();
    new_server("Ev1", "Data");
    electron_add_reaction("T_EV1", log, first);
    EXPECT_FALSE(ZB_SYSWORK().logical());
    new_server("Ev2", "Super Data");
    electron_add_reaction("T_EV2", log, second);
    EXPECT_FALSE(ZB_SYSWORK().logical());
    new_server("Raiser", "Master");
    ZB_SYSWORK();
    ZB_SYSON();
  }
};

TEST(SysTasks, SwitchAndConsentFlag) {
  testing::fresh_state();
  EXPECT_FALSE(ZB_SYSSTATUS().logical());
  ZB_SYSON();
  EXPECT_TRUE(ZB_SYSSTATUS().logical());
  ZB_SYSOFF();
  EXPECT_FALSE(ZB_SYSSTATUS().logical());
  ZB_SFOFF();
  EXPECT_FALSE(sysmem(SM_SYS_CONSENT).logical());
  ZB_SFON();
  EXPECT_TRUE(sysmem(SM_SYS_CONSENT).logical());
}

TEST(SysTasks, TwoEventServersOfOneNetRunInOrderAndTheSecondFlagWins) {
  {
    HubFixture f;
    EXPECT_TRUE(sysrun(EV_ELECTRON_ADD));
    EXPECT_EQ(f.log, (std::vector<std::string>{"T_EV1@2", "T_EV2@3"}));
    EXPECT_EQ(as(), 4);
  }
  {
    HubFixture f({}, [] { ZB_SFOFF(); });
    EXPECT_FALSE(sysrun(EV_ELECTRON_ADD));
    EXPECT_TRUE(sysmem(SM_SYS_CONSENT).logical());  // set back to true
    EXPECT_EQ(f.log.size(), 2u);
  }
  {
    HubFixture f([] { ZB_SFOFF(); });  // the first says no, the second leaves the flag alone
    EXPECT_TRUE(sysrun(EV_ELECTRON_ADD));
  }
}

TEST(SysTasks, SwitchOffOrOtherNetCallsNothing) {
  HubFixture f;
  ZB_SYSOFF();
  EXPECT_TRUE(sysrun(EV_ELECTRON_ADD));
  ZB_SYSON();
  // A server in no net: the entries serve HUB only.
  new_server("Lonely", "Slave");
  EXPECT_TRUE(sysrun(EV_ELECTRON_ADD));
  // Other kinds have no reaction behind their address: a silent no-op.
  global("ZB_AS") = Value(4);
  EXPECT_TRUE(sysrun(EV_ATOM_OPEN));
  EXPECT_TRUE(f.log.empty());
  // Entries made with no current net serve raisers in no net; names compared trimmed, upper.
  global("ZB_AS") = Value(2);
  sysadd(EV_ELECTRON_ADD, std::string(event_address(EV_ELECTRON_ADD)), 7, "");
  global("ZB_AS") = Value(5);
  sysadd(EV_ELECTRON_ADD, std::string(event_address(EV_ELECTRON_ADD)), 7, " hub ");
  EXPECT_TRUE(sysrun(EV_ELECTRON_ADD));
  EXPECT_EQ(f.log, (std::vector<std::string>{"T_EV1@2"}));
  global("ZB_AS") = Value(4);
  f.log.clear();
  EXPECT_TRUE(sysrun(EV_ELECTRON_ADD));
  EXPECT_EQ(f.log, (std::vector<std::string>{"T_EV1@2", "T_EV2@3"}));  // server 5 has none
}

TEST(SysTasks, EventNumbersWithoutAListDoNothing) {
  HubFixture f;
  // Every list gets an entry whose reaction would run.
  for (int n = 1; n <= EV_COUNT; ++n) {
    global("ZB_AS") = Value(2);
    sysadd(n, std::string(event_address(EV_ELECTRON_ADD)), 7, "HUB");
  }
  global("ZB_AS") = Value(4);
  std::string before = lists_display();
  for (Value n : {Value(0), Value(24), Value(-1), Value(1000), Value("7"), Value()}) {
    ZB_SFOFF();  // a false flag left over must not leak into the answer
    EXPECT_TRUE(sysrun(n)) << n.display();
    ZB_SFON();
    sysadd(n, "X", 7, "HUB");
    sysdel(n, "", 7, "");
  }
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(lists_display(), before);
  EXPECT_TRUE(sysrun(EV_ATOM_OPEN));
  EXPECT_EQ(f.log, (std::vector<std::string>{"T_EV1@2"}));
}

TEST(SysTasks, SysAddRecordsTheActiveServerAndListsStayApart) {
  testing::fresh_state();
  new_server("A", "Data");
  new_server("B", "Code");
  sysadd(5, "Circuits\\x\\y\\z", 8, "NET");
  EXPECT_EQ(list(5).display(), "{{\"Circuits\\x\\y\\z\", 8, \"NET\", 2}}");
  EXPECT_EQ(list(4).display(), "{}");
  EXPECT_EQ(list(6).display(), "{}");
}

TEST(SysTasks, SysDelRemovesMatchingEntriesAndKeepsTheOrder) {
  struct Case {
    const char* what;
    Value address, type, net;
    const char* left;  // addresses of the remaining entries
  } cases[] = {
      {"empty address and net: every entry of the type", "", 7, "", "c2 c4"},
      {"address prefix", "Circuits\\A", 7, "", "c2 c3 c4"},
      {"letter case counts in the address", "circuits\\a", 7, "", "a1 c2 a3 c3 c4"},
      {"net prefix", "", 7, "HU", "c2 a3 c4"},
      {"letter case counts in the net", "", 7, "hub", "a1 c2 a3 c3 c4"},
      {"type must be equal", "", 8, "", "a1 a3 c3 c4"},
      {"type given as text matches nothing", "", "7", "", "a1 c2 a3 c3 c4"},
      {"address and net together", "Circuits\\A\\3", 7, "NET2", "a1 c2 c3 c4"},
      {"non-string address matches nothing", Value(), 7, "", "a1 c2 a3 c3 c4"},
  };
  for (const Case& c : cases) {
    testing::fresh_state();
    sysadd(9, "Circuits\\A\\1", 7, "HUB");   // a1
    sysadd(9, "Circuits\\C\\2", 8, "HUB");   // c2
    sysadd(9, "Circuits\\A\\3", 7, "NET2");  // a3
    sysadd(9, "Circuits\\C\\3", 7, "HUB");   // c3
    sysadd(9, "Circuits\\C\\4", 9, "");      // c4
    sysadd(10, "Circuits\\A\\1", 7, "HUB");  // another list is never touched
    sysdel(9, c.address, c.type, c.net);
    std::string left;
    for (const Value& e : list(9).items()) {
      const std::string& a = slot(e, SYS_ADDRESS).str();
      if (!left.empty()) left += " ";
      left += std::string(1, static_cast<char>(a[9] + 32)) + a.substr(11);
    }
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_EQ(list(10).items().size(), 1u) << c.what;
  }
}

TEST(SysTasks, EventServerTypesRegisterTheirRanges) {
  struct Case {
    const char* type;
    int first, last;  // registered lists; the others stay empty
  } cases[] = {
      {"Data", 1, 14},  {"super data", 1, 14},  {"CODE", 15, 20},   {"Super Code", 15, 20},
      {"veto", 21, 23}, {"SUPER VETO", 21, 23}, {"Doubles", 1, 23},
  };
  for (const Case& c : cases) {
    testing::fresh_state();
    new_server("Hub", "Network");
    ZB_SYSWORK();
    new_server("Ev", c.type, "E");
    EXPECT_FALSE(ZB_SYSWORK().logical()) << c.type;
    int type = static_cast<int>(ZB_SERTYPE().integer());
    for (int n = 1; n <= EV_COUNT; ++n) {
      if (n < c.first || n > c.last) {
        EXPECT_TRUE(list(n).items().empty()) << c.type << " list " << n;
        continue;
      }
      ASSERT_EQ(list(n).items().size(), 1u) << c.type << " list " << n;
      const Value& e = list(n).items()[0];
      EXPECT_EQ(slot(e, SYS_ADDRESS).str(), event_address(n));
      EXPECT_TRUE(slot(e, SYS_TYPE).same(Value(type)));
      EXPECT_EQ(slot(e, SYS_NET).str(), "HUB");
      EXPECT_TRUE(slot(e, SYS_SERVER).same(Value(2)));
    }
  }
  EXPECT_EQ(event_address(1), "Circuits\\networks_data_events\\Atoms_Events\\atom_open");
  EXPECT_EQ(event_address(15), "Circuits\\networks_Code_events\\Circuit_Events\\Circuit_Start");
  EXPECT_EQ(event_address(23), "Circuits\\networks_veto_events\\Veto_Events\\Veto_refused");
  EXPECT_EQ(event_address(24), "");
}

TEST(SysTasks, RegistrationFunctionsUseTheCurrentNetAndNoNet) {
  testing::fresh_state();
  new_server("Ev", "Veto");
  ZB_SRVETO();  // no current net: ""
  new_server("Plain", "Slave");
  ZB_SRCODE();  // any server can register; its type number goes in
  EXPECT_EQ(list(21).display(),
            "{{\"Circuits\\networks_veto_events\\Veto_Events\\Veto_request\", 9, \"\", 1}}");
  EXPECT_EQ(list(15).display(),
            "{{\"Circuits\\networks_Code_events\\Circuit_Events\\Circuit_Start\", 3, \"\", 2}}");
}

TEST(SysTasks, ReactionsChangingTheListDuringARun) {
  // The first reaction removes the second's entry and adds a new one: the removed entry is not
  // called, the added one waits for the next event.
  HubFixture f([] {
    sysdel(EV_ELECTRON_ADD, "", ST_SUPER_DATA, "");
    sysadd(EV_ELECTRON_ADD, std::string(event_address(EV_ELECTRON_ADD)), 7, "HUB");
  });
  EXPECT_TRUE(sysrun(EV_ELECTRON_ADD));
  EXPECT_EQ(f.log, (std::vector<std::string>{"T_EV1@2"}));
  f.log.clear();
  // The entry added by T_EV1 ran as server 2 (ZB_AS while T_EV1 ran).
  EXPECT_TRUE(sysrun(EV_ELECTRON_ADD));
  EXPECT_EQ(f.log, (std::vector<std::string>{"T_EV1@2", "T_EV1@2"}));
}

TEST(SysTasks, ActiveServerIsRestoredWhenAReactionRaises) {
  HubFixture f([] { call_function("NO_SUCH_FUNCTION_HERE"); });
  EXPECT_THROW(sysrun(EV_ELECTRON_ADD), testing::RaisedError);
  EXPECT_EQ(as(), 4);
}

TEST(SysTasks, EventServerDoesNotEnterTheMainLoop) {
  testing::fresh_state();
  for (const char* fn : {"ZB_FIREON", "ZB_NEWCIRCUIT", "ZB_SHUTDOWN"})
    if (!find_function(fn)) GTEST_SKIP() << fn << " is not linked into this build";
  new_server("Ev", "Doubles");
  int idle = 0;
  // Should the loop start, its first idle pass counts and shuts the server down, so that the
  // walk over the circuit returns at once.
  register_function("T_IDLE", [&idle](Args) {
    ++idle;
    call_function("ZB_SHUTDOWN");
    return Value();
  });
  global("ZB_FLAG3") = Value(2);
  call_function("ZB_NEWCIRCUIT", std::vector<Value>{"C"});
  ZB_NEWR(std::vector<Value>{"T_IDLE()", "IDLE"});
  ZB_ADDRES(std::vector<Value>{"IDLE"});
  call_function("ZB_FIREON");
  EXPECT_EQ(idle, 0);
  for (int n = 1; n <= EV_COUNT; ++n) EXPECT_EQ(list(n).items().size(), 1u) << n;
}

}  // namespace
}  // namespace zb
