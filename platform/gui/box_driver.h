// Test support: answers the kit's modal boxes and dialogs as they open, from a timer on the GUI
// thread, by clicking their real buttons, and records what each one showed.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

namespace zb::gui::testing {

// What one modal box or dialog looked like when it opened.
struct SeenBox {
  bool file_dialog = false;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  Qt::WindowFlags flags;
  Qt::WindowModality modality = Qt::NonModal;
  QWidget* owner = nullptr;
  // File dialogs only:
  QStringList name_filters;
  QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptOpen;
  QFileDialog::FileMode file_mode = QFileDialog::AnyFile;
  QString default_suffix;
  bool confirms_overwrite = true;  // Qt's own question (the kit asks in a box of its own)
};

class ModalDriver {
 public:
  // Something to do with the next box; it receives the box's widget.
  using Step = std::function<void(QWidget* box)>;

  // A box that stays open `give_up_ms` with no step left is ended by force (gave_up()).
  explicit ModalDriver(int give_up_ms = 10000);
  ~ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  void then(Step step);
  // Next box: a mouse click on its button.
  void click(QMessageBox::StandardButton button);
  // Next file dialog: choose the path and accept.
  void choose(const QString& path);
  // Next dialog: cancel it.
  void cancel();

  const std::vector<SeenBox>& seen() const { return seen_; }
  bool all_used() const { return steps_.empty(); }
  bool gave_up() const { return gave_up_; }

 private:
  void poll();

  QTimer timer_;
  std::deque<Step> steps_;
  std::vector<SeenBox> seen_;
  QPointer<QWidget> current_;
  int give_up_ms_;
  int idle_ms_ = 0;
  bool gave_up_ = false;
};

}  // namespace zb::gui::testing
