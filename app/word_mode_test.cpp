#include "app/word_mode.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>
#include <chrono>

#include "app/app_test_support.h"
#include "platform/codepage/codepage.h"
#include "platform/gui/menus.h"
#include "words/personal_lexicon.h"
#include "words/words.h"

namespace lomvar {
namespace {

using testing::ModalDriver;
using testing::press;
using testing::pump_until;
using testing::settle;
using testing::text_of;
using testing::widget;

std::string cp1256(const char* utf8) { return zb::codepage::utf8_to_cp1256(utf8).value(); }

QAction* word_mode_item() {
  QMenuBar* bar = static_cast<QMainWindow*>(zb::gui::window_widget(kMainWindow))->menuBar();
  for (QAction* popup : bar->actions()) {
    if (popup->text() != kOptionsPopup || !popup->menu()) continue;
    for (QAction* a : popup->menu()->actions()) {
      if (a->text() == kWordModeItem) return a;
    }
  }
  return nullptr;
}

// The items of Options > Convention, in order.
std::vector<QAction*> convention_items() {
  std::vector<QAction*> out;
  QMenuBar* bar = static_cast<QMainWindow*>(zb::gui::window_widget(kMainWindow))->menuBar();
  for (QAction* popup : bar->actions()) {
    if (popup->text() != kOptionsPopup || !popup->menu()) continue;
    for (QAction* a : popup->menu()->actions())
      if (a->text() == kConventionPopup && a->menu())
        for (QAction* item : a->menu()->actions()) out.push_back(item);
  }
  return out;
}

QPushButton* candidate(int n) {
  return zb::gui::client_area(kMainWindow)
      ->findChild<QPushButton*>(QStringLiteral("candidate%1").arg(n));
}

// A window of its own for every test: an empty settings store and personal lexicon.
class WordModeTest : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home_.filePath("config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_.filePath("config"));
    had_data_home_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    data_home_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home_.filePath("data").toLocal8Bit());
    MainWindowTest::SetUp();
  }
  void TearDown() override {
    set_word_slice_pieces(0);
    MainWindowTest::TearDown();
    use_word_model(WORDS_MODEL);
    if (had_data_home_)
      qputenv("XDG_DATA_HOME", data_home_);
    else
      qunsetenv("XDG_DATA_HOME");
  }

  void reopen() {
    MainWindowTest::TearDown();
    MainWindowTest::SetUp();
  }

  void turn_on() {
    QAction* item = word_mode_item();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    if (!item->isChecked()) item->trigger();
    ASSERT_TRUE(word_mode_on());
  }

  void type(const char* franco) {
    widget(kFrancoBox)->setFocus();
    QTest::keyClicks(widget(kFrancoBox), franco);
  }

  bool arabic_box_becomes(const std::string& bytes) {
    return pump_until([&] { return text_of(kArabicBox) == bytes; }, 3000);
  }

  QTemporaryDir home_;
  QByteArray data_home_;
  bool had_data_home_ = false;
};

TEST_F(WordModeTest, OffByDefaultAndTheSettingSurvivesARestart) {
  ASSERT_NE(word_mode_item(), nullptr);
  EXPECT_TRUE(word_mode_item()->isCheckable());
  EXPECT_FALSE(word_mode_item()->isChecked());
  EXPECT_FALSE(word_mode_on());
  EXPECT_FALSE(candidate(1)->isVisible());

  turn_on();
  EXPECT_TRUE(candidate(1)->isVisible());
  reopen();
  EXPECT_TRUE(word_mode_item()->isChecked());
  EXPECT_TRUE(word_mode_on());
  EXPECT_TRUE(candidate(9)->isVisible());

  word_mode_item()->trigger();
  EXPECT_FALSE(word_mode_on());
  reopen();
  EXPECT_FALSE(word_mode_item()->isChecked());
  EXPECT_FALSE(word_mode_on());
}

TEST_F(WordModeTest, ConventionIsOneCheckedItemThatReadsByItsRegionAndSurvivesARestart) {
  auto checked = [] {
    std::string out;
    for (QAction* a : convention_items()) out += a->isChecked() ? '1' : '0';
    return out;
  };
  auto items = convention_items();
  ASSERT_EQ(items.size(), 6u);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->text(), kConventionItems[i]);
  EXPECT_EQ(checked(), "100000");  // Automatic at first
  turn_on();
  type("8arib");
  items[1]->trigger();  // Egyptian: 8 is غ
  EXPECT_EQ(checked(), "010000");
  EXPECT_TRUE(arabic_box_becomes(cp1256("غريب"))) << text_of(kArabicBox);
  items[2]->trigger();  // Levantine: 8 is ق
  EXPECT_EQ(checked(), "001000");
  EXPECT_TRUE(arabic_box_becomes(cp1256("قريب"))) << text_of(kArabicBox);
  items[2]->trigger();  // choosing the checked item again keeps it
  EXPECT_EQ(checked(), "001000");
  reopen();
  EXPECT_EQ(checked(), "001000");
  EXPECT_EQ(convention(), 2);
  set_convention(0);
  EXPECT_EQ(checked(), "100000");
}

TEST_F(WordModeTest, TypingUpdatesTheArabicBoxWithNoQuestion) {
  turn_on();
  ModalDriver boxes(500);
  type("salam");
  EXPECT_TRUE(arabic_box_becomes(cp1256("سلام"))) << text_of(kArabicBox);
  type(" 3alekom\rkaman tamam");
  EXPECT_TRUE(arabic_box_becomes(cp1256("سلام عليكم\r\nكمان تمام"))) << text_of(kArabicBox);
  EXPECT_EQ(text_of(kFrancoBox), "salam 3alekom\r\nkaman tamam");  // as typed

  // A paragraph of 200 words, every ambiguous letter of the character table in it.
  std::string paragraph = " ";
  for (int i = 0; i < 50; ++i) paragraph += "ezayak enta 2olli zay ";
  type(paragraph.c_str());
  EXPECT_TRUE(pump_until(
      [] {
        return text_of(kArabicBox).find("ezayak") == std::string::npos &&
               text_of(kArabicBox).size() > 600;
      },
      5000));
  settle();
  EXPECT_TRUE(boxes.seen().empty())
      << boxes.seen().size() << " boxes, first: " << boxes.seen()[0].title.toStdString();
}

TEST_F(WordModeTest, TranslateConvertsEveryWordWithNoQuestionAndCharacterModeStillAsks) {
  turn_on();
  ModalDriver boxes(500);
  zb::gui::set_value(kMainWindow, kFrancoBox, "enta fen? ana hena.\r\n3andi exam bokra 2 el sob7");
  QTest::mouseClick(widget("btn1"), Qt::LeftButton);
  settle();
  EXPECT_EQ(text_of(kArabicBox), cp1256("انت فين؟ انا هنا.\r\nعندي exam بكرا 2 الصبح"));
  EXPECT_TRUE(boxes.seen().empty());

  word_mode_item()->trigger();  // back to character mode: one question for the e of "en"
  zb::gui::set_value(kMainWindow, kFrancoBox, "en");
  boxes.click(QMessageBox::Yes);
  press(widget(kFrancoBox), Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(pump_until([&] { return boxes.all_used(); }));
  EXPECT_EQ(text_of(kArabicBox), cp1256("ان"));
  EXPECT_EQ(boxes.seen().size(), 1u);
}

// The window converts piece by piece and keeps pieces it has seen; the result must be what the
// whole text converts to, where a word's reading depends on its neighbours too.
TEST_F(WordModeTest, PieceByPieceGivesWhatTheWholeTextGives) {
  std::string error;
  auto whole = lomvar::words::Converter::load(WORDS_MODEL, &error);
  ASSERT_NE(whole, nullptr) << error;
  turn_on();
  const char* texts[] = {
      "enta fen ? ana hena ,w enta",  // punctuation after a blank following Arabic
      "el gaw\nal bait fel bet wel 3arabeya el-gedida",  // detached articles
      "el\ngaw el  gaw hello el exam",             // no join across a line break or two blanks
      "3andi exam bokra 2 el sob7, ok?",           // English, a number, punctuation
      "http://x.com/salam @ahmed salam \tسلام ?",  // a link, a mention, Arabic and a tab
      "  salam\n\n  3alekom  ",                    // blanks around and between lines
  };
  for (int round = 0; round < 2; ++round) {  // the second round from the kept pieces
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      auto* box = qobject_cast<QPlainTextEdit*>(widget(kFrancoBox));
      box->setPlainText(QString::fromUtf8(text));
      translate_words();
      std::string expected = whole->convert(box->toPlainText().toStdString());
      EXPECT_EQ(zb::codepage::cp1256_to_utf8(text_of(kArabicBox)),
                QString::fromStdString(expected).replace("\n", "\r\n").toStdString());
    }
  }
}

// Pasted text with many new words fills the Arabic box a slice at a time and ends complete.
TEST_F(WordModeTest, APastedTextIsConvertedInSlicesToTheEnd) {
  std::string error;
  auto whole = lomvar::words::Converter::load(WORDS_MODEL, &error);
  ASSERT_NE(whole, nullptr) << error;
  turn_on();
  std::string text;
  const char* fronts[] = {"", "b", "w", "el", "ha", "bel"};
  const char* stems[] = {"ktab",  "sa7b",  "bet",   "shoghl", "madrasa",
                         "kalam", "ma3ad", "soura", "gameel", "nas"};
  const char* ends[] = {"", "ha", "o", "ak", "kom", "na"};
  for (const char* f : fronts)
    for (const char* st : stems)
      for (const char* e : ends) text += std::string(f) + st + e + (text.size() % 7 ? " " : "\n");
  // At most 2 new pieces (a piece is a line: the line context reaches across its words) a
  // slice: the text's 50-odd lines take many slices on any machine.
  set_word_slice_pieces(2);
  int changes = 0;
  QObject::connect(qobject_cast<QPlainTextEdit*>(widget(kArabicBox)), &QPlainTextEdit::textChanged,
                   [&] { ++changes; });
  qobject_cast<QPlainTextEdit*>(widget(kFrancoBox))->setPlainText(QString::fromStdString(text));
  const std::string expected =
      QString::fromStdString(whole->convert(text)).replace("\n", "\r\n").toStdString();
  EXPECT_TRUE(pump_until(
      [&] { return zb::codepage::cp1256_to_utf8(text_of(kArabicBox)) == expected; }, 30000));
  set_word_slice_pieces(0);
  EXPECT_GE(changes, 10);
}

// A long text (an opened file) is converted in blocks of bounded size, lines longer than a block
// cut between words: the result is what the whole text converts to.
TEST_F(WordModeTest, ALongTextIsConvertedInBlocksToWhatTheWholeTextGives) {
  std::string error;
  auto whole = lomvar::words::Converter::load(WORDS_MODEL, &error);
  ASSERT_NE(whole, nullptr) << error;
  turn_on();
  std::string line, text;
  // A line of 300 kB without a break, with articles, punctuation after Arabic and English.
  const char* words[] = {"el gaw", "salam ?", "fel beit", "ok",   "3al shoghl,",
                         "kaman",  "el",      "exam",     "7elw", "l madrasa"};
  for (size_t i = 0; line.size() < 300000; ++i) line += std::string(words[i % 10]) + " ";
  text = "ahlan\n" + line + "\nmasa2 el 5eer\n" + line.substr(0, 70000);
  set_word_slice_pieces(500);
  qobject_cast<QPlainTextEdit*>(widget(kFrancoBox))->setPlainText(QString::fromStdString(text));
  const std::string expected =
      QString::fromStdString(whole->convert(text)).replace("\n", "\r\n").toStdString();
  EXPECT_TRUE(pump_until(
      [&] { return zb::codepage::cp1256_to_utf8(text_of(kArabicBox)) == expected; }, 60000));
  set_word_slice_pieces(0);
  // The word at the cursor is found in a long line too.
  auto* box = qobject_cast<QPlainTextEdit*>(widget(kFrancoBox));
  QTextCursor c = box->textCursor();
  c.setPosition(6 + 3);  // inside "el gaw" at the start of the long line
  box->setTextCursor(c);
  const std::string best = whole->candidates("elgaw", 1).front();
  EXPECT_TRUE(pump_until([&] { return candidate(1)->text().toStdString() == best; }))
      << candidate(1)->text().toStdString();
}

TEST_F(WordModeTest, AltTwoPicksTheSecondCandidateAndThePickIsRemembered) {
  turn_on();
  type("bokra");
  ASSERT_TRUE(pump_until([] { return !candidate(2)->text().isEmpty(); }));
  const QString first = candidate(1)->text(), second = candidate(2)->text();
  EXPECT_NE(first, second);
  for (int n = 1; n <= kCandidateCount; ++n) {
    EXPECT_TRUE(zb::codepage::fits_cp1256(candidate(n)->text().toStdString())) << n;
  }

  press(widget(kFrancoBox), Qt::Key_2, Qt::AltModifier);
  EXPECT_EQ(text_of(kArabicBox), zb::codepage::utf8_to_cp1256(second.toStdString()));
  EXPECT_EQ(text_of(kFrancoBox), "bokra");
  EXPECT_EQ(candidate(1)->text(), second);  // the pick ranks first now

  lomvar::words::PersonalLexicon saved;
  std::string error;
  ASSERT_TRUE(saved.load(lomvar::words::PersonalLexicon::default_path(), &error)) << error;
  EXPECT_EQ(saved.path(), home_.filePath("data/lomvar/personal.tsv").toStdString());
  ASSERT_FALSE(saved.picks("bokra").empty());
  EXPECT_EQ(saved.picks("bokra").front(), second.toStdString());

  // A click on the strip picks too, and the pick survives a restart.
  const QString third = candidate(3)->text();
  QTest::mouseClick(candidate(3), Qt::LeftButton);
  settle();
  EXPECT_EQ(text_of(kArabicBox), zb::codepage::utf8_to_cp1256(third.toStdString()));
  reopen();
  type("bokra");
  EXPECT_TRUE(arabic_box_becomes(*zb::codepage::utf8_to_cp1256(third.toStdString())));
  EXPECT_FALSE(pick_candidate(kCandidateCount + 1));
}

TEST_F(WordModeTest, AMissingModelDisablesWordModeAndNamesTheFile) {
  turn_on();
  use_word_model(home_.filePath("nowhere/words.model").toStdString());
  reopen();
  EXPECT_FALSE(word_mode_item()->isEnabled());
  EXPECT_FALSE(word_mode_item()->isChecked());
  EXPECT_FALSE(word_mode_on());
  const std::string status = zb::gui::caption(kMainWindow, "STATUSITEM").value_or("");
  EXPECT_NE(status.find("nowhere/words.model"), std::string::npos) << status;

  ModalDriver boxes(500);  // Translate works in character mode
  zb::gui::set_value(kMainWindow, kFrancoBox, "salam");
  press(widget(kFrancoBox), Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(text_of(kArabicBox), cp1256("سالام"));
  EXPECT_TRUE(boxes.seen().empty());
}

}  // namespace
}  // namespace lomvar
