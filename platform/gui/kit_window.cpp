/*
 * Sizes, centres and closes the top-level widget of a kit window. The requested size includes the
 * frame, which is unknown until the window is shown, so the widget starts at the full size and
 * fit_to_frame() later takes the frame off. The close box and, where enabled, a plain Escape both
 * end in release_window(), unless the window is already marked as released.
 */
#include "platform/gui/kit_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "platform/gui/windows.h"

namespace zb::gui::detail {

KitWindow::KitWindow(std::string name, QSize outer, bool sizable, QWidget* parent,
                     Qt::WindowFlags flags)
    : QMainWindow(parent, flags), name_(std::move(name)), outer_(outer), sizable_(sizable) {
  client_ = new QWidget(this);
  client_->setObjectName("client");
  setCentralWidget(client_);
  if (sizable_) {
    resize(outer_);
  } else {
    setFixedSize(outer_);
  }
}

// Uses the outer size because move() places the frame's corner: 400 pixels on a 1920 pixel wide
// area starting at 0 give x = 760.
void KitWindow::centre_now() {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  move(area.x() + (area.width() - outer_.width()) / 2,
       area.y() + (area.height() - outer_.height()) / 2);
}

void KitWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (!released_) release_window(name_);
}

void KitWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (context_menu_) {
    context_menu_->popup(event->globalPos());
    event->accept();
  } else {
    event->ignore();
  }
}

void KitWindow::keyPressEvent(QKeyEvent* event) {
  if (escape_closes_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    if (!released_) release_window(name_);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void KitWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The frame extents arrive from the window manager after mapping.
  QTimer::singleShot(0, this, [this] { fit_to_frame(); });
  // A second try for a frame reported late; fitted_ makes it do nothing when the first one
  // succeeded.
  QTimer::singleShot(200, this, [this] { fit_to_frame(); });
}

void KitWindow::fit_to_frame() {
  if (!windowHandle() || fitted_) return;
  const QMargins m = windowHandle()->frameMargins();
  if (m.isNull()) return;  // no frame (yet): the client keeps the outer size
  fitted_ = true;
  // An outer size of 400 x 300 with margins 4, 30, 4, 4 (left, top, right, bottom) leaves 392 x
  // 266.
  const QSize client(outer_.width() - m.left() - m.right(), outer_.height() - m.top() - m.bottom());
  if (client == size() || client.width() <= 0 || client.height() <= 0) return;
  if (sizable_) {
    resize(client);
  } else {
    setFixedSize(client);
  }
  if (centred_) centre_now();
}

}  // namespace zb::gui::detail
