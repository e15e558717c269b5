// Writing output files: the one checked, safe way every writer of the program
// creates or replaces a file.
//
//   if (open_output(unit, name) != 0) return;      // message 228 already given
//   fmt_write(unit, ...);  unit_write_record(unit, ...);  // as for any unit
//   if (close_output(unit) != 0) return;           // message 228 already given
//   wrtmsg(568, ...);                              // only now: "Written"
//
// What it guarantees:
//  - A regular file (new or existing) is written beside its target, under a
//    temporary name in the same directory, and renamed over the target only
//    by a successful `close_output`.  Until then the old file is untouched;
//    after a failure it is exactly as it was and no temporary is left.  The
//    new file keeps the old file's permission bits (a new file gets 0666 less
//    the umask).
//  - A symbolic link is followed: the file it names is replaced, the link stays.
//  - A target that is not a regular file (a device, a pipe) is written in
//    place; so is an APPEND output (records added at the end).
//  - An existing file the user may not write is refused, as is a directory.
//  - Every write, flush and close is checked: the unit keeps the first failure
//    and `close_output` reports it.  Writers need not test each record.
//  - A failure is message 228 naming the file and the system's reason, with
//    the severity given (default 1: the error status is raised and, at the
//    default settings, the run ends with exit status 1).
//  - A writer that finds a fault of its own half way calls `discard_output`:
//    the temporary goes, the old file stays.
//  - Before a file is opened, the temporaries of that file name that runs
//    killed while writing it left beside it are removed (message 829): only
//    those whose writer has ended (no program holds them locked) and that
//    have not changed for a while; another live run's temporary stays.
//  - An output still open when the run ends is discarded, unless it was opened
//    with `keep_at_end` (the script's own user files), which is then closed as
//    by `close_output` when its writes succeeded.
// The name is expanded like every file name (`expand_env`); a blank name is
// "fort.<unit>".  With message level 3 or more the opening is announced
// (message 224), as `openf5` does.
#pragma once

#include <string>
#include <string_view>

namespace trv {

struct OutputOptions {
  bool formatted = true;     // text records (false: unformatted records)
  bool append = false;       // add to the end of the file, in place
  bool keep_at_end = false;  // committed at the end of the run when still open
  int msglev = 3;            // 3 or more: announce the opening (message 224)
  int severity = 1;          // severity of message 228
  std::string_view status = "UNKNOWN";  // the status word the announcement shows
};

// Connects `unit` to a new output for `name`.  Returns 0, or the system's
// error number after message 228 (at message levels 1 and more).
int open_output(int unit, std::string_view name, const OutputOptions& options = OutputOptions());
// Completes the output of `unit`: checked flush and close, then the rename
// over the target.  Returns 0, or the system's error number after message
// 228 with `severity` (the old file then stays as it was).
int close_output(int unit, int severity = 1);
// Abandons the output of `unit`: nothing of it reaches the target.
void discard_output(int unit);
// Removes the temporaries of the file `path` (expanded) that runs killed while
// writing it left behind, message 829 (routine `routine`) for each.
// `open_output` does it; a file written otherwise calls it before writing.
void remove_stale_temporaries_of(const std::string& path, std::string_view routine);
// Refuses the output `name` before it is opened, for a reason the writer
// found itself (a number its format cannot hold): message 228 naming the file
// and the reason, with `severity`.
// End of the run: every output kept open until then (`keep_at_end`) is
// completed with `close_output` (228 with severity 1 on failure); returns the
// number that failed.
int close_kept_outputs();

void output_refused(std::string_view name, std::string_view reason, int severity = 1);

}  // namespace trv
