// Shared set-up of the interpreter tests: a small vocabulary file and scripts
// written into a scratch directory.
#pragma once

#include <string>
#include <vector>

namespace interp_test {

// Commands 1-20 and 31, and keywords of every type (fixed and free counts).
extern const char* const TEST_VOCABULARY;

// Starts a test: the run's start-up (once), the shipped messages, unit 6
// captured, the vocabulary read from a scratch file (library directory "/L",
// job "job"), an empty program, STOP_ON_ERROR raised to `stop_on_error` so
// that errors do not end the run unless a test wants them to.
void start(int stop_on_error = 99, const std::string& vocabulary = TEST_VOCABULARY);
// The log written since `start` (unit 6 is captured again afterwards).
std::string log();

// Writes `text` into `dir/name` and returns the path.
std::string write_script(const std::string& dir, const std::string& name, const std::string& text);
// Reads the script at `path` with getprog (and compiles it when asked).
void read_program(const std::string& path, bool compile_too = false);

// Statement i of the program without its trailing blanks.
std::string statement(int i);
// Values of a variable by type and number, as text ("ON"/"OFF" for logicals,
// strings without trailing blanks).
std::vector<std::string> values_of(int type, int number);

}  // namespace interp_test
