#include "libfiles/lib_io.h"

#include "shell/files.h"
#include "shell/units.h"

namespace trv {

LibFile open_library(int unit, std::string_view name) {
  LibFile f;
  f.unit = unit;
  f.name = std::string(name);
  f.ok = openfz(unit, name, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, f.compressed) == 0;
  return f;
}

void close_library(LibFile& f) {
  if (!f.ok) return;
  unit_close(f.unit);
  rmfz(f.name, f.compressed);
  f.ok = false;
}

bool read_line(const LibFile& f, std::string& rec) {
  if (!f.ok) return false;
  return unit_read_record(f.unit, rec) == 0;
}

bool is_start_marker(std::string_view rec) { return rec.size() >= 8 && rec.substr(0, 8) == "# START:"; }

bool skip_to_start(const LibFile& f, std::string& last) {
  last.clear();
  std::string rec;
  while (read_line(f, rec)) {
    if (is_start_marker(rec)) return true;
    last = rec;
  }
  return false;
}

std::string head_of(std::string_view rec, size_t n) {
  std::string s(rec.substr(0, std::min(rec.size(), n)));
  s.resize(n, ' ');
  return s;
}

}  // namespace trv
