/*
 * Decodes the bytes with from_cp1256 and puts them on the clipboard with CR LF turned into LF,
 * provided the application object exists.
 */
#include "platform/gui/clipboard.h"

#include <QApplication>
#include <QClipboard>

#include "platform/gui/application.h"
#include "platform/gui/qt_text.h"

namespace zb::gui {

bool copy_to_clipboard(std::string_view bytes) {
  if (!gui_running()) return false;
  QString text = detail::from_cp1256(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QApplication::clipboard()->setText(text);
  return true;
}

}  // namespace zb::gui
