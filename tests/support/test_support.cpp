#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "shell/run.h"
#include "shell/messages.h"
#include "shell/top_trv.h"
#include "shell/units.h"

namespace trv_test {

namespace {
[[noreturn]] void throwing_hook(int status) { throw RunEnded{status}; }
std::string capture_path;
}  // namespace

void init_run_once() {
  static bool done = false;
  trv::set_exit_hook(&throwing_hook);
  if (done) return;
  done = true;
  // The library list (LIBS_LIB100, else the build tree's) and the shipped
  // messages.  The TOP variable store is left as it is: a test that needs the
  // bootstrap variables calls trv::trevanix_init().
  trv::inienv();
  std::string messages = trv::library_list::MESSAGES_LIB;
  messages.erase(messages.find_last_not_of(' ') + 1);
  trv::rdmsg(6, 11, messages);
}

// Each test process has its own scratch root (tests run in parallel), removed
// when the process ends.
std::filesystem::path scratch_root() {
  static const bool registered = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_root(), ec);
    });
    return true;
  }();
  (void)registered;
  return std::filesystem::path(TRV_BINARY_DIR) / "test_tmp" / ("p" + std::to_string(getpid()));
}

std::string temp_dir(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path p = scratch_root() / name;
  std::error_code ec;
  fs::remove_all(p, ec);
  fs::create_directories(p, ec);
  return p.string();
}

void capture_log() {
  capture_path = temp_dir("capture") + "/unit6.txt";  // temp_dir is per process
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
  if (std::system("test -x /usr/bin/python3") != 0) return false;
  std::string cmd = "/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string run_capture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) { if (status) *status = -1; return out; }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

}  // namespace trv_test
