// Test support for the shared-file transport: a fresh framework state at VSL level 2 with the
// two shared tables in a temporary folder, and servers with vetos bound to reactions by hand.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/comm/vetos.h"
#include "framework/core/eval.h"
#include "framework/core/globals.h"
#include "framework/core/servers.h"
#include "framework/core/workareas.h"
#include "framework/framework_test_support.h"
#include "platform/dbf/dbf.h"

namespace zb::testing {

// Field lists of the two tables as the example script makes them.
inline std::vector<platform::dbf::FieldSpec> server_table_fields() {
  return {{"ZB_F1", 'C', 20, 0}, {"ZB_F2", 'C', 20, 0}, {"ZB_F3", 'C', 20, 0}};
}
inline std::vector<platform::dbf::FieldSpec> mailbox_fields() {
  return {{"OP_CODE", 'C', 1, 0}, {"ZB_R1", 'C', 20, 0}, {"ZB_R2", 'C', 20, 0},
          {"ZB_R3", 'C', 254, 0}, {"ZB_R4", 'C', 10, 0}, {"ZB_R5", 'C', 5, 0}};
}

class SharedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::string(::testing::TempDir()) + "zb_shared.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    work_areas().close_all();
    fresh_state();
    ASSERT_TRUE(platform::dbf::create_table(file("ZB1.DBF"), server_table_fields()).ok);
    ASSERT_TRUE(platform::dbf::create_table(file("ZB2.DBF"), mailbox_fields()).ok);
    eval("ZB_SVSP(\"" + dir_ + "\")");
    eval("ZB_SVSL(\"2\")");
  }
  void TearDown() override {
    work_areas().close_all();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  // A second open of a table of the folder, as another program would have it.
  std::unique_ptr<platform::dbf::Table> open_table(const std::string& name) {
    std::unique_ptr<platform::dbf::Table> t;
    platform::dbf::Status s =
        platform::dbf::Table::open(file(name), platform::dbf::OpenMode::kShared, t);
    EXPECT_TRUE(s.ok) << s.message;
    return t;
  }

  // Creates the server `name` (active afterwards) and returns its position.
  static int64_t server(const std::string& name, const std::string& type = "Slave") {
    ZB_NEWSERVER(std::vector<Value>{name, type, "007"});
    return global("ZB_AS").integer();
  }

  // A veto of the active server bound to the call string `call` at Circuits\C\B\<name><n>.
  static void veto(const std::string& name, const std::string& call) {
    static int n = 0;
    set_global("ZB_FLAG3", Value(3));
    eval("ZB_NEWVETO(\"" + name + "\")");
    Value& v = global("ZB_VETOS").arr().back();
    const std::string res = "R" + std::to_string(++n);
    slot(v, VETO_CIRCUIT) = Value("C");
    slot(v, VETO_BRANCH) = Value("B");
    slot(v, VETO_RESISTANCE) = Value(res);
    eval("ZB_NEWR(\"" + call + "\", \"Circuits\\C\\B\\" + res + "\")");
  }

  // An input channel "IN" of the active server with its subshell DATA/K/P in the data tree.
  static void input_channel() {
    const int64_t as = global("ZB_AS").integer();
    set_global("ZB_FLAG3", Value(3));
    eval("ZB_NEWCHANNEL(\"IN\")");
    Value& ch = global("ZB_CHANNELS").arr().back();
    slot(ch, CH_ATOM) = Value("DATA" + std::to_string(as));
    slot(ch, CH_SHELL) = Value("K");
    slot(ch, CH_SUBSHELL) = Value("P");
    global("ZB_ATOMS").arr().push_back(Value::array({as, as, "DATA" + std::to_string(as)}));
    global("ZB_SHELLS").arr().push_back(Value::array({as, as, 1, "K"}));
    global("ZB_SUBSHELLS").arr().push_back(Value::array({as, as, 1, 1, "P"}));
    eval("ZB_SICH(\"IN\")");
  }

  // One polling pass on behalf of server `as`.
  static void poll(int64_t as) {
    set_global("ZB_AS", Value(as));
    eval("ZB_CVSER()");
  }

  std::string dir_;
};

}  // namespace zb::testing
