#include "libfiles/lib_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "shell/files.h"
#include "shell/messages.h"
#include "shell/strings.h"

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

bool library_lines(const std::string& path, int& lines, bool& cut, std::string* tail) {
  lines = 0;
  cut = false;
  if (tail) tail->clear();
  // Not blocking on a pipe without a writer; a device or a pipe is not
  // counted (/dev/zero never ends): its reader's opener refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // One buffer for every call, on the heap: a large one on the stack would
  // cost a fresh page fault for each of its pages at the first call.
  constexpr size_t BUF = size_t(64) << 10;
  static const std::unique_ptr<char[]> buffer(new char[BUF]);
  char* const buf = buffer.get();
  char last = '\n';
  ssize_t got = 0;
  bool any = false;
  while ((got = ::read(fd, buf, BUF)) > 0) {
    any = true;
    lines += static_cast<int>(std::count(buf, buf + got, '\n'));
    last = buf[got - 1];
    if (tail) {
      // The text after the last line feed so far, its first TAIL_LEN characters.
      constexpr size_t TAIL_LEN = 4096;
      const char* const end = buf + got;
      const char* lf = end;
      while (lf != buf && lf[-1] != '\n') --lf;
      if (lf != buf) tail->clear();
      tail->append(lf, std::min(static_cast<size_t>(end - lf), TAIL_LEN - std::min(tail->size(), TAIL_LEN)));
    }
  }
  ::close(fd);
  if (got < 0) return false;
  if (any && last != '\n') {
    cut = true;
    ++lines;
  }
  return true;
}

void refuse_library_read(std::string_view routine, std::string_view name, int line, std::string_view why) {
  wrtmsg(822, routine, Msg().S(1, expand_env(strip(name))).I(1, line).S(2, why));
}

bool library_file_whole(std::string_view routine, std::string_view name) {
  const std::string path = expand_env(strip(name));
  struct stat st;
  // Not a regular file or not there: the opener says so.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  int lines = 0;
  bool cut = false;
  if (!library_lines(path, lines, cut)) return true;
  if (lines == 0) {
    refuse_library_read(routine, name, 1, "the file is empty");
    return false;
  }
  if (cut) {
    refuse_library_read(routine, name, lines, "the file ends inside a record");
    return false;
  }
  return true;
}

bool library_real(std::string_view routine, std::string_view name, int line, std::string_view word, bool required,
                  float& x) {
  const std::string w(trim(word));
  if (w.empty() && !required) return true;
  float v = 0.0f;
  if (!w.empty() && exact_real(w, v)) {
    x = v;
    return true;
  }
  refuse_library_read(routine, name, line, w.empty() ? "a number is missing" : "not a finite number: " + w);
  return false;
}

}  // namespace trv
