#include "words/personal_lexicon.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/files/files.h"
#include "words/arabic.h"
#include "words/decoder.h"
#include "words/tokenizer.h"

namespace lomvar::words {

namespace {

constexpr const char* kHeader = "# Lomvar personal lexicon: franco<TAB>arabic<TAB>times picked";
constexpr unsigned long kMaxCount = 1000000000;
// How long a change waits for another program's lock before it gives up.
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kLookEvery = std::chrono::milliseconds(500);

// What a failure to write says besides the system's reason when the file cannot be written.
std::string read_only_hint(int err) {
  return err == EACCES || err == EPERM || err == EROFS
             ? " (the file or its folder is read-only; your picks are kept until the program ends)"
             : "";
}

std::string sys_error(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err) + read_only_hint(err);
}

// A Franco word as the converter looks it up: normalised, of the bytes a word has.
bool is_franco_word(std::string_view w) {
  if (w.empty() || w.size() > kMaxTokenBytes) return false;
  for (char c : w)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' || c == '\'')) return false;
  return true;
}

// A spelling a pick may have: Arabic letters, or the Franco word itself in Latin letters (kept
// Latin), as the user typed it ("el gaw" for the word "elgaw", its article written apart).
bool is_spelling(const std::string& word, std::string_view spelling) {
  if (spelling.empty()) return false;
  if (arabic_from_utf8(spelling).has_value()) return true;
  if (spelling.find_first_of("\t\r\n") != std::string_view::npos) return false;
  std::string joined(spelling);
  std::erase(joined, ' ');
  return normalize_franco(joined) == word;
}

// Reads a regular file of at most the limit; `exists` false (and true returned) when it is
// missing.
bool read_limited(const std::string& path, std::string& out, bool& exists, std::string* error) {
  out.clear();
  exists = true;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      exists = false;
      return true;
    }
    *error = sys_error("cannot read the personal lexicon", path, errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = "the personal lexicon " + path + " is not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > PersonalLexicon::kMaxFileBytes) {
    ::close(fd);
    *error = "the personal lexicon " + path + " is " + std::to_string(st.st_size >> 20) +
             " MB, more than the " + std::to_string(PersonalLexicon::kMaxFileBytes >> 20) +
             " MB a lexicon may have; it is not read (nor written)";
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      *error = sys_error("cannot read the personal lexicon", path, e);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  ::close(fd);
  return true;
}

// The lock beside the file: held while a change reads, merges and replaces the file.
class FileLock {
 public:
  explicit FileLock(const std::string& path) : path_(path + ".lock") {}
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the flock
  }
  bool lock(std::string* error) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      *error = sys_error("cannot create the lock file", path_, errno);
      return false;
    }
    // flock, not fcntl locks: fcntl locks belong to the process and are dropped when any of
    // its descriptors of the file closes; a flock belongs to this descriptor alone.
    auto deadline = std::chrono::steady_clock::now() + kLockWait;
    auto pause = std::chrono::milliseconds(1);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        *error = sys_error("cannot lock", path_, errno);
        return false;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        *error = "another program holds " + path_ + " locked; your pick is not saved";
        return false;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

std::string PersonalLexicon::default_path() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/lomvar/personal.tsv";
}

void PersonalLexicon::add_locked(const std::string& word, const std::string& arabic,
                                 unsigned long count) {
  auto& list = picks_[word];
  auto it =
      std::find_if(list.begin(), list.end(), [&](const Pick& p) { return p.arabic == arabic; });
  if (it == list.end()) {
    list.push_back({arabic, std::min(count, kMaxCount), next_order_++});
  } else {
    it->count = std::min(it->count + count, kMaxCount);
    it->order = next_order_++;
  }
}

void PersonalLexicon::parse_locked(std::string_view text) {
  picks_.clear();
  kept_lines_.clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? nl : nl - at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view body = line;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    if (body.empty() || body == kHeader) continue;
    size_t t1 = body.find('\t');
    size_t t2 = t1 == std::string_view::npos ? t1 : body.find('\t', t1 + 1);
    std::string word = t1 == std::string_view::npos ? "" : normalize_franco(body.substr(0, t1));
    std::string arabic(t1 == std::string_view::npos
                           ? std::string_view()
                           : body.substr(t1 + 1, t2 == std::string_view::npos ? t2 : t2 - t1 - 1));
    unsigned long count = 1;
    bool ok = body[0] != '#' && is_franco_word(word) && is_spelling(word, arabic);
    if (ok && t2 != std::string_view::npos) {
      std::string c(body.substr(t2 + 1));
      char* end = nullptr;
      errno = 0;
      long long n = std::strtoll(c.c_str(), &end, 10);
      ok = !c.empty() && *end == '\0' && errno == 0 && n >= 1;
      count = ok ? static_cast<unsigned long>(std::min<long long>(n, kMaxCount)) : 0;
    }
    if (ok)
      add_locked(word, arabic, count);
    else
      kept_lines_.emplace_back(line);  // written back as it was
  }
}

std::string PersonalLexicon::text_locked() const {
  std::string text = std::string(kHeader) + "\n";
  for (auto& [word, list] : picks_) {
    for (auto& p : by_order(list))
      text += word + "\t" + p.arabic + "\t" + std::to_string(p.count) + "\n";
  }
  for (auto& line : kept_lines_) text += line + "\n";
  return text;
}

void PersonalLexicon::parse(std::string_view text) {
  std::lock_guard<std::mutex> lock(mu_);
  parse_locked(text);
}

std::string PersonalLexicon::text() const {
  std::lock_guard<std::mutex> lock(mu_);
  return text_locked();
}

std::optional<PersonalLexicon::Stamp> PersonalLexicon::stamp_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_nsec, st.st_mtim.tv_sec};
}

std::vector<PersonalLexicon::Pick> PersonalLexicon::by_order(std::vector<Pick> list) {
  std::sort(list.begin(), list.end(),
            [](const Pick& a, const Pick& b) { return a.order < b.order; });
  return list;
}

bool PersonalLexicon::read_locked(std::string* error) {
  std::string bytes;
  bool exists = false;
  // The stamp is taken before the read: a change made during the read is seen next time.
  const Stamp stamp = stamp_of(path_).value_or(Stamp{});
  if (!read_limited(path_, bytes, exists, error)) return false;
  parse_locked(bytes);
  for (auto& [word, arabic] : unsaved_) add_locked(word, arabic, 1);  // not written yet
  stamp_ = exists ? stamp : Stamp{};
  return true;
}

bool PersonalLexicon::load(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  path_ = path;
  picks_.clear();
  kept_lines_.clear();
  reported_.clear();
  unsaved_.clear();
  next_look_ = std::chrono::steady_clock::now() + kLookEvery;
  return read_locked(error);
}

bool PersonalLexicon::refresh_locked(std::string* error) {
  if (path_.empty()) return true;
  if (stamp_of(path_).value_or(Stamp{}) == stamp_) return true;
  return read_locked(error);
}

bool PersonalLexicon::refresh(std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  return refresh_locked(error);
}

std::vector<std::string> PersonalLexicon::picks(std::string_view word) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto now = std::chrono::steady_clock::now();
  if (now >= next_look_) {
    next_look_ = now + kLookEvery;
    std::string ignored;  // a file that can no longer be read leaves the picks held so far
    // Reading the file again changes what this object holds, not what it means to callers.
    const_cast<PersonalLexicon*>(this)->refresh_locked(&ignored);
  }
  auto it = picks_.find(word);
  if (it == picks_.end()) return {};
  std::vector<Pick> list = it->second;
  std::sort(list.begin(), list.end(), [](const Pick& a, const Pick& b) {
    return a.count != b.count ? a.count > b.count : a.order > b.order;
  });
  std::vector<std::string> out;
  for (auto& p : list) out.push_back(p.arabic);
  return out;
}

bool PersonalLexicon::write_failed(const std::string& message, std::string* error) {
  // The same failure is told once; the caller shows a non-empty error only.
  *error = message == reported_ ? std::string() : message;
  reported_ = message;
  return false;
}

template <typename Change>
bool PersonalLexicon::change_file(Change&& change, std::string* error) {
  if (path_.empty()) {
    change();
    return true;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  FileLock lock(path_);
  std::string message;
  if (!lock.lock(&message)) {
    change();  // counts in memory for this run
    return write_failed(message, error);
  }
  // What the file holds now, with the picks of other programs since we last read it. Read
  // whatever the stamp says: a replaced file's inode may be reused by the next one.
  if (!read_locked(&message)) {
    change();
    return write_failed(message, error);
  }
  change();
  auto st = platform::files::write_file_atomic(path_, text_locked());
  if (!st.ok) {
    return write_failed(st.message + read_only_hint(st.os_code), error);
  }
  if (auto written = stamp_of(path_)) stamp_ = *written;
  reported_.clear();
  return true;
}

bool PersonalLexicon::record(std::string_view word, std::string_view arabic, std::string* error) {
  std::string key = normalize_franco(word);
  if (!is_franco_word(key)) {
    *error = "\"" + std::string(word) + "\" is not a Franco word";
    return false;
  }
  if (!is_spelling(key, arabic)) {
    *error = "\"" + std::string(arabic) + "\" is not an Arabic word";
    return false;
  }
  std::lock_guard<std::mutex> lock(mu_);
  const auto note = [&] {
    last_ = {key, std::string(arabic), {}};
    if (auto it = picks_.find(key); it != picks_.end()) {
      for (const Pick& p : by_order(it->second)) last_.order_before.push_back(p.arabic);
    }
    add_locked(key, std::string(arabic), 1);
  };
  if (change_file(note, error)) {
    unsaved_.clear();
    return true;
  }
  unsaved_.emplace_back(key, std::string(arabic));
  return false;
}

bool PersonalLexicon::take_back(std::string_view word, std::string_view arabic,
                                std::string* error) {
  const std::string key = normalize_franco(word);
  std::lock_guard<std::mutex> lock(mu_);
  const bool latest = last_.word == key && last_.arabic == arabic;
  const LastRecord before = latest ? last_ : LastRecord{};
  if (latest) last_ = {};
  // A pick not written yet is taken back from those waiting too.
  auto waiting = std::find(unsaved_.begin(), unsaved_.end(),
                           std::pair<std::string, std::string>(key, std::string(arabic)));
  if (waiting != unsaved_.end()) unsaved_.erase(waiting);
  return change_file(
      [&] {
        auto found = picks_.find(key);
        if (found == picks_.end()) return;
        auto& list = found->second;
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const Pick& p) { return p.arabic == arabic; });
        if (it == list.end()) return;
        if (--it->count == 0) list.erase(it);
        if (list.empty()) {
          picks_.erase(found);
          return;
        }
        if (!latest) return;
        // The word's picks in their order before the record; others (picked since, by another
        // program) after them, as they are.
        auto rank = [&](const Pick& p) {
          auto at = std::find(before.order_before.begin(), before.order_before.end(), p.arabic);
          return at == before.order_before.end()
                     ? before.order_before.size()
                     : static_cast<size_t>(at - before.order_before.begin());
        };
        std::vector<unsigned long> orders;
        for (const Pick& p : list) orders.push_back(p.order);
        std::sort(orders.begin(), orders.end());
        std::stable_sort(list.begin(), list.end(), [&](const Pick& a, const Pick& b) {
          const size_t ra = rank(a), rb = rank(b);
          return ra != rb ? ra < rb : a.order < b.order;
        });
        for (size_t i = 0; i < list.size(); ++i) list[i].order = orders[i];
      },
      error);
}

bool PersonalLexicon::forget(std::string_view word, std::string* error) {
  std::string key = normalize_franco(word);
  std::lock_guard<std::mutex> lock(mu_);
  if (last_.word == key) last_ = {};
  std::erase_if(unsaved_, [&](const auto& p) { return p.first == key; });  // not written yet
  return change_file([&] { picks_.erase(key); }, error);
}

bool PersonalLexicon::import_file(const std::string& file, std::string* error, size_t* skipped) {
  std::string bytes;
  bool exists = false;
  if (!read_limited(file, bytes, exists, error)) return false;
  if (!exists) {
    *error = "cannot read " + file + ": " + std::strerror(ENOENT);
    return false;
  }
  PersonalLexicon other;
  other.parse(bytes);
  if (skipped) *skipped = other.kept_lines_.size();
  std::lock_guard<std::mutex> lock(mu_);
  return change_file(
      [&] {
        for (auto& [word, list] : other.picks_) {
          for (auto& p : by_order(list)) add_locked(word, p.arabic, p.count);
        }
      },
      error);
}

bool PersonalLexicon::export_file(const std::string& file, std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!refresh_locked(error)) return false;
  auto st = platform::files::write_file_atomic(file, text_locked());
  if (!st.ok) {
    *error = st.message;
    return false;
  }
  return true;
}

}  // namespace lomvar::words
