// lomvar-convert: Franco text to Arabic on the command line, by whole words (the word model)
// or letter by letter (the translator's character table). Reads files or standard input,
// writes standard output; streams, so memory stays constant whatever the input's size.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/translit.h"
#include "platform/codepage/codepage.h"
#include "tools/command_line.h"
#include "words/words.h"

namespace {

constexpr const char* kUsage = "Usage: lomvar-convert [OPTION]... [FILE]...\n";
// The exit statuses listed at the end are the ones main and change_lexicon return, so a change to
// either must be made here too.
constexpr const char* kHelp =
    "Converts Franco text (Arabic in Latin letters and digits) in the FILEs, or standard input,\n"
    "to Arabic script on standard output.\n"
    "\n"
    "  --mode word|char       word: whole words by the word model (default); char: letter by\n"
    "                         letter by the translator's table\n"
    "  --answers yes|no       char mode: how u, z, 2 and e resolve (default yes)\n"
    "  --candidates N         for a line holding one word, print its N best spellings\n"
    "                         separated by tabs\n"
    "  --lexicon FILE         the personal lexicon to use (default:\n"
    "                         $XDG_DATA_HOME/lomvar/personal.tsv)\n"
    "  --model FILE           the word model to use\n"
    "  --dialect D            the regional conventions to read by: auto (default: inferred\n"
    "                         from each line and the text around it), egyptian, levantine,\n"
    "                         gulf, iraqi or maghrebi\n"
    "  --maghrebi-letters     where the Maghrebi conventions are read, write the g, v and p\n"
    "                         of a word as \xDA\xA8 \xDA\xA4 \xD9\xBE (UTF-8 output only)\n"
    "  --convert-latin        also convert words that look English or French\n"
    "  --latin-punctuation    keep ? , ; after Arabic words as they are\n"
    "  --no-context           choose each word's spelling alone, not by the words around it\n"
    "  --windows-1256         read and write Windows-1256 instead of UTF-8\n"
    "\n"
    "The personal lexicon (the picks that rank first), without converting anything:\n"
    "  --pick FRANCO ARABIC   record that ARABIC (UTF-8) is the spelling of FRANCO\n"
    "  --forget FRANCO        remove the picks of FRANCO\n"
    "  --export FILE          write the picks to FILE (UTF-8, franco<TAB>arabic<TAB>count)\n"
    "  --import FILE          add the picks of such a FILE to the lexicon\n"
    "  -h, --help             show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status: 0 when done, 2 for a bad option or when a file could not be read (the\n"
    "others are converted all the same), 1 when the output or the personal lexicon could\n"
    "not be written.\n";

// What the command line asked for, filled by main before any work starts. An empty `lexicon` or
// `model` stands for the default location, and `candidates` 0 means that lines are converted as
// running text.
struct Options {
  bool word_mode = true;
  bool answer_yes = true;
  size_t candidates = 0;
  std::string lexicon, model;
  bool windows_1256 = false;
  lomvar::words::ConvertOptions convert;
  std::vector<std::string> files;
  // A change of the personal lexicon instead of a conversion.
  std::string lexicon_action, action_word, action_arabic;
};

// Carries out --pick, --forget, --export or --import on the personal lexicon.
int change_lexicon(const Options& o) {
  // The same fallback as in Tool::start, so a pick recorded without --lexicon lands in the file
  // that later conversions load.
  std::string path = o.lexicon.empty() ? lomvar::words::PersonalLexicon::default_path() : o.lexicon;
  lomvar::words::PersonalLexicon lex;
  std::string error;
  if (!lex.load(path, &error)) {
    std::fprintf(stderr, "lomvar-convert: %s\n", error.c_str());
    return 2;
  }
  bool ok = false;
  size_t skipped = 0;
  if (o.lexicon_action == "--pick") {
    ok = lex.record(o.action_word, o.action_arabic, &error);
  } else if (o.lexicon_action == "--forget") {
    ok = lex.forget(o.action_word, &error);
  } else if (o.lexicon_action == "--export") {
    ok = lex.export_file(o.action_word, &error);
  } else {
    // For --export and --import `action_word` holds a file path, not a word. Lines the import
    // could not read are counted in `skipped` and reported, but the status stays 0.
    ok = lex.import_file(o.action_word, &error, &skipped);
    if (ok && skipped > 0)
      std::fprintf(stderr, "lomvar-convert: %zu lines of %s could not be read and were left out\n",
                   skipped, o.action_word.c_str());
  }
  if (!ok) {
    std::fprintf(stderr, "lomvar-convert: %s\n", error.c_str());
    // The exit status is chosen by the wording of the lexicon's message: "is not a" (which also
    // matches "is not an") and "cannot read" mean bad input, status 2, and other failures count as
    // a failed write, status 1. Rewording those messages changes the status callers see.
    bool bad_input = error.find("is not a") != std::string::npos ||
                     error.find("cannot read") != std::string::npos;
    return bad_input ? 2 : 1;
  }
  return 0;
}

// Returns the exit status, so that option parsing can report a mistake and leave main in one
// statement.
int bad_usage(const std::string& message) {
  return tools::usage_error("lomvar-convert", message, kUsage);
}

// Shows how far a file of known size has been read, on a terminal only.
class Progress {
 public:
  // A size of 0 stands for unknown and turns the display off, which also keeps update() from
  // dividing by zero.
  Progress(const std::string& name, long long size)
      : name_(name), size_(size), on_(size > 0 && isatty(STDERR_FILENO)) {}
  void update(long long done) {
    if (!on_) return;
    // `done` is capped at `size_` because a file may grow while it is read; the percentage, and
    // with it the bar, cannot pass 100.
    int pct = static_cast<int>(std::min(done, size_) * 100 / size_);
    // Redraws only when the whole percentage changes, so a file of many short lines causes at most
    // 101 writes to the terminal.
    if (pct == shown_) return;
    shown_ = pct;
    // One mark for every 4 percent, 25 in all. At 50 percent `bar` is 12: the precision prints 12
    // marks and the padded empty string adds 13 blanks, so the closing bracket stays in place.
    int bar = pct / 4;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", name_.c_str(), bar, "#########################",
                 25 - bar, "", pct);
    std::fflush(stderr);
  }
  // Moves off the bar's line, but only if one was drawn, so that later messages start on a line of
  // their own.
  ~Progress() {
    if (on_ && shown_ >= 0) std::fprintf(stderr, "\n");
  }

 private:
  std::string name_;
  long long size_;
  bool on_;
  int shown_ = -1;
};

// Converts streams one after another with a single set of options. start() must succeed before
// run(), since word mode uses the model it loads; run() may then be called once per file.
class Tool {
 public:
  explicit Tool(const Options& o) : o_(o) {}

  // Loads the model, then attaches the personal lexicon. Character mode needs neither, so it
  // returns at once and `conv_` stays null. On failure the reason has been printed and no input
  // has been read.
  bool start() {
    if (!o_.word_mode) return true;
    std::string error;
    conv_ = lomvar::words::Converter::load(
        o_.model.empty() ? lomvar::words::Converter::find_model() : o_.model, &error);
    if (!conv_) {
      std::fprintf(stderr, "lomvar-convert: %s\n", error.c_str());
      return false;
    }
    auto lex = std::make_shared<lomvar::words::PersonalLexicon>();
    std::string path =
        o_.lexicon.empty() ? lomvar::words::PersonalLexicon::default_path() : o_.lexicon;
    // A lexicon named by the user must be readable, or the run stops here with the system's
    // reason. For the default path this check is skipped and load() alone decides.
    if (!o_.lexicon.empty() && access(path.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "lomvar-convert: cannot read the lexicon %s: %s\n", path.c_str(),
                   std::strerror(errno));
      return false;
    }
    if (!lex->load(path, &error)) {
      std::fprintf(stderr, "lomvar-convert: %s\n", error.c_str());
      return false;
    }
    conv_->set_personal_lexicon(lex);
    return true;
  }

  // Converts one stream; `size` > 0 shows progress.
  void run(std::FILE* in, const std::string& name, long long size) {
    Progress progress(name, size);
    std::string line;
    long long done = 0;
    // An int, so that the byte 0xFF in the input stays distinct from EOF.
    int c;
    // Lines are converted one by one; a line longer than kMaxLine is cut at a blank (or
    // anywhere, if it has none) so that memory stays bounded.
    constexpr size_t kMaxLine = 1 << 16;
    bool at_line_start = true;  // `line` starts a line of the input
    while ((c = std::getc(in)) != EOF) {
      ++done;
      line.push_back(static_cast<char>(c));
      // The newline is tested before the length, so a line end closes the piece whatever its size.
      // After a cut, `at_line_start` is still false here, and the tail of a long line is not
      // mistaken for a whole line.
      if (c == '\n') {
        emit(line, at_line_start);
        line.clear();
        at_line_start = true;
        progress.update(done);
      } else if (line.size() >= kMaxLine &&
                 (c == ' ' || c == '\t' || line.size() >= 2 * kMaxLine)) {
        // Even the first piece is passed as not whole. With "kaman " repeated to 300,000 bytes,
        // the first blank at or past 65,536 is byte 65,538, so four pieces of that size go out and
        // the last 37,848 bytes follow with the newline. Were a piece treated as a whole line,
        // --candidates could put a line break in the middle.
        emit(line, false);
        line.clear();
        at_line_start = false;
      }
    }
    // A last line without a newline is still converted; after a final newline `line` is empty and
    // nothing is added.
    if (!line.empty()) emit(line, at_line_start);
    // Brings the bar to 100 percent, since the loop reports progress only at newlines and the last
    // line may lack one.
    progress.update(size);
  }

 private:
  // Converts one piece of the input: a whole line (`whole_line`) or a piece of a long one.
  void emit(const std::string& raw, bool whole_line) {
    std::string text = o_.windows_1256 ? zb::codepage::cp1256_to_utf8(raw) : raw;
    std::string out = o_.word_mode ? convert_words(text, whole_line) : convert_chars(text);
    if (o_.windows_1256) {
      // When the result cannot be written in Windows-1256, the piece goes out as its original
      // bytes instead of being lost or partly written.
      auto bytes = zb::codepage::utf8_to_cp1256(out);
      out = bytes ? *bytes : raw;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  }

  // A piece of a long line is never one word: it is converted as text, so that the line stays
  // one line of the output.
  std::string convert_words(const std::string& text, bool whole_line) {
    // Candidates are given only for a line with exactly one Franco word and otherwise just blanks.
    // An empty line, "enta fen", or a word with anything else beside it falls through to ordinary
    // conversion.
    if (o_.candidates > 0 && whole_line) {
      std::string body = text, end;
      while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
        // Inserting at the front keeps the order of the line end: "salam\r\n" gives the body
        // "salam" and the end "\r\n", which is put back after the candidates.
        end.insert(end.begin(), body.back());
        body.pop_back();
      }
      auto tokens = conv_->tokens(body, o_.convert);
      std::vector<const lomvar::words::Token*> words;
      bool other = false;
      for (const auto& t : tokens) {
        if (t.kind == lomvar::words::TokenKind::kFranco)
          words.push_back(&t);
        else if (!(t.kind == lomvar::words::TokenKind::kOther &&
                   (body[t.begin] == ' ' || body[t.begin] == '\t')))
          other = true;
      }
      if (words.size() == 1 && !other) {
        std::string line;
        for (const auto& c : conv_->candidates(words[0]->word, o_.candidates, o_.convert)) {
          if (!line.empty()) line += '\t';
          line += c;
        }
        // A last line without a newline gets one here, unlike in ordinary conversion.
        return line + (end.empty() ? "\n" : end);
      }
    }
    // The lines read so far count as the rest of the text when inferring a line's profile.
    lomvar::words::ConvertOptions o = o_.convert;
    // Set on a copy, so the user's options in `o_` are left as they were parsed.
    o.text_before = &text_before_;
    return conv_->convert(text, o);
  }

  // Every question the table raises gets the same answer, the one from --answers. The result is
  // UTF-8 in both branches; emit() does the final encoding.
  std::string convert_chars(const std::string& text) {
    auto ask = [yes = o_.answer_yes](const lomvar::Question&) { return yes; };
    // With Windows-1256 input the whole piece, Arabic bytes included, goes through the table in
    // one call. If it cannot be turned back into that encoding, the UTF-8 loop below handles it.
    if (o_.windows_1256) {
      auto bytes = zb::codepage::utf8_to_cp1256(text);
      if (bytes) return zb::codepage::cp1256_to_utf8(lomvar::transliterate(*bytes, ask));
    }
    // UTF-8: the table maps ASCII bytes; everything else is copied as it stands.
    std::string out;
    // Alternates between a run of ASCII, which is transliterated, and a run of other bytes, which
    // is copied. Text that begins with a non-ASCII byte makes the first run empty, but the second
    // then advances, so each pass moves `i` forward. Bytes of a broken character are copied too.
    size_t i = 0;
    while (i < text.size()) {
      size_t j = i;
      while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80) ++j;
      out += zb::codepage::cp1256_to_utf8(lomvar::transliterate(text.substr(i, j - i), ask));
      i = j;
      while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
      out.append(text, i, j - i);
      i = j;
    }
    return out;
  }

  Options o_;
  std::unique_ptr<lomvar::words::Converter> conv_;
  // Not cleared between calls of run(), so evidence gathered from one file carries over to the
  // files after it. Lines answered with candidates do not pass through it.
  lomvar::words::DialectEvidence text_before_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and moves `i` past it, even if it begins with
    // a dash. Returns false when the command line ends first.
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    std::string v;
    if (tools::standard_option(a, "lomvar-convert", LOMVAR_VERSION, kUsage, kHelp)) {
      return 0;
    } else if (a == "--mode") {
      if (!value(v) || (v != "word" && v != "char")) return bad_usage("--mode takes word or char");
      o.word_mode = v == "word";
    } else if (a == "--answers") {
      if (!value(v) || (v != "yes" && v != "no")) return bad_usage("--answers takes yes or no");
      o.answer_yes = v == "yes";
    } else if (a == "--candidates") {
      char* end = nullptr;
      if (!value(v)) return bad_usage("--candidates takes a number from 1 to 100");
      long n = std::strtol(v.c_str(), &end, 10);
      // `*end` refuses trailing characters as in "5x", and the empty check refuses an empty
      // argument, for which strtol also stops at the end. A number too large for long is clamped
      // by strtol and fails the upper limit.
      if (v.empty() || *end || n < 1 || n > 100)
        return bad_usage("--candidates takes a number from 1 to 100");
      o.candidates = static_cast<size_t>(n);
    } else if (a == "--lexicon") {
      if (!value(o.lexicon)) return bad_usage("--lexicon takes a file");
    } else if (a == "--model") {
      if (!value(o.model)) return bad_usage("--model takes a file");
    } else if (a == "--pick" || a == "--forget" || a == "--export" || a == "--import") {
      // A second action is refused even if it repeats the first, because there is room for one
      // action and its arguments.
      if (!o.lexicon_action.empty())
        return bad_usage("only one of --pick, --forget, --export, --import");
      o.lexicon_action = a;
      // --pick consumes two arguments, the others one; the short circuit leaves `action_arabic`
      // empty for them.
      if (!value(o.action_word) || (a == "--pick" && !value(o.action_arabic)))
        return bad_usage(a == "--pick"
                             ? "--pick takes a Franco word and its Arabic spelling"
                             : a + (a == "--forget" ? " takes a Franco word" : " takes a file"));
    } else if (a == "--windows-1256") {
      o.windows_1256 = true;
    } else if (a == "--dialect") {
      // A missing value and an unknown name both end as an empty optional and share one message.
      auto d = value(v) ? lomvar::words::parse_dialect(v) : std::nullopt;
      if (!d)
        return bad_usage("--dialect takes auto, egyptian, levantine, gulf, iraqi or maghrebi");
      o.convert.dialect = *d;
    } else if (a == "--maghrebi-letters") {
      o.convert.maghrebi_letters = true;
    } else if (a == "--convert-latin") {
      o.convert.keep_latin = false;
    } else if (a == "--no-context") {
      o.convert.context = false;
    } else if (a == "--latin-punctuation") {
      o.convert.arabic_punctuation = false;
    } else if (a == "--") {
      // Everything after "--" is a file, so names beginning with a dash can be given. A lone "-"
      // there still means standard input, since the loop over the files decides that.
      for (++i; i < argc; ++i) o.files.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      // A single "-" is too short for this test and is kept as a file name.
      return bad_usage("unknown option " + a);
    } else {
      o.files.push_back(a);
    }
  }
  // Combinations are checked after the whole command line has been read, so the order of the
  // options does not matter.
  if (!o.word_mode && o.candidates > 0) return bad_usage("--candidates needs --mode word");
  if (o.windows_1256 && o.convert.maghrebi_letters)
    return bad_usage("--maghrebi-letters writes letters that Windows-1256 does not hold");
  if (!o.lexicon_action.empty()) {
    if (!o.files.empty()) return bad_usage(o.lexicon_action + " converts no file");
    return change_lexicon(o);
  }
  Tool tool(o);
  // A model or lexicon that cannot be loaded ends the program before any output is written.
  if (!tool.start()) return 2;
  if (o.files.empty()) o.files.push_back("-");
  // As cat does: every readable file is converted, each that cannot be read is named, and the
  // status says at the end that one could not.
  int status = 0;
  for (const auto& f : o.files) {
    if (f == "-") {
      tool.run(stdin, "-", 0);
      continue;
    }
    std::FILE* in = std::fopen(f.c_str(), "rb");
    struct stat st {};
    // fopen can succeed on a directory, so the type is checked as well. `st` starts zeroed, so
    // after a failed open S_ISDIR is false and the message comes from errno.
    if (!in || fstat(fileno(in), &st) != 0 || S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "lomvar-convert: cannot read %s: %s\n", f.c_str(),
                   S_ISDIR(st.st_mode) ? "Is a directory" : std::strerror(errno));
      if (in) std::fclose(in);
      status = 2;
      continue;
    }
    // Only a regular file has a size that tells how much there is to read; pipes and devices pass
    // 0 and show no bar.
    tool.run(in, f, S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0);
    std::fclose(in);
  }
  // Output is buffered, so a write error may first appear at this flush. Status 1 then takes the
  // place of a 2 from an unreadable file.
  if (std::fflush(stdout) != 0) return 1;
  return status;
}
