#include "app/word_mode.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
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
    franco_ = qobject_cast<QPlainTextEdit*>(gui::control_widget(kMainWindow, kFrancoBox));
    timer_.setSingleShot(true);
    timer_.setInterval(kLiveDelayMs);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(false); });
    if (franco_) {
      connect(franco_, &QPlainTextEdit::textChanged, this, [this] { later(); });
      connect(franco_, &QPlainTextEdit::cursorPositionChanged, this, [this] { later(); });
    }
    QWidget* client = gui::client_area(kMainWindow);
    for (int i = 0; i < kCandidateCount; ++i) {
      auto* b = new QPushButton(client);
      b->setGeometry(kStripX + i * kStripStep, kStripY, kStripButtonWidth, kStripHeight);
      b->setFocusPolicy(Qt::NoFocus);  // picking leaves the cursor where the user types
      b->setToolTip(QStringLiteral("Alt+%1").arg(i + 1));
      b->setObjectName(QStringLiteral("candidate%1").arg(i + 1));
      connect(b, &QPushButton::clicked, this, [this, i] { pick(i + 1); });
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
    for (QPushButton* b : strip_) b->setVisible(on);
    for (QShortcut* k : keys_) k->setEnabled(on);
    converted_.reset();
    if (on) refresh();
  }

  // Converts the Franco box now if it changed since the last conversion, then fills the strip
  // for the word at the cursor.
  // `whole`: convert the whole text now. Otherwise (while the user types) a text with many new
  // words is converted a slice at a time, the Arabic box growing from the top, so that typing
  // is never held up for long.
  void refresh(bool whole = true) {
    timer_.stop();
    if (!on_ || !franco_) return;
    const QString plain = franco_->toPlainText();
    const std::string text = plain.toStdString();
    if (!converted_ || *converted_ != text) {
      bool done = true;
      if (auto bytes = box_bytes(convert(text, whole ? nullptr : &done))) {
        gui::set_value(kMainWindow, kArabicBox, *bytes);
        if (done) converted_ = text;
      }
      if (!done) timer_.start(0);  // on with the next slice
    }
    const size_t cursor = plain.left(franco_->textCursor().position()).toUtf8().size();
    word_ = converter_->word_at(text, cursor, options_);
    candidates_.clear();
    if (word_) {
      // The candidates are read by the profile of the word's line.
      lomvar::words::ConvertOptions here = options_;
      for (size_t k = 0; k < plan_.tokens.size(); ++k)
        if (plan_.tokens[k].begin == word_->begin && plan_.profile[k] >= 0)
          here.dialect = static_cast<lomvar::words::Dialect>(plan_.profile[k] + 1);
      for (std::string& c : converter_->candidates(word_->word, kCandidateCount, here)) {
        if (zb::codepage::fits_cp1256(c)) candidates_.push_back(std::move(c));
      }
    }
    for (int i = 0; i < kCandidateCount; ++i) {
      const bool used = i < static_cast<int>(candidates_.size());
      strip_[i]->setText(used ? QString::fromStdString(candidates_[i]) : QString());
      strip_[i]->setEnabled(used);
    }
  }

  void forget() { pieces_.clear(); }

  void set_dialect(lomvar::words::Dialect d) {
    options_.dialect = d;
    pieces_.clear();
    converted_.reset();
    if (on_) refresh();
  }

  void translate() {
    converted_.reset();
    refresh();
  }

  bool pick(int n) {
    if (timer_.isActive()) refresh();  // the strip must match the text as it is now
    if (!on_ || n < 1 || n > static_cast<int>(candidates_.size()) || !word_) return false;
    std::string error;
    pieces_.clear();  // the pick changes how that word reads
    // A failure to save is told once (the error is empty when it is the same again).
    if (!converter_->record_pick(word_->word, candidates_[n - 1], &error) && !error.empty()) {
      show_status("Your pick is not saved: " + error, "Your pick is not saved");
    }
    translate();
    return true;
  }

 private:
  // The whole text converted, piece by piece: a piece starts at a word that follows a blank, and
  // nothing in a conversion reaches across that point, so each piece converts alone to what it
  // gives in the whole text. Pieces seen before are not converted again: while the user types,
  // an update converts the word being typed and copies the rest.
  //
  // With `done`, new pieces are converted for about kSliceMs only: the result is then the
  // converted beginning of the text and `done` is false.
  std::string convert(const std::string& text, bool* done = nullptr) {
    QElapsedTimer clock;
    clock.start();
    if (pieces_.size() > kPieceLimit) pieces_.clear();
    // Lines decide their Latin words and their regional profile: a piece is converted by the
    // plan of the whole text, and remembered with what the plan says of it.
    plan_ = converter_->plan(text, options_);
    const lomvar::words::TextPlan& plan = plan_;
    const std::vector<lomvar::words::Token>& tokens = plan.tokens;
    std::string out;
    out.reserve(text.size() * 2);
    size_t begin = 0, first = 0;  // the piece's first byte and token
    auto add_piece = [&](size_t end) {
      if (end == begin || (done && !*done)) return;
      std::string piece = text.substr(begin, end - begin);
      std::string key = piece;
      for (; first < tokens.size() && tokens[first].begin < end; ++first)
        key +=
            {'\0', static_cast<char>(tokens[first].kind), static_cast<char>(plan.profile[first])};
      if (first < tokens.size()) key += static_cast<char>(tokens[first].kind);  // what follows
      auto it = pieces_.find(key);
      if (it == pieces_.end()) {
        if (done && clock.elapsed() >= kSliceMs) {
          *done = false;
          return;
        }
        std::string arabic = converter_->convert(text, plan, begin, end, options_);
        piece = std::move(key);
        it = pieces_.emplace(std::move(piece), std::move(arabic)).first;
      }
      out += it->second;
      begin = end;
    };
    for (size_t k = 1; k < tokens.size(); ++k) {
      const auto& before = tokens[k - 1];
      if (tokens[k].kind != lomvar::words::TokenKind::kOther &&
          before.kind == lomvar::words::TokenKind::kOther && before.end - before.begin == 1 &&
          std::string_view(" \t\r\n").find(text[before.begin]) != std::string_view::npos) {
        add_piece(tokens[k].begin);
      }
    }
    add_piece(text.size());
    return out;
  }

  // A change of the text or the cursor: convert once the user pauses.
  void later() {
    if (on_) timer_.start(kLiveDelayMs);
  }

  Converter* converter_;
  QPointer<QPlainTextEdit> franco_;
  QTimer timer_;
  std::array<QPushButton*, kCandidateCount> strip_{};
  std::array<QShortcut*, kCandidateCount> keys_{};
  bool on_ = false;
  std::optional<std::string> converted_;  // the Franco text edit2 shows converted
  std::optional<lomvar::words::WordAt> word_;
  std::vector<std::string> candidates_;
  static constexpr size_t kPieceLimit = 50000;
  static constexpr int kSliceMs = 25;
  std::unordered_map<std::string, std::string> pieces_;  // piece of Franco -> its Arabic
  lomvar::words::ConvertOptions options_;
  lomvar::words::TextPlan plan_;  // of the text converted last
};

QPointer<WordMode>& current() {
  static QPointer<WordMode> mode;
  return mode;
}

void toggled() {
  const bool on = gui::menu_item_checked(kMainWindow, kWordModeItem).value_or(false);
  store_word_mode(on);
  if (current()) current()->set_on(on);
}

}  // namespace

gui::MenuEntry options_popup() {
  std::vector<gui::MenuEntry> conventions;
  for (int n = 0; n < kConventionCount; ++n)
    conventions.push_back(
        gui::MenuEntry::check_item(kConventionItems[n], n == 0, [n] { set_convention(n); }));
  return gui::MenuEntry::popup(kOptionsPopup,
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

void use_word_model(std::string path) { chosen_model() = std::move(path); }

}  // namespace lomvar
