// The TOP vocabulary file "top.ini": command names by number, then the typed
// keyword definitions with their default values.
//
//   line 1            header (skipped)
//   command lines     columns 1-4 the code, 5-29 the name, up to a line with
//                     "KEYWORDS:" in columns 5-13
//   keyword lines     columns 1-4 the number (blank: the next free one),
//                     5-12 REAL, INTEGER, STRING or LOGICAL, the name from
//                     column 13, the number of values ending by column 37,
//                     then the defaults ("#" starts a comment), up to a line
//                     with "END OF FILE" in columns 5-15
#pragma once

#include <string_view>

namespace trv {

// Reads "top.ini" from `path` on `unit` into the command table and the TOP
// variable store (every list emptied and defined anew; every command-used
// mark cleared).  `report_level` is the opening's report level (0 at start-up,
// 3 for code 11).  String defaults of variables above 17 get the ${...} macros
// expanded with `library_dir` and `job_name`.  Message 541 with the counts.
// A file that cannot be opened or read, or that ends early, ends the run.
void rditop(int unit, std::string_view path, int report_level, std::string_view library_dir,
            std::string_view job_name);

// Ends the run (as a vocabulary file that cannot be read) when the variables
// read from `path` lack one that the commands read: a definition line lost or
// with a damaged type word leaves that variable's record without values.
// Called once the start-up has read the file (code 11 reads the same file).
void require_vocabulary_variables(std::string_view path);

// The routine bound to code 11: reads "top.ini" again from the path of the
// run, on unit 11 with report level 3.
void reread_topini(std::string_view text);

}  // namespace trv
