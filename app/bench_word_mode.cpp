// Word mode in the real main window (offscreen), a Franco text of 2,000 words in edit1: one
// update of the Arabic box while the user types (the last word changed to one not seen before,
// the text converted, set into edit2, the candidate strip filled for the word at the cursor);
// the first update of the text, with nothing kept from earlier updates; and beside them the
// library's conversion of the whole text alone. Run with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <iterator>
#include <string>

#include "app/bench_window.h"
#include "app/main_window.h"
#include "app/word_mode.h"
#include "platform/gui/controls.h"
#include "platform/gui/gui_qt.h"
#include "words/words.h"

namespace {

// Chat-style Franco of several regions, with English words, digits and punctuation.
std::string franco_words(int count) {
  static const char* words[] = {
      "salam",  "3alekom", "ezayak", "ya",   "sa7by,", "enta",      "fen?",      "ana",    "hena",
      "mn",     "bdri.",   "3andi",  "exam", "bokra",  "2",         "el",        "sob7",   "w",
      "mesh",   "3aref",   "a3mel",  "eh",   "kifak",  "shu",       "akhbarak?", "wallah", "7abibi",
      "yalla",  "nrou7",   "3al",    "ba7r", "lyoum",  "inshallah", "mashy",     "tamam",  "kaman",
      "shwaya", "8ali",    "keteer", "3ala", "fekra"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += words[i % std::size(words)];
    text += (i % 12 == 11) ? '\n' : ' ';
  }
  return text;
}

constexpr int kWords = 2000;

// A word not typed before, for the i-th keystroke: a stem with a prefix and an ending.
std::string new_word(int i) {
  static const char* stems[] = {"ktab",  "sa7b",  "bet",   "shoghl", "3arabeya", "madrasa", "7elw",
                                "kalam", "ma3ad", "soura", "film",   "gameel",   "nas"};
  static const char* fronts[] = {"", "b", "w", "el", "bel", "ha"};
  static const char* ends[] = {"", "ha", "o", "ak", "ek", "kom", "na", "hom", "i"};
  const int s = i % std::size(stems), f = (i / std::size(stems)) % std::size(fronts),
            e = (i / std::size(stems) / std::size(fronts)) % std::size(ends);
  return std::string(fronts[f]) + stems[s] + ends[e];
}

QTextEdit* edit1() {
  return qobject_cast<QTextEdit*>(zb::gui::control_widget(lomvar::kMainWindow, lomvar::kFrancoBox));
}

bool start(benchmark::State& state) {
  if (!lomvar::word_mode_on()) {
    state.SkipWithError("word mode is not on (no word model?)");
    return false;
  }
  edit1()->setPlainText(QString::fromStdString(franco_words(kWords)));
  edit1()->moveCursor(QTextCursor::End);
  lomvar::forget_word_conversions();
  lomvar::translate_words();
  QApplication::processEvents();
  return true;
}

void check(benchmark::State& state) {
  if (zb::gui::value(lomvar::kMainWindow, lomvar::kArabicBox).value_or("").size() < kWords) {
    state.SkipWithError("edit2 did not get the text");
  }
  state.counters["words"] = kWords;
}

// While typing: the last word becomes a new one (outside the timing), then the timer's job:
// convert, set edit2, fill the strip. The cursor is at the end, where the user types.
void BM_WordModeTypingUpdateWidgets(benchmark::State& state) {
  if (!start(state)) return;
  int keystroke = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTextCursor cursor = edit1()->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
    cursor.insertText(QString::fromStdString(new_word(keystroke++)));
    edit1()->setTextCursor(cursor);
    state.ResumeTiming();
    lomvar::translate_words();
  }
  check(state);
}
BENCHMARK(BM_WordModeTypingUpdateWidgets)->Unit(benchmark::kMillisecond);

// The first update of the text (pasted, or a file opened): every word converted.
void BM_WordModeFirstUpdateWidgets(benchmark::State& state) {
  if (!start(state)) return;
  for (auto _ : state) {
    lomvar::forget_word_conversions();
    lomvar::translate_words();
  }
  check(state);
}
BENCHMARK(BM_WordModeFirstUpdateWidgets)->Unit(benchmark::kMillisecond);

// The conversion of the same text alone, no widget.
void BM_WordModeConvertOnly(benchmark::State& state) {
  std::string error;
  auto conv = lomvar::words::Converter::load(WORDS_MODEL, &error);
  if (!conv) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string text = franco_words(kWords);
  for (auto _ : state) {
    benchmark::DoNotOptimize(conv->convert(text));
  }
  state.counters["words"] = kWords;
}
BENCHMARK(BM_WordModeConvertOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lomvar::bench::set_offscreen();
  QTemporaryDir home;  // the window starts in word mode with an empty personal lexicon
  qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("config"));
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  QSettings(lomvar::kSettingsOrganisation, lomvar::kSettingsApplication)
      .setValue(lomvar::kWordModeKey, true);
  lomvar::use_word_model(WORDS_MODEL);
  if (!lomvar::bench::open_window()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
