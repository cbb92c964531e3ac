// libFuzzer harness for the table reader: every input is opened as a table file and, when it
// opens, every record and field is read, and a record is appended, written and deleted.
// Built only with clang and -DZB_FUZZ=ON; run: build/bin/fuzz_dbf -max_total_time=300 CORPUS
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dbf/dbf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("fuzz.dbf", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::unique_ptr<platform::dbf::Table> t;
  if (platform::dbf::Table::open(path, platform::dbf::OpenMode::kShared, t).ok) {
    const std::int64_t count = t->record_count();
    const int fields = static_cast<int>(t->fields().size());
    for (std::int64_t n = 0; n <= count + 1 && n < 64; ++n) {
      t->go_to(n);
      t->deleted();
      for (int i = 0; i < fields; ++i) {
        const std::string v = t->field_bytes(i);
        if (v.size() != static_cast<size_t>(t->fields()[i].width)) __builtin_trap();
        double d;
        t->read_number(t->fields()[i].name, d);
      }
    }
    if (t->append_blank().ok && fields > 0) {
      t->write_field(t->fields()[0].name, "fuzz");
      t->write_number(t->fields()[fields - 1].name, 12.5);
      t->set_deleted(true);
      t->commit();
      if (t->record_count() != count + 1) __builtin_trap();
    }
    t->lock_record(1);
    t->lock_table();
    t->unlock();
  }
  t.reset();
  ::close(fd);
  return 0;
}
