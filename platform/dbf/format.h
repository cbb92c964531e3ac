// The byte layout of a dBase III table: parsing a header read from a file and building the
// bytes of a new, empty table. Internal to platform/dbf.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/dbf.h"

namespace platform::dbf::format {

inline constexpr int kHeaderSize = 32;
inline constexpr int kDescriptorSize = 32;
inline constexpr char kTerminator = 0x0D;
inline constexpr char kEndMark = 0x1A;
inline constexpr std::int64_t kBacklinkSize = 263;  // after the terminator, versions 0x30-0x32
inline constexpr std::int64_t kCountOffset = 4;     // uint32, little endian
inline constexpr std::int64_t kDateOffset = 1;      // three bytes: year - 1900, month, day

// What the header of an open table says.
struct Layout {
  unsigned char version = 0x03;
  std::int64_t header_length = 0;
  std::int64_t record_length = 0;
  std::int64_t record_count = 0;
  std::vector<FieldSpec> fields;
  std::vector<std::int64_t> offsets;  // offset of each field inside a record (after the flag)
};

// Parses `head`, the first min(header length, file size) bytes of a file of `file_size` bytes
// (or at least its first 32 bytes when shorter). Returns a kGenOpen status with os_code 0 and
// a message naming the defect when the bytes are not a consistent table: not a dBase file,
// truncated header, no fields, a zero-width field, record length not matching the fields, a
// header length that leaves other bytes than padding after the terminator, more records than
// the file holds, or a count that leaves two or more records' worth of bytes uncounted. Reads only
// inside `head`.
Status parse_header(std::string_view head, std::uint64_t file_size, Layout& out);

// Checks a field list for create_table and returns it normalised (names upper-cased, fixed
// widths of D and L filled in). kGenArgument on a bad list.
Status normalise_fields(const std::vector<FieldSpec>& in, std::vector<FieldSpec>& out);

// The bytes of a table with `fields` (already normalised), no records, and `date` as the date
// of last update.
std::string build_empty_table(const std::vector<FieldSpec>& fields, const std::tm& date);

// The three date bytes (year - 1900, month, day) for `date`.
std::string date_bytes(const std::tm& date);

// Today's local date.
std::tm today();

// Little-endian helpers.
std::uint32_t get_u32(std::string_view bytes, size_t at);
std::string put_u32(std::uint32_t value);

}  // namespace platform::dbf::format
