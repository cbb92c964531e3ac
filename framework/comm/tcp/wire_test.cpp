/*
 * Checks the line protocol's functions on fixed strings, without sockets: first the exact bytes
 * built for sending, then tables of received lines and handshake answers with the result expected
 * for each.
 */
#include "framework/comm/tcp/wire.h"

#include <gtest/gtest.h>

namespace zb::tcp {
namespace {

TEST(Wire, LinesAreBuiltWithTheMarkerAndCrLf) {
  EXPECT_EQ(handshake_lines("LSN", "Master", "001"), "LSN\r\nMaster\r\n001\r\n");
  // Blanks at the end of the data belong to it and must reach the wire unchanged.
  EXPECT_EQ(data_line("a b "), "a b \r\n");
  EXPECT_EQ(veto_line("STOP"), "[(*VETOSYS*)]STOP\r\n");
  EXPECT_EQ(veto_line(""), "[(*VETOSYS*)]\r\n");
}

TEST(Wire, ReceivedLinesAreBlankVetoOrData) {
  struct Case {
    const char* line;
    bool blank;
    bool veto;
    const char* name;
  } cases[] = {
      {"", true, false, ""},
      {"   ", true, false, ""},
      {" x ", false, false, ""},
      {"\t", false, false, ""},  // only blanks are blanks
      {"[(*VETOSYS*)]STOP", false, true, "STOP"},
      {"[(*vetosys*)]STOP", false, true, "STOP"},
      {"[(*VetoSys*)] stop ", false, true, " stop "},
      {"[(*VETOSYS*)]", false, true, ""},
      {"[(*VETOSYS*)", false, false, ""},
      {" [(*VETOSYS*)]STOP", false, false, ""},
      {"[(*VETOSYX*)]STOP", false, false, ""},
  };
  for (const Case& c : cases) {
    // Refilled for each case, so the last check can tell a name left alone from one set to an
    // empty text.
    std::string name = "untouched";
    EXPECT_EQ(is_blank_line(c.line), c.blank) << c.line;
    EXPECT_EQ(veto_in_line(c.line, &name), c.veto) << c.line;
    EXPECT_EQ(name, c.veto ? c.name : "untouched") << c.line;
  }
}

// Blanks around the answer and letter case do not matter, but a doubled inner blank, an extra
// character or a leftover CR makes it a refusal.
TEST(Wire, OnlyTheAcceptingAnswerAccepts) {
  struct Case {
    const char* answer;
    bool accepted;
  } cases[] = {
      {"Connection Accepted", true},     {"connection accepted   ", true},
      {"  CONNECTION ACCEPTED", true},   {"Connection Refused", false},
      {"", false},                       {"Connection  Accepted", false},
      {"Connection Accepted!", false},   {"Connection Accepted\r", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_accepting_answer(c.answer), c.accepted) << c.answer;
}

}  // namespace
}  // namespace zb::tcp
