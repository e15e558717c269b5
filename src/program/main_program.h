// Program entry, start-up and the statement driver.
#pragma once

#include <string>
#include <string_view>

namespace trv {

// The process entry; never returns.  One argument: the script, or "-" for
// standard input; "--help" or "-h" writes the usage line on standard output
// (exit status 0); any other argument starting with "-" writes it on standard
// error (exit status 1); neither makes a log file.
[[noreturn]] void main_program(int argc, char** argv);
// Writes "usage: trv100 script[.top]" and an empty line; exit status 1.
[[noreturn]] void usage();
// Connects the layers above the language to it: the command actions and their
// pre-step to the executor, the memory total to the end of the run.
void connect_layers();
// Start-up before the command line is examined: start time and stamp, the
// library list, the message file, the empty variable store with the three
// bootstrap variables (6 output control, 7 STOP_ON_ERROR, 8 ERROR_STATUS).
void trevanix_init();
// Names the job from the script argument and connects unit 6: standard output
// for "-" (the script then comes from standard input), else the log file
// <job>.log, which replaces any earlier one.
void set_job(std::string_view argument);
// The start of a settings-file driver: `trevanix_init`; "--help" or "-h"
// writes `usage_text` on standard output and ends with status 0; any other
// argument count than one writes its first line on standard error and ends
// with status 1; otherwise the job is named from the settings file and every
// error message also goes to standard error.
void start_driver(int argc, char** argv, std::string_view usage_text);
// Loads the vocabulary and the library data and writes the banner.
void read_libraries();
// Reads, compiles and runs the script.
void run_script();
// The normal end of the run (exit status 0).
[[noreturn]] void finish_run();

// The job name of a script argument: the argument less a final ".top"
// (case-sensitive), or the whole argument.
std::string job_name_of(std::string_view argument);

}  // namespace trv
