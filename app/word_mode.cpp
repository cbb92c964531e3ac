#include "app/word_mode.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/main_window.h"
#include "platform/codepage/codepage.h"
#include "platform/gui/controls.h"
#include "platform/gui/gui_qt.h"
#include "platform/gui/hot_keys.h"
#include "platform/gui/menus.h"
#include "words/words.h"

namespace lomvar {
namespace {

namespace gui = zb::gui;
using lomvar::words::Converter;

constexpr const char* kStatusItem = "STATUSITEM";

// The candidate strip: a row of buttons under Delete and Translate.
constexpr int kStripX = 10, kStripY = 288, kStripButtonWidth = 45, kStripStep = 47,
              kStripHeight = 26;

// New pieces a slice converts at most (0: no limit but the time); see set_word_slice_pieces.
int& slice_pieces_setting() {
  static int n = 0;
  return n;
}

std::string& chosen_model() {
  static std::string path;
  return path;
}

// The loaded model, kept for the process: it is mapped, so keeping it costs little, and a
// window opened again does not map it again.
struct LoadedModel {
  std::string path;
  std::unique_ptr<Converter> converter;
};

Converter* converter_for(const std::string& path, std::string* error) {
  static LoadedModel loaded;
  if (!loaded.converter || loaded.path != path) {
    loaded.converter = Converter::load(path, error);
    loaded.path = loaded.converter ? path : std::string();
  }
  return loaded.converter.get();
}

bool stored_word_mode() {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  return settings.value(kWordModeKey, false).toBool();
}

void store_word_mode(bool on) {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  settings.setValue(kWordModeKey, on);
  if (on) settings.setValue(kWordModeUsedKey, true);
}

bool stored_flag(const char* key) {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  return settings.value(key, false).toBool();
}

// The word a strip is for: where it is in the text looked at, the key it is learned under, the
// word as the user typed it, and whether the converter keeps it in Latin letters.
struct Target {
  size_t begin = 0, end = 0;
  std::string key, typed;
  bool latin = false;
};

// A word made of Latin letters only (an English word the converter keeps as it is).
bool latin_word(std::string_view w) {
  if (w.empty()) return false;
  for (unsigned char c : w) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'')) return false;
  }
  return true;
}

// The word at the cursor, a Franco word or one left in Latin letters; with the cursor after
// blanks, the word just finished before them.
std::optional<Target> target_at(const Converter& converter, const std::string& text, size_t cursor,
                                const lomvar::words::ConvertOptions& options) {
  auto at = [&](size_t pos) -> std::optional<Target> {
    if (auto w = converter.word_at(text, pos, options)) {
      return Target{w->begin, w->end, w->word, text.substr(w->begin, w->end - w->begin), false};
    }
    for (const lomvar::words::Token& t : converter.tokens(text, options)) {
      if (t.begin > pos) break;
      if (t.kind != lomvar::words::TokenKind::kLatin || pos > t.end) continue;
      std::string typed = text.substr(t.begin, t.end - t.begin);
      if (!latin_word(typed)) return std::nullopt;
      return Target{t.begin, t.end, typed, typed, true};
    }
    return std::nullopt;
  };
  if (auto t = at(cursor)) return t;
  size_t p = cursor;
  while (p > 0 && (text[p - 1] == ' ' || text[p - 1] == '\t')) --p;
  if (p < cursor && p > 0) return at(p);
  return std::nullopt;
}

// Items of Options > Convention are in the order of lomvar::words::Dialect.
constexpr int kConventionCount = static_cast<int>(std::size(kConventionItems));

int stored_convention() {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  auto d =
      lomvar::words::parse_dialect(settings.value(kConventionKey, "auto").toString().toStdString());
  return d ? static_cast<int>(*d) : 0;
}

void store_convention(int n) {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  settings.setValue(kConventionKey,
                    lomvar::words::dialect_name(static_cast<lomvar::words::Dialect>(n)));
}

// Shows a message in the status bar; the text is Windows-1256 there, so what it cannot hold
// (a file name in another script) falls back to `fallback`.
void show_status(const std::string& utf8, const char* fallback) {
  gui::set_caption(kMainWindow, kStatusItem, zb::codepage::utf8_to_cp1256(utf8).value_or(fallback));
}

// The Windows-1256 bytes of converted text, line breaks as CR LF the way the boxes hold them.
std::optional<std::string> box_bytes(const std::string& utf8) {
  std::string crlf;
  crlf.reserve(utf8.size() + utf8.size() / 16);
  for (char c : utf8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return zb::codepage::utf8_to_cp1256(crlf);
}

// The word mode of one main window; lives and dies with the window's widget.
class WordMode : public QObject {
 public:
  WordMode(QWidget* window, Converter* converter, bool on)
      : QObject(window), converter_(converter) {
    franco_ = qobject_cast<QTextEdit*>(gui::control_widget(kMainWindow, kFrancoBox));
    arabic_ = qobject_cast<QTextEdit*>(gui::control_widget(kMainWindow, kArabicBox));
    timer_.setSingleShot(true);
    timer_.setInterval(kLiveDelayMs);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(false); });
    if (franco_) {
      connect(franco_, &QTextEdit::textChanged, this, [this] {
        last_pick_.reset();  // Ctrl+Z is the box's own again
        later();
      });
      connect(franco_, &QTextEdit::cursorPositionChanged, this, [this] { later(); });
    }
    QWidget* client = gui::client_area(kMainWindow);
    for (int i = 0; i < kCandidateCount; ++i) {
      auto* b = new QPushButton(client);
      b->setGeometry(kStripX + i * kStripStep, kStripY, kStripButtonWidth, kStripHeight);
      b->setFocusPolicy(Qt::NoFocus);  // picking leaves the cursor where the user types
      b->setToolTip(QStringLiteral("Alt+%1").arg(i + 1));
      b->setObjectName(QStringLiteral("candidate%1").arg(i + 1));
      b->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(b, &QPushButton::clicked, this, [this, i] { pick(i + 1); });
      connect(b, &QWidget::customContextMenuRequested, this,
              [this, b](const QPoint& at) { strip_menu(b->mapToGlobal(at)); });
      strip_[i] = b;
      auto* key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)), window);
      key->setContext(Qt::WindowShortcut);
      connect(key, &QShortcut::activated, this, [this, i] { pick(i + 1); });
      keys_[i] = key;
    }
    set_on(on);
  }

  bool on() const { return on_; }

  void set_on(bool on) {
    on_ = on;
    timer_.stop();
    last_pick_.reset();
    for (QPushButton* b : strip_) b->setVisible(on);
    for (QShortcut* k : keys_) k->setEnabled(on);
    converted_.reset();
    if (on) refresh();
  }

  // Converts the Franco box now if it changed since the last conversion, then fills the strip
  // for the word at the cursor.
  // `whole`: convert the whole text now. Otherwise (while the user types, or after a file is
  // opened) a text with many new words is converted a slice at a time, the Arabic box growing
  // from the top, so that the window is never held up for long whatever the text's size.
  void refresh(bool whole = true) {
    timer_.stop();
    if (!on_ || !franco_) return;
    // The text is read once per change (the document's revision and length tell a change): a
    // long conversion goes on from where it was, a cursor move reads nothing.
    const Stamp stamp{franco_->document()->revision(), franco_->document()->characterCount()};
    const bool same = job_ ? job_->stamp == stamp : converted_ && converted_stamp_ == stamp;
    if (!same) {
      std::string text = franco_->toPlainText().toStdString();
      if (converted_ && *converted_ == text) {
        job_.reset();
        converted_stamp_ = stamp;
      } else {
        job_ = Job{stamp, std::move(text), 0, {}, {}};
        job_->out.reserve(job_->text.size() * 2);
      }
    }
    if (job_) {
      const bool done = convert_slice(*job_, whole);
      // A short result is shown after every slice, a longer one about once a second, and one
      // too long to show quickly (Qt lays the whole text out again) only when done.
      const size_t shown = job_->out.size();
      if (done || shown < kShowEveryBytes ||
          (shown < kShowLateBytes &&
           (!job_->shown.isValid() || job_->shown.elapsed() >= kShowEveryMs))) {
        if (auto bytes = box_bytes(job_->out)) {
          gui::set_value(kMainWindow, kArabicBox, *bytes);
          follow();
        }
        job_->shown.start();
      }
      if (done) {
        converted_ = std::move(job_->text);
        converted_stamp_ = job_->stamp;
        job_.reset();
      } else {
        timer_.start(0);  // on with the next slice
      }
    }
    fill_strip();
  }

  // The strip for the word at the cursor: its best spellings, ranked in its line as the Arabic
  // box has it, then the word as typed (picking that keeps it Latin).
  void fill_strip() {
    const auto [near, at] = cursor_text();
    target_ = target_at(*converter_, near, at, options_);
    entries_.clear();
    if (target_) {
      const size_t n = kCandidateCount - 1;
      std::vector<std::string> spellings =
          target_->latin ? converter_->candidates(target_->key, n, options_)
                         : converter_->candidates_in_context(near, target_->end, n, options_);
      for (std::string& c : spellings) {
        if (c != target_->typed && zb::codepage::fits_cp1256(c)) entries_.push_back(std::move(c));
      }
      entries_.push_back(target_->typed);
    }
    for (int i = 0; i < kCandidateCount; ++i) {
      QPushButton* b = strip_[i];
      const bool used = i < static_cast<int>(entries_.size());
      const QString spelling = used ? QString::fromStdString(entries_[i]) : QString();
      const QString name = used ? QStringLiteral("%1 %2").arg(i + 1).arg(spelling) : QString();
      // What fits the button; the whole spelling is in the tooltip.
      const int room = b->width() - 8;
      b->setText(b->fontMetrics().elidedText(name, Qt::ElideRight, room));
      b->setAccessibleName(name);
      b->setToolTip(used ? QStringLiteral("%1 (Alt+%2)").arg(spelling).arg(i + 1)
                         : QStringLiteral("Alt+%1").arg(i + 1));
      b->setEnabled(used);
    }
  }

  // Scrolls the Arabic box to the Arabic of where the user types: the same line (conversion
  // keeps the lines), as far into it as the line's beginning up to the cursor converts to.
  void follow() {
    if (!arabic_ || !franco_) return;
    const QTextCursor at = franco_->textCursor();
    const QTextBlock line = arabic_->document()->findBlockByNumber(at.blockNumber());
    if (!line.isValid()) return;  // not converted that far yet
    const std::string before = at.block().text().left(at.positionInBlock()).toStdString();
    const qsizetype column = QString::fromStdString(converter_->convert(before)).size();
    QTextCursor c(arabic_->document());
    c.setPosition(line.position() +
                  static_cast<int>(std::min<qsizetype>(column, line.length() - 1)));
    arabic_->setTextCursor(c);
    arabic_->ensureCursorVisible();
  }

  // The strip's context menu: forget what was learned for the word.
  void strip_menu(const QPoint& where) {
    if (!target_) return;
    QMenu menu;
    QAction* forget_item = menu.addAction(QString::fromLatin1(kForgetWordItem));
    connect(forget_item, &QAction::triggered, this, [this] { forget_word(); });
    menu.exec(where);
  }

  bool forget_word() {
    if (timer_.isActive()) refresh();
    if (!on_ || !target_) return false;
    std::string error;
    if (!converter_->forget_picks(target_->key, &error) && !error.empty()) {
      show_status("The word is not forgotten: " + error, "The word is not forgotten");
    }
    last_pick_.reset();
    pieces_.clear();
    translate();
    return true;
  }

  bool can_undo_pick() const { return on_ && last_pick_.has_value(); }

  // Takes the last pick back: the lexicon and the Arabic box as they were before it.
  bool undo_pick() {
    if (!can_undo_pick()) return false;
    const Pick p = *last_pick_;
    last_pick_.reset();
    std::string error;
    if (!converter_->take_back_pick(p.key, p.spelling, &error) && !error.empty()) {
      show_status("Your pick is not saved: " + error, "Your pick is not saved");
    }
    pieces_.clear();
    translate();
    return true;
  }

  void forget() { pieces_.clear(); }

  void translate() {
    converted_.reset();
    job_.reset();
    refresh();
  }

  void set_dialect(lomvar::words::Dialect d) {
    options_.dialect = d;
    pieces_.clear();
    converted_.reset();
    job_.reset();
    if (on_) refresh();
  }

  bool pick(int n) {
    if (timer_.isActive()) refresh();  // the strip must match the text as it is now
    if (!on_ || n < 1 || n > static_cast<int>(entries_.size()) || !target_) return false;
    std::string error;
    pieces_.clear();  // the pick changes how that word reads
    const Pick p{target_->key, entries_[n - 1]};
    // A failure to save is told once (the error is empty when it is the same again).
    if (!converter_->record_pick(p.key, p.spelling, &error) && !error.empty()) {
      show_status("Your pick is not saved: " + error, "Your pick is not saved");
    }
    translate();
    last_pick_ = p;
    return true;
  }

 private:
  // A conversion under way: the text as read from the Franco box, how far it is converted and
  // what that gives.
  struct Stamp {
    int revision = -1, characters = -1;
    bool operator==(const Stamp& o) const {
      return revision == o.revision && characters == o.characters;
    }
  };
  struct Job {
    Stamp stamp;
    std::string text;
    size_t done;
    std::string out;
    QElapsedTimer shown;  // since the Arabic box last showed `out`
  };

  // The end of the next block of `text` from `begin`: after the next line break, or for a very
  // long line, at the last of the converter's cut points within kBlockBytes (a word after a
  // blank, where the line context stops). Nothing in a conversion reaches across a block's end,
  // so blocks are tokenised one by one and memory stays bounded by a block.
  size_t block_end(const std::string& text, size_t begin) const {
    const size_t limit = std::min(text.size(), begin + kBlockBytes);
    const size_t nl = text.find('\n', begin);
    if (nl != std::string::npos && nl < limit) return nl + 1;
    if (limit == text.size()) return limit;
    const std::string_view part(text.data() + begin, limit - begin);
    const std::vector<lomvar::words::Token> tokens = converter_->tokens(part, options_);
    const std::vector<size_t> cuts = Converter::cut_points(part, tokens);
    // The last cut whose word ends before the limit (the limit may split a word).
    for (size_t i = cuts.size(); i > 0; --i)
      if (tokens[cuts[i - 1]].end < part.size()) return begin + tokens[cuts[i - 1]].begin;
    // No blank to cut at: cut before a byte that starts a character.
    size_t cut = limit;
    while (cut > begin + 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
  }

  // Converts more of `job`: everything with `whole`, else new pieces for about kSliceMs (or
  // set_word_slice_pieces() new pieces, when set). True when the job is done.
  //
  // A block is converted piece by piece: a piece starts at one of the converter's cut points
  // (a line's first word, or a word after a blank far into a long line), and nothing in a
  // conversion reaches across that point (the line context stops there), so each piece converts
  // alone to what it gives in the whole text. Pieces seen before are not converted again: while
  // the user types, an update converts the line being typed and copies the rest.
  bool convert_slice(Job& job, bool whole) {
    QElapsedTimer clock;
    clock.start();
    int fresh = 0;
    if (pieces_.size() > kPieceLimit) pieces_.clear();
    while (job.done < job.text.size()) {
      // Copying known pieces costs time too: a long text of words seen before takes slices.
      if (!whole && clock.elapsed() >= kSliceMs) return false;
      const size_t begin = job.done, end = block_end(job.text, begin);
      const std::string_view block(job.text.data() + begin, end - begin);
      const std::vector<lomvar::words::Token> tokens = converter_->tokens(block, options_);
      std::vector<size_t> cuts;  // piece starts inside the block
      for (size_t k : Converter::cut_points(block, tokens)) cuts.push_back(tokens[k].begin);
      cuts.push_back(block.size());
      size_t at = 0;
      for (size_t cut : cuts) {
        if (cut == at) continue;
        std::string piece(block.substr(at, cut - at));
        auto it = pieces_.find(piece);
        if (it == pieces_.end()) {
          // Every slice converts one new piece at least: where cutting the block into
          // tokens alone takes the whole slice (a slow machine), no slice would get further.
          if (!whole && fresh > 0 &&
              (clock.elapsed() >= kSliceMs ||
               (slice_pieces_setting() && fresh >= slice_pieces_setting())))
            return false;  // the next slice goes on from here
          ++fresh;
          std::string arabic = converter_->convert(piece, options_);
          it = pieces_.emplace(std::move(piece), std::move(arabic)).first;
        }
        job.out += it->second;
        at = cut;
        job.done = begin + at;
      }
      job.done = end;
    }
    return true;
  }

  // The cursor's line around it only, and the cursor's byte offset in that text.
  std::pair<std::string, size_t> cursor_text() const {
    const QTextCursor cursor = franco_->textCursor();
    const QString line = cursor.block().text();
    const int at = cursor.positionInBlock();
    // A word with its article is far shorter than this; start after a blank so that the words
    // near the cursor read as they do in the whole line.
    int from = std::max(0, at - kCursorContext);
    if (from > 0) {
      const int blank = line.lastIndexOf(QLatin1Char(' '), from);
      from = blank < 0 ? 0 : blank + 1;
      if (from > at) from = at;
    }
    const int to = std::min(static_cast<int>(line.size()), at + kCursorContext);
    const std::string left = line.mid(from, at - from).toStdString();
    return {left + line.mid(at, to - at).toStdString(), left.size()};
  }

  // A change of the text or the cursor: convert once the user pauses.
  void later() {
    if (on_) timer_.start(kLiveDelayMs);
  }

  struct Pick {
    std::string key, spelling;
  };

  Converter* converter_;
  QPointer<QTextEdit> franco_, arabic_;
  QTimer timer_;
  std::array<QPushButton*, kCandidateCount> strip_{};
  std::array<QShortcut*, kCandidateCount> keys_{};
  bool on_ = false;
  std::optional<std::string> converted_;  // the Franco text edit2 shows converted
  Stamp converted_stamp_;                 // of the text in converted_
  std::optional<Job> job_;
  std::optional<Target> target_;      // in the text near the cursor (cursor_text())
  std::vector<std::string> entries_;  // the strip: spellings, then the word as typed
  std::optional<Pick> last_pick_;     // the pick Ctrl+Z takes back, until the next edit
  static constexpr size_t kPieceLimit = 50000;
  static constexpr int kSliceMs = 25;
  static constexpr size_t kBlockBytes = 64 * 1024;
  static constexpr size_t kShowEveryBytes = 256 * 1024;
  static constexpr size_t kShowLateBytes = 4 * 1024 * 1024;
  static constexpr int kShowEveryMs = 1000;
  static constexpr int kCursorContext = 200;
  std::unordered_map<std::string, std::string> pieces_;  // piece of Franco -> its Arabic
  lomvar::words::ConvertOptions options_;                // the convention chosen
};

QPointer<WordMode>& current() {
  static QPointer<WordMode> mode;
  return mode;
}

void toggled() {
  const bool on = gui::menu_item_checked(kMainWindow, kWordModeItem).value_or(false);
  store_word_mode(on);
  if (current()) current()->set_on(on);
  // The hint has done its work once word mode is on.
  if (on && gui::caption(kMainWindow, kStatusItem) == std::optional<std::string>(kWordModeHint)) {
    gui::set_caption(kMainWindow, kStatusItem, "Ready");
  }
}

}  // namespace

gui::MenuEntry options_popup() {
  std::vector<gui::MenuEntry> conventions;
  for (int n = 0; n < kConventionCount; ++n)
    conventions.push_back(
        gui::MenuEntry::check_item(kConventionItems[n], n == 0, [n] { set_convention(n); }));
  return gui::MenuEntry::popup(std::string("&") + kOptionsPopup,
                               {gui::MenuEntry::check_item(kWordModeItem, false, toggled),
                                gui::MenuEntry::popup(kConventionPopup, std::move(conventions))});
}
void set_convention(int n) {
  if (n < 0 || n >= kConventionCount) return;
  for (int i = 0; i < kConventionCount; ++i)
    gui::set_menu_item_checked(kMainWindow, kConventionItems[i], i == n);
  store_convention(n);
  if (current()) current()->set_dialect(static_cast<lomvar::words::Dialect>(n));
}

int convention() {
  for (int i = 0; i < kConventionCount; ++i)
    if (gui::menu_item_checked(kMainWindow, kConventionItems[i]).value_or(false)) return i;
  return 0;
}

void install_word_mode() {
  const std::string path = chosen_model().empty() ? Converter::find_model() : chosen_model();
  std::string error;
  Converter* converter = converter_for(path, &error);
  if (!converter) {
    gui::set_menu_item_enabled(kMainWindow, kWordModeItem, false);
    show_status("Word Mode is not available: " + error, "Word Mode is not available");
    return;
  }
  auto lexicon = std::make_shared<lomvar::words::PersonalLexicon>();
  if (lexicon->load(lomvar::words::PersonalLexicon::default_path(), &error)) {
    converter->set_personal_lexicon(lexicon);
  } else {
    // Writing picks would replace a file that could not be read; keep it as it is.
    converter->set_personal_lexicon(nullptr);
    show_status("Your picks are not used: " + error, "Your picks are not used");
  }
  const bool on = stored_word_mode();
  gui::set_menu_item_checked(kMainWindow, kWordModeItem, on);
  current() = new WordMode(gui::window_widget(kMainWindow), converter, on);
  gui::define_hot_key(kMainWindow, 'W', gui::kModControl | gui::kModShift,
                      [] { set_word_mode(!word_mode_on()); });
  const int chosen = stored_convention();
  for (int i = 0; i < kConventionCount; ++i)
    gui::set_menu_item_checked(kMainWindow, kConventionItems[i], i == chosen);
  current()->set_dialect(static_cast<lomvar::words::Dialect>(chosen));
}

bool set_word_mode(bool on) {
  if (!current()) return false;
  gui::set_menu_item_checked(kMainWindow, kWordModeItem, on);
  toggled();
  return true;
}

bool word_mode_on() { return current() && current()->on(); }

void translate_words() {
  if (current()) current()->translate();
}

void forget_word_conversions() {
  if (current()) current()->forget();
}

bool pick_candidate(int n) { return current() && current()->pick(n); }

bool pick_can_be_undone() { return current() && current()->can_undo_pick(); }

bool undo_pick() { return current() && current()->undo_pick(); }

bool forget_word() { return current() && current()->forget_word(); }

void hint_word_mode() {
  if (!current() || stored_flag(kWordModeUsedKey) || stored_flag(kWordModeHintKey)) return;
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  settings.setValue(kWordModeHintKey, true);
  show_status(kWordModeHint, kWordModeHint);
}

void use_word_model(std::string path) { chosen_model() = std::move(path); }

void set_word_slice_pieces(int pieces) { slice_pieces_setting() = std::max(0, pieces); }

}  // namespace lomvar
