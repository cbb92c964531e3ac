// The user's own picks: which Arabic spelling the user chose for a Franco word. They rank first
// the next time the word is converted. Stored as UTF-8 lines "franco<TAB>arabic<TAB>count". A
// pick may also be the word itself in Latin letters (as the user typed it): the word is then kept
// Latin.
//
// Several programs share the file (the window, the input method, lomvar-convert --pick). A
// change is made under a lock (flock on "<file>.lock" beside it): the file is read again, the
// change merged into what it holds now, and the file replaced atomically, so that no program's
// pick is lost. A program notices another's change (size, time, file identity) and reads the
// file again. Lines it cannot read are written back as they are, never dropped. A file larger
// than kMaxFileBytes is refused rather than read whole.
//
// Typical use (the window and the input method alike):
//   auto lex = std::make_shared<PersonalLexicon>();
//   if (!lex->load(PersonalLexicon::default_path(), &error)) ...;  // show error; do not use it
//   converter->set_personal_lexicon(lex);
//   if (!lex->record(word, arabic, &error) && !error.empty()) ...;  // show error (given once)
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lomvar::words {

class PersonalLexicon {
 public:
  static constexpr uint64_t kMaxFileBytes = 10u << 20;

  // $XDG_DATA_HOME/lomvar/personal.tsv, or ~/.local/share/lomvar/personal.tsv when
  // XDG_DATA_HOME is unset or empty.
  static std::string default_path();

  // Uses the file at `path` and reads it (a missing file is an empty lexicon). False with
  // `error` naming the file when it exists but cannot be read, is not a regular file or is
  // larger than kMaxFileBytes; such a lexicon must not be written to.
  bool load(const std::string& path, std::string* error);

  // Records that the user picked `arabic` (UTF-8 Arabic letters) for the Franco `word`: under
  // the lock, the file is read again, the pick counted, the file replaced (its folder created).
  // False with `error` when the word or the spelling is not one, or the file cannot be written;
  // the pick then still counts in memory. The same write failure is reported once: later ones
  // return false with `error` empty.
  bool record(std::string_view word, std::string_view arabic, std::string* error);

  // Takes back one record(word, arabic), the same way: the pick counts one less (and is gone at
  // 0); when that record was this object's latest, the word's picks rank among themselves as
  // they did before it.
  bool take_back(std::string_view word, std::string_view arabic, std::string* error);

  // Removes every pick of the Franco `word`, the same way. True when the file is written
  // (whether or not it held the word).
  bool forget(std::string_view word, std::string* error);

  // Adds the picks of a file of the same format (counts added to ours) and writes ours.
  // `skipped` (if given) receives the number of its lines that could not be read.
  bool import_file(const std::string& file, std::string* error, size_t* skipped = nullptr);
  // Writes the picks (and the lines kept as they were) to `file`, replacing it atomically.
  bool export_file(const std::string& file, std::string* error);

  // The picks for a Franco word (normalised), most often picked first, then most recent. Reads
  // the file again first when another program changed it (looked at twice a second at most).
  std::vector<std::string> picks(std::string_view word) const;

  // Reads the file again now if another program changed it. False with `error` when it can no
  // longer be read (the picks held so far stay).
  bool refresh(std::string* error);

  // Replaces the picks by the lines of `text`, as load() reads a file (no file involved).
  void parse(std::string_view text);
  // The file's text for the picks held now.
  std::string text() const;

  const std::string& path() const { return path_; }

 private:
  struct Pick {
    std::string arabic;
    unsigned long count;
    unsigned long order;  // later picks have larger numbers
  };
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    long mtime_ns = 0;
    int64_t mtime_s = 0;
    bool operator==(const Stamp& o) const {
      return dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns &&
             mtime_s == o.mtime_s;
    }
  };
  // The file's identity, size and time; nullopt when it cannot be looked at (missing).
  static std::optional<Stamp> stamp_of(const std::string& path);
  // A word's picks from the oldest to the newest.
  static std::vector<Pick> by_order(std::vector<Pick> list);
  bool read_locked(std::string* error);
  bool refresh_locked(std::string* error);
  void parse_locked(std::string_view text);
  std::string text_locked() const;
  void add_locked(const std::string& word, const std::string& arabic, unsigned long count);
  // Runs `change` on the content of the file as it is now, under the lock, and writes it.
  template <typename Change>
  bool change_file(Change&& change, std::string* error);
  bool write_failed(const std::string& message, std::string* error);
  // The latest record(), for take_back(): the word, the pick, and the word's picks from the
  // oldest to the newest before it.
  struct LastRecord {
    std::string word, arabic;
    std::vector<std::string> order_before;
  };
  LastRecord last_;

  mutable std::mutex mu_;
  std::string path_;
  std::map<std::string, std::vector<Pick>, std::less<>> picks_;
  std::vector<std::string> kept_lines_;  // lines that could not be read, as they were
  unsigned long next_order_ = 1;
  Stamp stamp_;  // of the file as last read or written
  mutable std::chrono::steady_clock::time_point next_look_{};
  std::string reported_;                                      // the last write failure reported
  std::vector<std::pair<std::string, std::string>> unsaved_;  // picks not written yet
};

}  // namespace lomvar::words
