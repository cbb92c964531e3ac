#include "app/file_commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/boxes.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/texts.h"
#include "framework/core/frames.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/gui/dialogs.h"

namespace lomvar {
namespace {

namespace gui = zb::gui;

std::vector<gui::FileFilter> text_filter() {
  const FileCommandTexts& t = texts().files;
  return {{t.filter_description, t.filter_pattern}};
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

void save_text(const std::string& path, std::string_view text) {
  if (path.empty()) return;  // cancelled
  const platform::files::Status s = platform::files::write_file_atomic(path, text);
  if (!s.ok) report_failure("Save File", "Cannot save the file", path, s.os_code);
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
  set_box_text(box, text_of_file(std::move(bytes)));
}

}  // namespace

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
    const std::string path = gui::save_file_dialog(t.save_arabic, text_filter());
    step(238);
    save_text(path, ctext2);
  } else {
    step(241);
    step(242);
    if (myout == Answer::kFalse) {
      step(243);
      const std::string ctext1 = box_text(kFrancoBox);
      step(244);
      const std::string path = gui::save_file_dialog(t.save_franco, text_filter());
      step(249);
      save_text(path, ctext1);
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
