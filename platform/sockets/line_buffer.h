// Splitting a byte stream into CR LF terminated lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zb::sockets {

// Collects received bytes and hands out complete lines, one at a time. A line ends only at a
// CR LF pair; a lone CR or a lone LF is an ordinary byte of the line. Bytes after the last
// CR LF stay in the buffer until more bytes complete the line. Finding a line costs time in
// proportion to the bytes added since the last search, so a very long line arriving in many
// small pieces is not scanned again from its start each time.
//
// Not thread safe: one LineBuffer belongs to one reader.
class LineBuffer {
 public:
  // Appends received bytes to the end of the buffer.
  void append(std::string_view bytes);

  // Makes room for `max_bytes` more bytes at the end and returns where to write them; the
  // caller writes n <= max_bytes bytes there and then calls commit(n). Lets a reader receive
  // straight into the buffer without an extra copy.
  char* prepare(std::size_t max_bytes);

  // Keeps the first `n` bytes written after the last prepare().
  void commit(std::size_t n);

  // Moves the next complete line, without its CR LF, into `*line` and returns true; returns
  // false and leaves `*line` untouched when no complete line is buffered.
  bool take_line(std::string* line);

  // True when a complete line is buffered. Costs time only for bytes added since the last
  // search.
  bool has_line();

  // Returns the bytes buffered after the last complete line and empties the buffer.
  std::string take_rest();

  // Number of bytes buffered and not yet handed out (complete lines included).
  std::size_t pending() const { return data_.size() - start_ - prepared_; }

 private:
  // Drops the consumed prefix once it is at least half of the storage.
  void compact();

  // The position of the CR of the next CR LF pair, or npos; remembers how far it searched.
  std::size_t find_line_end();

  std::string data_;          // storage; bytes before start_ were handed out already
  std::size_t start_ = 0;     // first byte not yet handed out
  std::size_t scanned_ = 0;   // no CR LF starts in [start_, scanned_)
  std::size_t prepared_ = 0;  // bytes reserved by prepare() and not yet committed
};

}  // namespace zb::sockets
