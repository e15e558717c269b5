#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "shell/run.h"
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
}

std::string temp_dir(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path p = fs::path(TRV_BINARY_DIR) / "test_tmp" / name;
  std::error_code ec;
  fs::remove_all(p, ec);
  fs::create_directories(p, ec);
  return p.string();
}

void capture_log() {
  // One file per process: ctest runs the tests of a folder in parallel processes.
  capture_path = temp_dir("capture_" + std::to_string(::getpid())) + "/unit6.txt";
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
