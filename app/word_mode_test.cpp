#include "app/word_mode.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <chrono>

#include "app/app_test_support.h"
#include "app/help_windows.h"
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
    if (QString(popup->text()).remove(QChar(u'&')) != kOptionsPopup || !popup->menu()) continue;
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
    if (popup->text().remove(QLatin1Char('&')) != kOptionsPopup || !popup->menu()) continue;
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

// The spelling candidate `n` stands for: its name without the number ("2 بكرا" -> "بكرا").
QString spelling(int n) { return candidate(n)->accessibleName().section(QChar(u' '), 1); }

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
      auto* box = qobject_cast<QTextEdit*>(widget(kFrancoBox));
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
  QObject::connect(qobject_cast<QTextEdit*>(widget(kArabicBox)), &QTextEdit::textChanged,
                   [&] { ++changes; });
  qobject_cast<QTextEdit*>(widget(kFrancoBox))->setPlainText(QString::fromStdString(text));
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
  qobject_cast<QTextEdit*>(widget(kFrancoBox))->setPlainText(QString::fromStdString(text));
  const std::string expected =
      QString::fromStdString(whole->convert(text)).replace("\n", "\r\n").toStdString();
  EXPECT_TRUE(pump_until(
      [&] { return zb::codepage::cp1256_to_utf8(text_of(kArabicBox)) == expected; }, 60000));
  set_word_slice_pieces(0);
  // The word at the cursor is found in a long line too.
  auto* box = qobject_cast<QTextEdit*>(widget(kFrancoBox));
  QTextCursor c = box->textCursor();
  c.setPosition(6 + 3);  // inside "el gaw" at the start of the long line
  box->setTextCursor(c);
  const std::string best = whole->candidates("elgaw", 1).front();
  EXPECT_TRUE(pump_until([&] { return spelling(1).toStdString() == best; }))
      << spelling(1).toStdString();
}

TEST_F(WordModeTest, AltTwoPicksTheSecondCandidateAndThePickIsRemembered) {
  turn_on();
  type("bokra");
  ASSERT_TRUE(pump_until([] { return !spelling(2).isEmpty(); }));
  const QString first = spelling(1), second = spelling(2);
  EXPECT_NE(first, second);
  for (int n = 1; n <= kCandidateCount; ++n) {
    EXPECT_TRUE(zb::codepage::fits_cp1256(candidate(n)->text().toStdString())) << n;
  }

  press(widget(kFrancoBox), Qt::Key_2, Qt::AltModifier);
  EXPECT_EQ(text_of(kArabicBox), zb::codepage::utf8_to_cp1256(second.toStdString()));
  EXPECT_EQ(text_of(kFrancoBox), "bokra");
  EXPECT_EQ(spelling(1), second);  // the pick ranks first now

  lomvar::words::PersonalLexicon saved;
  std::string error;
  ASSERT_TRUE(saved.load(lomvar::words::PersonalLexicon::default_path(), &error)) << error;
  EXPECT_EQ(saved.path(), home_.filePath("data/lomvar/personal.tsv").toStdString());
  ASSERT_FALSE(saved.picks("bokra").empty());
  EXPECT_EQ(saved.picks("bokra").front(), second.toStdString());

  // A click on the strip picks too, and the pick survives a restart.
  const QString third = spelling(3);
  QTest::mouseClick(candidate(3), Qt::LeftButton);
  settle();
  EXPECT_EQ(text_of(kArabicBox), zb::codepage::utf8_to_cp1256(third.toStdString()));
  reopen();
  type("bokra");
  EXPECT_TRUE(arabic_box_becomes(*zb::codepage::utf8_to_cp1256(third.toStdString())));
  EXPECT_FALSE(pick_candidate(kCandidateCount + 1));
}

// Every used entry shows its number and what fits of its spelling (the whole one in the
// tooltip); the last one is the word as typed. After a space the strip still shows that word,
// until the next word starts.
TEST_F(WordModeTest, TheStripIsNumberedEndsWithTheWordAsTypedAndOutlivesASpace) {
  turn_on();
  type("Salam");
  ASSERT_TRUE(pump_until([] { return !spelling(2).isEmpty(); }));
  int used = 0;
  for (int n = 1; n <= kCandidateCount; ++n) {
    SCOPED_TRACE(n);
    QPushButton* b = candidate(n);
    if (!b->isEnabled()) break;
    ++used;
    const QString number = QString::number(n) + " ";
    EXPECT_TRUE(b->accessibleName().startsWith(number)) << b->accessibleName().toStdString();
    EXPECT_TRUE(b->text().startsWith(number)) << b->text().toStdString();
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width());
    EXPECT_TRUE(b->toolTip().contains(spelling(n))) << b->toolTip().toStdString();
    EXPECT_TRUE(b->toolTip().contains(QStringLiteral("Alt+%1").arg(n)));
    if (b->text() != b->accessibleName()) {
      EXPECT_TRUE(b->text().endsWith(QChar(0x2026)));
    }
  }
  ASSERT_GE(used, 2);
  EXPECT_EQ(spelling(used), "Salam");
  const QString first = spelling(1);
  type(" ");
  settle();
  ASSERT_TRUE(pump_until([] { return text_of(kArabicBox).size() > 2; }));
  EXPECT_EQ(spelling(1), first);
  EXPECT_EQ(spelling(used), "Salam");
  type("kaman");
  EXPECT_TRUE(pump_until([&] { return spelling(1) != first; }));
}

// Picking the word as typed keeps it Latin; a word left in Latin letters has Arabic spellings,
// and picking one puts it in the Arabic box.
TEST_F(WordModeTest, LatinEntryKeepsAWordLatinAndAnEnglishWordGetsArabicSpellings) {
  turn_on();
  type("salam");
  ASSERT_TRUE(pump_until([] { return !spelling(2).isEmpty(); }));
  int last = 0;
  while (last < kCandidateCount && candidate(last + 1)->isEnabled()) ++last;
  ASSERT_EQ(spelling(last), "salam");  // (the converter would make it Arabic)
  ASSERT_TRUE(pick_candidate(last));
  EXPECT_EQ(text_of(kArabicBox), "salam");

  zb::gui::set_value(kMainWindow, kFrancoBox, "");
  type("ana fel meeting");
  const auto last_entry = [] {
    int n = 0;
    while (n < kCandidateCount && candidate(n + 1)->isEnabled()) ++n;
    return n;
  };
  ASSERT_TRUE(pump_until([&] { return last_entry() > 1 && spelling(last_entry()) == "meeting"; }));
  const QString arabic = spelling(1);
  EXPECT_TRUE(arabic.at(0).script() == QChar::Script_Arabic) << arabic.toStdString();
  ASSERT_TRUE(pump_until([] { return text_of(kArabicBox).find("meeting") != std::string::npos; }))
      << text_of(kArabicBox);
  ASSERT_TRUE(pick_candidate(1));
  const std::string box = text_of(kArabicBox);
  EXPECT_EQ(box.find("meeting"), std::string::npos);
  EXPECT_NE(box.find(*zb::codepage::utf8_to_cp1256(arabic.toStdString())), std::string::npos)
      << zb::codepage::cp1256_to_utf8(box) << " / " << arabic.toStdString();
}

// Ctrl+Z right after a pick takes it back: the Arabic box, the strip and the personal lexicon
// as before. "Forget This Word" drops what was learned for the word.
TEST_F(WordModeTest, CtrlZTakesAPickBackAndForgetThisWordForgetsIt) {
  turn_on();
  type("bokra");
  ASSERT_TRUE(pump_until([] { return !spelling(2).isEmpty(); }));
  const std::string before = text_of(kArabicBox);
  const QString first = spelling(1), second = spelling(2);
  press(widget(kFrancoBox), Qt::Key_2, Qt::AltModifier);
  ASSERT_EQ(spelling(1), second);
  EXPECT_TRUE(pick_can_be_undone());
  press(widget(kFrancoBox), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(text_of(kArabicBox), before);
  EXPECT_EQ(spelling(1), first);
  EXPECT_EQ(text_of(kFrancoBox), "bokra");  // not the box's own undo
  lomvar::words::PersonalLexicon saved;
  std::string error;
  ASSERT_TRUE(saved.load(lomvar::words::PersonalLexicon::default_path(), &error)) << error;
  EXPECT_TRUE(saved.picks("bokra").empty());
  EXPECT_FALSE(pick_can_be_undone());

  // After an edit Ctrl+Z is the box's own again.
  press(widget(kFrancoBox), Qt::Key_2, Qt::AltModifier);
  type(" x");
  EXPECT_FALSE(pick_can_be_undone());
  press(widget(kFrancoBox), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(text_of(kFrancoBox), "bokra x");
  ASSERT_TRUE(saved.load(lomvar::words::PersonalLexicon::default_path(), &error)) << error;
  EXPECT_EQ(saved.picks("bokra"), std::vector<std::string>{second.toStdString()});
  zb::gui::set_value(kMainWindow, kFrancoBox, "");
  type("bokra");
  ASSERT_TRUE(pump_until([&] { return spelling(1) == second; }));

  // Through the strip's context menu, as a right click opens it.
  QStringList items;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) {
      items << a->text();
      if (a->text() == kForgetWordItem && a->isEnabled()) a->trigger();
    }
    menu->close();
  });
  emit candidate(1)->customContextMenuRequested(QPoint(5, 5));
  settle();
  EXPECT_EQ(items, QStringList{kForgetWordItem});
  EXPECT_EQ(spelling(1), first);
  EXPECT_EQ(text_of(kArabicBox), before);
  ASSERT_TRUE(saved.load(lomvar::words::PersonalLexicon::default_path(), &error)) << error;
  EXPECT_TRUE(saved.picks("bokra").empty());
}

// Ctrl+Shift+W switches word mode and the menu item follows; Alt+O opens Options instead of
// typing an "o"; the Help menu's "Word Mode Help" opens a window of its own.
TEST_F(WordModeTest, KeysAndTheWordModeHelpWindow) {
  ASSERT_FALSE(word_mode_on());
  press(widget(kFrancoBox), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(word_mode_on());
  EXPECT_TRUE(word_mode_item()->isChecked());
  press(widget(kFrancoBox), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(word_mode_on());
  EXPECT_FALSE(word_mode_item()->isChecked());

  QMenuBar* bar = static_cast<QMainWindow*>(zb::gui::window_widget(kMainWindow))->menuBar();
  QMenu* options = nullptr;
  QAction* word_help = nullptr;
  for (QAction* popup : bar->actions()) {
    if (popup->text() == "&Options") options = popup->menu();
    if (!popup->menu()) continue;
    for (QAction* a : popup->menu()->actions()) {
      if (a->text() == kWordHelpItem) word_help = a;
    }
  }
  ASSERT_NE(options, nullptr);
  press(widget(kFrancoBox), Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(pump_until([&] { return options->isVisible(); }, 2000));
  EXPECT_EQ(text_of(kFrancoBox), "");
  options->close();

  ASSERT_NE(word_help, nullptr);
  word_help->trigger();
  settle();
  ASSERT_TRUE(zb::gui::window_defined(kWordHelpWindow));
  EXPECT_TRUE(zb::gui::window_widget(kWordHelpWindow)->isVisible());
  EXPECT_EQ(zb::gui::window_widget(kWordHelpWindow)->windowTitle(), kWordHelpItem);
  const std::string help = zb::gui::value(kWordHelpWindow, "edit3").value_or("");
  for (const char* mention : {"Alt+1", "Ctrl+Z", "Ctrl+Shift+W", "personal lexicon",
                              "Forget This Word", "as you typed it"}) {
    EXPECT_NE(help.find(mention), std::string::npos) << mention;
  }
  zb::gui::release_window(kWordHelpWindow);
}

// The first question of a character-mode conversion, word mode never used, brings the hint to
// the status bar once; the bar says "Ready" before and on the next conversion.
TEST_F(WordModeTest, TheFirstQuestionOfCharacterModeTellsOfWordModeOnce) {
  auto status = [] { return zb::gui::caption(kMainWindow, "STATUSITEM").value_or(""); };
  EXPECT_EQ(status(), "Ready");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ModalDriver boxes;
    boxes.click(QMessageBox::Yes);
    zb::gui::set_value(kMainWindow, kFrancoBox, "en");
    press(widget(kFrancoBox), Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(pump_until([&] { return boxes.all_used(); }));
    EXPECT_EQ(status(), round == 0 ? kWordModeHint : "Ready");
    if (round == 0) {
      turn_on();  // the hint makes way
      EXPECT_EQ(status(), "Ready");
      word_mode_item()->trigger();
      QSettings(kSettingsOrganisation, kSettingsApplication).remove(kWordModeUsedKey);
      reopen();  // not in a later run either
    }
  }

  // Someone who has used word mode is not told.
  QSettings(kSettingsOrganisation, kSettingsApplication).remove(kWordModeHintKey);
  turn_on();
  word_mode_item()->trigger();
  ModalDriver boxes;
  boxes.click(QMessageBox::Yes);
  press(widget(kFrancoBox), Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(pump_until([&] { return boxes.all_used(); }));
  EXPECT_EQ(status(), "Ready");
}

// A status message longer than the bar is cut with an ellipsis and whole in the tooltip.
TEST_F(WordModeTest, AStatusMessageFitsTheBarOrIsElided) {
  auto* item = qobject_cast<QLabel*>(widget("STATUSITEM"));
  ASSERT_NE(item, nullptr);
  const std::string message =
      "Word Mode is not available: /a/rather/long/folder/name/that/goes/on/and/on/words.model "
      "is missing";
  zb::gui::set_caption(kMainWindow, "STATUSITEM", message);
  settle();
  EXPECT_EQ(zb::gui::caption(kMainWindow, "STATUSITEM"), message);
  EXPECT_LE(item->fontMetrics().horizontalAdvance(item->text()), item->contentsRect().width());
  EXPECT_TRUE(item->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(item->toolTip().toStdString(), message);
  EXPECT_EQ(item->accessibleName().toStdString(), message);
  EXPECT_LE(zb::gui::window_widget(kMainWindow)->width(), 444);
  zb::gui::set_caption(kMainWindow, "STATUSITEM", "Ready");
  EXPECT_EQ(item->text(), "Ready");
  EXPECT_TRUE(item->toolTip().isEmpty());
}

// The Arabic box keeps in view the Arabic of where the user types, down and across; the user's
// own scrolling stays until the next edit.
TEST_F(WordModeTest, TheArabicBoxFollowsTheLineBeingEdited) {
  turn_on();
  auto* franco = qobject_cast<QTextEdit*>(widget(kFrancoBox));
  auto* arabic = qobject_cast<QTextEdit*>(widget(kArabicBox));
  QString lines;
  for (int i = 0; i < 120; ++i) lines += QStringLiteral("salam %1\n").arg(i);
  franco->setPlainText(lines);
  translate_words();
  const auto at = [](QScrollBar* bar) {
    return bar->maximum() == bar->minimum()
               ? 0.0
               : double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum());
  };
  franco->moveCursor(QTextCursor::End);
  type("kaman");
  ASSERT_TRUE(pump_until([&] {
    return text_of(kArabicBox).find("kaman") == std::string::npos &&
           at(arabic->verticalScrollBar()) >= 0.8;
  }));
  franco->moveCursor(QTextCursor::Start);
  type("ya ");
  EXPECT_TRUE(pump_until([&] { return at(arabic->verticalScrollBar()) <= 0.2; }));

  // The user scrolls the Arabic box; moving the cursor keeps that (the strip shows the word
  // there), typing brings the line into view again.
  QScrollBar* down = arabic->verticalScrollBar();
  const int middle = (down->minimum() + down->maximum()) / 2;
  down->setValue(middle);
  franco->moveCursor(QTextCursor::End);
  ASSERT_TRUE(pump_until([] {
    int n = 0;
    while (n < kCandidateCount && candidate(n + 1)->isEnabled()) ++n;
    return n > 0 && spelling(n) == "kaman";
  }));
  EXPECT_EQ(down->value(), middle);
  type("w");
  EXPECT_TRUE(pump_until([&] { return at(down) >= 0.8; }));

  // One long line: typing at its end shows its end, typing at its start its start.
  QString line;
  for (int i = 0; i < 60; ++i) line += i % 2 ? "salam " : "bokra ";
  franco->setPlainText(line.trimmed());
  franco->moveCursor(QTextCursor::End);
  type(" kaman");
  const auto caret_in_view = [&] {
    return arabic->viewport()->rect().contains(arabic->cursorRect().center());
  };
  ASSERT_TRUE(pump_until([&] { return text_of(kArabicBox).find("kaman") == std::string::npos; }));
  settle();
  EXPECT_TRUE(caret_in_view());
  const int end_view = arabic->horizontalScrollBar()->value();
  franco->moveCursor(QTextCursor::Start);
  type("ya ");
  ASSERT_TRUE(pump_until([&] { return arabic->horizontalScrollBar()->value() != end_view; }));
  EXPECT_TRUE(caret_in_view());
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
