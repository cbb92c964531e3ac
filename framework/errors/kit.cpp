/*
 * Keeps one replaceable stop box and one replaceable release action, and calls whichever is
 * installed. With no box installed, text goes to stderr; with no release action, nothing happens.
 */
#include "framework/errors/kit.h"

#include <cstdio>

namespace zb {
namespace {

MessageBoxFn& box() {
  static MessageBoxFn b;
  return b;
}

std::function<void()>& release() {
  static std::function<void()> r;
  return r;
}

// The console form: title, then the text with CR LF turned into line breaks.
void console_box(const std::string& title, const std::string& text) {
  std::string out = title + "\n";
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops a CR just before an LF; a lone CR is kept, even as the last character.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  out += "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void set_message_box(MessageBoxFn b) { box() = std::move(b); }

void show_stop_box(const std::string& title, const std::string& text) {
  if (box())
    box()(title, text);
  else
    console_box(title, text);
}

void set_release_kit_resources(std::function<void()> r) { release() = std::move(r); }

void release_kit_resources() {
  if (release()) release()();
}

}  // namespace zb
