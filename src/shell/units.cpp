#include "shell/units.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <unordered_map>

namespace trv {

namespace {

struct Unit {
  FILE* fp = nullptr;
  std::string path;
  bool formatted = true;
  bool owns = true;          // false for the standard streams
  bool cut_pending = false;  // cut the file at the first write
  bool eof = false;
};

std::unordered_map<int, Unit>& table() {
  static std::unordered_map<int, Unit> t;
  return t;
}

Unit* find(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  if (it != t.end() && it->second.fp) return &it->second;
  if (unit == 6) {
    static Unit out{stdout, "", true, false, false, false};
    return &out;
  }
  return nullptr;
}

void put_le32(unsigned char* p, uint32_t n) {
  p[0] = static_cast<unsigned char>(n & 0xff);
  p[1] = static_cast<unsigned char>((n >> 8) & 0xff);
  p[2] = static_cast<unsigned char>((n >> 16) & 0xff);
  p[3] = static_cast<unsigned char>((n >> 24) & 0xff);
}
uint32_t get_le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// First write after an open or a read: drop whatever followed in the file.
void prepare_write(Unit& u) {
  if (!u.cut_pending || !u.owns) return;
  u.cut_pending = false;
  std::fflush(u.fp);
  long pos = std::ftell(u.fp);
  if (pos >= 0) {
    std::fseek(u.fp, pos, SEEK_SET);
    if (ftruncate(fileno(u.fp), pos) != 0) { /* a pipe or device: nothing to cut */ }
  }
}

}  // namespace

int unit_open(int unit, const std::string& path, UnitStatus status, UnitAccess access, bool formatted) {
  unit_close(unit);
  const char* mode = "rb";
  bool exists = ::access(path.c_str(), F_OK) == 0;
  switch (status) {
    case UnitStatus::Old:
    case UnitStatus::Unknown:
      if (access == UnitAccess::Append) mode = "ab+";
      else mode = exists ? "rb+" : "wb+";
      break;
    case UnitStatus::New:
    case UnitStatus::Replace:
    case UnitStatus::Scratch:
      mode = access == UnitAccess::Append ? "ab+" : "wb+";
      break;
  }
  FILE* fp = std::fopen(path.c_str(), mode);
  if (!fp && (status == UnitStatus::Old || status == UnitStatus::Unknown) && exists) {
    // A read-only file can still be read.
    fp = std::fopen(path.c_str(), "rb");
  }
  if (!fp) return errno ? errno : EIO;
  Unit u;
  u.fp = fp;
  u.path = path;
  u.formatted = formatted;
  u.owns = true;
  u.cut_pending = access != UnitAccess::Append;
  table()[unit] = std::move(u);
  return 0;
}

void unit_close(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  if (it == t.end()) return;
  if (it->second.fp && it->second.owns) std::fclose(it->second.fp);
  else if (it->second.fp) std::fflush(it->second.fp);
  t.erase(it);
}

void unit_close_delete(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  if (it == t.end()) return;
  std::string path = it->second.path;
  bool owns = it->second.owns;
  unit_close(unit);
  if (owns && !path.empty()) std::remove(path.c_str());
}

bool unit_is_open(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  return it != t.end() && it->second.fp;
}

bool unit_is_formatted(int unit) {
  Unit* u = find(unit);
  return u ? u->formatted : true;
}

std::string unit_path(int unit) {
  Unit* u = find(unit);
  return u ? u->path : std::string();
}

void unit_attach_stdin(int unit) {
  unit_close(unit);
  Unit u;
  u.fp = stdin;
  u.owns = false;
  u.cut_pending = false;
  table()[unit] = std::move(u);
}

int unit_read_record(int unit, std::string& rec) {
  rec.clear();
  Unit* u = find(unit);
  if (!u) return 1;
  // One reusable line buffer for every unit: records are read whole.
  static char* line = nullptr;
  static size_t cap = 0;
  const ssize_t got = getline(&line, &cap, u->fp);
  if (got < 0) {
    if (std::ferror(u->fp)) { std::clearerr(u->fp); return 1; }
    std::clearerr(u->fp);
    return -1;
  }
  size_t n = static_cast<size_t>(got);
  if (n > 0 && line[n - 1] == '\n') --n;
  if (n > 0 && line[n - 1] == '\r') --n;
  rec.assign(line, n);
  u->cut_pending = u->owns;
  return 0;
}

int unit_write_record(int unit, std::string_view rec) {
  Unit* u = find(unit);
  if (!u) return 1;
  prepare_write(*u);
  if (!rec.empty() && std::fwrite(rec.data(), 1, rec.size(), u->fp) != rec.size()) return 1;
  if (std::fputc('\n', u->fp) == EOF) return 1;
  return 0;
}

void unit_rewind(int unit) {
  Unit* u = find(unit);
  if (!u || !u->owns) return;
  std::fflush(u->fp);
  std::rewind(u->fp);
  u->cut_pending = true;
}

void unit_flush(int unit) {
  Unit* u = find(unit);
  if (u) std::fflush(u->fp);
}

void unit_flush_all() {
  for (auto& [n, u] : table())
    if (u.fp) std::fflush(u.fp);
  std::fflush(stdout);
}

int unit_write_unformatted(int unit, const void* bytes, uint32_t n) {
  Unit* u = find(unit);
  if (!u) return 1;
  prepare_write(*u);
  unsigned char c[4];
  put_le32(c, n);
  if (std::fwrite(c, 1, 4, u->fp) != 4) return 1;
  if (n && std::fwrite(bytes, 1, n, u->fp) != n) return 1;
  if (std::fwrite(c, 1, 4, u->fp) != 4) return 1;
  return 0;
}

int unit_read_unformatted(int unit, std::string& bytes) {
  bytes.clear();
  Unit* u = find(unit);
  if (!u) return 1;
  unsigned char c[4];
  size_t got = std::fread(c, 1, 4, u->fp);
  if (got == 0) { std::clearerr(u->fp); return -1; }
  if (got != 4) return 1;
  uint32_t n = get_le32(c);
  // Guard against a corrupt count: never allocate more than the file holds.
  long here = std::ftell(u->fp);
  if (here >= 0 && std::fseek(u->fp, 0, SEEK_END) == 0) {
    long end = std::ftell(u->fp);
    std::fseek(u->fp, here, SEEK_SET);
    if (end >= 0 && static_cast<uint64_t>(n) + 4 > static_cast<uint64_t>(end - here)) return 1;
  }
  bytes.resize(n);
  if (n && std::fread(bytes.data(), 1, n, u->fp) != n) return 1;
  unsigned char d[4];
  if (std::fread(d, 1, 4, u->fp) != 4) return 1;
  if (get_le32(d) != n) return 1;
  u->cut_pending = u->owns;
  return 0;
}

}  // namespace trv
