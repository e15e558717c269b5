// Helpers for the unit tests: the end of a run becomes an exception the test
// can catch, and unit 6 can be captured into a string.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "shell/messages.h"

namespace trv_test {

// Thrown by the exit hook instead of ending the process.
struct RunEnded {
  int status;
};

// Installs the exit hook, reads the library list the first time, and makes
// sure the message table holds the shipped message file (read again when a
// test before has read a message file of its own).  The TOP variable store is
// left alone: see make_status_variables, or trv::trevanix_init().  Safe to
// call more than once; call it first in every test that may end a run.
void init_run_once();

// A fresh TOP variable store holding only the bootstrap variables of the
// error status: OUTPUT_CONTROL (6; five values, all 1), STOP_ON_ERROR (7) and
// ERROR_STATUS (8, 0).
void make_status_variables(int stop_on_error);
// The start of a test that gives messages: init_run_once, then
// make_status_variables (99: every error lets the run go on).
void fresh_status(int stop_on_error = 99);
// ERROR_STATUS.
int error_status();
// Defines integer variable n (or string variable n) with the given values.
void set_int_var(int n, std::initializer_list<int> values);
void set_str_var(int n, const std::string& value);

// True when `log` begins with the line of message `number` of `routine` with
// the values `args`, as the loaded message table gives it.
bool log_starts_with_message(const std::string& log, int number, const char* routine,
                             const trv::Msg& args = trv::Msg());

// One message line of a log: the routine (columns 1-7, "_" padding removed),
// the number (columns 8-11) and where the line starts.
struct LoggedMessage {
  std::string routine;
  int number;
  size_t pos;
};
// The message lines of a log, in order (continuation lines and other output
// are passed over).
std::vector<LoggedMessage> logged_messages(const std::string& log);
// Their numbers, in order.
std::vector<int> message_numbers(const std::string& log);
// How many lines of message `number` the log has.
int count_message(const std::string& log, int number);
// Where the first line of message `number` starts; npos when there is none.
size_t message_pos(const std::string& log, int number);
bool has_message(const std::string& log, int number);

// Connects unit 6 to a fresh temporary file; `take_log` closes it and returns
// everything written since.
void capture_log();
std::string take_log();

// Runs f with unit 6 captured; returns what it wrote.
template <class F>
std::string logged(F&& f) {
  capture_log();
  f();
  return take_log();
}

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// A file of the shipped library directory (lib/ of the source tree).
std::string lib_file(const std::string& name);
// A PDB entry of the tests' data (tests/data/pdb/ of the source tree).
std::string pdb_data_file(const std::string& name);
// Reads the shipped residue-type library (what it writes is dropped).
void read_residue_types();

// A fresh empty directory under the build tree's test area.
std::string temp_dir(const std::string& name);

// Whole file as text; "" when missing.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// True when /usr/bin/python3 can import `module`.
bool python_has(const std::string& module);
// The first module of `modules` that /usr/bin/python3 cannot import; "" when it
// has them all.
std::string python_lacks(std::initializer_list<const char*> modules);
// The first of `paths` that is not a readable file; "" when every one is.
std::string first_missing_file(const std::vector<std::string>& paths);
// Runs a shell command line (tests only) and returns its standard output.
std::string run_capture(const std::string& cmd, int* status = nullptr);

}  // namespace trv_test
