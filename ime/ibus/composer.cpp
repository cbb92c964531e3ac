#include "ime/ibus/composer.h"

#include <algorithm>
#include <string_view>

#include "words/arabic.h"

namespace lomvar::ime {

namespace {

constexpr size_t kLineKept = 256;  // bytes kept of recent commits and of the current chunk

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_mark_digit(char c) { return c == '3' || c == '7' || c == '6' || c == '9'; }

// True when the last character of UTF-8 `s` is an Arabic letter (U+0600..U+06FF).
bool ends_arabic(const std::string& s) {
  if (s.size() < 2) return false;
  auto lead = static_cast<unsigned char>(s[s.size() - 2]);
  auto tail = static_cast<unsigned char>(s.back());
  return lead >= 0xD8 && lead <= 0xDB && (tail & 0xC0) == 0x80;
}

// The start of "scheme://" for a scheme that links use.
bool scheme_start(std::string_view t) {
  static const char* const kSchemes[] = {"http", "https", "ftp", "sftp", "file", "ssh", "git"};
  size_t colon = t.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view rest = t.substr(colon + 1);
  if (std::string_view("//").substr(0, rest.size()) != rest) return false;
  std::string scheme(t.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(std::begin(kSchemes), std::end(kSchemes), scheme) != std::end(kSchemes);
}

// The digit of Alt+digit, keypad digits included; 0 when it is none of 1..9.
int pick_digit(uint32_t sym) {
  if (sym >= '1' && sym <= '9') return static_cast<int>(sym - '0');
  if (sym > key::kKp0 && sym <= key::kKp9) return static_cast<int>(sym - key::kKp0);
  return 0;
}

void keep_tail(std::string& s) {
  if (s.size() <= kLineKept) return;
  size_t cut = s.size() - kLineKept;
  while (cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) ++cut;
  s.erase(0, cut);
}

}  // namespace

Composer::Composer(WordSource* words) : words_(words) {}

void Composer::set_surrounding(std::string before_cursor) {
  surrounding_ = std::move(before_cursor);
}

void Composer::set_latin_key(const Key& k) {
  latin_key_ = {k.sym, k.mods & (mod::kShift | mod::kControl | mod::kAlt | mod::kSuper |
                                 mod::kHyper | mod::kMeta | mod::kMod4)};
}

void Composer::set_latin(bool on) {
  latin_ = on;
  reset();
}

void Composer::reset() {
  pending_.clear();
  chunk_.clear();
  line_.clear();
  franco_.clear();
  link_ = false;
  after_arabic_ = false;
  refresh();
}

void Composer::typed(const std::string& raw) {
  franco_ += raw;
  keep_tail(franco_);
}

std::string Composer::context() const { return surrounding_.empty() ? line_ : surrounding_; }

// Splits pending_ into pieces (by word mode's rules, with what came before it since the last
// blank, so that a link or a mention is seen whole) and fills the view: the list belongs to the
// last word, Franco or Latin; a Latin word's list leads with the word as typed.
void Composer::refresh() {
  view_ = View();
  pieces_.clear();
  latin_first_ = false;
  target_word_.clear();
  if (pending_.empty()) return;
  if (link_) {
    view_.preedit = pending_;
    return;
  }
  const size_t base = chunk_.size();
  bool alone = base == 0;
  if (!alone) {
    for (Piece& p : words_->split(chunk_ + pending_)) {
      if (p.end <= base) continue;
      if (p.begin < base) {
        // A piece that began before the word: a link or a mention stays as typed; anything
        // else is read from the word alone.
        if (p.kind != Piece::kLatin) {
          alone = true;
          break;
        }
        p.kind = Piece::kOther;
        p.begin = base;
      }
      p.begin -= base;
      p.end -= base;
      pieces_.push_back(std::move(p));
    }
  }
  if (alone) {
    pieces_ = words_->split(pending_);
  }
  size_t target = pieces_.size();
  if (!pieces_.empty()) {
    const Piece& last = pieces_.back();
    if (last.kind == Piece::kFranco) {
      target = pieces_.size() - 1;
    } else if (last.kind == Piece::kLatin) {
      bool letters = std::all_of(pending_.begin() + static_cast<long>(last.begin),
                                 pending_.begin() + static_cast<long>(last.end), is_letter);
      if (letters) target = pieces_.size() - 1;
    }
  }
  if (target < pieces_.size()) {
    const Piece& p = pieces_[target];
    std::string raw = pending_.substr(p.begin, p.end - p.begin);
    if (p.kind == Piece::kFranco) {
      target_word_ = p.word;
      view_.candidates = words_->candidates(context(), franco_, raw, kCandidates);
    } else {
      target_word_ = raw;
      for (char& c : target_word_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      view_.candidates = words_->candidates(context(), franco_, target_word_, kCandidates - 1);
      view_.candidates.erase(std::remove(view_.candidates.begin(), view_.candidates.end(), raw),
                             view_.candidates.end());
      view_.candidates.insert(view_.candidates.begin(), raw);
      latin_first_ = true;
    }
    if (!view_.candidates.empty()) {
      target_begin_ = p.begin;
      target_end_ = p.end;
    }
  }
  if (view_.candidates.empty()) target_begin_ = target_end_ = pending_.size() + 1;
  view_.preedit = compose(0);
}

// pending_ as it commits with candidate `index` for the listed word.
std::string Composer::compose(size_t index) const {
  if (link_) return pending_;
  std::string out;
  for (const Piece& p : pieces_) {
    std::string_view raw = std::string_view(pending_).substr(p.begin, p.end - p.begin);
    if (p.begin == target_begin_ && p.end == target_end_ && index < view_.candidates.size()) {
      out += view_.candidates[index];
    } else if (p.kind == Piece::kFranco) {
      std::string a = words_->convert(raw);
      out += a.empty() ? std::string(raw) : a;
    } else {
      out += raw;
    }
  }
  return out;
}

Composer::Result Composer::commit_with(size_t index, const std::string& after, bool handled) {
  Result r{handled, {}};
  if (!typing()) return r;
  std::string word = compose(index);
  const bool listed = index < view_.candidates.size();
  if (listed && index > 0) {
    std::string error;
    // A failure to save is told once (the error is empty when it is the same again).
    if (!words_->record_pick(target_word_, view_.candidates[index], &error) && on_error &&
        !error.empty())
      on_error("The pick is not saved: " + error);
  }
  after_arabic_ = ends_arabic(word);
  r.commit = word + after;
  line_ += r.commit;
  keep_tail(line_);
  typed(pending_ + (after.empty() ? "" : " "));
  pending_.clear();
  link_ = false;
  refresh();
  return r;
}

Composer::Result Composer::commit_latin(const std::string& after) {
  Result r{true, pending_ + after};
  line_ += r.commit;
  keep_tail(line_);
  typed(r.commit);
  pending_.clear();
  link_ = false;
  after_arabic_ = false;
  chunk_.clear();
  refresh();
  return r;
}

Composer::Result Composer::flush() { return commit_with(view_.cursor, "", true); }

Composer::Result Composer::pick(size_t index) {
  if (!typing() || index >= view_.candidates.size()) return {typing(), {}};
  return commit_with(index, "", true);
}

Composer::Result Composer::punctuation(char c) {
  if (!typing()) {
    if (after_arabic_ && (c == '?' || c == ',' || c == ';')) {
      Result r{true, words::arabic_punctuation(c)};
      line_ += r.commit;
      typed(std::string(1, c));
      chunk_ += c;
      keep_tail(line_);
      keep_tail(chunk_);
      return r;
    }
    after_arabic_ = false;
    line_ += c;
    typed(std::string(1, c));
    chunk_ += c;
    keep_tail(line_);
    keep_tail(chunk_);
    return {false, {}};
  }
  const std::string raw = pending_;
  std::string word = compose(view_.cursor);
  const bool arabic = ends_arabic(word);
  Result r =
      commit_with(view_.cursor, arabic ? words::arabic_punctuation(c) : std::string(1, c), true);
  after_arabic_ = arabic && (c == '?' || c == ',' || c == ';');
  chunk_ += raw;
  chunk_ += c;
  keep_tail(chunk_);
  return r;
}

// True when pending_ is an article alone, which waits for the word after a blank or a hyphen.
bool Composer::waits_for_word() const {
  return !link_ && pieces_.size() == 1 && pieces_[0].kind == Piece::kFranco &&
         pending_.find_first_of(" -") == std::string::npos &&
         words_->is_detached_article(pieces_[0].word);
}

// True when `c` carries pending_ on as a link, an e-mail address or a mention.
bool Composer::continues_link(char c) const {
  if (link_) return true;
  std::string t = chunk_ + pending_ + c;
  if (scheme_start(t)) return true;
  auto pieces = words_->split(t);
  return pieces.size() == 1 && pieces[0].kind == Piece::kLatin;
}

Composer::Result Composer::append(char c, bool link) {
  Result r{true, {}};
  // What is this long is no word: it is committed as shown, and typing goes on after it.
  if (pending_.size() >= kPendingLimit) {
    r = flush();
    link = false;
  }
  pending_ += c;
  link_ = link;
  refresh();
  return r;
}

void Composer::move(long delta, bool wrap) {
  const long n = static_cast<long>(view_.candidates.size());
  long to = static_cast<long>(view_.cursor) + delta;
  if (wrap) {
    to = ((to % n) + n) % n;
  } else {
    to = std::clamp(to, 0L, n - 1);
  }
  view_.cursor = static_cast<size_t>(to);
  view_.preedit = compose(view_.cursor);
}

Composer::Result Composer::key(const Key& k) {
  if ((k.mods & mod::kRelease) || !words_ || latin_ || key::is_modifier_key(k.sym)) return {};
  const uint32_t held =
      k.mods & (mod::kControl | mod::kAlt | mod::kSuper | mod::kHyper | mod::kMeta | mod::kMod4);
  const uint32_t sym = k.sym;
  if (typing() && sym == latin_key_.sym && (held | (k.mods & mod::kShift)) == latin_key_.mods)
    return commit_latin(sym == key::kSpace || sym == key::kKpSpace ? " " : "");
  if (held) {
    if (held == mod::kAlt && !view_.candidates.empty()) {
      if (int n = pick_digit(sym)) {
        size_t page = view_.cursor / kCandidates * kCandidates;
        return pick(page + static_cast<size_t>(n) - 1);
      }
    }
    // A shortcut of the application: the word is committed first.
    Result r = flush();
    r.handled = false;
    chunk_.clear();
    after_arabic_ = false;
    return r;
  }
  if (sym == key::kSpace || sym == key::kKpSpace) {
    if (!typing()) {
      chunk_.clear();
      line_ += ' ';
      keep_tail(line_);
      typed(" ");
      return {};
    }
    if (waits_for_word()) {
      pending_ += ' ';
      refresh();
      return {true, {}};
    }
    Result r = commit_with(view_.cursor, " ", true);
    chunk_.clear();
    return r;
  }
  if (sym == key::kReturn || sym == key::kKpEnter) {
    Result r = commit_with(view_.cursor, "", false);
    line_.clear();
    franco_.clear();
    chunk_.clear();
    after_arabic_ = false;
    return r;
  }
  if (sym == key::kBackSpace) {
    if (!typing()) {
      reset();
      return {};
    }
    pending_.pop_back();
    if (pending_.empty()) link_ = false;
    refresh();
    return {true, {}};
  }
  if (sym == key::kEscape) {
    if (!typing()) return {};
    pending_.clear();
    link_ = false;
    refresh();
    return {true, {}};
  }
  const bool listed = !view_.candidates.empty();
  switch (sym) {
    case key::kDown:
    case key::kTab:
      if (listed) return move(1, true), Result{true, {}};
      break;
    case key::kUp:
    case key::kLeftTab:
      if (listed) return move(-1, true), Result{true, {}};
      break;
    case key::kPageDown:
      if (listed) return move(static_cast<long>(kCandidates), false), Result{true, {}};
      break;
    case key::kPageUp:
      if (listed) return move(-static_cast<long>(kCandidates), false), Result{true, {}};
      break;
    default:
      break;
  }
  uint32_t ch = sym;
  if (sym >= key::kKp0 && sym <= key::kKp9) ch = '0' + (sym - key::kKp0);
  if (ch > 0x20 && ch < 0x7f) {
    const char c = static_cast<char>(ch);
    if (is_letter(c) || is_digit(c) || (c == '$' && !link_)) return append(c, link_);
    if ((c == '\'' || c == '`') && typing() && !link_ &&
        (is_letter(pending_.back()) || is_mark_digit(pending_.back())))
      return append(c, false);
    if (c == '-' && waits_for_word()) return append(c, false);
    if (typing() && continues_link(c)) return append(c, true);
    return punctuation(c);
  }
  // Any other key (cursor keys, function keys, letters of other scripts) is the application's.
  Result r = flush();
  r.handled = false;
  chunk_.clear();
  after_arabic_ = false;
  return r;
}

}  // namespace lomvar::ime
