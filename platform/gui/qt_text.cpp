/*
 * Converts text between Windows-1256 bytes and QString by way of UTF-8, which the codepage calls
 * take or give. The strict direction gives nullopt when a character has no byte; the fitting
 * direction drops such characters and counts them. Fitting looks characters up in a table made by
 * decoding the byte values with from_cp1256.
 */
#include "platform/gui/qt_text.h"

#include <QFile>
#include <QHash>

#include "platform/codepage/codepage.h"
#include "platform/gui/text_fit.h"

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

namespace {

// The characters Windows-1256 holds, each with its byte.
const QHash<char16_t, char>& cp1256_bytes() {
  // Built on the first call by decoding each byte value: 0xC7, for instance, gives U+0627 and is
  // stored under it.
  static const QHash<char16_t, char> table = [] {
    QHash<char16_t, char> t;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const QString c = from_cp1256(std::string_view(&byte, 1));
      if (c.size() == 1) t.insert(c.at(0).unicode(), byte);
    }
    return t;
  }();
  return table;
}

bool presentation_form(char32_t c) {
  return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

}  // namespace

Fitted fit_cp1256(const QString& text) {
  const QHash<char16_t, char>& bytes = cp1256_bytes();
  Fitted out;
  out.text.reserve(text.size());
  // Walks code points, not UTF-16 units, so a character stored as a surrogate pair counts once
  // when dropped.
  for (char32_t c : text.toUcs4()) {
    QString one = QString::fromUcs4(&c, 1);
    // One form can become several letters: U+FEFB turns into U+0644 U+0627. Hence the check of
    // every part below; the character is kept or dropped whole.
    if (presentation_form(c)) one = one.normalized(QString::NormalizationForm_KC);
    bool fits = true;
    for (QChar part : one) fits = fits && bytes.contains(part.unicode());
    if (fits) {
      out.text += one;
    } else {
      ++out.left_out;
    }
  }
  return out;
}

}  // namespace zb::gui::detail

namespace zb::gui {

std::string fit_utf8_to_cp1256(std::string_view utf8, int& left_out) {
  // Qt decodes invalid sequences to U+FFFD, which has no Windows-1256 byte and so adds to the
  // count.
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  detail::Fitted f = detail::fit_cp1256(text);
  left_out = f.left_out;
  return detail::to_cp1256(f.text).value_or(std::string());
}

}  // namespace zb::gui

namespace zb::gui::detail {

std::string to_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace zb::gui::detail
