#include "tools/words-train/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "words/arabic.h"
#include "words/tokenizer.h"

namespace lomvar::words::train {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> split_blanks(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Length of the punctuation character at the start (or, with `back`, the end) of `w`: ASCII
// punctuation, and the Arabic comma, semicolon and question mark; 0 when there is none.
size_t punctuation_at(std::string_view w, bool back) {
  if (w.empty()) return 0;
  static const std::string_view kArabic[] = {"\xD8\x8C", "\xD8\x9B", "\xD8\x9F"};  // ، ؛ ؟
  for (std::string_view p : kArabic)
    if (back ? w.ends_with(p) : w.starts_with(p)) return p.size();
  char c = back ? w.back() : w.front();
  return std::strchr("!\"'()*,-./:;?[]{}~", c) && c != '\0' ? 1 : 0;
}

// The Arabic word of a blank-free chunk (converter bytes), punctuation around it dropped;
// empty for punctuation alone; nullopt for anything that is not an Arabic word.
std::optional<std::string> chunk_word(std::string_view w) {
  while (size_t k = punctuation_at(w, false)) w.remove_prefix(k);
  while (size_t k = punctuation_at(w, true)) w.remove_suffix(k);
  if (w.empty()) return std::string();
  auto a = arabic_from_utf8(w);
  if (!a || a->empty()) return std::nullopt;
  return a;
}

}  // namespace

MessageSplit message_split(const std::string& franco) {
  // Another constant than the word split's, so that the two splits are unrelated.
  uint64_t h = stable_hash(franco) * 0x9E3779B97F4A7C15ull;
  switch ((h >> 32) % 10) {
    case 3:
      return MessageSplit::kHeldOut;
    case 7:
      return MessageSplit::kDev;
    default:
      return MessageSplit::kTraining;
  }
}

bool read_messages(const std::string& data_dir, std::vector<Message>& out,
                   std::vector<std::string>& warnings, std::string* error) {
  fs::path dir = fs::path(data_dir) / "messages";
  std::vector<std::string> files;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return true;
  for (auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".tsv") files.push_back(e.path().string());
  if (ec) {
    *error = "cannot read " + dir.string() + ": " + ec.message();
    return false;
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    if (!in) {
      *error = "cannot read " + file + ": " + std::strerror(errno);
      return false;
    }
    std::string region = fs::path(file).stem().string(), line;
    size_t no = 0;
    while (std::getline(in, line)) {
      ++no;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      size_t tab = line.find('\t');
      if (tab == std::string::npos || tab == 0 || tab + 1 >= line.size() ||
          line.find('\t', tab + 1) != std::string::npos) {
        warnings.push_back(file + ":" + std::to_string(no) + ": not a Franco<TAB>Arabic message");
        continue;
      }
      std::string franco = line.substr(0, tab);
      out.push_back({franco, line.substr(tab + 1), region, message_split(franco)});
    }
  }
  return true;
}

std::vector<std::vector<std::string>> arabic_runs(const std::string& arabic_utf8) {
  std::vector<std::vector<std::string>> runs(1);
  for (const std::string& chunk : split_blanks(arabic_utf8)) {
    auto w = chunk_word(chunk);
    if (w && w->empty()) continue;  // punctuation alone
    if (w) {
      runs.back().push_back(*w);
    } else if (!runs.back().empty()) {
      runs.emplace_back();
    }
  }
  if (runs.back().empty()) runs.pop_back();
  return runs;
}

std::vector<AlignedWord> aligned_words(const Message& m) {
  // Franco words as the converter reads them, with every Latin-looking word still a word.
  std::vector<const Token*> franco;
  auto tokens = tokenize(m.franco, nullptr, false);
  for (const Token& t : tokens)
    if (t.kind != TokenKind::kOther) franco.push_back(&t);
  std::vector<std::optional<std::string>> arabic;
  for (const std::string& chunk : split_blanks(m.arabic)) {
    auto w = chunk_word(chunk);
    if (w && w->empty()) continue;
    arabic.push_back(w);
  }
  std::vector<AlignedWord> out;
  if (franco.size() != arabic.size()) return out;
  for (size_t i = 0; i < franco.size(); ++i)
    if (franco[i]->kind == TokenKind::kFranco && arabic[i])
      out.push_back({franco[i]->word, *arabic[i]});
  return out;
}

}  // namespace lomvar::words::train
