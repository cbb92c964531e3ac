#include "framework/core/mainloop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/core/circuits.h"
#include "framework/core/core_test_support.h"
#include "framework/core/eval.h"
#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/reactions.h"
#include "framework/core/servers.h"
#include "framework/core/state.h"
#include "framework/core/workareas.h"
#include "platform/process/process.h"

namespace zb {
namespace {

// Reactions are C++ functions that append their label to `log` and then run the hook
// registered for that label (if any), with `count` telling how often the label has fired.
std::vector<std::string> log;
std::map<std::string, std::function<void(int count)>> hooks;
std::map<std::string, int> fired;

// Stand-ins for the functions that the system-task and transport layers register; by default
// they answer as a build without those layers would behave.
std::function<Value()> syswork_stand_in;
std::function<void()> cvser_stand_in;

struct Stop {};  // thrown by a hook to leave a loop that cannot be shut down

void reaction(const std::string& label, const std::string& address) {
  std::string fn = "T_" + label;
  register_function(fn, [label](Args) {
    log.push_back(label);
    int n = ++fired[label];
    auto h = hooks.find(label);
    if (h != hooks.end()) h->second(n);
    return Value();
  });
  ZB_NEWR(std::vector<Value>{fn + "()", address});
}

std::string joined() {
  std::string s;
  for (const auto& e : log) s += (s.empty() ? "" : " ") + e;
  return s;
}

// Runs before the fixture below registers its stand-in for ZB_CVSER (each test runs in its own
// process under CTest). Once a transport layer provides ZB_CVSER there is nothing to check.
class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::fresh_core_state();
    log.clear();
    hooks.clear();
    fired.clear();
    syswork_stand_in = nullptr;
    cvser_stand_in = nullptr;
    register_function("ZB_SYSWORK", [](Args) {
      log.push_back("SYSWORK");
      return syswork_stand_in ? syswork_stand_in() : Value(true);
    });
    register_function("ZB_CVSER", [](Args) {
      if (cvser_stand_in) cvser_stand_in();
      return Value();
    });
    eval("ZB_NEWSERVER(\"S1\", \"Slave\", \"000\")");
  }
  void TearDown() override { work_areas().close_all(); }

  // Circuit C (on, main resistance M) with branch B (on) holding R1 and R2, then circuit End
  // (on) whose main resistance E shuts the server down on its second call; start reaction S and
  // one idle reaction I.
  void build_tree() {
    set_global("ZB_FLAG3", Value(2));
    eval("ZB_NEWCIRCUIT(\"C\")");
    eval("ZB_MRESIS(\"Circuits\\C\\Main\")");
    eval("ZB_MSWITCH(\"ON\")");
    eval("ZB_NEWBRANCH(\"B\")");
    eval("ZB_BSWITCH(\"ON\")");
    eval("ZB_NRESIS(\"R1\")");
    eval("ZB_NRESIS(\"R2\")");
    eval("ZB_NEWCIRCUIT(\"End\")");
    eval("ZB_MRESIS(\"Circuits\\End\\Main\")");
    eval("ZB_MSWITCH(\"ON\")");
    reaction("M", "Circuits\\C\\Main");
    reaction("R1", "Circuits\\C\\B\\R1");
    reaction("R2", "Circuits\\C\\B\\R2");
    reaction("E", "Circuits\\End\\Main");
    reaction("S", "Start");
    reaction("I", "Idle");
    eval("ZB_ADDRES(\"Idle\")");
    server_slot(SRV_START_REACTION) = Value(" Start ");
    hooks["E"] = [](int n) {
      if (n == 2) ZB_SHUTDOWN();
    };
  }
};

TEST_F(MainLoop, FiringOrderByDirection) {
  struct Case {
    int direction;
    const char* cycle;  // one pass of the walk, after the idle list of the cycle
  } cases[] = {
      {FIRE_DOWN, "M M R1 M I M R2 M I E"},
      {FIRE_UP, "M S R2 M I S R1 M I E"},
      {FIRE_DOWN_UP, "M M R1 M I M R2 M I S R2 M I S R1 M I E"},
      {FIRE_UP_DOWN, "M S R2 M I S R1 M I E"},
  };
  for (const auto& c : cases) {
    SetUp();
    build_tree();
    server_slot(SRV_DIRECTION) = Value(c.direction);
    EXPECT_TRUE(ZB_FIREON().is_nil());
    std::string cycle = std::string("I ") + c.cycle;
    EXPECT_EQ(joined(), "S SYSWORK " + cycle + " " + cycle) << "direction " << c.direction;
    EXPECT_EQ(fired["E"], 2);
  }
}

TEST_F(MainLoop, DirectionSettersAndWhereTheLoopIsFiring) {
  build_tree();
  EXPECT_EQ(ZB_GACIRCUIT().display(), "0");
  struct Case {
    Value (*setter)(Args);
    int direction;
  } setters[] = {{ZB_SDUP, 2}, {ZB_SDDU, 3}, {ZB_SDUD, 4}, {ZB_SDDOWN, 1}};
  for (const auto& s : setters) {
    s.setter(Args());
    EXPECT_EQ(server_slot(SRV_DIRECTION).integer(), s.direction);
  }
  std::vector<std::string> seen;
  auto where = [&seen](const std::string& who) {
    seen.push_back(who + ":" + ZB_GACIRCUIT().display() + "/" + ZB_GABRANCH().display() + "/" +
                   ZB_GARES().display());
  };
  hooks["M"] = [&](int n) {
    if (n == 1) where("M");
  };
  hooks["R2"] = [&](int n) {
    if (n == 1) where("R2");
  };
  hooks["E"] = [&](int) {
    where("E");
    ZB_SHUTDOWN();
  };
  ZB_FIREON();
  EXPECT_EQ(seen, (std::vector<std::string>{"M:C/No branch/No resistance", "R2:C/B/R2",
                                            "E:End/No branch/No resistance"}));
}

TEST_F(MainLoop, ShutdownPoints) {
  struct Case {
    int direction;
    const char* by;    // the reaction that calls ZB_SHUTDOWN
    int on_call;       // on its n-th call
    const char* tail;  // the log after "S SYSWORK I"
  } cases[] = {
      // Forward: the trailing main resistance call and the idle list do not run.
      {FIRE_DOWN, "R1", 1, "M M R1"},
      // Reverse: the main resistance still runs; the idle list is called too, but skips the
      // entries of a server that is shut down.
      {FIRE_UP, "R2", 1, "M S R2 M"},
      // The circuit's main resistance: its branches are not reached.
      {FIRE_DOWN, "M", 1, "M"},
      // The idle list inside the forward pass: the test after it; no reverse pass follows.
      {FIRE_DOWN_UP, "I", 2, "M M R1 M I"},
  };
  for (const auto& c : cases) {
    SetUp();
    build_tree();
    server_slot(SRV_DIRECTION) = Value(c.direction);
    int on_call = c.on_call;
    hooks[c.by] = [on_call](int n) {
      if (n == on_call) ZB_SHUTDOWN();
    };
    ZB_FIREON();
    EXPECT_EQ(joined(), std::string("S SYSWORK I ") + c.tail) << "shut down by " << c.by;
  }
}

TEST_F(MainLoop, RestartFromAReactionStartsAgainAtTheFirstCircuit) {
  build_tree();
  hooks["R1"] = [](int n) {
    if (n == 1) ZB_RESTART();
  };
  ZB_FIREON();
  // R1's own steps finish; R2 is not fired; the walk starts again at circuit C without a new
  // idle-list run; the flag is cleared.
  EXPECT_EQ(joined(), "S SYSWORK I M M R1 M I M M R1 M I M R2 M I E I M M R1 M I M R2 M I E");
  EXPECT_FALSE(server_slot(SRV_RESTART).logical());
}

TEST_F(MainLoop, SwitchedOffPartsDoNotFireButOffCircuitsCallTheirMain) {
  build_tree();
  eval("ZB_WCIRCUIT(\"C\")");
  eval("ZB_SMSOFF()");
  ZB_FIREON();
  EXPECT_EQ(joined(), "S SYSWORK I M E I M E");

  SetUp();
  build_tree();
  eval("ZB_WCIRCUIT(\"C\")");
  eval("ZB_WBRANCH(\"B\")");
  eval("ZB_SSOFF()");
  ZB_FIREON();
  EXPECT_EQ(joined(), "S SYSWORK I M E I M E");
}

TEST_F(MainLoop, StartUpReturns) {
  // No circuit at all: the start reaction and the system-task start, then back.
  reaction("S", "Start");
  reaction("I", "Idle");
  eval("ZB_ADDRES(\"Idle\")");
  server_slot(SRV_START_REACTION) = Value("Start");
  EXPECT_TRUE(ZB_FIREON().is_nil());
  EXPECT_EQ(joined(), "S SYSWORK");

  // The system-task start answers false: the loop does not run.
  SetUp();
  build_tree();
  syswork_stand_in = [] { return Value(false); };
  ZB_FIREON();
  EXPECT_EQ(joined(), "S SYSWORK");

  // Without an active server there is nothing to fire.
  SetUp();
  build_tree();
  set_global("ZB_AS", Value(0));
  ZB_FIREON();
  EXPECT_EQ(joined(), "");
}

TEST_F(MainLoop, CircuitsOfAnotherServerOnly) {
  // Server 1 owns the only circuit; server 2 runs the loop: idle list and poll, no firing.
  set_global("ZB_FLAG3", Value(2));
  eval("ZB_NEWCIRCUIT(\"C\")");
  eval("ZB_MRESIS(\"Circuits\\C\\Main\")");
  reaction("M", "Circuits\\C\\Main");
  eval("ZB_NEWSERVER(\"S2\", \"Slave\", \"000\")");
  reaction("I2", "Idle");
  eval("ZB_ADDRES(\"Idle\")");
  int polls = 0;
  cvser_stand_in = [&polls] { ++polls; };
  hooks["I2"] = [](int n) {
    if (n == 5) throw Stop{};
  };
  EXPECT_THROW(ZB_FIREON(), Stop);
  EXPECT_EQ(joined(), "SYSWORK I2 I2 I2 I2 I2");
  EXPECT_EQ(polls, 4);
  EXPECT_EQ(global("ZB_AS").integer(), 2);
}

TEST_F(MainLoop, TransportPollRemembersAndRestoresTheWorkArea) {
  std::string dir = std::string(::testing::TempDir()) + "mainloop.XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  using platform::dbf::FieldSpec;
  for (const char* name : {"app.dbf", "mail.dbf"}) {
    ASSERT_TRUE(platform::dbf::create_table(dir + "/" + name, {FieldSpec{"F", 'C', 4}}).ok);
    ASSERT_TRUE(work_areas().use(dir + "/" + name).ok);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(work_areas().table()->append_blank().ok);
  }
  ASSERT_TRUE(work_areas().select_alias("APP"));
  ASSERT_TRUE(work_areas().go_to(2).ok);

  build_tree();
  reaction("P", "Polled");
  std::vector<std::string> seen;
  cvser_stand_in = [&seen] {
    seen.push_back(sysmem(SM_RESTORE_FLAG).display() + " " + sysmem(SM_RESTORE_ALIAS).display() +
                   " " + sysmem(SM_RESTORE_RECNO).display());
    // The transport works in its own table; a reaction it calls finds the application's one.
    work_areas().select_alias("MAIL");
    work_areas().go_to(3);
    callr("Polled");
    seen.push_back(work_areas().alias() + " " + std::to_string(work_areas().recno()));
    work_areas().select_alias("MAIL");
  };
  hooks["P"] = [&seen](int) {
    seen.push_back(work_areas().alias() + " " + std::to_string(work_areas().recno()));
  };
  hooks["M"] = [&seen](int n) {
    if (n == 1)
      seen.push_back(work_areas().alias() + " " + std::to_string(work_areas().recno()) + " " +
                     sysmem(SM_RESTORE_FLAG).display() + " " + sysmem(SM_RESTORE_ALIAS).display() +
                     " " + sysmem(SM_RESTORE_RECNO).display());
  };
  ZB_FIREON();
  EXPECT_EQ(seen, (std::vector<std::string>{".T. APP 2", "APP 2", "APP 2", "APP 2 .F.  0",
                                            ".T. APP 2", "APP 2", "APP 2"}));
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(MainLoop, IdleListSetsTheActiveServerPerEntry) {
  eval("ZB_NEWSERVER(\"S2\", \"Slave\", \"000\")");
  std::vector<std::string> seen;
  for (int server : {1, 2}) {
    set_global("ZB_AS", Value(server));
    std::string label = "A" + std::to_string(server);
    reaction(label, "Idle");
    hooks[label] = [&seen, label](int) { seen.push_back(label + "@" + global("ZB_AS").display()); };
  }
  for (int server : {1, 2, 1}) {
    set_global("ZB_AS", Value(server));
    eval("ZB_ADDRES(\"Idle\")");
  }
  set_global("ZB_AS", Value(1));
  ZB_DOEVENTS();
  EXPECT_EQ(seen, (std::vector<std::string>{"A1@1", "A2@2", "A1@1"}));
  EXPECT_EQ(global("ZB_AS").integer(), 1);

  // A server that has shut down has its entries skipped, whoever calls; the others run.
  global("ZB_SERVERS").items()[1].arr()[SRV_SHUTDOWN - 1] = Value(true);
  for (int caller : {1, 2}) {
    seen.clear();
    set_global("ZB_AS", Value(caller));
    ZB_DOEVENTS();
    EXPECT_EQ(seen, (std::vector<std::string>{"A1@1", "A1@1"})) << "caller " << caller;
    EXPECT_EQ(global("ZB_AS").integer(), caller);
  }
}

TEST_F(MainLoop, SleepKeepsTheIdleListRunning) {
  reaction("I", "Idle");
  eval("ZB_ADDRES(\"Idle\")");
  for (const char* at_once : {"abc", "0", "-1", ""}) {
    ZB_SLEEPT(std::vector<Value>{at_once});
    EXPECT_EQ(fired["I"], 0) << at_once;
  }
  double begin = platform::process::monotonic_seconds();
  EXPECT_TRUE(eval("ZB_SLEEPT(\"0.2\")").is_nil());
  double took = platform::process::monotonic_seconds() - begin;
  EXPECT_GE(took, 0.15);
  EXPECT_LT(took, 2.0);
  EXPECT_GT(fired["I"], 1);
}

// ZB_PASS_MS: each pass lasts at least that long and its rest runs the idle list; the walk
// itself fires as without the setting. E shuts down on its second call, so two passes run
// and only the first waits.
TEST_F(MainLoop, PassMsGivesEachPassAMinimumDuration) {
  build_tree();
  setenv(kPassMsVariable, "60", 1);
  double begin = platform::process::monotonic_seconds();
  ZB_FIREON();
  double took = platform::process::monotonic_seconds() - begin;
  unsetenv(kPassMsVariable);
  EXPECT_GE(took, 0.06);
  EXPECT_EQ(fired["R1"], 2);
  EXPECT_EQ(fired["E"], 2);
  EXPECT_GT(fired["I"], 6);  // 3 per pass from the walk and the pass start, more while waiting
}

TEST(PassMs, ReadsAWholePositiveNumberOfMilliseconds) {
  struct Case {
    const char* text;  // nullptr: unset
    double seconds;
  } cases[] = {{nullptr, 0}, {"", 0}, {"250", 0.25}, {"0", 0}, {"-5", 0}, {"12ms", 0}, {"x", 0}};
  for (const auto& c : cases) {
    if (c.text)
      setenv(kPassMsVariable, c.text, 1);
    else
      unsetenv(kPassMsVariable);
    EXPECT_DOUBLE_EQ(pass_seconds_from_environment(), c.seconds) << (c.text ? c.text : "unset");
  }
  unsetenv(kPassMsVariable);
}

TEST(SleepSeconds, ConvertsTheLeadingNumber) {
  struct Case {
    Value v;
    double seconds;
  } cases[] = {{"0.2", 0.2},      {" 1.5x", 1.5}, {"abc", 0}, {"", 0},
               {"-3", -3},        {".5", 0.5},    {"+2", 2},  {"-", 0},
               {Value(0.1), 0.1}, {Value(), 0},   {"nan", 0}, {"inf", 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(sleep_seconds(c.v), c.seconds) << c.v.display();
}

TEST_F(MainLoop, AcceptedCallsWithoutEffect) {
  build_tree();
  std::string before = global("ZB_SERVERS").display() + global("ZB_SYSMEM").display();
  for (const char* call : {"ZB_MEFIREON()", "ZB_REPSTART()", "ZB_REPEND()", "ZB_SIC(5)"})
    EXPECT_TRUE(eval(call).is_nil()) << call;
  EXPECT_EQ(global("ZB_SERVERS").display() + global("ZB_SYSMEM").display(), before);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace zb
