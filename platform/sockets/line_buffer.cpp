#include "platform/sockets/line_buffer.h"

#include <algorithm>
#include <cstring>

namespace zb::sockets {
namespace {

// Storage kept for the next lines once a buffer is empty; more than this is released.
constexpr std::size_t kKeptCapacity = 1024 * 1024;

}  // namespace

void LineBuffer::append(std::string_view bytes) {
  std::memcpy(prepare(bytes.size()), bytes.data(), bytes.size());
  commit(bytes.size());
}

char* LineBuffer::prepare(std::size_t max_bytes) {
  data_.resize(data_.size() - prepared_);
  compact();
  const std::size_t end = data_.size();
  data_.resize(end + max_bytes);
  prepared_ = max_bytes;
  return data_.data() + end;
}

void LineBuffer::commit(std::size_t n) {
  data_.resize(data_.size() - prepared_ + std::min(n, prepared_));
  prepared_ = 0;
}

std::size_t LineBuffer::find_line_end() {
  const std::size_t end = data_.size() - prepared_;
  // A CR LF pair may straddle two receives: a CR at the end of the scanned part can still
  // become a line end, so scanning resumes one byte early.
  std::size_t from = std::max(start_, scanned_ == 0 ? 0 : scanned_ - 1);
  while (from + 1 < end) {
    const void* cr = std::memchr(data_.data() + from, '\r', end - 1 - from);
    if (cr == nullptr) break;
    const std::size_t pos = static_cast<const char*>(cr) - data_.data();
    if (data_[pos + 1] == '\n') {
      scanned_ = pos;
      return pos;
    }
    from = pos + 1;
  }
  scanned_ = std::max(start_, end);
  return std::string::npos;
}

bool LineBuffer::take_line(std::string* line) {
  const std::size_t pos = find_line_end();
  if (pos == std::string::npos) return false;
  line->assign(data_, start_, pos - start_);
  start_ = pos + 2;
  scanned_ = start_;
  return true;
}

bool LineBuffer::has_line() { return find_line_end() != std::string::npos; }

std::string LineBuffer::take_rest() {
  std::string rest = data_.substr(start_, data_.size() - prepared_ - start_);
  data_.clear();
  start_ = scanned_ = prepared_ = 0;
  return rest;
}

void LineBuffer::compact() {
  if (start_ == 0) return;
  if (start_ == data_.size()) {
    // Everything was handed out: start over, and give back the room a huge line needed.
    if (data_.capacity() > kKeptCapacity) {
      std::string().swap(data_);
    } else {
      data_.clear();
    }
    start_ = scanned_ = 0;
    return;
  }
  if (start_ * 2 < data_.size()) return;
  data_.erase(0, start_);
  scanned_ -= start_;
  start_ = 0;
}

}  // namespace zb::sockets
