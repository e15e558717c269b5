#include "commands/command_table.h"

#include <cstddef>

#include "commands/actions.h"
#include "data/allocators.h"
#include "data/checks.h"
#include "data/scalars.h"
#include "energy/schedule.h"
#include "shell/variables.h"
#include "top/executor.h"

namespace trv {

ResidueSpanRange current_residue_span;

namespace {

// The action of code c is entry c - 31.
const CommandAction command_actions[LAST_COMMAND_CODE - FIRST_COMMAND_CODE + 1] = {
    &act31,  // 31
    &act32,  // 32
    &act33,  // 33
    &act34,  // 34
    &act35,  // 35
    &act36,  // 36
    &act37,  // 37
    &act38,  // 38
    &act39,  // 39
    &act40,  // 40
    &act41,  // 41
    &act42,  // 42
    &act43,  // 43
    &act44,  // 44
    &act45,  // 45
    &act46,  // 46
    &act47,  // 47
    &act48,  // 48
    &act49,  // 49
    &act50,  // 50
    &act51,  // 51
    &act52,  // 52
    &act53,  // 53
    &act54,  // 54
    &act55,  // 55
    &act56,  // 56
    &act57,  // 57
    &act58,  // 58
    &act59,  // 59
    &act60,  // 60
    &act61,  // 61
    &act62,  // 62
    &act63,  // 63
    &act64,  // 64
    &act65,  // 65
    &act66,  // 66
    &act67,  // 67
    &act68,  // 68
    &act69,  // 69
    &act70,  // 70
    &act71,  // 71
    &act72,  // 72
    &act73,  // 73
    &act74,  // 74
    &act75,  // 75
    &act76,  // 76
    &act77,  // 77
    &act78,  // 78
    &act79,  // 79
    &act80,  // 80
    &act81,  // 81
    &act82,  // 82
    &act83,  // 83
    &act84,  // 84
    &act85,  // 85
    &act86,  // 86
    &act87,  // 87
    &act88,  // 88
    &act89,  // 89
    &act90,  // 90
    &act91,  // 91
    &act92,  // 92
    &act93,  // 93
    &act94,  // 94
    &act95,  // 95
    &act96,  // 96
    &act97,  // 97
    &act98,  // 98
    &act99,  // 99
    &act100,  // 100
    &act101,  // 101
    &act102,  // 102
    &act103,  // 103
    &act104,  // 104
    &act105,  // 105
    &act106,  // 106
    &act107,  // 107
    &act108,  // 108
    &act109,  // 109
    &act110,  // 110
    &act111,  // 111
    &act112,  // 112
    &act113,  // 113
    &act114,  // 114
    &act115,  // 115
    &act116,  // 116
    &act117,  // 117
    &act118,  // 118
    &act119,  // 119
    &act120,  // 120
    &act121,  // 121
    &act122,  // 122
};

// One end of the current residue-span range: integer variable 45 value k when
// it is defined, else end k of the current schedule step (integer variable 31,
// brought into 1..number of steps (integer variable 42) first).
int span_end(int k) {
  if (int_var_defined(45, k) && !is_undefined_int(ivar(45, k))) return ivar(45, k);
  int step = 1;
  if (int_var_defined(31)) {
    clamp_index_in_range(ivar(31), int_value_or(42, 1, 1), "top_trv");
    step = ivar(31);
  }
  // With no steps the index is 0 or below: the span of the start-up step.
  if (step < 1 || step > MAXSCH) return k == 1 ? 0 : 1000000;
  return optimization_schedule.span[static_cast<size_t>(step)][static_cast<size_t>(k - 1)];
}

}  // namespace

CommandAction command_action(int code) {
  if (code < FIRST_COMMAND_CODE || code > LAST_COMMAND_CODE) return nullptr;
  return command_actions[code - FIRST_COMMAND_CODE];
}

void run_command(int code) {
  if (CommandAction action = command_action(code)) action();
}

void prepare_command() {
  size_alignment_arrays(int_value_or(6, 5, 0), int_value_or(87, 1, 0));
  current_residue_span.first = span_end(1);
  current_residue_span.last = span_end(2);
}

void connect_command_table() {
  CommandBindings b;
  b.pre_step = &prepare_command;
  b.run = &run_command;
  connect_commands(b);
}

}  // namespace trv
