#include "words/personal_lexicon.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/files/files.h"
#include "words/arabic.h"
#include "words/decoder.h"

namespace lomvar::words {

std::string PersonalLexicon::default_path() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/lomvar/personal.tsv";
}

bool PersonalLexicon::load(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  path_ = path;
  picks_.clear();
  if (!platform::files::file_exists(path)) return true;
  std::string bytes;
  auto st = platform::files::read_file(path, bytes);
  if (!st.ok) {
    *error = st.message;
    return false;
  }
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream cols(line);
    std::string word, arabic, count;
    if (!std::getline(cols, word, '\t') || !std::getline(cols, arabic, '\t')) continue;
    std::getline(cols, count, '\t');
    word = normalize_franco(word);
    // An Arabic spelling, or the word kept in Latin letters.
    if (word.empty() || !(arabic_from_utf8(arabic) || normalize_franco(arabic) == word)) continue;
    unsigned n = static_cast<unsigned>(std::max(1L, std::strtol(count.c_str(), nullptr, 10)));
    picks_[word].push_back({arabic, n, next_order_++});
  }
  return true;
}

bool PersonalLexicon::record(std::string_view word, std::string_view arabic, std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  std::string key = normalize_franco(word);
  auto& list = picks_[key];
  auto it =
      std::find_if(list.begin(), list.end(), [&](const Pick& p) { return p.arabic == arabic; });
  last_ = {key, std::string(arabic), it == list.end() ? 0 : it->order};
  if (it == list.end())
    list.push_back({std::string(arabic), 1, next_order_++});
  else {
    it->count++;
    it->order = next_order_++;
  }
  return save(error);
}

bool PersonalLexicon::take_back(std::string_view word, std::string_view arabic,
                                std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string key = normalize_franco(word);
  auto found = picks_.find(key);
  if (found == picks_.end()) return true;
  auto& list = found->second;
  auto it =
      std::find_if(list.begin(), list.end(), [&](const Pick& p) { return p.arabic == arabic; });
  if (it == list.end()) return true;
  const bool latest = last_.word == key && last_.arabic == arabic;
  if (--it->count == 0) {
    list.erase(it);
  } else if (latest) {
    it->order = last_.previous_order;
  }
  if (latest) last_ = {};
  if (list.empty()) picks_.erase(found);
  return save(error);
}

bool PersonalLexicon::forget(std::string_view word, std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = picks_.find(normalize_franco(word));
  if (found == picks_.end()) return true;
  picks_.erase(found);
  last_ = {};
  return save(error);
}

std::vector<std::string> PersonalLexicon::picks(std::string_view word) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = picks_.find(word);
  if (it == picks_.end()) return {};
  std::vector<Pick> list = it->second;
  std::sort(list.begin(), list.end(), [](const Pick& a, const Pick& b) {
    return a.count != b.count ? a.count > b.count : a.order > b.order;
  });
  std::vector<std::string> out;
  for (auto& p : list) out.push_back(p.arabic);
  return out;
}

bool PersonalLexicon::save(std::string* error) const {
  if (path_.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  std::string text = "# Lomvar personal lexicon: franco<TAB>arabic<TAB>times picked\n";
  for (auto& [word, list] : picks_) {
    std::vector<Pick> sorted = list;
    std::sort(sorted.begin(), sorted.end(),
              [](const Pick& a, const Pick& b) { return a.order < b.order; });
    for (auto& p : sorted) text += word + "\t" + p.arabic + "\t" + std::to_string(p.count) + "\n";
  }
  auto st = platform::files::write_file_atomic(path_, text);
  if (!st.ok) {
    *error = st.message;
    return false;
  }
  return true;
}

}  // namespace lomvar::words
