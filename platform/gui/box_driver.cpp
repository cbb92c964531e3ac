#include "platform/gui/box_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace zb::gui::testing {
namespace {
constexpr int kPollMs = 5;

SeenBox describe(QWidget* w) {
  SeenBox s;
  s.title = w->windowTitle();
  s.flags = w->windowFlags();
  s.modality = w->windowModality();
  s.owner = w->parentWidget();
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    s.text = box->text();
    s.icon = box->icon();
    s.buttons = box->standardButtons();
    if (box->defaultButton()) s.default_button = box->standardButton(box->defaultButton());
  } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
    s.file_dialog = true;
    s.name_filters = dialog->nameFilters();
    s.accept_mode = dialog->acceptMode();
    s.file_mode = dialog->fileMode();
    s.default_suffix = dialog->defaultSuffix();
    s.confirms_overwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
  }
  return s;
}

}  // namespace

ModalDriver::ModalDriver(int give_up_ms) : give_up_ms_(give_up_ms) {
  QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
  timer_.start(kPollMs);
}

ModalDriver::~ModalDriver() { timer_.stop(); }

void ModalDriver::then(Step step) { steps_.push_back(std::move(step)); }

void ModalDriver::click(QMessageBox::StandardButton button) {
  then([button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    QAbstractButton* b = box ? box->button(button) : nullptr;
    if (b) {
      QTest::mouseClick(b, Qt::LeftButton);
    } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
      dialog->done(QDialog::Rejected);  // not such a box: end it so the test does not hang
    }
  });
}

void ModalDriver::choose(const QString& path) {
  then([path](QWidget* w) {
    if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
      // selectFile() goes to the path's folder but leaves the name field alone while that field
      // has the keyboard focus (not to overwrite what a user is typing). Whether the dialog is
      // already active when the driver sees it is a matter of timing, so the name is put into
      // the field as a user would type it.
      dialog->selectFile(path);
      // What selectFile() puts there: the name within the dialog's folder, else the whole path.
      const QString folder = dialog->directory().absolutePath() + QLatin1Char('/');
      const QString name = path.startsWith(folder) ? path.mid(folder.size()) : path;
      auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (field && field->text() != name) field->setText(name);
      QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    } else if (auto* other = qobject_cast<QDialog*>(w)) {
      other->done(QDialog::Rejected);
    }
  });
}

void ModalDriver::cancel() {
  then([](QWidget* w) {
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
  });
}

void ModalDriver::poll() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->isVisible()) return;
  if (w != current_) {
    // Set before the step runs, as is the removal from the queue, so a poll during the step cannot
    // run it twice. The QPointer turns null when the box is destroyed, so a later box at the same
    // address counts as new.
    current_ = w;
    idle_ms_ = 0;
    seen_.push_back(describe(w));
    if (!steps_.empty()) {
      Step step = std::move(steps_.front());
      steps_.pop_front();
      step(w);
    }
    return;
  }
  // Counts timer ticks, not clock time: the default limit of 10000 takes 2000 polls of 5.
  idle_ms_ += kPollMs;
  if (idle_ms_ >= give_up_ms_) {
    gave_up_ = true;
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->done(QDialog::Rejected);
  }
}

}  // namespace zb::gui::testing
