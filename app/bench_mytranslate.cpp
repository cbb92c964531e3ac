// MYTRANSLATE on the real main window (offscreen): the typing limit's worth of Franco text in
// edit1, as if typed (no cached bytes), converted into edit2; beside it the literal algorithm
// (read edit2 back, write it whole, per character) for 4,000 bytes, on the same real edit box
// and on an in-memory box. Run with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextEdit>
#include <string>

#include "app/bench_text.h"
#include "app/bench_window.h"
#include "app/main_window.h"
#include "app/translate_command.h"
#include "app/translit.h"
#include "platform/codepage/codepage.h"
#include "platform/gui/controls.h"
#include "platform/gui/gui_qt.h"

namespace {

using lomvar::bench::franco_text;
using lomvar::bench::never_asked;

// Puts the text into edit1 the way typing or pasting does: the box holds characters only.
void type_into_edit1(const std::string& franco) {
  auto* box =
      qobject_cast<QTextEdit*>(zb::gui::control_widget(lomvar::kMainWindow, lomvar::kFrancoBox));
  std::string utf8 = zb::codepage::cp1256_to_utf8(franco);
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  box->setPlainText(text);
}

// The real edit2 as the literal algorithm sees it.
class Edit2Box : public lomvar::TextBox {
 public:
  std::string value() const override {
    return zb::gui::value(lomvar::kMainWindow, lomvar::kArabicBox).value_or("");
  }
  void set_value(std::string_view text) override {
    zb::gui::set_value(lomvar::kMainWindow, lomvar::kArabicBox, text);
  }
};

void BM_MyTranslateWidgets(benchmark::State& state) {
  const std::string input = franco_text(static_cast<size_t>(state.range(0)));
  type_into_edit1(input);
  for (auto _ : state) {
    lomvar::MYTRANSLATE({});
  }
  const std::string out = zb::gui::value(lomvar::kMainWindow, lomvar::kArabicBox).value_or("");
  if (out != lomvar::transliterate(input, never_asked)) state.SkipWithError("wrong output");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MyTranslateWidgets)->Arg(4000)->Arg(64738)->Unit(benchmark::kMillisecond);

void BM_LiteralWidgets(benchmark::State& state) {
  const std::string input = franco_text(static_cast<size_t>(state.range(0)));
  Edit2Box box;
  for (auto _ : state) {
    lomvar::transliterate_stepwise(input, box, never_asked);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LiteralWidgets)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_LiteralMemoryBox(benchmark::State& state) { lomvar::bench::literal_memory_box(state); }
BENCHMARK(BM_LiteralMemoryBox)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lomvar::bench::set_offscreen();
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  if (!lomvar::bench::open_window()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
