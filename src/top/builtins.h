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

[[noreturn]] void act3();           // end of run
void act5(std::string_view text);   // jump to a label
void act8();                        // end of a DO loop
void act9();                        // DO
void act10();                       // call a routine
void act12();                       // write a line to a user file
void act13();                       // arithmetic
void act14();                       // string building
void act17();                       // SUBROUTINE met in sequence
void act18();                       // end of a routine block
void act20();                       // return from a routine
void act21();                       // read a line from a user file
void act22();                       // open a user file
void act23();                       // close a user file
void act24();                       // numeric IF
void act25();                       // write the program to a file
void act26();                       // shell command
void act27();                       // file test
void act28();                       // string IF
void act29();                       // CPU-time mark
void act30();                       // nothing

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
