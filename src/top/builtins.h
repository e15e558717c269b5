// The built-in control statements of the TOP language (codes 3 to 30):
// end of run, jumps, DO loops, calls and returns, user files, arithmetic and
// string building, conditional statements, shell commands, file tests and
// CPU-time marks.  `cmdexec` calls them after the statement's keyword pairs
// have been stored; they work on `top_program` and the TOP variables.
// Codes 1, 2, 4, 6, 7, 15, 16 and 19 have no routine; code 11 reads "top.ini"
// again (topini_reader.h).
#pragma once

#include <optional>
#include <string_view>

#include "top/top_vars.h"

namespace trv {

// Conditional statements that execute conditional statements nest at most
// this deep (a statement that executes itself would otherwise never end).
constexpr int MAX_CONDITIONAL_DEPTH = 20;

[[noreturn]] void stop_action();           // end of run
void go_to_action(std::string_view text);  // jump to a label
void end_do_action();                      // end of a DO loop
void do_action();                          // DO
void call_action();                        // call a routine
void write_line_action();                  // write a line to a user file
void calculate_action();                   // arithmetic
void build_string_action();                // string building
void subroutine_action();                  // SUBROUTINE met in sequence
void end_subroutine_action();              // end of a routine block
void return_action();                      // return from a routine
void read_line_action();                   // read a line from a user file
void open_file_action();                   // open a user file
void close_file_action();                  // close a user file
void if_numeric_action();                  // numeric IF
void write_program_action();               // write the program to a file
void run_shell_action();                   // shell command
void check_file_action();                  // file test
void if_string_action();                   // string IF
void cpu_time_mark_action();               // CPU-time mark
void empty_statement_action();             // nothing

// Value 1 of item `item` (1 loop variable, 2 start, 3 end, 4 step) of DO loop
// `loop` as a real (an integer variable's value converted).  The item must be
// valid (`loop_item_valid`).
float loop_var_value(int item, int loop);
// True when the item was compiled (letter "I" or "R") and its variable still
// exists with a value (reading "top.ini" again removes hidden and declared
// variables).
bool loop_item_valid(int item, int loop);

// The operations of the arithmetic statement on the values of a real variable
// (the operand list).  No result (nothing to store) after a message: no
// operands or too few, a divisor of (almost) zero, a power that has no real
// value.  With more than two operands DIVIDE, POWER and MOD use the first two
// after their message.
std::optional<float> sumf(const RealVar& operands);
std::optional<float> prodf(const RealVar& operands);
std::optional<float> divf(const RealVar& operands);
std::optional<float> expf(const RealVar& operands);
std::optional<float> modf(const RealVar& operands);

}  // namespace trv
