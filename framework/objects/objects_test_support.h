// Test fixture of the object layer: a fresh framework state with one server, the console
// captured, and the program's ending turned into an exception that records the exit status.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/functions.h"
#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "framework/framework_test_support.h"
#include "platform/console/console.h"
#include "platform/process/process.h"

namespace zb::testing {

// Thrown by the exit hook in place of ending the process.
struct Exited {
  int code;
};

class ObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_state();
    platform::process::set_exit_hook([](int code) { throw Exited{code}; });
    platform::console::begin_capture();
    set_global("TRAIL", Value());
    call("ZB_NEWSERVER", {"S1", "Slave", "000"});
  }
  void TearDown() override {
    platform::console::end_capture();
    platform::process::set_exit_hook({});
  }

  static Value call(const char* fn, std::vector<Value> args = {}) {
    return call_function(fn, Args(args.data(), args.size()));
  }

  // Console text printed so far (the capture is restarted).
  static std::string console_text() {
    std::string text = platform::console::end_capture().text;
    platform::console::begin_capture();
    return text;
  }

  // Runs `body`, expecting the program to end with status 1; returns what the console got.
  template <class F>
  static std::string ending_of(F body) {
    try {
      body();
    } catch (const Exited& e) {
      EXPECT_EQ(e.code, 1);
      return console_text();
    }
    ADD_FAILURE() << "the program did not end";
    return {};
  }

  // Declares subshell DATA:<shell>:S holding the variables `names` (type 1, nil).
  static void declare_attributes(const char* shell, std::vector<const char*> names) {
    set_global("ZB_FLAG", Value(1));
    set_global("ZB_FLAG2", Value(1));
    set_global("ZB_FLAG3", Value(1));
    call("ZB_NEWATOM", {"DATA"});
    call("ZB_NEWSHELL", {shell});
    call("ZB_NEWSUBSHELL", {"S"});
    for (const char* n : names) call("ZB_NEWVAR", {n, 1, Value()});
  }

  // Declares circuit `circuit`, branch `branch` with resistances `names`; each resistance's
  // reaction is a native function that appends "<branch>.<name>:<current object>:<method flag>"
  // to the global TRAIL and returns its first argument.
  static void declare_methods(const char* circuit, const char* branch,
                              std::vector<std::string> names) {
    set_global("ZB_FLAG", Value(4));
    set_global("ZB_FLAG2", Value(3));
    set_global("ZB_FLAG3", Value(2));
    call("ZB_NEWCIRCUIT", {circuit});
    call("ZB_NEWBRANCH", {branch});
    for (const std::string& n : names) {
      call("ZB_NRESIS", {n});
      std::string fn = std::string("T_") + circuit + "_" + branch + "_" + n;
      std::string tag = std::string(branch) + "." + n;
      register_function(fn, [tag](Args args) {
        Value& trail = global("TRAIL");
        if (!trail.is_array()) trail = Value::array();
        bool in_method = call_function("ZB_CASMETHOD").logical();
        std::string current = server_slot(SRV_CURRENT_OBJECT).display();
        trail.arr().push_back(Value(tag + ":" + current + ":" + (in_method ? "T" : "F")));
        return arg(args, 0);
      });
      call("ZB_NEWR", {fn + "()", std::string("Circuits\\") + circuit + "\\" + branch + "\\" + n});
    }
  }

  static std::string trail() {
    Value* t = find_global("TRAIL");
    return t ? t->display() : "NIL";
  }
};

}  // namespace zb::testing
