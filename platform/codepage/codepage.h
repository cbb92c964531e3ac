// Windows-1256 (Arabic) <-> UTF-8 conversion at the boundary between the byte strings that the
// framework and the application hold and the Unicode text that the GUI and the terminal show.
//
// Every one of the 256 Windows-1256 bytes has a Unicode character, so decoding never fails and
// encoding its result gives back the same bytes. Encoding fails, rather than substituting "?",
// when the text holds a character that Windows-1256 has no byte for.
//
// All functions are thread-safe (each thread keeps its own conversion descriptors).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zb::codepage {

// Decodes Windows-1256 bytes to UTF-8. Exact and total: every byte, NUL and 80-FF included,
// becomes one character. (Only if the C library has no CP1256 module do bytes 80-FF decode to
// U+FFFD.)
std::string cp1256_to_utf8(std::string_view bytes);

// Encodes UTF-8 text to Windows-1256 bytes. Returns nullopt when the text is not valid UTF-8 or
// holds a character that Windows-1256 cannot represent; nothing is ever replaced.
std::optional<std::string> utf8_to_cp1256(std::string_view utf8);

// True when every character of the UTF-8 text has a Windows-1256 byte (false also for invalid
// UTF-8). The empty text fits.
bool fits_cp1256(std::string_view utf8);

// True when the Unicode code point has a Windows-1256 byte.
bool fits_cp1256(char32_t code_point);

}  // namespace zb::codepage
