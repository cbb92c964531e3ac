// Internal: conversion between the kit's Windows-1256 bytes and Qt's strings.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace zb::gui::detail {

// Windows-1256 bytes as Qt text (total: every byte has a character).
QString from_cp1256(std::string_view bytes);

// Qt text as Windows-1256 bytes; nullopt when a character has no Windows-1256 byte.
std::optional<std::string> to_cp1256(const QString& text);

// True when every character of the text has a Windows-1256 byte.
bool fits_cp1256(const QString& text);

// Text cut down to what Windows-1256 can hold: Arabic presentation forms (as PDFs hold them)
// become the plain letters, every other character without a byte is left out and counted.
struct Fitted {
  QString text;      // every character has a Windows-1256 byte
  int left_out = 0;  // characters (code points) dropped
};
Fitted fit_cp1256(const QString& text);

// A path as the file system spells it.
std::string to_path(const QString& path);

}  // namespace zb::gui::detail
