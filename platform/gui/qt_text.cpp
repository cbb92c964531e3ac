#include "platform/gui/qt_text.h"

#include <QFile>

#include "platform/codepage/codepage.h"

namespace zb::gui::detail {

QString from_cp1256(std::string_view bytes) {
  const std::string utf8 = codepage::cp1256_to_utf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::optional<std::string> to_cp1256(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return codepage::utf8_to_cp1256(std::string_view(utf8.constData(), utf8.size()));
}

bool fits_cp1256(const QString& text) { return to_cp1256(text).has_value(); }

std::string to_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace zb::gui::detail
