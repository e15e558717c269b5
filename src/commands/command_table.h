// The command actions by code and the pre-step of every statement.
//
// The executor (top/executor.h) runs the built-in statements itself and hands
// every command code 31..122 to `run_command`, after `prepare_command`; the
// program connects both at start-up (`connect_command_table`).
#pragma once

#include "shell/top_vocabulary.h"

namespace trv {

// The commands with an action: READ_RESTRAINTS (31) to RESERVED_122 (122).
constexpr int FIRST_COMMAND_CODE = static_cast<int>(Command::READ_RESTRAINTS);
constexpr int LAST_COMMAND_CODE = static_cast<int>(Command::RESERVED_122);

using CommandAction = void (*)();
// The action of `code` (31..122), nullptr outside that range.
CommandAction command_action(int code);
// Runs the action of `code`; codes outside 31..122 do nothing.
void run_command(int code);

// The pre-step of every statement: sizes the alignment arrays and sets the
// current residue-span range.
void prepare_command();

// The current residue-span range, set by `prepare_command` before every
// statement; read by the restraint, optimisation and energy actions.
struct ResidueSpanRange {
  int first = 0;
  int last = 0;
};
extern ResidueSpanRange current_residue_span;

// Hands `prepare_command` and `run_command` to the executor.
void connect_command_table();

}  // namespace trv
