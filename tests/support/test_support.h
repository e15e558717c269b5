// Helpers for the unit tests: the end of a run becomes an exception the test
// can catch, and unit 6 can be captured into a string.
#pragma once

#include <string>

namespace trv_test {

// Thrown by the exit hook instead of ending the process.
struct RunEnded {
  int status;
};

// Installs the exit hook and, the first time, reads the library list and the
// shipped message file (the TOP variable store is left alone; tests that need
// the bootstrap variables call trv::trevanix_init()).  Safe to call more than
// once; call it first in every test that may end a run.
void init_run_once();

// Connects unit 6 to a fresh temporary file; `take_log` closes it and returns
// everything written since.
void capture_log();
std::string take_log();

// A fresh empty directory under the build tree's test area.
std::string temp_dir(const std::string& name);

// Whole file as text; "" when missing.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// True when /usr/bin/python3 can import `module`.
bool python_has(const std::string& module);
// Runs a shell command line (tests only) and returns its standard output.
std::string run_capture(const std::string& cmd, int* status = nullptr);

}  // namespace trv_test
