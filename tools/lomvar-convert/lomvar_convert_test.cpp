// lomvar-convert as a user runs it: the real program, real files, its statuses and output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out, err;
};

class LomvarConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lomvar_convert_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& bytes) {
    std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Runs the program with `args` and `input` on standard input; a private XDG_DATA_HOME.
  Result run(const std::string& args, const std::string& input = "") {
    std::string in = file("stdin", input), out = (dir_ / "stdout").string(),
                err = (dir_ / "stderr").string();
    std::string cmd = "XDG_DATA_HOME='" + (dir_ / "xdg").string() +
                      "' '" ZB_BIN_DIR "/lomvar-convert' " + args + " <'" + in + "' >'" + out +
                      "' 2>'" + err + "'";
    int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(out), slurp(err)};
  }
  fs::path dir_;
};

TEST_F(LomvarConvert, WordModeWordByWordAndRunningText) {
  Result r = run("--mode word", "salam\n3alekom\nkaman\ntamam\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "سلام\nعليكم\nكمان\nتمام\n");
  r = run("", "enta fen? ana hena.\n3andi exam bokra 2 el sob7\n");
  EXPECT_EQ(r.out, "انت فين؟ انا هنا.\nعندي exam بكرة 2 الصبح\n");
  r = run("--convert-latin --latin-punctuation", "enta fen?");
  EXPECT_EQ(r.out, "انت فين?");
}

TEST_F(LomvarConvert, CandidatesOneLinePerInputLine) {
  Result r = run("--candidates 10", "salam\n\nenta fen\nkaman\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string l1, l2, l3, l4;
  std::getline(lines, l1);
  std::getline(lines, l2);
  std::getline(lines, l3);
  std::getline(lines, l4);
  EXPECT_EQ(l1.substr(0, l1.find('\t')), "سلام");
  size_t tabs = std::count(l1.begin(), l1.end(), '\t');
  EXPECT_GE(tabs, 2u);
  EXPECT_LE(tabs, 9u);
  EXPECT_EQ(l2, "");
  EXPECT_EQ(l3, "انت فين");  // not one word: converted as text
  EXPECT_EQ(l4.substr(0, l4.find('\t')), "كمان");
}

TEST_F(LomvarConvert, CharModeAnswersAndWindows1256) {
  EXPECT_EQ(run("--mode char --answers no", "salam 2\n").out, "سالام أ\n");
  EXPECT_EQ(run("--mode char --answers yes", "2e\n").out, "قا\n");
  Result r = run("--windows-1256", "salam\r\n");
  EXPECT_EQ(r.out, "\xD3\xE1\xC7\xE3\r\n");
  r = run("--windows-1256 --mode char", std::string("\xD3 s\n"));
  EXPECT_EQ(r.out, "\xD3 \xD3\n");
}

TEST_F(LomvarConvert, FilesLexiconAndStatuses) {
  std::string a = file("a.txt", "kaman\n"), b = file("b.txt", "tamam");
  Result r = run("'" + a + "' '" + b + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "كمان\nتمام");
  std::string lex = file("lex.tsv", "kaman\tكمانة\t3\n");
  EXPECT_EQ(run("--lexicon '" + lex + "'", "kaman\n").out, "كمانة\n");

  struct Case {
    std::string args, says;
  } bad[] = {
      {"--bogus", "unknown option --bogus"},
      {"--mode pen", "--mode"},
      {"--candidates 0", "--candidates"},
      {"--candidates", "--candidates"},
      {"--answers maybe", "--answers"},
      {"'" + (dir_ / "nope.txt").string() + "'", "nope.txt"},
      {"'" + dir_.string() + "'", "directory"},
      {"--lexicon '" + (dir_ / "nolex.tsv").string() + "'", "nolex.tsv"},
      {"--model '" + a + "'", "a.txt"},
      {"--dialect cairene", "--dialect"},
      {"--dialect", "--dialect"},
  };
  for (auto& c : bad) {
    r = run(c.args, "salam\n");
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // A fixed profile reads 8 by its region: غ in Egypt, ق in the Levant.
  EXPECT_EQ(run("--dialect egyptian", "8arib\n").out, "غريب\n");
  EXPECT_EQ(run("--dialect levantine --candidates 1", "8arib\n").out, "قريب\n");
  EXPECT_EQ(run("--dialect auto", "salam\n").out, "سلام\n");
  r = run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--candidates N"), std::string::npos);
  EXPECT_EQ(run("--version").out.rfind("lomvar-convert ", 0), 0u);
}

TEST_F(LomvarConvert, StreamsLongInputLineByLine) {
  // 20,000 lines and one 200 kB line without a break: output keeps every line and the bytes
  // of the long line's blanks.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "salam ya 3am\n";
  std::string big;
  while (big.size() < 200000) big += "kaman ";
  std::string path = file("big.txt", text + big);
  Result r = run("'" + path + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 20000);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), ' '),
            std::count(text.begin(), text.end(), ' ') + std::count(big.begin(), big.end(), ' '));
  EXPECT_EQ(r.err, "");  // no progress bar when standard error is not a terminal
}

}  // namespace
