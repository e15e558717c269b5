// The search profile (`search_profile`, data/sequence_groups.h) in its files.
//
// Text form: six header lines ("# Number of sequences: " and the row count,
// "# Length of profile  : " and the position count, the iteration count, the
// gap penalties, the matrix offset and the residue-residue matrix file), then
// one line a row:
//   (i5,1x,a40,1x,a1,1x,7(i5,1x),f5.0,1x,g10.2,1x) and from column 109 one
//   letter per position (every position, however many).  A number too wide
//   for its columns widens them, with a blank before it: that row's letters
//   start later, and the reader, finding the row longer than its columns and
//   letters, reads its numbers as blank-separated fields and its letters
//   from its end.
// Binary form: framed records (little-endian): row count, position count,
// iteration count, the two gap penalties, the matrix offset, the matrix file
// name (trimmed), then per row: the row number, the code (40 characters), the
// entry type, the seven integers of the text form, the identity (32-bit
// real), the E-value (64-bit real) and one letter per position.
//
// A read replaces the whole profile, or after a numbered message about the
// file (with its name and line or record) leaves it as it was.  Profile values
// outside 1..G (G the gap type) are message 652; the profile stays as read.
// An identity or E-value that is not a finite number has no text that reads
// back: the readers refuse a file that holds one (270), the writers refuse to
// write a profile that holds one (228).
#pragma once

#include <string_view>

#include "data/sequence_groups.h"

namespace trv {

// The settings written into a profile file's header.
struct ProfileHeader {
  int iterations = 0;            // "N_PROF_ITERATIONS"
  float gap_open = 0.0f, gap_extend = 0.0f;   // "GAP_PENALTIES_1D"
  float matrix_offset = 0.0f;    // "MATRIX_OFFSET"
  std::string_view rr_file;      // "RR_FILE"
};

// Reads the profile (command code 113): binary when the format holds the word
// "binary", text otherwise.  The rows read get `iprofile` 0.  When `p` is the
// module's `search_profile`, its capacities follow the file.  Returns 0, or 1
// (the profile unchanged).
int read_profile(int unit, int verbosity, std::string_view file, std::string_view format, SearchProfile& p);
int read_profile_text(int unit, int verbosity, std::string_view file, SearchProfile& p);
int read_profile_binary(int unit, int verbosity, std::string_view file, SearchProfile& p);

// Writes the profile (command code 114).  Returns 0, or 1 after message 228.
int write_profile(int unit, std::string_view file, const SearchProfile& p, const ProfileHeader& h,
                  std::string_view format);
int write_profile_text(int unit, std::string_view file, const SearchProfile& p, const ProfileHeader& h);
int write_profile_binary(int unit, std::string_view file, const SearchProfile& p, const ProfileHeader& h);

// True when every value of rows 1..nprofile, positions 1..npos_profile lies in
// 1..G; otherwise message 652 for `routine` and false.
bool check_profile_types(const SearchProfile& p, std::string_view routine);

}  // namespace trv
