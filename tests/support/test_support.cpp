/*
 * Turns the end of a run into a RunEnded exception, keeps a snapshot of the shipped message table
 * so it can be put back after a test loads its own, and builds the bootstrap error-status
 * variables. Output on unit 6 is sent to a per-process temporary file, and logged_messages parses
 * that text into message entries, which the counting and position helpers build on. capture_log
 * must come before take_log, since both use the path it stores. Scratch directories sit under one
 * root per process that is removed at exit, and small helpers read and write files, probe python3
 * and run shell commands.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include <unistd.h>

#include "libfiles/restyp_reader.h"
#include "program/main_program.h"
#include "shell/run.h"
#include "shell/messages.h"
#include "shell/library_list.h"
#include "top/top_vars.h"
#include "shell/units.h"
#include "program/sanitizer_options.h"

namespace trv_test {

namespace {
// Installed as the exit hook, so a run's end throws its status instead of ending the process; it
// always throws, which keeps [[noreturn]] true.
[[noreturn]] void throwing_hook(int status) { throw RunEnded{status}; }
// Set by capture_log and read by take_log.
std::string capture_path;

// The message table as the shipped message file left it.
struct ShippedMessages {
  std::string file;
  std::string pool;
  std::vector<int> level, stop_flag, start, length;
};
ShippedMessages shipped;

// Copies all MAX_MESSAGES + 1 entries, index 0 included.
std::vector<int> copy_of(const int (&a)[trv::MAX_MESSAGES + 1]) { return std::vector<int>(std::begin(a), std::end(a)); }
// The four-iterator std::equal also demands equal lengths, so an empty snapshot never matches.
bool same(const std::vector<int>& v, const int (&a)[trv::MAX_MESSAGES + 1]) {
  return std::equal(v.begin(), v.end(), std::begin(a), std::end(a));
}

// Reads the file named in shipped.file first, then snapshots the table it produced, so later calls
// can tell whether a test has replaced it.
void read_shipped_messages() {
  namespace mt = trv::message_table;
  trv::rdmsg(6, 11, shipped.file);
  shipped.pool = mt::pool;
  shipped.level = copy_of(mt::level);
  shipped.stop_flag = copy_of(mt::stop_flag);
  shipped.start = copy_of(mt::start);
  shipped.length = copy_of(mt::length);
}

bool shipped_messages_loaded() {
  namespace mt = trv::message_table;
  return mt::pool == shipped.pool && same(shipped.level, mt::level) && same(shipped.stop_flag, mt::stop_flag) &&
         same(shipped.start, mt::start) && same(shipped.length, mt::length);
}
}  // namespace

void init_run_once() {
  // The hook and the layer connection are set on every call; only the library list and first
  // message read happen once.
  static bool done = false;
  trv::set_exit_hook(&throwing_hook);
  trv::connect_layers();
  if (!done) {
    done = true;
    // The library list (LIBS_LIB100, else the build tree's) names the shipped
    // messages; a test may read another list later, so the name is kept.
    trv::inienv();
    shipped.file = trv::library_list::MESSAGES_LIB;
    // Trims the blank padding of the fixed-length name, e.g. "msg.lib   " becomes "msg.lib"; an
    // all-blank name becomes empty, because npos + 1 wraps to 0.
    shipped.file.erase(shipped.file.find_last_not_of(' ') + 1);
    read_shipped_messages();
  } else if (!shipped_messages_loaded()) {
    read_shipped_messages();
  }
}

void make_status_variables(int stop_on_error) {
  trv::init_var_store();
  set_int_var(6, {1, 1, 1, 1, 1});
  set_int_var(7, {stop_on_error});
  set_int_var(8, {0});
}

void fresh_status(int stop_on_error) {
  init_run_once();
  make_status_variables(stop_on_error);
}

int error_status() { return trv::ivar(trv::var::ERROR_STATUS); }

// Sizes variable n to the number of values and stores them from index 1.
void set_int_var(int n, std::initializer_list<int> values) {
  trv::new_intvar(trv::vars::ints, n, static_cast<int>(values.size()));
  int k = 1;
  for (int v : values) trv::ivar(trv::TopVarId<int>{n}, k++) = v;
}

void set_str_var(int n, const std::string& value) {
  trv::new_strvar(trv::vars::strs, n, 1);
  trv::set_strval(trv::vars::strs.dat(n), 1, value, "test");
}

bool log_starts_with_message(const std::string& log, int number, const char* routine, const trv::Msg& args) {
  // rfind at position 0 tests for a prefix; the appended newline makes it match a whole line only.
  return log.rfind(trv::format_message(number, routine, args) + "\n", 0) == 0;
}

std::vector<LoggedMessage> logged_messages(const std::string& log) {
  std::vector<LoggedMessage> out;
  size_t p = 0;
  while (p < log.size()) {
    size_t q = log.find('\n', p);
    if (q == std::string::npos) q = log.size();
    const std::string_view line = std::string_view(log).substr(p, q - p);
    const size_t start = p;
    // On a last line without a newline, p passes the end and the loop stops.
    p = q + 1;
    // "routine" (7) "_223" (4) marker ('_', 'W' or 'E') ">".
    if (line.size() < 13 || line[12] != '>' || (line[11] != '_' && line[11] != 'W' && line[11] != 'E')) continue;
    int value = 0;
    bool digits = false, ok = true;
    // Leading underscores are padding, after which only digits are allowed: "_223" gives 223,
    // while "2_23" or "____" rejects the line.
    for (char c : line.substr(7, 4)) {
      if (c == '_' && !digits) continue;
      if (c < '0' || c > '9') { ok = false; break; }
      digits = true;
      value = value * 10 + (c - '0');
    }
    if (!ok || !digits) continue;
    std::string routine(line.substr(0, 7));
    while (!routine.empty() && routine.back() == '_') routine.pop_back();
    out.push_back({routine, value, start});
  }
  return out;
}

std::vector<int> message_numbers(const std::string& log) {
  std::vector<int> v;
  for (const LoggedMessage& m : logged_messages(log)) v.push_back(m.number);
  return v;
}

int count_message(const std::string& log, int number) {
  int n = 0;
  for (const LoggedMessage& m : logged_messages(log)) n += m.number == number;
  return n;
}

size_t message_pos(const std::string& log, int number) {
  for (const LoggedMessage& m : logged_messages(log))
    if (m.number == number) return m.pos;
  return std::string::npos;
}

bool has_message(const std::string& log, int number) { return message_pos(log, number) != std::string::npos; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string lib_file(const std::string& name) { return std::string(TRV_SOURCE_DIR) + "/lib/" + name; }

std::string pdb_data_file(const std::string& name) { return std::string(TRV_SOURCE_DIR) + "/tests/data/pdb/" + name; }

void read_residue_types() {
  capture_log();
  trv::read_restyp_lib(11, lib_file("restyp.lib"));
  take_log();
}

// Each test process has its own scratch root (tests run in parallel), removed
// when the process ends.
std::filesystem::path scratch_root() {
  // The cleanup is registered on the first call only; it calls scratch_root again, which then
  // yields the same path.
  static const bool registered = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_root(), ec);
    });
    return true;
  }();
  (void)registered;
  // E.g. process 4242 gets test_tmp/p4242, so parallel test processes never share files.
  std::string leaf = "p";
  leaf += std::to_string(getpid());
  return std::filesystem::path(TRV_BINARY_DIR) / "test_tmp" / leaf;
}

std::string temp_dir(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path p = scratch_root() / name;
  std::error_code ec;
  // Errors are ignored, so a leftover directory is emptied and reused.
  fs::remove_all(p, ec);
  fs::create_directories(p, ec);
  return p.string();
}

void capture_log() {
  capture_path = temp_dir("capture") + "/unit6.txt";  // temp_dir is per process
  // Replace status makes each capture start from an empty file.
  trv::unit_open(6, capture_path, trv::UnitStatus::Replace, trv::UnitAccess::Sequential, true);
}

std::string take_log() {
  trv::unit_close(6);
  return read_file(capture_path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool python_has(const std::string& module) {
  // Without an executable interpreter the answer is false before any import is tried.
  if (std::system("test -x /usr/bin/python3") != 0) return false;
  std::string cmd = "/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string python_lacks(std::initializer_list<const char*> modules) {
  for (const char* m : modules)
    if (!python_has(m)) return m;
  return "";
}

std::string first_missing_file(const std::vector<std::string>& paths) {
  for (const std::string& p : paths)
    if (!std::filesystem::is_regular_file(p) || !std::ifstream(p).good()) return p;
  return "";
}

std::string run_capture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  // If popen fails, the output is empty and the status is -1.
  if (!p) { if (status) *status = -1; return out; }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // This is pclose's raw wait status, which is not decoded into an exit code.
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

}  // namespace trv_test
