/*
 * Runs the Translate command against a main window: text goes into the Franco box, the command is
 * started by key, button, menu item or a direct MYTRANSLATE call, and the Arabic box is read back
 * as Windows-1256 hex. A question blocks MYTRANSLATE until it is answered, so a test that expects
 * one queues its answers or a callback in a ModalDriver first and checks what the driver saw
 * afterwards. The expected bytes follow the letter-by-letter path, which MYTRANSLATE takes while
 * word mode is off.
 */
#include "app/translate_command.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "app/app_test_support.h"
#include "app/startup.h"
#include "app/test_bytes.h"
#include "app/texts.h"
#include "framework/core/frames.h"
#include "framework/core/functions.h"
#include "framework/errors/errors.h"
#include "framework/errors/stepmap.h"
#include "platform/codepage/codepage.h"

namespace lomvar {
namespace {

using testing::hex;
using testing::MainWindowTest;
using testing::ModalDriver;
using testing::press;
using testing::pump_until;
using testing::text_of;
using testing::to_hex;
using testing::widget;

// Widgets report their texts as Unicode while expectations are written in Windows-1256, so the
// expected side is converted before comparing.
QString unicode(const std::string& cp1256) {
  return QString::fromStdString(zb::codepage::cp1256_to_utf8(cp1256));
}

class TranslateTest : public MainWindowTest {};

// Ctrl+T acts wherever the focus is, and the key does not reach the focused control.
TEST_F(TranslateTest, CtrlTTranslatesFromEveryControlAndTheKeyReachesNoBox) {
  for (const char* focus : {kFrancoBox, kArabicBox, "btn1", "btn2"}) {
    SCOPED_TRACE(focus);
    zb::gui::set_value(kMainWindow, kFrancoBox, "");
    // Resetting both boxes in each round keeps the result of the previous one from passing for a
    // new one; "old" also shows that the output is replaced, not appended to.
    zb::gui::set_value(kMainWindow, kArabicBox, "old");
    widget(kFrancoBox)->setFocus();
    QTest::keyClicks(widget(kFrancoBox), "salam");
    press(widget(focus), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(to_hex(text_of(kArabicBox)), "D3 C7 E1 C7 E3");
    // Had the shortcut reached the focused Franco box as typing, the text would no longer be the
    // five letters.
    EXPECT_EQ(text_of(kFrancoBox), "salam");
  }
}

TEST_F(TranslateTest, TranslateButtonAndContextMenuItemRunTheCommand) {
  zb::gui::set_value(kMainWindow, kFrancoBox, "bab");
  QTest::mouseClick(widget("btn1"), Qt::LeftButton);
  testing::settle();
  EXPECT_EQ(to_hex(text_of(kArabicBox)), "C8 C7 C8");
  // Emptied so that the second check can pass only if the menu item ran the command again.
  zb::gui::set_value(kMainWindow, kArabicBox, "");
  QMenu* menu = zb::gui::context_menu(kMainWindow);
  ASSERT_NE(menu, nullptr);
  for (QAction* a : menu->actions()) {
    // The item is found by its caption. If none matches, nothing is triggered, the box stays empty
    // and the check after the loop fails.
    if (a->text() == "Translate (ctrl+t)") a->trigger();
  }
  EXPECT_EQ(to_hex(text_of(kArabicBox)), "C8 C7 C8");
}

// Line breaks, letters outside the table, upper case (capital Q too) and Arabic letters already
// in the input are copied; typed Enter gives CR LF.
TEST_F(TranslateTest, UnmappedBytesAndLineBreaksPassThrough) {
  QWidget* edit1 = widget(kFrancoBox);
  edit1->setFocus();
  QTest::keyClicks(edit1, "salam");
  QTest::keyClick(edit1, Qt::Key_Return);
  // Avoids u, z, 2 and e, so no question opens and no driver is needed. The table is looked up by
  // exact byte, hence capital Q stays 51.
  QTest::keyClicks(edit1, "Qjpvx0 .,SALAM");
  press(edit1, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(to_hex(text_of(kArabicBox)),
            "D3 C7 E1 C7 E3 0D 0A 51 6A 70 76 78 30 20 2E 2C 53 41 4C 41 4D");

  // The four Arabic bytes have no row in the mapping table and are copied; small q does have one
  // and becomes DE.
  zb::gui::set_value(kMainWindow, kFrancoBox, cp1256_literal("سلام") + "q");
  lomvar::MYTRANSLATE({});
  EXPECT_EQ(to_hex(text_of(kArabicBox)), "D3 E1 C7 E3 DE");
}

// One row per run: the Franco text, the answers in order, the output bytes, and the messages the
// questions showed (as Windows-1256 hex).
struct QuestionCase {
  const char* franco;
  // One answer for each question, in the order the letters stand in the text.
  std::vector<QMessageBox::StandardButton> answers;
  const char* output;
  // Each message is the letter in brackets followed by the output so far, so 28 75 29 is "(u)"
  // with nothing before it.
  std::vector<const char*> messages;
};

TEST_F(TranslateTest, AmbiguousLettersAskAndTheAnswerPicksTheLetter) {
  using B = QMessageBox::StandardButton;
  // In the "uu" row the first Yes produces C7 E4 CA, which is why the second message carries those
  // bytes after "(u)"; the No then adds E6.
  const QuestionCase cases[] = {
      {"u", {B::Yes}, "C7 E4 CA", {"28 75 29"}},
      {"u", {B::No}, "E6", {"28 75 29"}},
      {"uu", {B::Yes, B::No}, "C7 E4 CA E6", {"28 75 29", "28 75 29 C7 E4 CA"}},
      {"z", {B::Yes}, "D0", {"28 7A 29"}},
      {"z", {B::No}, "D2", {"28 7A 29"}},
      {"a2", {B::Yes}, "C7 DE", {"28 32 29 C7"}},
      {"a2", {B::No}, "C7 C3", {"28 32 29 C7"}},
      {"be", {B::Yes}, "C8 C7", {"28 65 29 C8"}},
      {"be", {B::No}, "C8 EC", {"28 65 29 C8"}},
  };
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.franco);
    zb::gui::set_value(kMainWindow, kFrancoBox, c.franco);
    ModalDriver driver;
    // The answers are queued before the command starts, because the call below returns only after
    // the last question is closed.
    for (B answer : c.answers) driver.click(answer);
    lomvar::MYTRANSLATE({});
    EXPECT_TRUE(driver.all_used());
    EXPECT_FALSE(driver.gave_up());
    EXPECT_EQ(to_hex(text_of(kArabicBox)), c.output);
    // Guards the indexing below. A failed ASSERT leaves the whole test, so the remaining cases are
    // not run either.
    ASSERT_EQ(driver.seen().size(), c.messages.size());
    for (size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(driver.seen()[i].text, unicode(hex(c.messages[i])));
    }
  }
}

TEST_F(TranslateTest, QuestionBoxesCarryTheLegendTitlesAndAreYesNoQuestions) {
  // Listed in the order of the letters in "uz2e", so the index of a title is also the index of its
  // question.
  const char* titles[] = {
      "20 E6 3D 20 E1 C7 20 2C 20 C7 E4 CA 20 3D 20 E4 DA E3 20",
      "D2 20 3D 20 E1 C7 20 2C 20 D0 20 3D 20 E4 DA E3 20",
      "C3 20 3D 20 E1 C7 20 2C 20 DE 20 3D 20 E4 DA E3",
      "EC 20 3D 20 E1 C7 20 2C 20 C7 20 3D 20 E4 DA E3",
  };
  zb::gui::set_value(kMainWindow, kFrancoBox, "uz2e");
  ModalDriver driver;
  for (int i = 0; i < 4; ++i) driver.click(QMessageBox::No);
  lomvar::MYTRANSLATE({});
  // Must hold before seen() is indexed with 0 to 3.
  ASSERT_EQ(driver.seen().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const auto& box = driver.seen()[i];
    EXPECT_EQ(box.title, unicode(hex(titles[i])));
    EXPECT_EQ(box.icon, QMessageBox::Question);
    // There is no Cancel button: cancelling is possible only by Escape or the close box.
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.default_button, QMessageBox::Yes);
    EXPECT_TRUE(box.flags & Qt::WindowStaysOnTopHint);
    EXPECT_NE(box.modality, Qt::NonModal);
  }
  // These are the four No letters; Yes would have given C7 E4 CA, D0, DE and C7.
  EXPECT_EQ(to_hex(text_of(kArabicBox)), "E6 D2 C3 EC");
}

// Escape or the close box of a question ends the whole run: edit2 gets back what it held before
// Translate, edit1 is untouched, no further question comes, and the status bar says so. The box
// is wide enough for its title.
TEST_F(TranslateTest, CancellingAQuestionLeavesTheOutputAsItWas) {
  const struct {
    const char* how;
    std::function<void(QWidget*)> cancel;
  } ways[] = {
      {"escape", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }},
      {"close box", [](QWidget* box) { box->close(); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    // The second u would open another question if the run went on after the cancel, so seeing
    // exactly one box proves that it stopped.
    zb::gui::set_value(kMainWindow, kFrancoBox, "salam uu");
    zb::gui::set_value(kMainWindow, kArabicBox, "before");
    int box_width = 0, title_width = 0;
    ModalDriver driver;
    // The sizes are taken inside the callback, before the cancel, while the box is still open.
    driver.then([&](QWidget* box) {
      box_width = box->width();
      title_width = box->fontMetrics().horizontalAdvance(box->windowTitle());
      w.cancel(box);
    });
    lomvar::MYTRANSLATE({});
    EXPECT_EQ(driver.seen().size(), 1u);
    // The command empties this box at its start and shows partial output during the question, so
    // the old text is here only because the command puts it back.
    EXPECT_EQ(text_of(kArabicBox), "before");
    EXPECT_EQ(text_of(kFrancoBox), "salam uu");
    EXPECT_EQ(zb::gui::caption(kMainWindow, "STATUSITEM"),
              "Translation cancelled: the Arabic text is as it was");
    EXPECT_GT(box_width, title_width + 100);
  }
  // A later run has to clear the cancel message: the command sets the status to "Ready" before it
  // converts.
  zb::gui::set_value(kMainWindow, kFrancoBox, "salam");
  lomvar::MYTRANSLATE({});
  EXPECT_EQ(zb::gui::caption(kMainWindow, "STATUSITEM"), "Ready");
}

// While a question is open, edit2 holds the output before the letter and the raw letter, and
// the command is at the step of that question in the step map.
TEST_F(TranslateTest, WhileAskingTheBoxShowsTheRawLetterAndTheStepIsTheQuestion) {
  INIT_LOMVAR();
  zb::call_function("ZB_NEWSERVER", std::vector<zb::Value>{"Server1", "Slave", "000"});
  zb::call_function("ZB_NEWR", std::vector<zb::Value>{"R_LOMVAR_18zenk1()", kMainAddress});
  zb::gui::set_value(kMainWindow, kFrancoBox, "sau");
  std::string during;
  zb::Frame frame;
  std::string step_text;
  ModalDriver driver;
  // Runs while MYTRANSLATE is waiting for the answer, so its frame is still the innermost active
  // call. Box text, frame and step text are copied out here because they change or vanish once the
  // command goes on. The callback also has to answer the question itself, or the command would not
  // return.
  driver.then([&](QWidget* box) {
    during = text_of(kArabicBox);
    frame = zb::active_calls().back();
    step_text = zb::step_map_text(frame.procedure, frame.line);
    QTest::mouseClick(static_cast<QMessageBox*>(box)->button(QMessageBox::Yes), Qt::LeftButton);
  });
  lomvar::MYTRANSLATE({});
  // s and a are already converted to D3 C7; 75 is the raw u.
  EXPECT_EQ(to_hex(during), "D3 C7 75");
  EXPECT_EQ(frame.procedure, "MYTRANSLATE");
  // 169 is the offset of the question step for u; the steps after its Yes and No answers are 171
  // and 173.
  EXPECT_EQ(frame.line, kBaseLine + 169);
  // Only the title holds Arabic, so it alone is converted; the rest of the step text is ASCII and
  // the same in both encodings.
  EXPECT_NE(step_text.find(" Step: Show Message '(' +cletter+ ')' +ctext2 Title " +
                           cp1256_literal("' و= لا , انت = نعم '") + " Type: Message Yes/No\r\n"),
            std::string::npos)
      << step_text;
  // The raw u is gone, replaced by the three bytes of the Yes answer.
  EXPECT_EQ(to_hex(text_of(kArabicBox)), "D3 C7 C7 E4 CA");
}

TEST_F(TranslateTest, RunningTwiceAsksAgainAndGivesTheSameBytes) {
  zb::gui::set_value(kMainWindow, kFrancoBox, "7ubb\r\n");
  ModalDriver driver;
  // One Yes for each of the two runs, since the text holds a single ambiguous letter.
  driver.click(QMessageBox::Yes);
  driver.click(QMessageBox::Yes);
  lomvar::MYTRANSLATE({});
  const std::string first = text_of(kArabicBox);
  lomvar::MYTRANSLATE({});
  // Two boxes show that the answer of the first run is not remembered.
  EXPECT_EQ(driver.seen().size(), 2u);
  EXPECT_EQ(text_of(kArabicBox), first);
  // 7 gives CD, the Yes for u gives C7 E4 CA, each b gives C8, and the line break is copied.
  EXPECT_EQ(to_hex(first), "CD C7 E4 CA C8 C8 0D 0A");
}

TEST_F(TranslateTest, EmptyInputGivesEmptyOutputAndNoQuestion) {
  // Old output must disappear even when there is nothing to convert.
  zb::gui::set_value(kMainWindow, kArabicBox, "old");
  // Gets no answers: it is here to record whether a question appears.
  ModalDriver driver;
  lomvar::MYTRANSLATE({});
  EXPECT_EQ(text_of(kArabicBox), "");
  EXPECT_TRUE(driver.seen().empty());
}

// A run-time error at the step that takes the next letter names that step of the main reaction
// in the report.
TEST_F(TranslateTest, ErrorAtTheLetterStepIsReportedWithItsStep) {
  INIT_LOMVAR();
  zb::call_function("ZB_NEWSERVER", std::vector<zb::Value>{"Server1", "Slave", "000"});
  zb::call_function("ZB_NEWR", std::vector<zb::Value>{"WIN32EVENTS()", "WIN32EVENTS"});
  zb::call_function("ZB_NEWR", std::vector<zb::Value>{"R_LOMVAR_18zenk1()", kMainAddress});
  // Puts a frame with the command's name on the call stack without running the command, so the
  // report can be made at a chosen step.
  zb::FrameGuard frame("MYTRANSLATE");
  step(120);
  const std::string report = zb::write_report_entry(zb::arg_error("+"), -1);
  EXPECT_NE(report.find("\r\n Called From:  Goal: Main\r\n"
                        " Step: cletter = Sub String of ctext From x Count 1\r\n"
                        " Resistance: Circuits\\Main\\Main\\Main\r\n"
                        " ( MYTRANSLATE() , 172 ) \r\n"),
            std::string::npos)
      << report;
}

TEST_F(TranslateTest, WithoutTheMainWindowTheBoxesAreARunTimeError) {
  // Installs an empty handler before the release, so that losing the main window triggers nothing
  // else in the test.
  zb::gui::set_main_window_released_handler([] {});
  zb::gui::release_window(kMainWindow);
  // Reading the Franco box is the command's first access to a box, so the error comes before any
  // text is changed.
  EXPECT_THROW(lomvar::MYTRANSLATE({}), zb::testing::RaisedError);
}

}  // namespace
}  // namespace lomvar
