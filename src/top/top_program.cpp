/*
 * Holds the storage of the command table and of the compiled script. `ensure_allocated` gives the
 * command arrays storage only when they have none, so names already read are kept. `reset`
 * reallocates every program table and clears the counts; `getprog` calls it before reading the
 * script, and the reader, compiler and statement loop then fill these tables.
 */
#include "top/top_program.h"

#include "shell/alloc.h"
#include "shell/strings.h"

namespace trv {

namespace command_table {
Array<std::string> names;
int ncom = 0;
Array<int> used;

void ensure_allocated() {
  if (!names.allocated) {
    // The text length is set before allocation so that each name slot is 25 characters.
    set_text_length(names, COMMAND_NAME_LEN);
    realloc1(names, 1, MTYPCOM, 0, "rditop", "command_table%names");
  }
  if (!used.allocated) realloc1(used, 1, MTYPCOM, 0, "rditop", "command_table%used");
}

std::string_view name_of(int code) {
  // A code outside 1..150, or one asked for before allocation, gives an empty view; `getprog` and
  // the reader then skip their INCLUDE and SUBROUTINE searches.
  if (code < 1 || code > MTYPCOM || !names.allocated) return {};
  return strip(names(code));
}
}  // namespace command_table

namespace top_program {
Array<std::string> statements;
int nstatements = 0;
Array<std::string> routine_names;
Array<int> routine_first, routine_last;
int nroutines = 0;
Array<int> statement_file, statement_line;
std::vector<std::string> script_files;
int unterminated_routine = 0;
Array<int> codes;
Array<std::string> label_names;
Array<int> label_statements;
int nlabels = 0;
Array<int> loop_do, loop_enddo;
Array<char, 2> loop_types;
Array<int, 2> loop_vars;
int nloops = 0;
int program_counter = 0;
Array<int> call_stack;
int call_depth = 1;
int unit_open[LAST_USER_UNIT + 1] = {};

void reset() {
  // Statement slots start empty (""); a stored statement is 700 characters.
  realloc1(statements, 1, MAXACT, 0, "getprog", "statements");
  nstatements = 0;
  set_text_length(routine_names, ROUTINE_NAME_LEN);
  realloc1(routine_names, 1, MAXROUT, 0, "getprog", "routine_names");
  realloc1(routine_first, 1, MAXROUT, 0, "getprog", "routine_first");
  realloc1(routine_last, 1, MAXROUT, 0, "getprog", "routine_last");
  // Routine 1 is the whole script; `getprog` sets its first and last statements after reading.
  nroutines = 1;
  realloc1(statement_file, 1, MAXACT, 0, "getprog", "statement_file");
  realloc1(statement_line, 1, MAXACT, 0, "getprog", "statement_line");
  script_files.clear();
  unterminated_routine = 0;
  realloc1(codes, 1, MAXACT, 0, "compile", "codes");
  set_text_length(label_names, LABEL_NAME_LEN);
  realloc1(label_names, 1, MAXLBL, 0, "compile", "label_names");
  realloc1(label_statements, 1, MAXLBL, 0, "compile", "label_statements");
  nlabels = 0;
  realloc1(loop_do, 1, MAXLOOP, 0, "compile", "loop_do");
  realloc1(loop_enddo, 1, MAXLOOP, 0, "compile", "loop_enddo");
  realloc2(loop_types, 1, 4, 1, MAXLOOP, 0, "compile", "loop_types");
  // Every loop item starts as the blank letter, the mark of an item not compiled.
  for (int k = 1; k <= MAXLOOP; ++k)
    for (int i = 1; i <= 4; ++i) loop_types(i, k) = ' ';
  realloc2(loop_vars, 1, 4, 1, MAXLOOP, 0, "compile", "loop_vars");
  nloops = 0;
  program_counter = 0;
  realloc1(call_stack, 1, MAXCALL, 0, "compile", "call_stack");
  // Depth 1 is the main script.
  call_depth = 1;
}
}  // namespace top_program

}  // namespace trv
