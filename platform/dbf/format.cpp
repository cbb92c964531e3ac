#include "platform/dbf/format.h"

#include <algorithm>
#include <cctype>

namespace platform::dbf::format {
namespace {

Status malformed(std::string message) { return Status{false, kGenOpen, 0, std::move(message)}; }

Status bad_field(const FieldSpec& f, std::string what) {
  return Status{false, kGenArgument, 0, "field " + f.name + ": " + std::move(what)};
}

unsigned u8(std::string_view b, size_t at) { return static_cast<unsigned char>(b[at]); }

unsigned get_u16(std::string_view b, size_t at) { return u8(b, at) | (u8(b, at + 1) << 8); }

// Versions of the dBase III family whose header and records share the layout read here.
// Memo fields of the memo variants read as their stored block numbers.
bool known_version(unsigned v) {
  switch (v) {
    case 0x03:  // dBase III, no memo
    case 0x83:  // dBase III with memo
    case 0x8B:  // dBase IV with memo
    case 0x8E:  // dBase IV with SQL table
    case 0xCB:  // dBase IV SQL with memo
    case 0x30:  // later variants with a 263-byte block after the terminator
    case 0x31:
    case 0x32:
    case 0xF5:  // other variants with memo
    case 0xFB:  // an early variant
      return true;
    default:
      return false;
  }
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

bool valid_name(const std::string& n) {
  if (n.empty() || n.size() > 10) return false;
  const unsigned char first = n[0];
  if (!(std::isalpha(first) || first == '_')) return false;
  return std::all_of(n.begin(), n.end(),
                     [](unsigned char c) { return (c < 0x80 && std::isalnum(c)) || c == '_'; });
}

FieldSpec parse_descriptor(std::string_view d) {
  FieldSpec f;
  const std::string_view raw = d.substr(0, 11);
  const size_t nul = raw.find('\0');
  std::string name(raw.substr(0, nul));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  f.name = name;
  f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d[11])));
  f.width = static_cast<int>(u8(d, 16));
  f.decimals = static_cast<int>(u8(d, 17));
  if (f.type == 'C' && f.decimals > 0) {
    // Character fields wider than 255 keep the high byte of their width in the decimals byte.
    f.width += f.decimals * 256;
    f.decimals = 0;
  }
  return f;
}

}  // namespace

std::uint32_t get_u32(std::string_view b, size_t at) {
  return static_cast<std::uint32_t>(u8(b, at)) | (static_cast<std::uint32_t>(u8(b, at + 1)) << 8) |
         (static_cast<std::uint32_t>(u8(b, at + 2)) << 16) |
         (static_cast<std::uint32_t>(u8(b, at + 3)) << 24);
}

std::string put_u32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

Status parse_header(std::string_view head, std::uint64_t file_size, Layout& out) {
  out = Layout{};
  if (head.size() < static_cast<size_t>(kHeaderSize)) {
    return malformed(file_size == 0 ? "empty file" : "truncated header");
  }
  out.version = static_cast<unsigned char>(head[0]);
  if (!known_version(out.version)) return malformed("not a dBase table");
  out.record_count = get_u32(head, 4);
  out.header_length = get_u16(head, 8);
  out.record_length = get_u16(head, 10);
  if (out.header_length < kHeaderSize + kDescriptorSize) {
    return malformed("header length too small");
  }
  if (static_cast<std::uint64_t>(out.header_length) > file_size ||
      head.size() < static_cast<size_t>(out.header_length)) {
    return malformed("truncated header");
  }
  std::int64_t pos = kHeaderSize;
  std::int64_t offset = 1;
  while (pos < out.header_length && head[pos] != kTerminator) {
    if (pos + kDescriptorSize > out.header_length) {
      return malformed("field descriptors run past the header");
    }
    FieldSpec f = parse_descriptor(head.substr(pos, kDescriptorSize));
    if (f.width == 0) return malformed("field " + f.name + " has width 0");
    out.fields.push_back(f);
    out.offsets.push_back(offset);
    offset += f.width;
    pos += kDescriptorSize;
  }
  if (out.fields.empty()) return malformed("no fields");
  // After the terminator the header holds nothing but padding (NUL bytes), or the 263-byte
  // backlink block of the later variants. Anything else means the header length is wrong, and
  // records would be read and written at the wrong place.
  std::int64_t padding_from = pos + 1;
  if (out.version >= 0x30 && out.version <= 0x32) padding_from += kBacklinkSize;
  for (std::int64_t i = padding_from; i < out.header_length; ++i) {
    if (head[i] != '\0') {
      return malformed("header length " + std::to_string(out.header_length) +
                       " does not match the fields");
    }
  }
  if (offset != out.record_length) {
    return malformed("record length " + std::to_string(out.record_length) +
                     " does not match the fields (" + std::to_string(offset) + ")");
  }
  const std::uint64_t needed =
      static_cast<std::uint64_t>(out.header_length) +
      static_cast<std::uint64_t>(out.record_count) * static_cast<std::uint64_t>(out.record_length);
  if (needed > file_size) {
    const std::uint64_t held = (file_size - out.header_length) / out.record_length;
    return malformed("header claims " + std::to_string(out.record_count) +
                     " records, the file holds " + std::to_string(held));
  }
  // Other programs leave an end mark, or a few bytes after it, beyond the counted records; an
  // append that died before it raised the count leaves one record. More than that means the
  // count is too small, and the next append would write over records that hold data.
  if (file_size - needed >= 2 * static_cast<std::uint64_t>(out.record_length)) {
    const std::uint64_t held = (file_size - out.header_length) / out.record_length;
    return malformed("header claims " + std::to_string(out.record_count) +
                     " records, the file holds " + std::to_string(held));
  }
  return {};
}

Status normalise_fields(const std::vector<FieldSpec>& in, std::vector<FieldSpec>& out) {
  out.clear();
  if (in.empty()) return Status{false, kGenArgument, 0, "no fields"};
  if (in.size() > static_cast<size_t>(kMaxFields)) {
    return Status{false, kGenArgument, 0, "too many fields"};
  }
  std::int64_t record_length = 1;
  for (const FieldSpec& given : in) {
    FieldSpec f = given;
    f.name = upper(f.name);
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    if (!valid_name(f.name)) return bad_field(f, "bad name");
    for (const FieldSpec& prior : out) {
      if (prior.name == f.name) return bad_field(f, "duplicate name");
    }
    switch (f.type) {
      case 'C':
        if (f.width < 1 || f.width > 254) return bad_field(f, "width must be 1-254");
        f.decimals = 0;
        break;
      case 'N':
        if (f.width < 1 || f.width > 20) return bad_field(f, "width must be 1-20");
        if (f.decimals < 0 || f.decimals > 15 || (f.decimals > 0 && f.decimals > f.width - 2)) {
          return bad_field(f, "bad decimals");
        }
        break;
      case 'D':
        if (f.width != 0 && f.width != 8) return bad_field(f, "date width must be 8");
        f.width = 8;
        f.decimals = 0;
        break;
      case 'L':
        if (f.width != 0 && f.width != 1) return bad_field(f, "logical width must be 1");
        f.width = 1;
        f.decimals = 0;
        break;
      default:
        return bad_field(f, "type must be C, N, D or L");
    }
    record_length += f.width;
    out.push_back(f);
  }
  if (record_length > kMaxRecordLength) {
    out.clear();
    return Status{false, kGenArgument, 0, "record too long"};
  }
  return {};
}

std::string date_bytes(const std::tm& date) {
  std::string s(3, '\0');
  s[0] = static_cast<char>(std::clamp(date.tm_year, 0, 255));
  s[1] = static_cast<char>(date.tm_mon + 1);
  s[2] = static_cast<char>(date.tm_mday);
  return s;
}

std::tm today() {
  // Every append stamps the header with the date: the local time is worked out once a second.
  thread_local std::time_t last = -1;
  thread_local std::tm local{};
  const std::time_t now = std::time(nullptr);
  if (now != last) {
    localtime_r(&now, &local);
    last = now;
  }
  return local;
}

std::string build_empty_table(const std::vector<FieldSpec>& fields, const std::tm& date) {
  std::int64_t record_length = 1;
  for (const FieldSpec& f : fields) record_length += f.width;
  const std::int64_t header_length =
      kHeaderSize + kDescriptorSize * static_cast<std::int64_t>(fields.size()) + 1;
  std::string out(kHeaderSize, '\0');
  out[0] = 0x03;
  out.replace(1, 3, date_bytes(date));
  out.replace(4, 4, put_u32(0));
  out[8] = static_cast<char>(header_length & 0xFF);
  out[9] = static_cast<char>(header_length >> 8);
  out[10] = static_cast<char>(record_length & 0xFF);
  out[11] = static_cast<char>(record_length >> 8);
  for (const FieldSpec& f : fields) {
    std::string d(kDescriptorSize, '\0');
    d.replace(0, f.name.size(), f.name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.width);
    d[17] = static_cast<char>(f.decimals);
    out += d;
  }
  out += kTerminator;
  out += kEndMark;
  return out;
}

}  // namespace platform::dbf::format
