// Internal: the Qt widget behind a kit window. A main window with an optional menu bar and status
// bar around a client area in which controls sit at fixed client coordinates.
#pragma once

#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <string>

class QMenu;

namespace zb::gui::detail {

class KitWindow : public QMainWindow {
 public:
  // `outer` is the size the window should have including the window manager's frame.
  KitWindow(std::string name, QSize outer, bool sizable, QWidget* parent, Qt::WindowFlags flags);

  QWidget* client() const { return client_; }
  void set_context_menu(QMenu* menu) { context_menu_ = menu; }
  QSize outer_size() const { return outer_; }
  // Remembers that the window is to be centred, also once the frame is known.
  void set_centred() { centred_ = true; }
  // Centres the outer frame on the screen's available area.
  void centre_now();
  // After this the close box closes without going through the kit again.
  void mark_released() { released_ = true; }
  void set_escape_closes(bool on) { escape_closes_ = on; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Gives the client the outer size minus the frame, once the window manager has reported it.
  void fit_to_frame();

  std::string name_;
  QSize outer_;
  bool sizable_;
  QWidget* client_;
  QPointer<QMenu> context_menu_;
  bool centred_ = false;
  bool released_ = false;
  bool fitted_ = false;
  bool escape_closes_ = false;
};

}  // namespace zb::gui::detail
