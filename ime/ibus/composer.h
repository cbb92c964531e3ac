// The input method's state machine: turns key presses into commits, a preedit and a candidate
// list, by word mode's rules. It knows no input-method framework: a front-end hands it keys as
// key symbols and modifier bits, and shows what view() holds after each key.
//
// Typing: Franco letters and digits build a word in the preedit, shown as its best spelling;
// the candidate list holds up to nine. Space commits the highlighted spelling and a space,
// Enter commits it and goes on to the application, punctuation commits the word and itself
// (? , ; after an Arabic word as ؟ ، ؛). Up, Down, Tab, Shift+Tab and the Page keys move in the
// list; Alt+1..Alt+9 pick. Backspace edits the word, Escape drops it, Shift+Space (or the key
// set) commits the Latin as typed. A detached article waits for the next word. Keys that the
// composer does not use go to the application, after the word being typed is committed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ime/ibus/keys.h"
#include "ime/ibus/word_source.h"

namespace lomvar::ime {

// What the application shows while a word is being typed.
struct View {
  std::string preedit;                  // UTF-8; empty when nothing is being typed
  std::vector<std::string> candidates;  // the list; empty when there is none to show
  size_t cursor = 0;                    // the highlighted candidate
};

class Composer {
 public:
  static constexpr size_t kCandidates = 9;
  static constexpr size_t kPendingLimit = 256;  // bytes typed without a commit

  // `words` may be null (no model): every key then goes to the application. Not owned.
  explicit Composer(WordSource* words);

  struct Result {
    bool handled = false;  // false: the key goes on to the application
    std::string commit;    // text to commit first (UTF-8), maybe empty
  };

  // One key press or release.
  Result key(const Key& k);

  // Picks candidate `index` (0-based) of the list, as a click on it does.
  Result pick(size_t index);

  // Commits what is being typed, as shown (the application loses the focus, the mode changes).
  Result flush();

  // Forgets what is being typed and where the cursor was (the application moved the cursor).
  void reset();

  // The text before the cursor in the application, where it tells it.
  void set_surrounding(std::string before_cursor);

  // The key that commits the Latin as typed (Shift+Space unless set): `mods` are the modifiers
  // that must be held (Shift, Control, Alt, Super), no others. With Space, a blank follows.
  void set_latin_key(const Key& k);

  // Latin: every key goes to the application untouched.
  void set_latin(bool on);
  bool latin() const { return latin_; }

  const View& view() const { return view_; }

  // Called with the reason when a pick cannot be saved.
  std::function<void(const std::string&)> on_error;

 private:
  bool typing() const { return !pending_.empty(); }
  void refresh();
  std::string compose(size_t index) const;
  Result commit_with(size_t index, const std::string& after, bool handled);
  Result commit_latin(const std::string& after);
  Result punctuation(char c);
  bool continues_link(char c) const;
  bool waits_for_word() const;
  Result append(char c, bool link);
  void move(long delta, bool wrap);
  std::string context() const;
  void typed(const std::string& raw);

  WordSource* words_;
  bool latin_ = false;
  Key latin_key_{key::kSpace, mod::kShift};
  std::string pending_;      // the Latin being typed: a word, an article and a blank before one
  std::string chunk_;        // what was typed since the last blank, before pending_
  std::string line_;         // what was committed lately on this line (context)
  std::string franco_;       // the Franco typed lately on this line, as typed
  std::string surrounding_;  // the application's text before the cursor, when it tells it
  bool link_ = false;        // pending_ is a link or an address: kept as typed
  bool after_arabic_ = false;
  // The piece of pending_ that the list belongs to, and whether the list leads with the Latin.
  size_t target_begin_ = 0, target_end_ = 0;
  std::string target_word_;
  bool latin_first_ = false;
  std::vector<Piece> pieces_;  // pending_'s pieces, offsets into pending_
  View view_;
};

}  // namespace lomvar::ime
