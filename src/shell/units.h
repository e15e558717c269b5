// The unit table: every file of the run is addressed by a unit number, with the
// semantics the program's readers and writers rely on:
//  - unit 6 is standard output until a file is connected to it (the log);
//  - unit 5 is standard input when the script comes from "-";
//  - opening a unit that is connected closes it first;
//  - a sequential write leaves nothing of an older, longer file behind
//    (the file is cut at the position of the first write after an open);
//  - text records end with a line feed; a carriage return before the line feed
//    is dropped on input;
//  - unformatted records are framed by 32-bit little-endian byte counts.
// This is the low-level layer; `openf5`/`openfz` (file services) add the status
// words, name expansion and messages on top of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

namespace trv {

enum class UnitStatus { Old, New, Unknown, Replace, Scratch };
enum class UnitAccess { Sequential, Append };

// Connects `unit` to `path`.  Returns 0 on success or the errno of the failure.
// Status Old/Unknown open an existing file positioned at its start (Unknown
// creates a missing one); New and Replace create or empty it; Append positions
// at the end.  The caller checks existence rules (OLD/NEW) before calling.
int unit_open(int unit, const std::string& path, UnitStatus status, UnitAccess access, bool formatted);
// A file opened with `unit_open` and written as well as read (the script's own
// files) is written through a copy: the first write copies what precedes the
// position (the whole file when appending) into a temporary beside the file,
// and the unit goes on in the copy.  The copy replaces the file when the unit
// is completed (`unit_close_output`, `unit_close`, or at the end of the run);
// until then, and after a failure or a kill, the file stays as it was.  A
// unit that is only read never copies anything.  No effect on a device.
void unit_write_through_copy(int unit);
// Removes from `dir` ("" for the current directory) the temporaries of
// outputs and decompressed copies that runs killed while writing them left
// behind: only files named as the program names its temporaries, owned by
// the user, unchanged for `min_age_seconds` and held by no running program
// (each is locked while it is written).  Returns the paths removed.
std::vector<std::string> unit_remove_stale_temporaries(const std::string& dir, long min_age_seconds);
// The same for the temporaries of one file, in its directory (the directory
// of the file a symbolic link names): those a write of `path` would have made.
// A directory is looked through once per run, at the first call for a file
// in it; later calls check the temporaries found then.
std::vector<std::string> unit_remove_stale_temporaries_of(const std::string& path, long min_age_seconds);
// Seconds a temporary of another run stays untouched before it is taken as
// left behind (a run that has just made one may not have locked it yet).
constexpr long STALE_TEMPORARY_AGE = 10;
// Closes the unit (no-op when not connected; unit 6 falls back to standard output).
void unit_close(int unit);
// Closes and deletes the file connected to the unit.
void unit_close_delete(int unit);
bool unit_is_open(int unit);
bool unit_is_formatted(int unit);
// True when the unit is connected to a regular file (not a device, a pipe or
// a standard stream).
bool unit_is_regular_file(int unit);
// The path the unit is connected to ("" for standard streams / not connected).
std::string unit_path(int unit);
// Connects unit 5 to standard input (script from "-").
void unit_attach_stdin(int unit);

// Text records.  Read: 0 success, -1 end of file, 1 error (or unit not open).
int unit_read_record(int unit, std::string& rec);
// The number of records `unit_read_record` has read on the unit since it was
// opened: the line of the last record read.
long long unit_records_read(int unit);
// As `unit_read_record`, keeping at most `limit` characters of the record: the
// rest of the line is read and dropped, so that no line, however long (or a
// device without line ends), is held in memory.  `dropped_text` tells whether
// the dropped part held anything but blanks; `line_length`, when given,
// receives the length of the whole line.
int unit_read_record_bounded(int unit, std::string& rec, size_t limit, bool& dropped_text,
                             size_t* line_length = nullptr);
// The number of records from the current position to the end of the file
// (a last line without its line feed counts), read in blocks: nothing is
// held.  Returns 0, or 1 on a read error (or unit not open).
int unit_count_records(int unit, long long& count);
// Write one record and its line feed.  Returns 0 or 1 on failure.
int unit_write_record(int unit, std::string_view rec);
// Back to the first record (REWIND).
void unit_rewind(int unit);
void unit_flush(int unit);
void unit_flush_all();
// The end of the log: the log file connected to unit 6 closed with every
// check, and standard output flushed.  Returns 0, or the errno of the first
// write, flush or close of either that failed, with `what` naming the file
// ("(standard output)" for standard output).
int unit_close_log(std::string& what);

// Unformatted records: count, bytes, count.  Read returns 0, -1 at end of file,
// 1 on a broken frame.
int unit_write_unformatted(int unit, const void* bytes, uint32_t n);
int unit_read_unformatted(int unit, std::string& bytes);

// Outputs (the layer under shell/output_files.h, which says what they
// guarantee).  Connects `unit` for writing the file `path`: a regular file
// through a temporary beside it, anything else in place.  Returns 0 or the
// errno of the failure.
int unit_open_output(int unit, const std::string& path, bool formatted, bool append, bool keep_at_end);
// Completes the output: checked flush and close, rename over the target.
// Returns 0 or the errno of the first failure of the unit (the target then
// stays as it was and the temporary is gone).  Any other unit is closed with
// the same checks.
int unit_close_output(int unit);
// Closes an output without touching its target.
void unit_discard_output(int unit);
// The first failed write or flush of the unit (errno), 0 when none.
int unit_write_error(int unit);
// End of the run: outputs still open are completed when opened with
// `keep_at_end` and discarded otherwise.
void unit_end_outputs();
// The outputs open with `keep_at_end`, by unit number.
std::vector<int> unit_kept_outputs();

}  // namespace trv
