#include "app/file_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "app/boxes.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/texts.h"
#include "framework/core/frames.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/text_fit.h"

namespace lomvar {
namespace {

namespace gui = zb::gui;

std::vector<gui::FileFilter> text_filter() {
  const FileCommandTexts& t = texts().files;
  return {{t.filter_description, t.filter_pattern}};
}

// How a box's text is kept on disk: Windows-1256 (the default), or UTF-8 for a box opened from a
// UTF-8 file or saved through the UTF-8 filter (with the byte-order mark its file had).
enum class Encoding { kCp1256, kUtf8, kUtf8WithMark };
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::map<std::string, Encoding>& encodings() {
  static std::map<std::string, Encoding> e;
  return e;
}

Encoding encoding_of(const char* box) {
  auto it = encodings().find(box);
  return it == encodings().end() ? Encoding::kCp1256 : it->second;
}

// The save dialog's filters: "Text" (Windows-1256), then "Text, UTF-8".
std::vector<gui::FileFilter> save_filters() {
  std::vector<gui::FileFilter> f = text_filter();
  f.push_back({texts().desktop.utf8_filter_description, texts().files.filter_pattern});
  return f;
}

// True for valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) holding at
// least one multi-byte sequence: a Windows-1256 text with Arabic letters almost never is one.
bool utf8_with_multibyte(std::string_view s) {
  bool multibyte = false;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    multibyte = true;
    i += len;
  }
  return multibyte;
}

// A file-system text (a path, the system's reason) for a box of the kit, which takes
// Windows-1256: characters that code page has no byte for show as "?" in the message only.
std::string for_box(std::string_view utf8) {
  if (auto bytes = zb::codepage::utf8_to_cp1256(utf8)) return *bytes;
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    size_t len = 1;
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0xF0) {
      len = 4;
    } else if (lead >= 0xE0) {
      len = 3;
    } else if (lead >= 0xC0) {
      len = 2;
    }
    len = std::min(len, utf8.size() - i);
    auto one = zb::codepage::utf8_to_cp1256(utf8.substr(i, len));
    out += one ? *one : "?";
    i += len;
  }
  return out;
}

void report_failure(const char* title, const char* what, const std::string& path, int os_code) {
  gui::show_message_box(gui::BoxIcon::kStop, title,
                        for_box(std::string(what) + " " + path + ":\r\n" + std::strerror(os_code)));
}

// Asks for the path and writes the box's text in the encoding of the chosen filter; the dialog
// offers the box's own encoding first.
void save_box(const char* box, const std::string& text, const std::string& title) {
  const Encoding was = encoding_of(box);
  int filter = 0;
  const std::string path =
      gui::save_file_dialog(title, save_filters(), was == Encoding::kCp1256 ? 0 : 1, &filter);
  if (path.empty()) return;  // cancelled
  const Encoding now = filter == 0                      ? Encoding::kCp1256
                       : was == Encoding::kUtf8WithMark ? was
                                                        : Encoding::kUtf8;
  std::string bytes = text;
  if (now != Encoding::kCp1256) {
    bytes = zb::codepage::cp1256_to_utf8(text);
    if (now == Encoding::kUtf8WithMark) bytes.insert(0, kUtf8Mark);
  }
  const platform::files::Status s = platform::files::write_file_atomic(path, bytes);
  if (!s.ok) {
    report_failure("Save File", "Cannot save the file", path, s.os_code);
    return;
  }
  encodings()[box] = now;
}

// Reads the chosen file into the box; a cancelled dialog or a failed read leaves it alone.
void open_into(const char* box, const std::string& path) {
  if (path.empty()) return;
  std::string bytes;
  const platform::files::Status s = platform::files::read_file(path, bytes);
  if (!s.ok) {
    report_failure("Open File", "Cannot read the file", path, s.os_code);
    return;
  }
  const bool mark = bytes.rfind(kUtf8Mark, 0) == 0;
  if (!mark && !utf8_with_multibyte(bytes)) {
    set_box_text(box, text_of_file(std::move(bytes)));
    encodings()[box] = Encoding::kCp1256;
    return;
  }
  int left_out = 0;
  set_box_text(box, gui::fit_utf8_to_cp1256(
                        std::string_view(bytes).substr(mark ? kUtf8Mark.size() : 0), left_out));
  encodings()[box] = mark ? Encoding::kUtf8WithMark : Encoding::kUtf8;
  const StatusTexts& st = texts().status;
  std::string status = st.opened_as_utf8;
  if (left_out > 0) {
    status += "; " + std::to_string(left_out) + st.left_out + st.not_in_code_page;
  }
  show_status(status);
}

}  // namespace

void forget_file_encodings() { encodings().clear(); }

std::string text_of_file(std::string bytes) {
  if (!bytes.empty() && bytes.back() == '\x1A') bytes.pop_back();
  return bytes;
}

zb::Value MYSAVE(zb::Args) {
  zb::FrameGuard frame("MYSAVE");
  const FileCommandTexts& t = texts().files;
  step(229);
  step(230);
  const Answer myout = ask(t.save_question_title, t.which_text);
  step(231);
  if (myout == Answer::kTrue) {
    step(232);
    const std::string ctext2 = box_text(kArabicBox);
    step(233);
    step(238);
    save_box(kArabicBox, ctext2, t.save_arabic);
  } else {
    step(241);
    step(242);
    if (myout == Answer::kFalse) {
      step(243);
      const std::string ctext1 = box_text(kFrancoBox);
      step(244);
      step(249);
      save_box(kFrancoBox, ctext1, t.save_franco);
    }
  }
  step(254);
  return zb::Value();
}

zb::Value MYOPEN(zb::Args) {
  zb::FrameGuard frame("MYOPEN");
  const FileCommandTexts& t = texts().files;
  step(255);
  step(256);
  const Answer myout = ask(t.open_question_title, t.which_text);
  step(257);
  if (myout == Answer::kTrue) {
    step(258);
    const std::string path = gui::open_file_dialog(t.open_arabic, text_filter());
    step(263);
    open_into(kArabicBox, path);
  } else {
    step(265);
    step(266);
    if (myout == Answer::kFalse) {
      step(267);
      const std::string path = gui::open_file_dialog(t.open_franco, text_filter());
      step(272);
      open_into(kFrancoBox, path);
    }
  }
  step(276);
  return zb::Value();
}

}  // namespace lomvar
