// The statement executor: one compiled TOP statement at a time.
//
//   driver (trace line `wract`) -> cmdexec -> assgn (-> etype, expand_macros,
//   chk_top_var, assign_hook) -> the pre-step -> the code's routine ->
//   command-used mark -> finish_command
//
// Codes 1..30 are the built-in statements (builtins.h; code 11 reads "top.ini"
// again), codes 31..122 the command actions, which the program connects
// (`connect_commands`; their table lives with the actions).
#pragma once

#include <cstdint>

#include <string>
#include <string_view>
#include <vector>

#include "shell/top_vocabulary.h"

namespace trv {

// ---- Statements -------------------------------------------------------------

// Executes one statement: its KEYWORD = value pairs are stored, the pre-step
// runs, then the routine bound to `code`, then the code's command-used mark is
// set.  `text` is the statement (700 characters from the driver, 150 from the
// conditional statements).  A code outside 1..122 gives message 235.
void cmdexec(int code, std::string_view text);

// Finds the command code of `text` (find_command) and executes it.
void run_statement_text(std::string_view text);

// One entry of the dispatch table of the built-in statements: the routine bound
// to a code.  The statement text is handed to every routine; only the jump
// statement reads it.
using StatementRoutine = void (*)(std::string_view text);
constexpr int NUM_DISPATCH_CODES = 122;
constexpr int NUM_BUILTIN_CODES = 30;
// The built-in routine bound to `code` (1..30), nullptr for codes that do
// nothing and for the command codes.
StatementRoutine dispatch_routine(int code);

// The command actions (codes 31..122) and the pre-step of every statement
// live with the commands, above the language; the program connects them at
// start-up.  Unconnected, the pre-step is skipped and command codes do nothing.
struct CommandBindings {
  void (*pre_step)() = nullptr;
  void (*run)(int code) = nullptr;
};
void connect_commands(const CommandBindings& bindings);

// ---- Keyword assignments ----------------------------------------------------

enum : int { ASSIGN_CHECK = 0, ASSIGN_EXECUTE = 1 };

// Stores (mode ASSIGN_EXECUTE) or only checks (ASSIGN_CHECK) the KEYWORD =
// value pairs of a statement of command `code`.  `error` becomes 1 when a
// pair was refused (messages 544, 545, 547, 548, then 525 with `severity`);
// the pairs before a refused one stay stored.  `library_dir` and `job_name`
// are the values of the ${LIB} and ${JOB} macros of string values.
void assgn(int code, std::string_view text, int severity, int& error, int mode,
           std::string_view library_dir, std::string_view job_name);

// The evaluation of one value word.
struct WordValue {
  std::string name;                  // the variable the word names; blank for a literal
  int kind = 3;                      // 1 real, 2 integer, 3 string, 4 logical
  int number = 0;                    // variable number; 0 for a literal
  int count = 1;                     // number of values
  // Values 0..count-1 in the vector of the word's kind (work lists reused
  // between calls; their sizes may exceed `count`).
  std::vector<int> ints;
  std::vector<float> reals;
  std::vector<std::string> strs;
  std::vector<char> logs;
};
// Evaluates a value word: a (possibly negated, "-NAME") TOP variable, whose
// values are copied (at most as many as its list's value limit; more give
// message 223 and the values that fit), or a literal number, logical word or
// string.  Integer literals are read exactly.
void etype(std::string_view word, WordValue& out);

// True when `code` is CALCULATE or BUILD_STRING and `string_var` is
// RESULT_VARIABLE: that keyword names the result variable of the arithmetic
// and string statements.
bool is_result_keyword(int code, int string_var);

// Replaces ${LIB}, $(LIB), ${DIR}, $(DIR), ${JOB}, $(JOB), ${DEFAULT} and
// $(DEFAULT) in a string value (in place).
void expand_macros(std::string& value, std::string_view dir, std::string_view library_dir,
                   std::string_view job_name, std::string_view root, int number1, int number2,
                   std::string_view extension, std::string_view id);

// Reads a plain integer literal (optional sign, digits) exactly; false for
// anything else or a value outside the 32-bit range.
bool read_int_exact(std::string_view word, int& value);

// The operands of the arithmetic statement live in OPERANDS; an
// integer given there keeps its exact value beside the single-precision real,
// so that an integer result is exact.  True (and the integer) when value k of
// that variable was stored from an integer and has not changed since.
bool exact_integer_operand(int k, int64_t& value);

// After `assgn` in check mode: the first literal value the statement gives
// the string variable (blank when it gives none, or a variable's values).
// The compiler checks the words of conditional statements with it.
std::string checked_string_literal(TopVarId<std::string> v);

// ---- Trace and per-statement steps -------------------------------------------

// The trace line of one statement: "TOP_________>", the running count, the
// statement number and the text in pieces of 57 characters, then an empty line.
void wract(int unit, int running_count, int statement_number, std::string_view text);

// The post-step of every statement and the hook after the pairs of an
// executed assignment (both do nothing).
void finish_command();
void assign_hook();


}  // namespace trv
