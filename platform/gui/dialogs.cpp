#include "platform/gui/dialogs.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/ltr_label.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_text.h"

namespace zb::gui {
namespace {

using detail::from_cp1256;

// Messages longer than this are shown in a scrollable text view: as a label the box would grow
// taller than the screen and take its buttons out of reach.
constexpr int kLongMessage = 600;

constexpr Qt::WindowFlags kBoxFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;

// Puts the box's text into a left-to-right label (as the kit's labels are) or, when long, into
// a read-only view that scrolls, ending at the text's end (the latest output of a question).
// text() keeps the whole message either way.
// The width a window manager's title bar needs for the box's whole title: the title in a bold
// face of the application font, and room for the icon and the bar's buttons.
int title_width(const QMessageBox& box) {
  QFont bold = box.font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 120;
}

void show_text_left_to_right(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  const int index = (label && grid) ? grid->indexOf(label) : -1;
  if (index < 0) return;  // another layout than expected: keep Qt's own label
  int row, column, rows, columns;
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  QWidget* shown;
  if (box.text().size() > kLongMessage) {
    auto* view = new QPlainTextEdit(&box);
    view->setObjectName(QStringLiteral("message_view"));
    view->setReadOnly(true);
    view->setPlainText(box.text());
    view->setFixedSize(420, 200);
    view->moveCursor(QTextCursor::End);
    shown = view;
  } else {
    auto* ltr = new detail::LtrLabel(&box);
    ltr->setObjectName(QStringLiteral("message_label"));
    ltr->setTextFormat(Qt::PlainText);
    ltr->setText(box.text());
    ltr->setWordWrap(true);
    ltr->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ltr->setTextInteractionFlags(Qt::NoTextInteraction);
    const int natural = ltr->fontMetrics().horizontalAdvance(box.text()) + 4;
    // The icon column and the margins take about 80 pixels of the box's width.
    ltr->setMinimumWidth(std::max(std::min(natural, 500), std::min(title_width(box) - 80, 600)));
    shown = ltr;
  }
  label->hide();
  grid->addWidget(shown, row, column, rows, columns);
}

// A Yes/No box. Not cancellable, only a button closes it: Escape and the close box (or the window
// manager's close request) are ignored. Cancellable, Escape and the close box cancel it.
class QuestionBox : public QMessageBox {
 public:
  QuestionBox(QWidget* owner, const QString& title, const QString& text, bool cancellable,
              QMessageBox::StandardButton default_button = QMessageBox::Yes)
      : QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner),
        cancellable_(cancellable) {
    setTextFormat(Qt::PlainText);
    // QMessageBox::setWindowModality() resets the window flags, so it comes first.
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(cancellable ? kBoxFlags | Qt::WindowCloseButtonHint : kBoxFlags);
    setDefaultButton(default_button);
    show_text_left_to_right(*this);
    connect(this, &QMessageBox::buttonClicked, this, [this] { answered_ = true; });
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      event->accept();
      if (cancellable_) done(QDialog::Rejected);
      return;
    }
    QMessageBox::keyPressEvent(event);
  }

  void closeEvent(QCloseEvent* event) override {
    if (answered_) {
      QMessageBox::closeEvent(event);
    } else if (cancellable_) {
      // QMessageBox itself ignores the close box of a box without an Escape button.
      event->accept();
      done(QDialog::Rejected);
    } else {
      event->ignore();
    }
  }

 private:
  bool cancellable_;
  bool answered_ = false;
};

QStringList name_filters(const std::vector<FileFilter>& filters) {
  QStringList list;
  for (const FileFilter& f : filters) {
    list << from_cp1256(f.description) + " (" + from_cp1256(f.pattern) + ")";
  }
  return list;
}

// "*.txt" -> "txt"; "" when the first pattern is not one plain extension.
QString suffix_of(const std::vector<FileFilter>& filters) {
  if (filters.empty()) return {};
  const QString pattern = from_cp1256(filters.front().pattern);
  if (!pattern.startsWith("*.")) return {};
  const QString ext = pattern.mid(2);
  for (QChar c : ext) {
    if (c == '*' || c == '?' || c == ';' || c == ' ' || c == '[') return {};
  }
  return ext;
}

// Asks whether the existing file at `path` may be replaced, in a question box of the kit (not
// Qt's own, which the dialog would show from inside its accept). No is the default; Escape and
// the close box mean No.
bool replace_confirmed(const QString& title, const QString& path) {
  const QString text = QStringLiteral("\"%1\" already exists.\nDo you want to replace it?")
                           .arg(QFileInfo(path).fileName());
  QuestionBox box(detail::box_owner(), title, text, true, QMessageBox::No);
  detail::ModalScope scope;
  box.exec();
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

// One run of a file dialog, starting in the folder of `start_path` with its name typed in (when
// given); returns the chosen path, or "" when cancelled.
QString run_file_dialog_once(bool save, const QString& title,
                             const std::vector<FileFilter>& filters, int& filter,
                             const QString& start_path) {
  QFileDialog dialog(detail::box_owner(), title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  const QStringList names = name_filters(filters);
  if (!filters.empty()) dialog.setNameFilters(names);
  if (filter > 0 && filter < names.size()) dialog.selectNameFilter(names[filter]);
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(suffix_of(filters));
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (!start_path.isEmpty()) dialog.selectFile(start_path);
  if (dialog.exec() != QDialog::Accepted) return {};
  filter = std::max(0, static_cast<int>(names.indexOf(dialog.selectedNameFilter())));
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

std::string run_file_dialog(bool save, std::string_view title,
                            const std::vector<FileFilter>& filters, int initial_filter = 0,
                            int* chosen_filter = nullptr) {
  if (!gui_running()) return {};
  const QString caption = from_cp1256(title);
  detail::ModalScope scope;
  int filter = initial_filter;
  QString path;
  // No to replacing an existing file opens the dialog again on the same folder, name and filter.
  do {
    path = run_file_dialog_once(save, caption, filters, filter, path);
    if (path.isEmpty()) return {};
  } while (save && QFileInfo::exists(path) && !replace_confirmed(caption, path));
  if (chosen_filter) *chosen_filter = filter;
  return detail::to_path(path);
}

}  // namespace

bool ask_yes_no(std::string_view title, std::string_view message) {
  if (!gui_running()) return false;
  QuestionBox box(detail::box_owner(), from_cp1256(title), from_cp1256(message), false);
  detail::ModalScope scope;
  box.exec();
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

Reply ask_yes_no_or_cancel(std::string_view title, std::string_view message) {
  if (!gui_running()) return Reply::kCancelled;
  QuestionBox box(detail::box_owner(), from_cp1256(title), from_cp1256(message), true);
  detail::ModalScope scope;
  box.exec();
  if (box.clickedButton() == box.button(QMessageBox::Yes)) return Reply::kYes;
  if (box.clickedButton() == box.button(QMessageBox::No)) return Reply::kNo;
  return Reply::kCancelled;
}

std::string save_file_dialog(std::string_view title, const std::vector<FileFilter>& filters,
                             int initial_filter, int* chosen_filter) {
  return run_file_dialog(true, title, filters, initial_filter, chosen_filter);
}

std::string open_file_dialog(std::string_view title, const std::vector<FileFilter>& filters) {
  return run_file_dialog(false, title, filters);
}

void show_about_box(std::string_view program, std::string_view version,
                    std::string_view description) {
  if (!gui_running()) return;
  const QString name = from_cp1256(program);
  QMessageBox box(QMessageBox::Information, "About " + name,
                  name + " " + from_cp1256(version) + "\n\n" + from_cp1256(description),
                  QMessageBox::Ok, detail::box_owner());
  box.setTextFormat(Qt::PlainText);
  if (QWidget* owner = detail::box_owner(); owner && !owner->windowIcon().isNull()) {
    box.setIconPixmap(owner->windowIcon().pixmap(48, 48));
  }
  box.setWindowModality(Qt::ApplicationModal);
  detail::ModalScope scope;
  box.exec();
}

void show_message_box(BoxIcon icon, std::string_view title, std::string_view text) {
  if (!gui_running()) return;
  const QMessageBox::Icon qt_icon = icon == BoxIcon::kStop      ? QMessageBox::Critical
                                    : icon == BoxIcon::kWarning ? QMessageBox::Warning
                                                                : QMessageBox::Information;
  QMessageBox box(qt_icon, from_cp1256(title), from_cp1256(text), QMessageBox::Ok,
                  detail::box_owner());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlags(kBoxFlags | Qt::WindowCloseButtonHint);
  show_text_left_to_right(box);
  detail::ModalScope scope;
  box.exec();
}

}  // namespace zb::gui
