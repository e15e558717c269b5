// The TOP compiler: after the script is read, every statement gets its
// command code, declared variables are created, labels collected, DO loops
// compiled (loop variable, bounds and step as variable numbers; literal
// bounds become hidden variables named "doloopvar") and every statement's
// keyword pairs checked without storing anything.
#pragma once

#include <string_view>

namespace trv {

// Message of a DO statement that no ENDDO closes (a compile-time error).
constexpr int MSG_DO_WITHOUT_ENDDO = 539;
// Message of a SUBROUTINE block that no end statement closes (it would take
// in every statement after it): the script is refused.
constexpr int MSG_ROUTINE_WITHOUT_END = 835;

// Compiles `top_program` (codes, declarations, labels, loops, check pass).
void compile();

// The command code of a statement: the first command name (1..ncom) that is
// its first word; otherwise 1 and message 534 (unless the word is "undefined").
int find_command(std::string_view text);
// The same without the message.
int command_code(std::string_view text);
// True when `op` (upper case) is a comparison of the conditional statement
// `code` (24: EQ NE GT LT GE LE; 28: EQ NE INDEX).
bool is_if_operation(int code, std::string_view op);

// The steps of `compile`.
void compile_declarations();
void lblgoto();
void doenddo();

// The number of DO statements among statements 1..n (0 when n < 1).
int count_do_statements(int n);
// The loop that the ENDDO at statement n closes, by nesting (DO statements
// open loops 1, 2, ... in order; an ENDDO closes the innermost open one).
// An ENDDO at n with no open loop gives message 552 and the result 0.
int indenddo(int n);

}  // namespace trv
