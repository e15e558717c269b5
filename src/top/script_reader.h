// The TOP script reader: the script (or standard input) becomes the statement
// list of `top_program`, with comments dropped, ";" continuations joined,
// INCLUDE files spliced in (units 25 to 99), every statement in canonical form
// (upper case outside apostrophe quotes, left-justified, a blank before every
// unquoted "="), and the list split into routines: routine 1 the whole script,
// one more per SUBROUTINE block.
#pragma once

#include <string>
#include <string_view>

namespace trv {

// Reads the script named by `run_context::script_argument` ("(stdin)": standard
// input) into `top_program` and builds the routine table.  The script argument
// becomes the path of the file actually opened.
void getprog();

// The line reader of `getprog`: fills the statements and their count.
void rdactions();

// Finds a script or INCLUDE file (DEFAULT names, the directories of string
// variable 5 and the binary directory, ".top" added when needed; a file found
// nowhere ends the run) and opens it on `unit`.  `name` becomes the name found.
// On an INCLUDE unit (any unit but 5) a file that is not a regular file is
// refused with message 228 and the unit stays closed.
void open_script_file(int unit, std::string& name);

// Inserts a blank before every "=" outside quotes that is not in column 1 and
// does not follow a blank; the result is cut at 700 characters (message 223).
void normalize_statement(std::string& statement);

// True when the first character of `line` other than a space is `comment`.
bool is_comment_line(std::string_view line, char comment);

}  // namespace trv
