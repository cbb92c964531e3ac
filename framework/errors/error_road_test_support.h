// Test helper for the error road: a fresh framework state with DEFERROR installed, the stop
// box and the process exit replaced by recorders, and a fresh temporary folder for the log.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/frames.h"
#include "framework/errors/errorlog.h"
#include "framework/errors/errors.h"
#include "framework/errors/kit.h"
#include "framework/errors/neterr.h"
#include "framework/framework_test_support.h"
#include "platform/files/files.h"
#include "platform/process/process.h"

namespace zb::testing {

// Thrown by the exit hook in place of ending the process.
struct ProcessExit {
  int code;
};

struct Box {
  std::string title;
  std::string text;
};

class ErrorRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::string(::testing::TempDir()) + "errors_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fresh_state();
    ERRORSYS();
    set_error_log_file(log_path());
    set_net_error(false);
    Value on(true);
    LSHOWDETAILERROR(Args(&on, 1));
    set_message_box([this](const std::string& title, const std::string& text) {
      boxes_.push_back({title, text});
    });
    platform::process::set_exit_hook([](int code) { throw ProcessExit{code}; });
  }

  void TearDown() override {
    platform::process::set_exit_hook({});
    set_message_box({});
    set_release_kit_resources({});
    set_error_handler({});
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string log_path() const { return dir_ + "/ErrorLog.htm"; }

  std::string read(const std::string& path) const {
    std::string bytes;
    platform::files::read_file(path, bytes);
    return bytes;
  }

  // Raises `e` and returns the exit code the handler ended the process with, or -1 when the
  // handler returned.
  int raise_fatal(const ErrorRecord& e) {
    try {
      raise(e);
    } catch (const ProcessExit& exit) {
      return exit.code;
    }
    return -1;
  }

  std::string dir_;
  std::vector<Box> boxes_;
};

}  // namespace zb::testing

#include "framework/core/globals.h"
#include "framework/core/reactions.h"
#include "framework/errors/stepmap.h"

namespace zb::testing {

inline constexpr const char* kMainAddress = "Circuits\\Main\\Main\\Main";
inline constexpr const char* kStep120 = "cletter = Sub String of ctext From x Count 1";

// A few rows of the translator's step map around offset 120 (line 172 on base 52), with the
// translator's two reactions: "WIN32EVENTS()" first, the main reaction last.
inline void register_translator_rows() {
  set_global("ZB_AS", Value(1));
  ZB_NEWR(std::vector<Value>{"WIN32EVENTS()", "WIN32EVENTS"});
  ZB_NEWR(std::vector<Value>{"R_LOMVAR_18zenk1()", kMainAddress});
  ZB_ESARES(std::vector<Value>{kMainAddress, 52});
  ZB_ESAGOAL(std::vector<Value>{kMainAddress, "Main"});
  struct Row {
    const char* description;
    int first, last;
  } rows[] = {{"Define Procedure mytranslate", 115, 115},
              {"FOR LOOP ( From x = 1 To nmax Step 1)", 119, 119},
              {kStep120, 120, 120},
              {"ctext2 = win1.edit2.Value", 121, 121},
              {"Define ITEM ( 'Exit' )", 51, 51},
              {"End of Procedure", 608, 608}};
  for (const Row& r : rows)
    ZB_ESASTEP(std::vector<Value>{kMainAddress, r.description, r.first, r.last});
}

// The step-map text of a call mapped through the main reaction's rows.
inline std::string main_piece(const std::string& step, const std::string& call, int line) {
  return "\r\n Called From:  Goal: Main\r\n Step: " + step +
         "\r\n Resistance: Circuits\\Main\\Main\\Main\r\n ( " + call + " , " +
         std::to_string(line) + " ) \r\n";
}

}  // namespace zb::testing
