#include "shell/files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

constexpr int SCRATCH_UNIT = 90;
// Rounds of one expansion phase: enough for every reference a 256-character
// name can hold; a value that leads back to itself ends here.
constexpr int MAX_EXPANSION_ROUNDS = 256;

// The name without leading and trailing blanks.
std::string adjusted(std::string_view name) { return std::string(strip(name)); }

bool ends_with_z(std::string_view s) { return s.size() >= 2 && s.substr(s.size() - 2) == ".Z"; }

// A name that does not fit a file-name field ends the run.
void check_name_length(size_t len) {
  if (len <= static_cast<size_t>(FNAME_LEN)) return;
  const int need = len > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(len);
  wrtmsg(223, "expand_env", Msg().sev(1).I(1, need).I(2, FNAME_LEN).S(1, "LEN(FNAME)"));
  stop_error();
}

// One phase of `expand_env` for the reference form open...close.  A variable
// that is not set is an error naming it (message 228 with the name as given):
// the reference is then removed, as for a blank value.
void expand_phase(std::string& s, std::string_view open, char close, std::string_view given) {
  for (int round = 0; round < MAX_EXPANSION_ROUNDS; ++round) {
    const size_t a = s.find(open);
    const size_t b = s.find(close);
    if (a == std::string::npos || b == std::string::npos || b < a) return;
    const std::string var = s.substr(a + 2, b - a - 2);
    const char* v = var.empty() ? nullptr : std::getenv(var.c_str());
    if (!v)
      wrtmsg(228, "expand_env",
             Msg().S(1, trim(given)).S(2, "the environment variable \"" + var + "\" is not set"));
    const std::string_view value = v ? std::string_view(v) : std::string_view();
    std::string ref(open);
    ref += var;
    ref += close;
    substitute_or_remove(s, ref, value);
    s.resize(static_cast<size_t>(len_trim(s)));
    check_name_length(s.size());
  }
}

// Existence of an expanded path: anything but a directory (its status into
// `status` when given).
bool path_exists(const std::string& path, struct stat* status = nullptr) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (status) *status = st;
  return true;
}

bool report_failures(int msglev) { return msglev >= 1 && msglev <= 3; }

// Steps after the announcement: the status checks and the opening of an
// expanded path.
// `known`: the file's status when the caller has just taken it (null: taken here).
int open_expanded(int unit, const std::string& path, std::string_view status, std::string_view access,
                  std::string_view form, int msglev, int severity, const struct stat* known = nullptr) {
  const bool report = report_failures(msglev);
  struct stat st;
  if (known) st = *known;
  const bool present = known || (!path.empty() && ::stat(path.c_str(), &st) == 0);
  const bool is_dir = present && S_ISDIR(st.st_mode);
  if (!present && has_keyword(status, "OLD")) {
    if (report) wrtmsg(225, "openf5", Msg().sev(severity).S(1, path));
    return 1;
  }
  if (present && !is_dir && !S_ISREG(st.st_mode) && has_keyword(status, "OLD")) {
    // A device or a pipe read as a data file never ends (/dev/zero) or
    // cannot be read twice: only regular files are read.
    if (report) wrtmsg(228, "openf5", Msg().sev(severity).S(1, path).S(2, "not a regular file"));
    return 4;
  }
  if (present && has_keyword(status, "NEW")) {
    if (report) wrtmsg(226, "openf5", Msg().sev(severity).S(1, path));
    return 2;
  }
  if (!has_keyword(form, "FORMATTED") && has_keyword(access, "APPEND")) {
    if (report) wrtmsg(227, "openf5", Msg().sev(severity).S(1, path));
    return 3;
  }
  UnitStatus us = UnitStatus::Unknown;
  if (has_keyword(status, "OLD")) us = UnitStatus::Old;
  else if (has_keyword(status, "NEW")) us = UnitStatus::New;
  else if (has_keyword(status, "REPLACE")) us = UnitStatus::Replace;
  else if (has_keyword(status, "SCRATCH")) us = UnitStatus::Scratch;
  const UnitAccess ua = has_keyword(access, "APPEND") ? UnitAccess::Append : UnitAccess::Sequential;
  const bool formatted = !has_keyword(form, "UNFORMATTED");
  int rc = 0;
  if (path.empty()) rc = ENOENT;
  else if (is_dir) rc = EISDIR;
  else if (unit == 6) {
    // The log stays where it is unless the new file can be opened.
    rc = unit_open(SCRATCH_UNIT, path, us, ua, formatted);
    unit_close(SCRATCH_UNIT);
  }
  if (rc == 0) rc = unit_open(unit, path, us, ua, formatted);
  if (rc != 0) {
    if (report) wrtmsg(228, "openf5", Msg().sev(severity).I(1, rc).S(1, path).S(2, std::strerror(rc)));
    return 4;
  }
  return 0;
}

void announce(int unit, std::string_view status, std::string_view access, const std::string& shown, int msglev) {
  if (msglev >= 3) wrtmsg(224, "openf5", Msg().I(1, unit).S(1, status).S(2, access).S(3, shown));
}

// Decompressed copies made by `openfz`, by the expanded plain name they stand
// for.  `rmfz` removes a copy only while it is still the file that was made:
// the copy is held open (so that its inode number cannot pass to another file)
// for up to MAX_HELD copies; beyond that its size and times identify it too.
constexpr int MAX_HELD = 64;
struct Copy {
  std::string path;
  struct stat id;
  int fd;  // -1 when not held
};
std::unordered_map<std::string, Copy>& copies() {
  static std::unordered_map<std::string, Copy> c;
  return c;
}
int held_copies = 0;

void forget_copy(std::unordered_map<std::string, Copy>::iterator it) {
  if (it->second.fd >= 0) {
    ::close(it->second.fd);
    --held_copies;
  }
  copies().erase(it);
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True while the file at the copy's path is the copy that was made.
bool is_our_copy(const Copy& c) {
  struct stat st;
  if (::lstat(c.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_dev != c.id.st_dev || st.st_ino != c.id.st_ino) return false;
  if (c.fd >= 0) return true;
  return st.st_size == c.id.st_size && same_time(st.st_mtim, c.id.st_mtim) && same_time(st.st_ctim, c.id.st_ctim);
}

// Records the copy at `path` made for the plain name `key`; false when it is gone.
bool remember_copy(const std::string& key, const std::string& path) {
  auto& c = copies();
  auto old = c.find(key);
  if (old != c.end()) forget_copy(old);
  Copy copy{path, {}, -1};
  if (held_copies < MAX_HELD) copy.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int rc = copy.fd >= 0 ? ::fstat(copy.fd, &copy.id) : ::lstat(path.c_str(), &copy.id);
  if (rc != 0) {
    if (copy.fd >= 0) ::close(copy.fd);
    return false;
  }
  if (copy.fd >= 0) ++held_copies;
  c.emplace(key, std::move(copy));
  return true;
}

// A new empty file from the template (…XXXXXX), locked while it is open (a
// later run leaves a locked temporary alone); -1 on failure.
int make_temp(std::string& tmpl) {
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) { /* no locks here: never cleaned then */ }
  return fd;
}

// Runs gzip -d -c on `zpath` with its output on `fd`; true when gzip exits 0.
bool run_gzip(const std::string& zpath, int fd) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::dup2(fd, 1) < 0) ::_exit(127);
    if (fd != 1) ::close(fd);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0 && in != 0) {
      ::dup2(in, 0);
      ::close(in);
    }
    char* argv[] = {const_cast<char*>("gzip"), const_cast<char*>("-d"), const_cast<char*>("-c"),
                    const_cast<char*>("--"), const_cast<char*>(zpath.c_str()), nullptr};
    ::execvp("gzip", argv);
    ::_exit(127);
  }
  int wstatus = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &wstatus, 0);
  } while (r < 0 && errno == EINTR);
  return r == pid && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
}

// Splits a ":"-separated search list into at most MAX_SEARCH_LIST fields of
// `elem_len` characters; no field at all counts as one blank field.
std::vector<std::string> split_search_list(std::string_view list, size_t elem_len, std::string_view limit_name) {
  const std::string_view t = trim(list);
  const size_t n = static_cast<size_t>(std::count(t.begin(), t.end(), ':')) + 1;
  if (n > static_cast<size_t>(MAX_SEARCH_LIST)) {
    wrtmsg(223, "fullfn", Msg().sev(1).I(1, static_cast<int>(std::min<size_t>(n, INT32_MAX))).I(2, MAX_SEARCH_LIST).S(1, limit_name));
    stop_error();
  }
  std::vector<std::string> fields(n);
  const int got = str_sn5(list, fields, ':', elem_len);
  fields.resize(static_cast<size_t>(got));
  if (fields.empty()) fields.emplace_back();
  return fields;
}

// Keeps the std::string size of an in/out name when the new text is shorter.
void assign_keep_size(std::string& name, const std::string& text) {
  const size_t n = name.size();
  name = text;
  if (name.size() < n) name.resize(n, ' ');
}

}  // namespace

std::string add_z_suffix(std::string_view name) {
  std::string s(trim(name));
  if (!ends_with_z(s)) s += ".Z";
  return s;
}

std::string strip_z_suffix(std::string_view name) {
  std::string s(trim(name));
  if (ends_with_z(s)) s.resize(s.size() - 2);
  return s;
}

std::string expand_env(std::string_view name) {
  std::string s(trim(name));
  check_name_length(s.size());
  expand_phase(s, "${", '}', name);
  expand_phase(s, "$(", ')', name);
  return s;
}

bool filexs(std::string_view name) { return path_exists(expand_env(adjusted(name))); }

bool is_regular_file(std::string_view name) {
  const std::string path = expand_env(adjusted(name));
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int delete_file(std::string_view name) {
  const std::string path = expand_env(adjusted(name));
  if (path.empty()) return 0;
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

int openf5(int unit, std::string_view name, std::string_view status, std::string_view access,
           std::string_view form, int msglev, int severity) {
  std::string shown = adjusted(name);
  if (shown.empty()) shown = "fort." + std::to_string(unit);
  announce(unit, status, access, shown, msglev);
  return open_expanded(unit, expand_env(shown), status, access, form, msglev, severity);
}

int decompress_z(std::string_view name, int& compressed, std::string& plain,
                 std::optional<struct stat>* plain_status) {
  const std::string nm = adjusted(name);
  plain = expand_env(strip_z_suffix(nm));
  if (nm.empty()) return 0;
  struct stat st;
  if (path_exists(plain, &st)) {
    compressed = 0;
    if (plain_status) *plain_status = st;
    return 0;
  }
  const std::string zpath = expand_env(add_z_suffix(nm));
  if (!path_exists(zpath)) return 0;

  // A new file beside the target, or in TMPDIR when that directory takes none.
  std::string tmp = file_dirname(plain) + ".trvz-XXXXXX";
  int fd = make_temp(tmp);
  const bool beside = fd >= 0;
  if (!beside) {
    const char* t = std::getenv("TMPDIR");
    std::string dir = t && *t ? t : "/tmp";
    if (dir.back() != '/') dir += '/';
    tmp = dir + "trvz-XXXXXX";
    fd = make_temp(tmp);
    if (fd < 0) return 1;
  } else {
    // A copy beside the file gets the permissions a new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) { /* keeps the private mode */ }
  }
  const bool ok = run_gzip(zpath, fd);
  ::close(fd);
  if (!ok) {
    ::unlink(tmp.c_str());
    return 1;
  }
  std::string copy = tmp;
  if (beside) {
    // Into place without replacing a file that appeared meanwhile.
    if (::link(tmp.c_str(), plain.c_str()) == 0) {
      ::unlink(tmp.c_str());
    } else if (errno == EEXIST) {
      ::unlink(tmp.c_str());
      compressed = 0;
      return 0;
    } else if (::rename(tmp.c_str(), plain.c_str()) != 0) {
      ::unlink(tmp.c_str());
      return 1;
    }
    copy = plain;
  }
  if (!remember_copy(plain, copy)) return 1;
  compressed = 1;
  plain = copy;
  return 0;
}

int openfz(int unit, std::string_view name, std::string_view status, std::string_view access,
           std::string_view form, int msglev, int severity, int& compressed) {
  const std::string nm = adjusted(name);
  if (nm.empty()) return openf5(unit, name, status, access, form, msglev, severity);
  std::string path;
  // The plain file's status, when it is there, serves the opening too.
  std::optional<struct stat> st;
  if (decompress_z(nm, compressed, path, &st) != 0) {
    if (report_failures(msglev)) wrtmsg(228, "openfz",
                                           Msg().sev(severity).S(1, expand_env(add_z_suffix(nm))).S(2, "decompression failed"));
    return 4;
  }
  announce(unit, status, access, strip_z_suffix(nm), msglev);
  return open_expanded(unit, path, status, access, form, msglev, severity, st ? &*st : nullptr);
}

void open_text_file(int unit, std::string_view name, std::string_view status) {
  openf5(unit, name, status, "SEQUENTIAL", "FORMATTED", 3, 1);
}

void rmfz(std::string_view name, int compressed) {
  if (compressed == 0) return;
  const std::string nm = adjusted(name);
  if (nm.empty()) return;
  auto& c = copies();
  auto it = c.find(expand_env(strip_z_suffix(nm)));
  if (it == c.end()) return;
  if (is_our_copy(it->second)) ::unlink(it->second.path.c_str());
  forget_copy(it);
}

// Candidates, in order: the name, name.Z, "pdb" + name, "pdb" + name.Z; then
// for each directory (none for a name beginning with "/") and each extension:
// dir/name + ext, that + ".Z", dir/pdb + name + ext, that + ".Z".
std::string fullfn(std::string_view dirs, std::string_view name, std::string_view exts, int& notfound,
                   int& compressed, int stop, int verbose) {
  const std::string nm = adjusted(name);
  compressed = 0;
  notfound = 0;
  std::string last;
  auto found = [&](std::string cand, int z) {
    compressed = z;
    last = std::move(cand);
    if (verbose == 1) wrtmsg(229, "fullfn", Msg().S(1, last));
    return filexs(last);
  };
  if (found(nm, 0) || found(nm + ".Z", 1) || found("pdb" + nm, 0) || found("pdb" + nm + ".Z", 1)) return last;
  const std::vector<std::string> dlist =
      !nm.empty() && nm[0] == '/' ? std::vector<std::string>(1) : split_search_list(dirs, FNAME_LEN, "MAXDIR");
  const std::vector<std::string> elist = split_search_list(exts, 20, "MAXEXT");
  for (const std::string& d : dlist) {
    std::string dir(trim(d));
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const std::string base = dir + nm;
    const std::string pbase = dir + "pdb" + nm;
    for (const std::string& e : elist) {
      const std::string_view ext = trim(e);
      std::string c1 = base;
      c1 += ext;
      std::string c2 = pbase;
      c2 += ext;
      if (found(c1, 0) || found(c1 + ".Z", 1) || found(c2, 0) || found(c2 + ".Z", 1)) return last;
    }
  }
  if (stop == 1) {
    wrtmsg(230, "fullfn", Msg().S(1, nm).S(2, trim(dirs)).S(3, trim(exts)));
    stop_error();
  }
  notfound = 1;
  return last;
}

void gennam2(std::string_view root, std::string_view id, std::string_view default_id, int n1, int n2,
             std::string& name, std::string_view ext) {
  if (!has_keyword(name, "DEFAULT")) return;
  std::string s(trim(root));
  s += has_keyword(id, "DEFAULT") ? trim(default_id) : trim(id);
  const size_t need = s.size() + 8 + static_cast<size_t>(len_trim(ext));
  if (need > static_cast<size_t>(FNAME_LEN))
    wrtmsg(223, "gennam2", Msg().I(1, static_cast<int>(std::min<size_t>(need, INT32_MAX))).I(2, FNAME_LEN).S(1, "LEN(FNAME)"));
  for (int v : {n1, n2}) {
    std::string num = fmt_string("(i4)", {It(v)});
    num.resize(4, ' ');
    for (char& c : num) {
      if (c != ' ') break;
      c = '0';
    }
    s += num;
  }
  s += trim(ext);
  if (s.size() > static_cast<size_t>(FNAME_LEN)) s.resize(static_cast<size_t>(FNAME_LEN));
  assign_keep_size(name, s);
}

void addpath(std::string_view dir, std::string& name) {
  const std::string_view d = trim(dir);
  if (d.empty()) return;
  const std::string_view nm = trim(name);
  std::string s(d);
  if (d.back() != '/' && (nm.empty() || nm[0] != '/')) s += '/';
  s += nm;
  assign_keep_size(name, s);
}

void add_slash(std::string& dir) {
  const std::string_view d = trim(dir);
  if (d.empty() || d.back() == '/') return;
  std::string s(d);
  s += '/';
  assign_keep_size(dir, s);
}

std::string dattim() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm lt;
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &lt);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d  %02d:%02d:%02d.%03d", lt.tm_year + 1900, lt.tm_mon + 1,
                lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  return std::string(buf, 24);
}

}  // namespace trv
