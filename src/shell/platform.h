// The platform layer: process CPU time, child processes, build constants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

// Process CPU time in seconds (user + system), from times().
float cpu_seconds();
// The 30-character build time stamp, blank-padded.
std::string compile_date();

// The machine's physical memory in bytes; 0 when the system does not tell.
int64_t physical_memory_bytes();

// Splits `text` at every blank into words (two adjacent blanks give an empty
// word).  False when memory runs out (`words` is then empty).
bool split_argv(std::string_view text, std::vector<std::string>& words);

// Gives the heap a reserve on large pages: the break is moved to a 2 MB
// boundary, the heap grows from there in steps of `HEAP_RESERVE` bytes, and
// that first reserve is advised for transparent huge pages (the first 2 MB
// at once), so that the heap's fresh memory costs one fault each 2 MB rather
// than one each 4 KB page.  Does nothing where the C library or the system
// offers no such control (or under a sanitizer, whose allocator is its own);
// where huge pages are not on, the heap only grows in larger steps.  Called
// once, first thing at start-up.
void prepare_heap();

// The host as "uname -rnsm" prints it: system name, node name, release and
// machine, separated by one blank; blank when the system does not say.
std::string host_description();

// Runs `command` (split at blanks; the first word names a program found on the
// search path; no shell is involved) in a child process and captures the first
// line of its standard output into `buffer`, which becomes `buffer_len`
// characters, blank-padded.  The whole output is read (what does not fit is
// discarded), so a child that writes much cannot block.  Result: 0 success,
// 1 no pipe, 2 no child process, 3 no memory for the argument vector, 4 the
// child ended with a non-zero wait status (also when it could not be started).
int run_command_output(std::string_view command, std::string& buffer, size_t buffer_len);
// The same; a second entry that only forwards.
int run_command_output_entry(std::string_view command, std::string& buffer, size_t buffer_len);

}  // namespace trv
