// The run's identity and its single end: `finish`.
#pragma once

#include <string>
#include <string_view>

namespace trv {

// The identity of the run.
namespace run_context {
extern std::string script_argument;  // as given, or "(stdin)"
extern std::string job_name;         // argument less ".top", or "(stdin)"
extern std::string start_stamp;      // dattim at start (24 characters)
extern float start_cpu;              // process CPU seconds at start
extern float last_mark_cpu;          // CPU seconds of the last time mark (start at first)
extern std::string library_dir;      // LIB_TREVANIX + "/"
extern std::string binary_dir;       // BIN_TREVANIX + "/"
extern std::string library_prefix;   // value of ${LIB} and $(LIB)
extern std::string topini_path;      // library_dir + "top.ini"
}  // namespace run_context

extern const char* const PROGRAM_SHORT_NAME;  // "trv"
extern const char* const RELEASE_TAG;         // "100"

// Ends the run: the end-of-run report, the log closed, the process ended with
// `status`.  Never returns.
[[noreturn]] void finish(int status);
[[noreturn]] void stop_error();   // finish(1)
[[noreturn]] void stop_normal();  // finish(0), or finish(1) when ERROR_STATUS is 1 or more
// Ends the process with `status`.  Goes through the exit hook when one is set.
[[noreturn]] void exit_status(int status);

// From here on, an allocation failure that nothing catches (std::bad_alloc,
// std::length_error) ends the run as an error: message 828, the log completed,
// exit status 1; and the shared arrays may hold at most three quarters of the
// machine's physical memory (`array_bytes_limit`), beyond which their
// allocations fail.
void handle_allocation_failures();

// Tests intercept the end of a run here: the hook is called with the exit
// status instead of ending the process and must not return (a test hook throws).
using ExitHook = void (*)(int status);
void set_exit_hook(ExitHook hook);
// The memory total that `finish` writes first comes from the shared data
// (data/memory_report.h); the program connects it at start-up.
using MemoryTotalReport = void (*)(int level, std::string_view routine);
void set_memory_total_report(MemoryTotalReport report);

}  // namespace trv
