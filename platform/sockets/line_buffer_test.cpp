#include "platform/sockets/line_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zb::sockets {
namespace {

struct SplitCase {
  const char* name;
  std::vector<std::string> pieces;  // appended one after the other, lines taken after each
  std::vector<std::string> lines;   // every line handed out, in order
  std::string rest;                 // what stays buffered at the end
};

class LineBufferSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(LineBufferSplit, HandsOutLinesOnlyAtCrLf) {
  const SplitCase& c = GetParam();
  LineBuffer buffer;
  std::vector<std::string> lines;
  for (const std::string& piece : c.pieces) {
    buffer.append(piece);
    std::string line = "untouched";
    std::string last_taken = line;
    while (buffer.take_line(&line)) lines.push_back(last_taken = line);
    EXPECT_EQ(line, last_taken) << "a failed take changed *line";
  }
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(buffer.pending(), c.rest.size());
  EXPECT_EQ(buffer.take_rest(), c.rest);
  EXPECT_EQ(buffer.pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineBufferSplit,
    testing::Values(
        SplitCase{"OneLine", {"abc\r\n"}, {"abc"}, ""},
        SplitCase{"SeveralAndEmpty", {"a\r\n\r\nb\r\nc"}, {"a", "", "b"}, "c"},
        SplitCase{"PairSplitAcrossPieces", {"ab\r", "\ncd\r", "\n"}, {"ab", "cd"}, ""},
        SplitCase{"LoneLfIsData", {"a\nb\r\n\n"}, {"a\nb"}, "\n"},
        SplitCase{"LoneCrIsData", {"x\ry\r", "\r\n"}, {"x\ry\r"}, ""},
        SplitCase{"LfThenCrIsNoEnd", {"a\n\rb"}, {}, "a\n\rb"},
        SplitCase{"BytePerPiece", {"h", "i", "\r", "\n", "!"}, {"hi"}, "!"},
        SplitCase{"NulBytesKept", {std::string("a\0b\r\n", 5)}, {std::string("a\0b", 3)}, ""}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// Writing straight into prepared space, as the socket reader does, with short and unused
// commits, and with the consumed prefix being compacted away between lines.
TEST(LineBuffer, PrepareAndCommitKeepOnlyCommittedBytes) {
  LineBuffer buffer;
  std::vector<std::string> lines;
  std::string line;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = "line " + std::to_string(i) + "\r\n";
    char* space = buffer.prepare(4096);
    text.copy(space, text.size());
    buffer.commit(text.size());
    buffer.prepare(4096);  // prepared and abandoned: must add nothing
    if (i % 3 == 0) buffer.commit(0);
    if (i % 2 == 1) {
      while (buffer.take_line(&line)) lines.push_back(line);
    }
  }
  while (buffer.take_line(&line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(lines[i], "line " + std::to_string(i));
  EXPECT_EQ(buffer.pending(), 0u);
}

// A long line arriving in small pieces whose ends fall on a CR.
TEST(LineBuffer, LongLineInPiecesEndingOnCr) {
  LineBuffer buffer;
  std::string expected;
  std::string line;
  for (int i = 0; i < 20000; ++i) {
    const std::string piece = (i % 7 == 0) ? "ab\r" : "cd\n";
    expected += piece;
    buffer.append(piece);
    ASSERT_FALSE(buffer.take_line(&line)) << "false line end after piece " << i;
  }
  buffer.append("\r\n");
  ASSERT_TRUE(buffer.take_line(&line));
  EXPECT_EQ(line, expected);
}

}  // namespace
}  // namespace zb::sockets
