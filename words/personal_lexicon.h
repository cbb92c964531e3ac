// The user's own picks: which Arabic spelling the user chose for a Franco word. They rank first
// the next time the word is converted. Stored as UTF-8 lines "franco<TAB>arabic<TAB>count",
// replaced atomically on every pick. A pick may also be the word itself in Latin letters (as the
// user typed it): the word is then kept Latin.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lomvar::words {

class PersonalLexicon {
 public:
  // $XDG_DATA_HOME/lomvar/personal.tsv, or ~/.local/share/lomvar/personal.tsv when
  // XDG_DATA_HOME is unset or empty.
  static std::string default_path();

  // Reads the file at `path` (a missing file is an empty lexicon). Returns false and sets
  // `error` when the file exists but cannot be read; bad lines are skipped.
  bool load(const std::string& path, std::string* error);

  // Records that the user picked `arabic` (UTF-8) for the Franco `word` and writes the file
  // (creating its folder). On a failed write the pick is still remembered in memory and false
  // comes back with `error` naming the file.
  bool record(std::string_view word, std::string_view arabic, std::string* error);

  // Takes back one record(word, arabic): the pick counts one less (and is gone at 0); when that
  // record was the latest one, the pick's rank among picks counted as often is as before it.
  // Writes the file; false with `error` as record().
  bool take_back(std::string_view word, std::string_view arabic, std::string* error);

  // Forgets every pick of the Franco word and writes the file; false with `error` as record().
  bool forget(std::string_view word, std::string* error);

  // The picks for a Franco word (normalised), most often picked first, then most recent.
  std::vector<std::string> picks(std::string_view word) const;

  const std::string& path() const { return path_; }

 private:
  struct Pick {
    std::string arabic;
    unsigned count;
    unsigned long order;  // later picks have larger numbers
  };
  bool save(std::string* error) const;
  // The latest record(), for take_back(): its word, pick and the pick's order before it (0 when
  // the pick was new).
  struct LastRecord {
    std::string word, arabic;
    unsigned long previous_order = 0;
  };
  mutable std::mutex mu_;
  std::string path_;
  std::map<std::string, std::vector<Pick>, std::less<>> picks_;
  unsigned long next_order_ = 1;
  LastRecord last_;
};

}  // namespace lomvar::words
