// Word mode in the real main window (offscreen): one update of the Arabic box while the user
// types, for a Franco text of 2,000 words in edit1: the whole text converted, set into edit2 and
// the candidate strip filled for the word at the cursor. Beside it the conversion alone, on the
// same text. Run with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <iterator>
#include <string>

#include "app/app_functions.h"
#include "app/main_window.h"
#include "app/word_mode.h"
#include "platform/gui/controls.h"
#include "platform/gui/gui_qt.h"
#include "words/words.h"

namespace {

// Chat-style Franco of several regions, with English words, digits and punctuation.
std::string franco_words(int count) {
  static const char* words[] = {
      "salam", "3alekom", "ezayak", "ya", "sa7by,", "enta", "fen?", "ana", "hena", "mn",
      "bdri.", "3andi", "exam", "bokra", "2", "el", "sob7", "w", "mesh", "3aref", "a3mel",
      "eh", "kifak", "shu", "akhbarak?", "wallah", "7abibi", "yalla", "nrou7", "3al", "ba7r",
      "lyoum", "inshallah", "mashy", "tamam", "kaman", "shwaya", "8ali", "keteer", "3ala", "fekra"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += words[i % std::size(words)];
    text += (i % 12 == 11) ? '\n' : ' ';
  }
  return text;
}

constexpr int kWords = 2000;

QPlainTextEdit* edit1() {
  return qobject_cast<QPlainTextEdit*>(
      zb::gui::control_widget(lomvar::kMainWindow, lomvar::kFrancoBox));
}

// The work behind one update of the Arabic box (the timer's job): convert, set edit2, fill the
// strip. The cursor is at the end of the text, where the user types.
void BM_WordModeUpdateWidgets(benchmark::State& state) {
  if (!lomvar::word_mode_on()) {
    state.SkipWithError("word mode is not on (no word model?)");
    return;
  }
  edit1()->setPlainText(QString::fromStdString(franco_words(kWords)));
  edit1()->moveCursor(QTextCursor::End);
  QApplication::processEvents();
  for (auto _ : state) {
    lomvar::translate_words();
  }
  if (zb::gui::value(lomvar::kMainWindow, lomvar::kArabicBox).value_or("").size() < kWords) {
    state.SkipWithError("edit2 did not get the text");
  }
  state.counters["words"] = kWords;
}
BENCHMARK(BM_WordModeUpdateWidgets)->Unit(benchmark::kMillisecond);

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
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;  // the window starts in word mode with an empty personal lexicon
  qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("config"));
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  QSettings(lomvar::kSettingsOrganisation, lomvar::kSettingsApplication)
      .setValue(lomvar::kWordModeKey, true);
  lomvar::register_app_functions();
  lomvar::install_gui_services();
  lomvar::use_word_model(WORDS_MODEL);
  if (!lomvar::open_main_window()) return 1;
  QApplication::processEvents();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
