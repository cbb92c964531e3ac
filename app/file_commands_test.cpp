#include "app/file_commands.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "app/app_test_support.h"
#include "app/test_bytes.h"
#include "app/texts.h"
#include "platform/files/files.h"

namespace lomvar {
namespace {

using testing::hex;
using testing::MainWindowTest;
using testing::ModalDriver;
using testing::press;
using testing::text_of;
using testing::to_hex;
using testing::widget;

std::string read_bytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const QString& path, std::string_view bytes) {
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every byte value, lone CR and LF, NUL: what a box set from a file must give back unchanged.
std::string all_bytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s + "\r\r\n\n" + std::string(1, '\0');
}

class FileCommandsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
  }
  QString path(const char* name) const { return dir_.filePath(name); }

  // The stop boxes the commands showed, as (title, text).
  static std::vector<const zb::gui::testing::SeenBox*> error_boxes(const ModalDriver& d) {
    std::vector<const zb::gui::testing::SeenBox*> out;
    for (const auto& b : d.seen()) {
      if (b.icon == QMessageBox::Critical) out.push_back(&b);
    }
    return out;
  }

  QTemporaryDir dir_;
};

TEST_F(FileCommandsTest, SaveAndOpenTheArabicTextByteForByte) {
  const std::string text = all_bytes();
  zb::gui::set_value(kMainWindow, kArabicBox, text);
  zb::gui::set_value(kMainWindow, kFrancoBox, "franco");
  ModalDriver driver;
  driver.click(QMessageBox::Yes);
  driver.choose(path("arabic.txt"));
  press(widget(kFrancoBox), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(testing::pump_until([&] { return driver.all_used() && !driver.seen().empty(); }));
  testing::settle();
  EXPECT_EQ(read_bytes(path("arabic.txt")), text);

  zb::gui::set_value(kMainWindow, kArabicBox, "");
  driver.click(QMessageBox::Yes);
  driver.choose(path("arabic.txt"));
  press(widget(kArabicBox), Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(testing::pump_until([&] { return driver.all_used(); }));
  testing::settle();
  EXPECT_EQ(text_of(kArabicBox), text);
  EXPECT_EQ(text_of(kFrancoBox), "franco");  // the other box is left alone

  ASSERT_EQ(driver.seen().size(), 4u);
  const FileCommandTexts& t = texts().files;
  EXPECT_EQ(driver.seen()[0].title.toStdString(), t.save_question_title);
  EXPECT_EQ(driver.seen()[0].text.toStdString(), t.which_text);
  EXPECT_EQ(driver.seen()[0].icon, QMessageBox::Question);
  EXPECT_EQ(driver.seen()[1].title, "Save Arabic File");
  EXPECT_EQ(driver.seen()[1].accept_mode, QFileDialog::AcceptSave);
  EXPECT_EQ(driver.seen()[1].name_filters, (QStringList{"Text (*.txt)", "Text, UTF-8 (*.txt)"}));
  EXPECT_FALSE(driver.seen()[1].confirms_overwrite);
  EXPECT_EQ(driver.seen()[2].title.toStdString(), t.open_question_title);
  EXPECT_EQ(driver.seen()[3].title, "Open Arabic Text");
  EXPECT_EQ(driver.seen()[3].file_mode, QFileDialog::ExistingFile);
  EXPECT_TRUE(error_boxes(driver).empty());
}

// No chooses the Franco box, in both commands. An existing file is replaced only after a Yes to
// the question that the dialog asks about it.
TEST_F(FileCommandsTest, NoMeansTheFrancoText) {
  write_bytes(path("franco.txt"), "older and longer content");
  zb::gui::set_value(kMainWindow, kFrancoBox, "salam\r\n3alaykom");
  zb::gui::set_value(kMainWindow, kArabicBox, "arabic");
  ModalDriver driver;
  driver.click(QMessageBox::No);
  driver.choose(path("franco.txt"));
  driver.click(QMessageBox::No);  // not replaced: back to the dialog, then cancelled
  driver.cancel();
  lomvar::MYSAVE({});
  EXPECT_EQ(read_bytes(path("franco.txt")), "older and longer content");
  driver.click(QMessageBox::No);
  driver.choose(path("franco.txt"));
  driver.click(QMessageBox::Yes);
  lomvar::MYSAVE({});
  EXPECT_EQ(read_bytes(path("franco.txt")), "salam\r\n3alaykom");
  EXPECT_TRUE(driver.all_used());
  EXPECT_FALSE(driver.gave_up());

  write_bytes(path("in.txt"), "ya 7abibi\r\n");
  driver.click(QMessageBox::No);
  driver.choose(path("in.txt"));
  lomvar::MYOPEN({});
  EXPECT_EQ(text_of(kFrancoBox), "ya 7abibi\r\n");
  EXPECT_EQ(text_of(kArabicBox), "arabic");
  ASSERT_EQ(driver.seen().size(), 9u);
  EXPECT_EQ(driver.seen()[1].title, "Save Franco File");
  EXPECT_EQ(driver.seen()[2].text, "\"franco.txt\" already exists.\nDo you want to replace it?");
  EXPECT_EQ(driver.seen()[3].title, "Save Franco File");  // the dialog again
  EXPECT_EQ(driver.seen()[8].title, "Open Franco Text");
}

TEST_F(FileCommandsTest, CancelledDialogsChangeNothing) {
  write_bytes(path("keep.txt"), "kept");
  zb::gui::set_value(kMainWindow, kFrancoBox, "typed");
  zb::gui::set_value(kMainWindow, kArabicBox, "out");
  ModalDriver driver;
  driver.click(QMessageBox::No);
  driver.cancel();
  lomvar::MYSAVE({});
  driver.click(QMessageBox::No);
  driver.cancel();
  lomvar::MYOPEN({});
  driver.click(QMessageBox::Yes);
  driver.cancel();
  lomvar::MYOPEN({});
  EXPECT_EQ(text_of(kFrancoBox), "typed");
  EXPECT_EQ(text_of(kArabicBox), "out");
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"keep.txt"});
  EXPECT_EQ(read_bytes(path("keep.txt")), "kept");
  EXPECT_EQ(driver.seen().size(), 6u);  // three questions, three dialogs, no other box
  EXPECT_TRUE(driver.all_used());
}

// One final 1A is dropped, and only one; an empty file empties the box; an empty box saves as
// an empty file.
TEST_F(FileCommandsTest, OpenDropsOneFinalEndOfFileMark) {
  const struct {
    const char* file;
    const char* box;
  } cases[] = {{"61 62 1A", "61 62"}, {"61 1A 1A", "61 1A"}, {"1A 61", "1A 61"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_bytes(path("eof.txt"), hex(c.file));
    zb::gui::set_value(kMainWindow, kArabicBox, "before");
    ModalDriver driver;
    driver.click(QMessageBox::Yes);
    driver.choose(path("eof.txt"));
    lomvar::MYOPEN({});
    EXPECT_EQ(to_hex(text_of(kArabicBox)), c.box);
  }
  zb::gui::set_value(kMainWindow, kArabicBox, "");
  ModalDriver driver;
  driver.click(QMessageBox::Yes);
  driver.choose(path("empty.txt"));
  lomvar::MYSAVE({});
  EXPECT_TRUE(QFile::exists(path("empty.txt")));
  EXPECT_EQ(read_bytes(path("empty.txt")), "");
}

// A save that fails leaves the old file as it was and says which file and why.
TEST_F(FileCommandsTest, FailedSaveKeepsTheOldFileAndShowsTheReason) {
  write_bytes(path("old.txt"), "the old text");
  zb::gui::set_value(kMainWindow, kFrancoBox, "new text");
  platform::files::WriteSyscalls full = platform::files::default_write_syscalls();
  full.write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  const platform::files::WriteSyscalls saved = platform::files::set_write_syscalls(full);
  ModalDriver driver;
  driver.click(QMessageBox::No);
  driver.choose(path("old.txt"));
  driver.click(QMessageBox::Yes);  // replace it
  driver.click(QMessageBox::Ok);
  lomvar::MYSAVE({});
  platform::files::set_write_syscalls(saved);
  EXPECT_EQ(read_bytes(path("old.txt")), "the old text");
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"old.txt"});
  auto errors = error_boxes(driver);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0]->text.contains(path("old.txt"))) << errors[0]->text.toStdString();
  EXPECT_TRUE(errors[0]->text.contains("No space left on device"));

  // A folder that does not exist: nothing is created anywhere.
  driver.click(QMessageBox::No);
  driver.choose(path("missing/new.txt"));
  driver.click(QMessageBox::Ok);
  lomvar::MYSAVE({});
  errors = error_boxes(driver);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[1]->text.contains(path("missing/new.txt")));
  EXPECT_TRUE(errors[1]->text.contains("No such file or directory"));
  EXPECT_TRUE(driver.all_used());
}

// Saving onto a read-only file shows an error and keeps it; saving through a symbolic link
// rewrites the link's target and keeps the link.
TEST_F(FileCommandsTest, SaveRefusesReadOnlyFilesAndWritesThroughLinks) {
  write_bytes(path("ro.txt"), "kept");
  ASSERT_EQ(chmod(path("ro.txt").toLocal8Bit().constData(), 0444), 0);
  write_bytes(path("target.txt"), "old");
  ASSERT_TRUE(QFile::link("target.txt", path("link.txt")));
  zb::gui::set_value(kMainWindow, kFrancoBox, "new");
  ModalDriver driver;
  driver.click(QMessageBox::No);
  driver.choose(path("ro.txt"));
  driver.click(QMessageBox::Yes);  // replace it
  driver.click(QMessageBox::Ok);   // the error
  lomvar::MYSAVE({});
  EXPECT_EQ(read_bytes(path("ro.txt")), "kept");
  ASSERT_EQ(error_boxes(driver).size(), 1u);
  EXPECT_TRUE(error_boxes(driver)[0]->text.contains("Permission denied"));

  driver.click(QMessageBox::No);
  driver.choose(path("link.txt"));
  driver.click(QMessageBox::Yes);  // the link's target exists
  lomvar::MYSAVE({});
  EXPECT_EQ(read_bytes(path("target.txt")), "new");
  EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
  EXPECT_EQ(error_boxes(driver).size(), 1u);
}

// A file is read as UTF-8 when it has the mark or is UTF-8 with letters beyond ASCII, and saved
// back the same way, byte for byte; a Windows-1256 file is never taken for UTF-8.
TEST_F(FileCommandsTest, FilesAreReadAndSavedBackInTheirOwnEncoding) {
  const struct {
    const char* name;
    std::string bytes;
    std::string box;  // what the box holds, Windows-1256
    const char* status;
  } files[] = {
      {"utf8 with mark", "\xEF\xBB\xBF\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\r\n", "\xD3\xE1\xC7\xE3\r\n",
       "Opened as UTF-8"},
      {"utf8", "salam \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\n", "salam \xD3\xE1\xC7\xE3\n",
       "Opened as UTF-8"},
      {"windows-1256", "\xD3\xE1\xC7\xE3 \xC7\xE1\xDA\xD1\xC8\xED\xC9\r\n",
       "\xD3\xE1\xC7\xE3 \xC7\xE1\xDA\xD1\xC8\xED\xC9\r\n", "Ready"},
      {"ascii", "salam\r\n", "salam\r\n", "Ready"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    zb::gui::set_caption(kMainWindow, "STATUSITEM", "Ready");
    write_bytes(path("in.txt"), f.bytes);
    ModalDriver driver;
    driver.click(QMessageBox::Yes);
    driver.choose(path("in.txt"));
    lomvar::MYOPEN({});
    EXPECT_EQ(to_hex(text_of(kArabicBox)), to_hex(f.box));
    EXPECT_EQ(zb::gui::caption(kMainWindow, "STATUSITEM"), f.status);
    driver.click(QMessageBox::Yes);
    driver.choose(path("out.txt"));
    lomvar::MYSAVE({});
    EXPECT_EQ(to_hex(read_bytes(path("out.txt"))), to_hex(f.bytes));
    QFile::remove(path("out.txt"));
  }
}

TEST_F(FileCommandsTest, ProtectedFolderKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into protected folders";
  const QString folder = path("locked");
  ASSERT_TRUE(QDir().mkdir(folder));
  write_bytes(folder + "/old.txt", "old");
  ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0555), 0);
  zb::gui::set_value(kMainWindow, kFrancoBox, "new");
  ModalDriver driver;
  driver.click(QMessageBox::No);
  driver.choose(folder + "/old.txt");
  driver.click(QMessageBox::Yes);  // replace it
  driver.click(QMessageBox::Ok);
  lomvar::MYSAVE({});
  chmod(folder.toLocal8Bit().constData(), 0755);
  EXPECT_EQ(read_bytes(folder + "/old.txt"), "old");
  ASSERT_EQ(error_boxes(driver).size(), 1u);
  EXPECT_TRUE(error_boxes(driver)[0]->text.contains("Permission denied"));
}

// The chosen file is gone by the time it is read: the box keeps its text, an error box names
// the file.
TEST_F(FileCommandsTest, UnreadableFileLeavesTheBoxAndShowsTheReason) {
  write_bytes(path("gone.txt"), "soon gone");
  zb::gui::set_value(kMainWindow, kArabicBox, "kept");
  ModalDriver driver;
  driver.click(QMessageBox::Yes);
  const QString gone = path("gone.txt");
  driver.then([gone](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(gone);
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    QFile::remove(gone);
  });
  driver.click(QMessageBox::Ok);
  lomvar::MYOPEN({});
  EXPECT_EQ(text_of(kArabicBox), "kept");
  const auto errors = error_boxes(driver);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0]->text.contains(gone));
  EXPECT_TRUE(errors[0]->text.contains("No such file or directory"));
}

}  // namespace
}  // namespace lomvar
