#include "shell/units.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <unordered_map>

namespace trv {

namespace {

constexpr size_t READ_BLOCK = size_t(64) << 10;  // stream buffer of an existing file
// What marks the name of a temporary output: "<dir>/.<name>" TEMP_MARK "XXXXXX".
constexpr char TEMP_MARK[] = ".trvtmp.";

struct Unit {
  FILE* fp = nullptr;
  std::string path;
  bool formatted = true;
  bool owns = true;          // false for the standard streams
  bool cut_pending = false;  // cut the file at the first write
  bool eof = false;
  long long records = 0;     // records read so far (the line a reader is at)
  int err = 0;               // first failed write (errno), 0 when none
  bool output = false;       // connected by unit_open_output
  bool keep_at_end = false;  // an output committed when the run ends
  bool copy_on_write = false;  // the first write moves the unit to a temporary copy
  bool append = false;         // opened for appending: writes go to the end
  std::string temp;          // an output's temporary file ("" when in place)
  std::string target;        // an output's file (`path` after symbolic links)
  // The stream's buffer when it reads an existing file: large, since most
  // such files are read whole and each block read is a system call.  Held
  // here so that it outlives the stream, which is closed first (by
  // `unit_close`, or here when the table itself goes at the end).
  std::unique_ptr<char[]> block;

  Unit() = default;
  Unit(Unit&&) = default;
  Unit& operator=(Unit&&) = default;
  ~Unit() {
    if (block && fp) std::fclose(fp);
  }
};

std::unordered_map<int, Unit>& table() {
  static std::unordered_map<int, Unit> t;
  return t;
}

// Standard output as unit 6 while no log file is connected to it.
Unit& standard_output() {
  static Unit out = [] {
    Unit u;
    u.fp = stdout;
    u.owns = false;
    return u;
  }();
  return out;
}

Unit* find(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  if (it != t.end() && it->second.fp) return &it->second;
  if (unit == 6) return &standard_output();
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

// Keeps the first failure of a write on the unit.
int write_failed(Unit& u) {
  if (u.err == 0) u.err = errno != 0 ? errno : EIO;
  return 1;
}

mode_t current_umask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// The file a write to `path` replaces: a symbolic link is followed, so that
// the link stays.  `dangling` is set for a link to nothing (written in place).
std::string write_target(const std::string& path, bool& dangling) {
  dangling = false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (char* r = ::realpath(path.c_str(), nullptr)) {
    std::string t = r;
    std::free(r);
    return t;
  }
  dangling = true;
  return path;
}

// A new temporary beside `target` ("<dir>/.<name>" TEMP_MARK "XXXXXX", the
// name cut so that the whole stays a valid file name), with permission bits
// `mode`, locked for as long as it is open: the lock tells a later run that
// the file is still being written (see `unit_remove_stale_temporaries`).
// Returns the descriptor, or -1 with errno set.
int temp_beside(const std::string& target, mode_t mode, std::string& tmpl) {
  const size_t cut = target.rfind('/') + 1;  // 0 when there is no directory
  tmpl = target.substr(0, cut) + "." + target.substr(cut, 200) + TEMP_MARK + "XXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fchmod(fd, mode) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    errno = e;
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) { /* a file system without locks: no cleaning then */ }
  return fd;
}

bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The first write to a unit connected with `unit_write_through_copy`: what
// precedes the position (the whole file when appending) is copied into a
// temporary beside the file, and the unit goes on in the copy, which replaces
// the file when the unit is completed.  Returns 0 or the errno of a failure
// (the unit then stays on the file, which is untouched).
int start_copy(Unit& u, bool append) {
  bool dangling = false;
  const std::string target = write_target(u.path, dangling);
  struct stat st;
  const int src = fileno(u.fp);
  if (dangling || ::fstat(src, &st) != 0 || !S_ISREG(st.st_mode)) {
    u.copy_on_write = false;  // a device or a pipe is written in place
    return 0;
  }
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  const long here = std::ftell(u.fp);
  if (here < 0) return errno != 0 ? errno : EIO;
  const off_t keep = append ? st.st_size : static_cast<off_t>(here);
  std::string tmpl;
  const int fd = temp_beside(target, st.st_mode & 07777, tmpl);
  if (fd < 0) return errno != 0 ? errno : EIO;
  auto fail = [&](int e) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return e != 0 ? e : EIO;
  };
  std::unique_ptr<char[]> buf(new (std::nothrow) char[READ_BLOCK]);
  if (!buf) return fail(ENOMEM);
  for (off_t at = 0; at < keep;) {
    const size_t want = static_cast<size_t>(std::min<off_t>(keep - at, static_cast<off_t>(READ_BLOCK)));
    const ssize_t got = ::pread(src, buf.get(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return fail(got == 0 ? EIO : errno);
    if (!write_all(fd, buf.get(), static_cast<size_t>(got))) return fail(errno);
    at += got;
  }
  FILE* fp = ::fdopen(fd, append ? "a+b" : "w+b");
  if (!fp) return fail(errno);
  std::fclose(u.fp);
  u.fp = fp;
  u.block.reset();
  u.temp = tmpl;
  u.target = target;
  u.output = true;
  u.keep_at_end = true;
  u.copy_on_write = false;
  u.cut_pending = false;
  return 0;
}

// First write after an open or a read: drop whatever followed in the file
// (a unit written through a copy moves to its copy first).  Returns 0, or 1
// when the unit cannot be written (its first failure kept).
int prepare_write(Unit& u) {
  if (u.copy_on_write) {
    if (const int e = start_copy(u, u.append); e != 0) {
      if (u.err == 0) u.err = e;
      return 1;
    }
  }
  if (!u.cut_pending || !u.owns || u.append) return 0;
  u.cut_pending = false;
  std::fflush(u.fp);
  long pos = std::ftell(u.fp);
  if (pos >= 0) {
    std::fseek(u.fp, pos, SEEK_SET);
    if (ftruncate(fileno(u.fp), pos) != 0) { /* a pipe or device: nothing to cut */ }
  }
  return 0;
}

// Completes an output: checked flush and close, then the rename of the
// temporary over the target.  Returns 0 or the first errno; on failure the
// temporary is removed.  The unit's entry stays for the caller to erase.
int complete_output(Unit& u, bool commit) {
  int err = commit ? u.err : 0;
  errno = 0;
  if (std::fflush(u.fp) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  if (std::ferror(u.fp) && err == 0) err = EIO;
  errno = 0;
  if (std::fclose(u.fp) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  u.fp = nullptr;
  if (!u.temp.empty()) {
    if (commit && err == 0 && std::rename(u.temp.c_str(), u.target.c_str()) != 0) err = errno;
    if (!commit || err != 0) ::unlink(u.temp.c_str());
  }
  return commit ? err : 0;
}

}  // namespace

int unit_open_output(int unit, const std::string& path, bool formatted, bool append, bool keep_at_end) {
  unit_close(unit);
  if (path.empty()) return ENOENT;
  // A symbolic link is followed to the file it names, so that the link stays.
  bool dangling = false;
  const std::string target = write_target(path, dangling);
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  const bool in_place = append || dangling || (exists && !S_ISREG(st.st_mode));
  Unit u;
  u.path = path;
  u.target = target;
  u.formatted = formatted;
  u.output = true;
  u.keep_at_end = keep_at_end;
  if (in_place) {
    errno = 0;
    u.fp = std::fopen(target.c_str(), append ? "ab" : "wb");
    if (!u.fp) return errno != 0 ? errno : EIO;
  } else {
    std::string tmpl;
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~current_umask());
    const int fd = temp_beside(target, mode, tmpl);
    if (fd < 0) return errno != 0 ? errno : EIO;
    if (!(u.fp = ::fdopen(fd, "w+b"))) {
      const int e = errno != 0 ? errno : EIO;
      ::close(fd);
      ::unlink(tmpl.c_str());
      return e;
    }
    u.temp = tmpl;
  }
  table()[unit] = std::move(u);
  return 0;
}

int unit_close_output(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  if (it == t.end() || !it->second.fp) return EBADF;
  Unit& u = it->second;
  int err = 0;
  if (u.output || u.owns) {
    err = complete_output(u, true);
  } else {
    errno = 0;
    if (std::fflush(u.fp) != 0) err = errno != 0 ? errno : EIO;
    if (err == 0) err = u.err;
  }
  t.erase(it);
  return err;
}

void unit_discard_output(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  if (it == t.end()) return;
  if (it->second.fp && it->second.output) complete_output(it->second, false);
  unit_close(unit);
}

int unit_write_error(int unit) {
  Unit* u = find(unit);
  return u ? u->err : EBADF;
}

std::vector<int> unit_kept_outputs() {
  std::vector<int> units;
  for (auto& [n, u] : table())
    if (u.fp && u.output && u.keep_at_end) units.push_back(n);
  return units;
}

void unit_end_outputs() {
  for (auto& [n, u] : table())
    if (u.fp && u.output) complete_output(u, u.keep_at_end);
}

int unit_open(int unit, const std::string& path, UnitStatus status, UnitAccess access, bool formatted) {
  unit_close(unit);
  FILE* fp = nullptr;
  if ((status == UnitStatus::Old || status == UnitStatus::Unknown) && access != UnitAccess::Append) {
    // An existing file is read and written in place ("rb+"), a missing one is
    // made ("wb+"); the file is not looked up before: the first opening tells.
    fp = std::fopen(path.c_str(), "rb+");
    if (!fp) {
      const bool exists = errno != ENOENT && ::access(path.c_str(), F_OK) == 0;
      // A read-only file can still be read.
      fp = std::fopen(path.c_str(), exists ? "rb" : "wb+");
    }
  } else {
    fp = std::fopen(path.c_str(), access == UnitAccess::Append ? "ab+" : "wb+");
  }
  if (!fp) return errno ? errno : EIO;
  Unit u;
  if (status == UnitStatus::Old) {
    u.block.reset(new (std::nothrow) char[READ_BLOCK]);
    if (u.block) std::setvbuf(fp, u.block.get(), _IOFBF, READ_BLOCK);
  }
  u.fp = fp;
  u.path = path;
  u.formatted = formatted;
  u.owns = true;
  u.cut_pending = access != UnitAccess::Append;
  u.append = access == UnitAccess::Append;
  table()[unit] = std::move(u);
  return 0;
}

namespace {

// The six characters mkstemp puts in place of "XXXXXX".
bool temp_suffix(std::string_view s) {
  if (s.size() != 6) return false;
  for (const char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// True for the names of the program's own temporaries: ".<name>.trvtmp.XXXXXX"
// (outputs) and ".trvz-XXXXXX" (decompressed copies).
bool temporary_name(std::string_view n) {
  constexpr std::string_view z = ".trvz-";
  if (n.size() == z.size() + 6 && n.substr(0, z.size()) == z) return temp_suffix(n.substr(z.size()));
  const std::string_view mark = TEMP_MARK;
  if (n.size() < 1 + 1 + mark.size() + 6 || n[0] != '.') return false;
  return n.substr(n.size() - 6 - mark.size(), mark.size()) == mark && temp_suffix(n.substr(n.size() - 6));
}

// Removes the temporary `path` when a run ended while writing it: a regular
// file of the user, unchanged for `min_age_seconds` before `now` and locked by
// no program.  True when it was removed.
bool remove_if_left_behind(const std::string& path, time_t now, long min_age_seconds) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  // A file made a moment ago may not be locked yet by the run making it.
  if (now - st.st_mtime < min_age_seconds) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat held;
  // Unlocked: the run that wrote it has ended.  Still the same file: removed.
  const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_dev == st.st_dev &&
                       held.st_ino == st.st_ino && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

// The names in `dir` ("" for the current directory) that `wanted` accepts.
template <class Wanted>
std::vector<std::string> names_in(const std::string& dir, const Wanted& wanted) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d))
    if (wanted(std::string_view(e->d_name))) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

// The output temporaries found in a directory the first time the run wrote
// there.  A directory is listed once per run: listing it before every file
// written would cost time in proportion to its size for each file.  What the
// temporaries of killed runs are is known then; one another run leaves later
// is for the next run to clear.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<std::string> temporaries;
};

std::unordered_map<std::string, Listing>& listings() {
  static std::unordered_map<std::string, Listing> l;
  return l;
}

}  // namespace

std::vector<std::string> unit_remove_stale_temporaries(const std::string& dir, long min_age_seconds) {
  std::vector<std::string> removed;
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  const time_t now = ::time(nullptr);
  for (const std::string& n : names_in(dir, temporary_name))
    if (remove_if_left_behind(prefix + n, now, min_age_seconds)) removed.push_back(prefix + n);
  return removed;
}

std::vector<std::string> unit_remove_stale_temporaries_of(const std::string& path, long min_age_seconds) {
  if (path.empty()) return {};
  // The temporaries are made beside the file a write replaces (a symbolic
  // link followed), named as `temp_beside` names them.
  bool dangling = false;
  const std::string target = write_target(path, dangling);
  const size_t cut = target.rfind('/') + 1;  // 0 when there is no directory
  const std::string dir = target.substr(0, cut);
  const std::string stem = "." + target.substr(cut, 200) + TEMP_MARK;
  struct stat ds;
  if (::stat(dir.empty() ? "." : dir.c_str(), &ds) != 0) return {};
  Listing& listing = listings()[dir];
  if (listing.dev != ds.st_dev || listing.ino != ds.st_ino) {
    // Not listed yet (or another directory now has this name).
    listing.dev = ds.st_dev;
    listing.ino = ds.st_ino;
    listing.temporaries = names_in(dir, temporary_name);
  }
  std::vector<std::string> removed;
  const time_t now = ::time(nullptr);
  auto& temps = listing.temporaries;
  for (size_t k = 0; k < temps.size();) {
    const std::string& n = temps[k];
    if (n.size() != stem.size() + 6 || n.compare(0, stem.size(), stem) != 0) {
      ++k;
      continue;
    }
    const std::string p = dir + n;
    if (remove_if_left_behind(p, now, min_age_seconds)) removed.push_back(p);
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      // Removed, or put in place by the run that wrote it: no longer a temporary.
      temps[k] = std::move(temps.back());
      temps.pop_back();
    } else {
      ++k;
    }
  }
  return removed;
}

void unit_write_through_copy(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  if (it != t.end() && it->second.fp && it->second.owns && !it->second.output) it->second.copy_on_write = true;
}

void unit_close(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  if (it == t.end()) return;
  if (it->second.fp && it->second.output) complete_output(it->second, true);
  else if (it->second.fp && it->second.owns) {
    std::fclose(it->second.fp);
    it->second.fp = nullptr;
  }
  else if (it->second.fp) std::fflush(it->second.fp);
  t.erase(it);
}

void unit_close_delete(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  if (it == t.end()) return;
  if (it->second.output) {
    unit_discard_output(unit);
    return;
  }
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

bool unit_is_regular_file(int unit) {
  Unit* u = find(unit);
  struct stat st;
  return u && u->owns && ::fstat(fileno(u->fp), &st) == 0 && S_ISREG(st.st_mode);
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

int unit_read_record_bounded(int unit, std::string& rec, size_t limit, bool& dropped_text, size_t* line_length) {
  rec.clear();
  dropped_text = false;
  if (line_length) *line_length = 0;
  Unit* u = find(unit);
  if (!u) return 1;
  bool any = false, ended = false;
  size_t length = 0;
  int c;
  while ((c = getc_unlocked(u->fp)) != EOF) {
    any = true;
    if (c == '\n') {
      ended = true;
      break;
    }
    ++length;
    if (rec.size() < limit) rec.push_back(static_cast<char>(c));
    else if (c != ' ' && c != '\r') dropped_text = true;
  }
  if (line_length) *line_length = length;
  if (!ended) {
    const bool error = std::ferror(u->fp) != 0;
    std::clearerr(u->fp);
    if (error) return 1;
    if (!any) return -1;
  }
  if (!rec.empty() && rec.back() == '\r' && rec.size() < limit) rec.pop_back();
  u->cut_pending = u->owns;
  return 0;
}

int unit_count_records(int unit, long long& count) {
  count = 0;
  Unit* u = find(unit);
  if (!u) return 1;
  char buf[65536];
  size_t got = 0;
  char last = '\n';
  while ((got = std::fread(buf, 1, sizeof buf, u->fp)) > 0) {
    for (size_t i = 0; i < got; ++i)
      if (buf[i] == '\n') ++count;
    last = buf[got - 1];
  }
  const bool error = std::ferror(u->fp) != 0;
  std::clearerr(u->fp);
  if (last != '\n') ++count;
  u->cut_pending = u->owns;
  return error ? 1 : 0;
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
  ++u->records;
  return 0;
}

long long unit_records_read(int unit) {
  const Unit* u = find(unit);
  return u ? u->records : 0;
}

int unit_write_record(int unit, std::string_view rec) {
  Unit* u = find(unit);
  if (!u) return 1;
  if (prepare_write(*u) != 0) return 1;
  errno = 0;
  if (!rec.empty() && std::fwrite(rec.data(), 1, rec.size(), u->fp) != rec.size()) return write_failed(*u);
  if (std::fputc('\n', u->fp) == EOF) return write_failed(*u);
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
  errno = 0;
  if (u && std::fflush(u->fp) != 0) write_failed(*u);
}

void unit_flush_all() {
  for (auto& [n, u] : table()) {
    errno = 0;
    if (u.fp && std::fflush(u.fp) != 0) write_failed(u);
  }
  errno = 0;
  if (std::fflush(stdout) != 0) write_failed(standard_output());
}

int unit_close_log(std::string& what) {
  int err = 0;
  auto& t = table();
  if (auto it = t.find(6); it != t.end() && it->second.fp && it->second.owns) {
    what = it->second.path;
    err = unit_close_output(6);
  }
  // Standard output: the log itself, or whatever else went there.
  Unit& out = standard_output();
  errno = 0;
  int e = out.err;
  if (std::fflush(stdout) != 0 && e == 0) e = errno != 0 ? errno : EIO;
  if (std::ferror(stdout) && e == 0) e = EIO;
  std::clearerr(stdout);
  out.err = 0;
  if (err == 0 && e != 0) {
    err = e;
    what = "(standard output)";
  }
  return err;
}

int unit_write_unformatted(int unit, const void* bytes, uint32_t n) {
  Unit* u = find(unit);
  if (!u) return 1;
  if (prepare_write(*u) != 0) return 1;
  unsigned char c[4];
  put_le32(c, n);
  errno = 0;
  if (std::fwrite(c, 1, 4, u->fp) != 4) return write_failed(*u);
  if (n && std::fwrite(bytes, 1, n, u->fp) != n) return write_failed(*u);
  if (std::fwrite(c, 1, 4, u->fp) != 4) return write_failed(*u);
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
