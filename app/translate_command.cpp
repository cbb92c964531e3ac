#include "app/translate_command.h"

#include "app/boxes.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/texts.h"
#include "app/translit.h"
#include "app/word_mode.h"
#include "framework/core/frames.h"
#include "framework/core/globals.h"
#include "platform/gui/dialogs.h"

namespace lomvar {
namespace {

// Where each question sits among the command's visual steps: the message, the Yes branch and
// the No branch.
struct QuestionSteps {
  char letter;
  int ask, yes, no;
};

constexpr QuestionSteps kQuestionSteps[] = {
    {'u', 169, 171, 173}, {'z', 177, 179, 181}, {'2', 188, 190, 192}, {'e', 217, 219, 221}};

// Thrown out of the conversion when a question is cancelled.
struct Cancelled {};

constexpr int kTakeLetter = 120;  // "cletter = Sub String of ctext From x Count 1"
constexpr int kShowRaw = 122;     // "win1.edit2.Value := ctext2 + cletter"

const QuestionSteps& steps_of(char letter) {
  for (const QuestionSteps& s : kQuestionSteps) {
    if (s.letter == letter) return s;
  }
  return kQuestionSteps[0];  // not reached: only the four letters ask
}

// Shows the question of one ambiguous letter the way the output box works as accumulator: the
// box holds the output so far and the raw letter while the question is open.
bool ask_letter(const Question& q) {
  const QuestionSteps& s = steps_of(q.letter);
  step(kShowRaw);
  std::string shown;
  shown.reserve(q.output_before.size() + 1);
  shown.append(q.output_before);
  shown += q.letter;
  set_box_text(kArabicBox, shown);
  step(s.ask);
  hint_word_mode();
  const zb::gui::Reply reply = zb::gui::ask_yes_no_or_cancel(q.title, q.message);
  if (reply == zb::gui::Reply::kCancelled) throw Cancelled{};
  const bool yes = zb::Value(reply == zb::gui::Reply::kYes).same(zb::global("TRUE"));
  step(yes ? s.yes : s.no);
  step(kTakeLetter);  // on with the next letter
  return yes;
}

}  // namespace

zb::Value MYTRANSLATE(zb::Args) {
  zb::FrameGuard frame("MYTRANSLATE");
  if (word_mode_on()) {
    translate_words();
    return zb::Value();
  }
  step(115);
  step(116);
  const std::string ctext = box_text(kFrancoBox);
  const std::string before = box_text(kArabicBox);
  show_status(texts().main.status);
  step(117);
  set_box_text(kArabicBox, "");
  step(118);
  step(119);
  step(kTakeLetter);
  std::string arabic;
  try {
    arabic = transliterate(ctext, ask_letter);
  } catch (const Cancelled&) {
    set_box_text(kArabicBox, before);
    show_status(texts().status.translation_cancelled);
    return zb::Value();
  }
  set_box_text(kArabicBox, arabic);
  step(227);
  step(228);
  return zb::Value();
}

}  // namespace lomvar
