// File opening, naming and searching.
//
// Every file of the program is opened, found or named here.  File names are
// at most 256 characters; only their trimmed part counts, and leading blanks
// are ignored when a file is opened.  A name may hold references to
// environment variables, ${NAME} or $(NAME); they stay in the name as stored
// and are expanded each time the file is tested, opened or deleted.  A name
// longer than 256 characters after expansion is message 223 ("LEN(FNAME)")
// and the end of the run with status 1.
//
// Option words of the opener (tested as whole words, any case):
//   status "OLD" (must exist), "NEW" (must not exist), "UNKNOWN", "REPLACE";
//   access "SEQUENTIAL" or "APPEND"; form "FORMATTED" or "UNFORMATTED".
// Message level of the opener: 1 to 3 report failures (225 to 228); 3 and
// more announce every opening (224); 4 announces without reporting failures;
// 0 or less is silent.  The severity goes with messages 225 to 228.
// Opener status: 0 opened; 1 "OLD" and missing; 2 "NEW" and existing;
// 3 "APPEND" on a file that is not formatted; 4 the opening failed.
//
// Compressed inputs: `openfz` opens name (or name less ".Z"); when that plain
// file is missing and name.Z exists, gzip decompresses it first (no shell is
// involved) into a copy beside it, or in TMPDIR when that directory is not
// writable, and the compressed flag is set to 1; the reader removes the copy
// with `rmfz` afterwards.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace trv {

constexpr int FNAME_LEN = 256;      // file names
constexpr int MAX_SEARCH_LIST = 20; // fields of a directory or extension list

// Opens `unit` on the expanded name; returns the opener status (0 to 4).
// A blank name opens "fort.<unit>".
int openf5(int unit, std::string_view name, std::string_view status, std::string_view access,
           std::string_view form, int msglev, int severity);
// As `openf5`, decompressing name.Z first when the plain file is missing.
// `compressed` is set to 1 when a copy was made, 0 when the plain file
// exists, and left as it was when neither exists.  A failed decompression is
// message 228 (at message levels 1 to 3) and status 4.
int openfz(int unit, std::string_view name, std::string_view status, std::string_view access,
           std::string_view form, int msglev, int severity, int& compressed);
// `openf5` with "SEQUENTIAL", "FORMATTED", message level 3 and severity 1.
void open_text_file(int unit, std::string_view name, std::string_view status);
// Removes the decompressed copy that `openfz` made for `name` when the flag
// is set; never any other file.
void rmfz(std::string_view name, int compressed);
// The decompression step of `openfz`.  `plain` receives the expanded path to
// open (the copy's path when the copy had to go to TMPDIR).  When the plain
// file is there (nothing to decompress), `plain_status`, if given, receives
// its status, so that the opening need not look it up again.  Returns 0, or 1
// when the decompression failed (nothing is then left behind).
int decompress_z(std::string_view name, int& compressed, std::string& plain,
                 std::optional<struct stat>* plain_status = nullptr);

// True when a file (not a directory) of the expanded name exists.
bool filexs(std::string_view name);
// True when the expanded name is a regular file (a link is followed): not a
// directory, a device or a pipe, which a reader never reads as data.
bool is_regular_file(std::string_view name);
// Deletes the file (a symbolic link itself, never its target's contents).
// Returns 0 (also when there is no such file) or the system's error number.
int delete_file(std::string_view name);

// The trimmed name with ".Z" appended unless it already ends in ".Z".
std::string add_z_suffix(std::string_view name);
// The trimmed name less a final ".Z".
std::string strip_z_suffix(std::string_view name);
// The trimmed name with every ${NAME} and $(NAME) replaced by the variable's
// trimmed value (removed when it is blank).  A variable that is not set is
// an error naming it (message 228); its reference is removed.
std::string expand_env(std::string_view name);

// The first existing candidate for `name` over the ":"-separated directory and
// extension lists (see files.cpp for the order).  `notfound` is set to 1 and
// the last candidate returned when none exists; with `stop` 1 that is message
// 230 and the end of the run instead.  `compressed` is 1 when the name
// returned ends in ".Z".  Verbose 1 writes message 229 for every candidate.
std::string fullfn(std::string_view dirs, std::string_view name, std::string_view exts, int& notfound,
                   int& compressed, int stop, int verbose);
// A name holding the word "DEFAULT" (any case) becomes root + id (or
// default_id when id holds "DEFAULT") + n1 and n2 as zero-padded 4-digit
// numbers + extension; any other name is left as it is.
void gennam2(std::string_view root, std::string_view id, std::string_view default_id, int n1, int n2,
             std::string& name, std::string_view ext);
// Prefixes a non-blank directory and one "/" to the name.
void addpath(std::string_view dir, std::string& name);
// Appends "/" to a non-blank directory that does not end in one.
void add_slash(std::string& dir);

// The current local date and time, "YYYY/MM/DD  HH:MM:SS.sss" (24 characters).
std::string dattim();

}  // namespace trv
