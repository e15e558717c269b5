// The TOP interpreter's module data: the command table read from "top.ini"
// and the compiled script.
//
// command_table: the command names by code, the highest code given and the
//   command-used marks that the action routines test.
// top_program: the statements of the script in their canonical form (upper
//   case outside quotes, left-justified, a blank before every unquoted "="),
//   their command codes, the routines (the script and its SUBROUTINE blocks),
//   labels and DO loops, and the run-time items of the statement loop.
//
// All tables are 1-based and fixed in size; nothing is ever stored beyond
// them (a table that would overflow gives message 223 naming its limit).
#pragma once

#include <string>
#include <vector>

#include "shell/array.h"
#include "shell/top_vocabulary.h"

namespace trv {

constexpr int MTYPCOM = 150;     // command codes 1..150
constexpr int COMMAND_NAME_LEN = 25;
constexpr int MAXACT = 4000;     // statements
constexpr int ACTION_LEN = 700;  // characters of a statement
constexpr int MAXROUT = 70;      // routines (the script is routine 1)
constexpr int ROUTINE_NAME_LEN = 256;
constexpr int MAXLBL = 30;       // labels
constexpr int LABEL_NAME_LEN = 30;
constexpr int MAXLOOP = 30;      // DO loops
constexpr int MAXCALL = 20;      // return positions of the call stack
constexpr int FIRST_USER_UNIT = 21, LAST_USER_UNIT = 89;
constexpr int FIRST_INCLUDE_UNIT = 25, LAST_INCLUDE_UNIT = 99;

// The code under which declarations store their pairs (no command has it).
constexpr int CODE_DECLARATION_PAIRS = 9999;

namespace command_table {
extern Array<std::string> names;  // 1..MTYPCOM, 25 characters; "undefinedC" when not given
extern int ncom;                  // highest command number read
extern Array<int> used;           // 1..MTYPCOM command-used marks (0 or 1)
// Gives the arrays their storage (idempotent); called by `rditop`.
void ensure_allocated();
// The trimmed name of command `code` ("" outside 1..MTYPCOM).
std::string_view name_of(int code);
}  // namespace command_table

namespace top_program {
// Script reader.
extern Array<std::string> statements;      // 1..MAXACT; stored ones are 700 characters
extern int nstatements;
extern Array<std::string> routine_names;   // 1..MAXROUT, 256 characters
extern Array<int> routine_first, routine_last;
extern int nroutines;
// Where each statement starts: its file (an index into `script_files`) and
// the line of that file.  Messages about the script's structure name them.
extern Array<int> statement_file, statement_line;
extern std::vector<std::string> script_files;  // the script, then each INCLUDE file opened
// The SUBROUTINE block that no end statement closes (its routine number), 0
// when every block is closed; the compiler refuses such a script.
extern int unterminated_routine;
// Compiler.
extern Array<int> codes;                   // 1..MAXACT
extern Array<std::string> label_names;     // 1..MAXLBL, 30 characters
extern Array<int> label_statements;
extern int nlabels;
extern Array<int> loop_do;                 // 1..MAXLOOP: the DO statement of loop k
extern Array<int> loop_enddo;              // its ENDDO, 0 when none was found
// loop_types(item, k) and loop_vars(item, k), item 1 loop variable, 2 start,
// 3 end, 4 step: letter 'I' (integer variable) or 'R' (real variable) and the
// variable's number.  An item that could not be compiled (message 537) has
// the letter ' ' and the number 0.
extern Array<char, 2> loop_types;
extern Array<int, 2> loop_vars;
extern int nloops;
// Run time.
extern int program_counter;
extern Array<int> call_stack;              // 1..MAXCALL return positions
extern int call_depth;                     // 1 in the main script
// Open marks of the user units, indexed by the unit number 21..89.
// (Always qualify: trv::unit_open is the unit-table function.)
extern int unit_open[LAST_USER_UNIT + 1];

// Empties the program and gives every table its storage.
void reset();
}  // namespace top_program

}  // namespace trv
