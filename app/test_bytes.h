// Test helper: byte strings written as hexadecimal, as tables of Windows-1256 bytes are.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace lomvar::testing {

// "C7 E4 CA" -> the three bytes. Blanks between bytes are optional.
inline std::string hex(std::string_view spaced) {
  std::string out;
  int nibble = -1;
  for (char c : spaced) {
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : -1;
    if (v < 0) continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out += static_cast<char>(nibble * 16 + v);
      nibble = -1;
    }
  }
  return out;
}

// The bytes as "C7 E4 CA", for failure messages.
inline std::string to_hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
    out += buf;
  }
  return out;
}

}  // namespace lomvar::testing
