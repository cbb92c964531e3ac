#include "platform/codepage/codepage.h"

#include <iconv.h>

#include <cerrno>

namespace zb::codepage {
namespace {

// One iconv descriptor per direction and thread: iconv_t keeps shift state and must not be
// shared between threads. Windows-1256 is stateless, so resetting is only a formality.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole input; nullopt on any invalid or unrepresentable character.
  std::optional<std::string> run(std::string_view in, size_t max_out_per_byte) {
    if (!ok()) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * max_out_per_byte, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    while (src_left > 0) {
      if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
        return std::nullopt;  // EILSEQ, EINVAL (truncated UTF-8) or E2BIG (cannot happen)
      }
    }
    out.resize(out.size() - dst_left);
    return out;
  }

 private:
  iconv_t cd_;
};

Converter& decoder() {
  thread_local Converter c("UTF-8", "CP1256");
  return c;
}

Converter& encoder() {
  thread_local Converter c("CP1256", "UTF-8");
  return c;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string cp1256_to_utf8(std::string_view bytes) {
  // Every Windows-1256 byte decodes (U+0000..U+2122: at most three UTF-8 bytes). Only when the
  // C library's conversion modules are missing does this fail; then bytes 80-FF show as U+FFFD
  // so that the loss is visible.
  if (auto out = decoder().run(bytes, 3)) return *out;
  std::string degraded;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) {
      degraded += c;
    } else {
      append_utf8(degraded, 0xFFFD);
    }
  }
  return degraded;
}

std::optional<std::string> utf8_to_cp1256(std::string_view utf8) { return encoder().run(utf8, 1); }

bool fits_cp1256(std::string_view utf8) { return utf8_to_cp1256(utf8).has_value(); }

bool fits_cp1256(char32_t code_point) {
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return false;
  std::string utf8;
  append_utf8(utf8, code_point);
  return fits_cp1256(utf8);
}

}  // namespace zb::codepage
