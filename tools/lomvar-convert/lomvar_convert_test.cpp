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

// `status` is the exit status, or -1 when the shell did not exit normally; `out` and `err` are
// copies, so a later run may overwrite the files they came from.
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
  // With `seconds` > 0 the program is stopped after that long (status 124).
  Result run(const std::string& args, const std::string& input = "", int seconds = 0) {
    std::string in = file("stdin", input), out = (dir_ / "stdout").string(),
                err = (dir_ / "stderr").string();
    std::string limit = seconds > 0 ? "timeout " + std::to_string(seconds) + " " : "";
    std::string cmd = "XDG_DATA_HOME='" + (dir_ / "xdg").string() + "' " + limit +
                      "'" ZB_BIN_DIR "/lomvar-convert' " + args + " <'" + in + "' >'" + out +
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
  EXPECT_EQ(r.out, "انت فين؟ انا هنا.\nعندي exam بكرا 2 الصبح\n");
  r = run("--convert-latin --latin-punctuation", "enta fen?");
  EXPECT_EQ(r.out, "انت فين?");
  // A line is read as a line; --no-context reads each word alone.
  r = run("", "wesh rak khoya\n");
  EXPECT_EQ(r.out, "واش راك خويا\n");
  // (With the Egyptian conventions: the line's own, Maghrebi, would choose واش too.)
  r = run("--no-context --dialect egyptian", "wesh rak khoya\n");
  EXPECT_EQ(r.out, "وش راك خويا\n");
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
  // Tabs separate the candidates: at most 10 candidates give at most 9 tabs, and 2 tabs mean at
  // least three candidates.
  size_t tabs = std::count(l1.begin(), l1.end(), '\t');
  EXPECT_GE(tabs, 2u);
  EXPECT_LE(tabs, 9u);
  // An empty line is answered with an empty line, which keeps output lines in step with input
  // lines.
  EXPECT_EQ(l2, "");
  EXPECT_EQ(l3, "انت فين");  // not one word: converted as text
  EXPECT_EQ(l4.substr(0, l4.find('\t')), "كمان");
}

TEST_F(LomvarConvert, CharModeAnswersAndWindows1256) {
  // The digit 2 can stand for two letters in this mode: "no" yields أ and "yes" yields ق.
  EXPECT_EQ(run("--mode char --answers no", "salam 2\n").out, "سالام أ\n");
  EXPECT_EQ(run("--mode char --answers yes", "2e\n").out, "قا\n");
  Result r = run("--windows-1256", "salam\r\n");
  EXPECT_EQ(r.out, "\xD3\xE1\xC7\xE3\r\n");
  // The byte already in Windows-1256 passes through unchanged, and the Latin s becomes that same
  // byte.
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
      {"--maghrebi-letters --windows-1256", "Windows-1256"},
  };
  for (auto& c : bad) {
    r = run(c.args, "salam\n");
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // As cat does: a file that cannot be read is named, the others are converted, status 2.
  r = run("'" + a + "' '" + (dir_ / "missing.txt").string() + "' '" + b + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "كمان\nتمام");
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
  // A fixed profile reads 8 by its region: غ in Egypt, ق in the Levant.
  EXPECT_EQ(run("--dialect egyptian", "8arib\n").out, "غريب\n");
  EXPECT_EQ(run("--dialect levantine --candidates 1", "8arib\n").out, "قريب\n");
  EXPECT_EQ(run("--dialect auto", "salam\n").out, "سلام\n");
  EXPECT_EQ(run("--dialect maghrebi --maghrebi-letters", "ngoul\n").out, "نڨول\n");
  // Automatic: the lines before count, so a lone word reads by the region of the text (alone
  // 8arib is قريب, as most regions write it).
  auto last_line = [](const std::string& out) {
    return out.substr(out.rfind('\n', out.size() - 2) + 1);
  };
  EXPECT_EQ(run("", "8arib\n").out, "قريب\n");
  EXPECT_EQ(last_line(run("", "ana 3ayez a3raf eh elly 7asal\nenta fen delwa2ty\n8arib\n").out),
            "غريب\n");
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
  // The long line is 33,334 times "kaman ", 200,004 bytes, and has no line break, so exactly
  // 20,000 breaks may come out. Blanks add up to 40,000 from the short lines plus 33,334.
  std::string path = file("big.txt", text + big);
  Result r = run("'" + path + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 20000);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), ' '),
            std::count(text.begin(), text.end(), ' ') + std::count(big.begin(), big.end(), ' '));
  EXPECT_EQ(r.err, "");  // no progress bar when standard error is not a terminal
}

TEST_F(LomvarConvert, FourProgramsPickingAtOnceKeepEveryPick) {
  // Four shells run --pick 100 times each at once, each pick a word of its own; a line the
  // program cannot read is in the file from the start.
  std::string lex = file("picks.tsv", "my note, not a pick\n");
  std::string script = "L=(a b c d e f g h i j)\n";
  for (int p = 0; p < 4; ++p) {
    script += "(for i in $(seq 0 99); do '" ZB_BIN_DIR "/lomvar-convert' --lexicon '" + lex +
              "' --pick k" + std::string(1, static_cast<char>('a' + p)) +
              "x${L[i / 10]}y${L[i % 10]} 'سلام' || echo fail; done) &\n";
  }
  script += "wait";
  std::string out = (dir_ / "picks.out").string(), sh = file("picks.sh", script + "\n");
  ASSERT_EQ(std::system(("bash '" + sh + "' >'" + out + "' 2>&1").c_str()), 0);
  EXPECT_EQ(slurp(out), "");
  std::string text = slurp(lex);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 400 + 1) << text.substr(0, 300);
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 100; i += 33) {
      std::string word = std::string("k") + static_cast<char>('a' + p) + "x" +
                         static_cast<char>('a' + i / 10) + "y" + static_cast<char>('a' + i % 10);
      EXPECT_NE(text.find("\n" + word + "\tسلام\t1\n"), std::string::npos) << word;
    }
  EXPECT_NE(text.find("my note, not a pick\n"), std::string::npos);
}

TEST_F(LomvarConvert, PickForgetExportImport) {
  std::string lex = (dir_ / "lex.tsv").string(), moved = (dir_ / "moved.tsv").string();
  const std::string use = "--lexicon '" + lex + "' ";
  std::ofstream(lex) << "";
  EXPECT_EQ(run(use + "--pick kaman كمانة").status, 0);
  EXPECT_EQ(run(use, "kaman\n").out, "كمانة\n");
  EXPECT_EQ(run(use + "--export '" + moved + "'").status, 0);
  EXPECT_EQ(run(use + "--forget Kaman").status, 0);
  EXPECT_EQ(run(use, "kaman\n").out, "كمان\n");
  std::ofstream(moved, std::ios::app) << "tamam\tتمامم\t2\nnot a line\n";
  Result r = run(use + "--import '" + moved + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 lines"), std::string::npos) << r.err;
  EXPECT_EQ(run(use, "kaman tamam\n").out, "كمانة تمامم\n");
  struct Case {
    std::string args, says;
  } bad[] = {
      {"--pick kaman", "--pick takes"},
      {"--pick kaman latin", "not an Arabic word"},
      {"--pick 'ka man' كمان", "not a Franco word"},
      {"--import '" + (dir_ / "none.tsv").string() + "'", "none.tsv"},
      {"--pick a ا --forget a", "only one of"},
  };
  for (auto& c : bad) {
    r = run(use + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST_F(LomvarConvert, CandidatesKeepALongLineOneLine) {
  std::string line;
  while (line.size() < 300000) line += "kaman ";
  Result r = run("--candidates 3", "salam\n" + line + "\nkaman\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1, 8), "كمان");
}

TEST_F(LomvarConvert, InputCutInsideACharacterEndsWithEveryLine) {
  // Each input ends inside a character (or holds bytes that are not UTF-8); the program must end
  // (`timeout` stops it otherwise, status 124) and keep every line and every such byte.
  const std::string cuts[] = {
      "\xD8",
      "salam \xD8",
      "enta fen?\n\xD8\xB3\xD9",
      "ya 3am\xE2\x80",
      "kaman \xF0\x9F\x98\nok\n",
      "\xD8\n\xD9\n\xDA\n",
      "3ala\x80\x80\x80tool\n",
      "\xE2\n\xC3\n\xFF",
  };
  for (const std::string& in : cuts) {
    for (const char* mode : {"", "--candidates 3", "--mode char"}) {
      Result r = run(mode, in, 5);
      ASSERT_EQ(r.status, 0) << mode << " " << in << ": " << r.err;
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'),
                std::count(in.begin(), in.end(), '\n'))
          << mode << " " << in;
      ASSERT_FALSE(r.out.empty());
      EXPECT_EQ(r.out.back(), in.back()) << mode << " " << in;  // the cut bytes are kept
    }
  }
}

}  // namespace
