/*
 * Opens the kit's question, file, about and error boxes for real and checks both how they are set
 * up and what they return. A box call blocks until the box is answered, so a test first queues its
 * answers on a ModalDriver and then makes the call. The driver uses the queued steps in order, one
 * per box, and its records of the boxes are read afterwards through seen(), oldest first. The
 * fixture puts an active "win1" on screen beforehand, which the question box is expected to have
 * as its owner.
 */
#include "platform/gui/dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "platform/gui/box_driver.h"
#include "platform/gui/gui_qt.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/stop_box.h"

namespace zb::gui {
namespace {

using testing::bytes;
using testing::main_window_def;
using testing::ModalDriver;

class DialogsTest : public testing::KitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(define_window(main_window_def()));
    show_window("win1");
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_widget("win1")));
  }
};

TEST_F(DialogsTest, QuestionBoxHasQuestionIconYesNoAndYesAsDefault) {
  const QString title = QString::fromUtf8(" و= لا , انت = نعم ");
  ModalDriver driver;
  driver.click(QMessageBox::Yes);
  // The kit takes Windows-1256 bytes: bytes() converts the Arabic title, and the byte D3 in the
  // message must show as the letter seen.
  EXPECT_TRUE(ask_yes_no(bytes(title), "(u)\xD3"));
  ASSERT_EQ(driver.seen().size(), 1u);
  const testing::SeenBox& box = driver.seen()[0];
  EXPECT_EQ(box.title, title);
  EXPECT_EQ(box.text, QString::fromUtf8("(u)س"));
  EXPECT_EQ(box.icon, QMessageBox::Question);
  EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.default_button, QMessageBox::Yes);
  EXPECT_TRUE(box.flags & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(box.flags & Qt::WindowCloseButtonHint);
  EXPECT_EQ(box.modality, Qt::ApplicationModal);
  EXPECT_EQ(box.owner, window_widget("win1"));
  EXPECT_FALSE(driver.gave_up());
}

TEST_F(DialogsTest, QuestionBoxAnswers) {
  ModalDriver driver;
  // The first queued step answers the first call and the second step the second call, so the
  // expected results below are false, then true.
  driver.click(QMessageBox::No);
  driver.then([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });  // the default
  EXPECT_FALSE(ask_yes_no("Close Lomvar", "Are You Sure"));
  EXPECT_TRUE(ask_yes_no("Close Lomvar", "Are You Sure"));
  EXPECT_TRUE(driver.all_used());
  EXPECT_FALSE(driver.gave_up());
}

TEST_F(DialogsTest, QuestionBoxCannotBeDismissedWithoutAnswering) {
  ModalDriver driver;
  bool still_open = false;
  // Runs while ask_yes_no is still blocking, so what it finds has to leave through the captured
  // still_open.
  driver.then([&](QWidget* box) {
    QTest::keyClick(box, Qt::Key_Escape);
    box->close();
    QTest::qWait(300);  // longer than an animated click would take
    still_open = box->isVisible();
    // The real answer comes last: with Escape and close() refused, this click is what lets
    // ask_yes_no return.
    QTest::mouseClick(static_cast<QMessageBox*>(box)->button(QMessageBox::Yes), Qt::LeftButton);
  });
  EXPECT_TRUE(ask_yes_no("t", "m"));
  EXPECT_TRUE(still_open);
}

TEST_F(DialogsTest, MessageTextIsPlainNotMarkup) {
  ModalDriver driver;
  // The answer only serves to end the box; the test ignores the result and looks at the recorded
  // text.
  driver.click(QMessageBox::No);
  ask_yes_no("t", "(e)<b>x</b>");
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].text, "(e)<b>x</b>");
}

TEST_F(DialogsTest, LongMessageKeepsTheButtonsOnScreen) {
  // A question late in a long text carries all the output so far.
  std::string message = "(e)";
  // Every seventh character is a blank (i = 6, 13, ...), so the text has words to wrap at but no
  // line break. With the three leading characters it comes to 64003 bytes.
  for (int i = 0; i < 64000; ++i) message += (i % 7 == 6) ? ' ' : '\xD3';
  ModalDriver driver;
  int box_height = 0;
  bool yes_visible = false;
  QString shown;
  // The size and the button's visibility are only meaningful while the box is open, so they are
  // copied to locals here and checked after the call returns.
  driver.then([&](QWidget* w) {
    auto* box = static_cast<QMessageBox*>(w);
    box_height = box->height();
    yes_visible = box->button(QMessageBox::Yes)->isVisible();
    // Without a child named "message_view", shown stays empty and the comparison with the full
    // message fails.
    if (auto* view = box->findChild<QPlainTextEdit*>("message_view")) shown = view->toPlainText();
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
  });
  EXPECT_TRUE(ask_yes_no("t", message));
  EXPECT_LE(box_height, window_widget("win1")->screen()->availableGeometry().height());
  EXPECT_TRUE(yes_visible);
  EXPECT_EQ(shown, testing::from_bytes(message));
  EXPECT_EQ(driver.seen()[0].text, testing::from_bytes(message));
}

TEST_F(DialogsTest, SaveDialogFilterTitleAndChosenPath) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ModalDriver driver;
  // The name is given without a suffix; the default suffix "txt" has to turn "notes" into
  // "notes.txt". The cancel() after it belongs to the second call, which returns an empty string.
  driver.choose(dir.filePath("notes"));
  driver.cancel();
  const std::vector<FileFilter> text_filter{{"Text", "*.txt"}};
  EXPECT_EQ(save_file_dialog("Save Arabic File", text_filter),
            QFile::encodeName(dir.filePath("notes.txt")).toStdString());
  EXPECT_EQ(save_file_dialog("Save Franco File", text_filter), "");
  ASSERT_EQ(driver.seen().size(), 2u);
  const testing::SeenBox& d = driver.seen()[0];
  EXPECT_TRUE(d.file_dialog);
  EXPECT_EQ(d.title, "Save Arabic File");
  EXPECT_EQ(d.name_filters, QStringList{"Text (*.txt)"});
  EXPECT_EQ(d.accept_mode, QFileDialog::AcceptSave);
  // Qt's own overwrite question is off because the kit asks with a box of its own, which the next
  // test covers.
  EXPECT_FALSE(d.confirms_overwrite);
  EXPECT_EQ(d.default_suffix, "txt");
  EXPECT_EQ(d.modality, Qt::ApplicationModal);
  EXPECT_EQ(driver.seen()[1].title, "Save Franco File");
}

// Choosing an existing file asks before it is replaced; No (also its default, Escape and the
// close box) goes back to the dialog, where another name or Cancel follows.
TEST_F(DialogsTest, SaveDialogAsksBeforeReplacingAnExistingFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile existing(dir.filePath("old.txt"));
  // Opening for writing creates the file on disk; its content does not matter, only that it
  // exists.
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  const QString old_path = dir.filePath("old.txt"), new_path = dir.filePath("new.txt");
  using Answer = std::function<void(ModalDriver&)>;
  // click and key return a function instead of queueing at once, because each case gets its own
  // driver later, inside the loop.
  const auto click = [](QMessageBox::StandardButton b) -> Answer {
    return [b](ModalDriver& d) { d.click(b); };
  };
  const auto key = [](Qt::Key k) -> Answer {
    return [k](ModalDriver& d) { d.then([k](QWidget* box) { QTest::keyClick(box, k); }); };
  };
  // After Yes nothing more opens, so nothing more may be queued: a leftover step would fail the
  // all_used() check.
  enum class Then { kNothing, kNewName, kCancel };
  const struct {
    const char* what;
    Answer answer;
    Then then;  // what the dialog gets after the answer, when it comes back
    QString expected;
  } cases[] = {
      {"Yes", click(QMessageBox::Yes), Then::kNothing, old_path},
      {"No, then a new name", click(QMessageBox::No), Then::kNewName, new_path},
      {"Return (No is the default), then Cancel", key(Qt::Key_Return), Then::kCancel, ""},
      {"Escape, then Cancel", key(Qt::Key_Escape), Then::kCancel, ""},
      {"the close box, then Cancel",
       [](ModalDriver& d) { d.then([](QWidget* box) { box->close(); }); }, Then::kCancel, ""},
  };
  const std::vector<FileFilter> text_filter{{"Text", "*.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModalDriver driver;
    // Steps are queued in the order the boxes appear: the file dialog, the question, then the
    // dialog again unless the answer was Yes.
    driver.choose(old_path);
    c.answer(driver);
    if (c.then == Then::kNewName) driver.choose(new_path);
    if (c.then == Then::kCancel) driver.cancel();
    const std::string chosen = save_file_dialog("Save Arabic File", text_filter);
    EXPECT_EQ(chosen, c.expected.isEmpty() ? "" : QFile::encodeName(c.expected).toStdString());
    EXPECT_TRUE(driver.all_used());
    EXPECT_FALSE(driver.gave_up());
    // Fatal, since seen()[1] below needs a second record.
    ASSERT_GE(driver.seen().size(), 2u);
    const testing::SeenBox& q = driver.seen()[1];
    EXPECT_EQ(q.title, "Save Arabic File");
    // The question names the file without its directory.
    EXPECT_EQ(q.text, "\"old.txt\" already exists.\nDo you want to replace it?");
    EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(q.default_button, QMessageBox::No);
    // Yes ends after the dialog and the question, 2 boxes; the other answers bring the dialog
    // back, which makes 3.
    EXPECT_EQ(driver.seen().size(), c.then == Then::kNothing ? 2u : 3u);
  }
}

TEST_F(DialogsTest, OpenDialogWantsOneExistingFile) {
  QTemporaryDir dir;
  // The dialog accepts only existing files, so the one to be chosen is created first.
  QFile f(dir.filePath("in.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ModalDriver driver;
  driver.choose(dir.filePath("in.txt"));
  driver.cancel();
  const std::vector<FileFilter> text_filter{{"Text", "*.txt"}};
  EXPECT_EQ(open_file_dialog("Open Arabic Text", text_filter),
            QFile::encodeName(dir.filePath("in.txt")).toStdString());
  EXPECT_EQ(open_file_dialog("Open Franco Text", text_filter), "");
  ASSERT_EQ(driver.seen().size(), 2u);
  EXPECT_EQ(driver.seen()[0].file_mode, QFileDialog::ExistingFile);
  EXPECT_EQ(driver.seen()[0].accept_mode, QFileDialog::AcceptOpen);
  EXPECT_EQ(driver.seen()[0].name_filters, QStringList{"Text (*.txt)"});
}

TEST_F(DialogsTest, AboutBoxNamesProgramVersionAndPurpose) {
  ModalDriver driver;
  driver.click(QMessageBox::Ok);
  show_about_box("Lomvar", "1.0.0", "Turns Franco text into Arabic script.");
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].title, "About Lomvar");
  // Checks only the start and the presence of the purpose text, which leaves the layout between
  // them free.
  EXPECT_TRUE(driver.seen()[0].text.startsWith("Lomvar 1.0.0"));
  EXPECT_TRUE(driver.seen()[0].text.contains("Turns Franco text into Arabic script."));
}

TEST_F(DialogsTest, StopBoxes) {
  ModalDriver driver;
  // One click for each of the two boxes below.
  driver.click(QMessageBox::Ok);
  driver.click(QMessageBox::Ok);
  show_runtime_error_box("Error BASE/1081  Argument error: +\r\n\r\nError Details:\r\n");
  show_error_box("Can`t open errorlog file /x/ErrorLog.htm");
  ASSERT_EQ(driver.seen().size(), 2u);
  EXPECT_EQ(driver.seen()[0].title, "Runtime Error");
  EXPECT_EQ(driver.seen()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(driver.seen()[0].buttons, QMessageBox::Ok);
  EXPECT_TRUE(driver.seen()[0].text.startsWith("Error BASE/1081  Argument error: +"));
  EXPECT_TRUE(driver.seen()[0].flags & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(driver.seen()[1].title, "Error");
  EXPECT_EQ(driver.seen()[1].icon, QMessageBox::Critical);
}

}  // namespace
}  // namespace zb::gui
