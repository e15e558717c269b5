// The shape every command action shares: prerequisite marks, TOP variables
// read by number, output names (generated and joined to the output
// directory), input names (generated and searched), and the memory-report
// verbosity of the sizing routines.
//
// An action runs, in this order: prerequisite tests (a failed test gives the
// action's message and the action goes on), names, sizing, the callee, and
// its after-steps.  Command routines never read TOP variables themselves.
#pragma once

#include <string>
#include <string_view>

#include "shell/top_vocabulary.h"

namespace trv {

// Units of the actions.
constexpr int READ_UNIT = 11;
constexpr int WRITE_UNIT = 14;

// Extension lists of input searches (the empty first entry is the name itself).
inline constexpr std::string_view EXT_RESTRAINTS = ":.rsr";
inline constexpr std::string_view EXT_SCHEDULES = ":.sch";
inline constexpr std::string_view EXT_ALIGNMENTS = ":.ali";
inline constexpr std::string_view EXT_LIBRARIES = ":.lib";
inline constexpr std::string_view EXT_MATRICES = ":.mat";
inline constexpr std::string_view EXT_CHAINS = ":.chn";
inline constexpr std::string_view EXT_SEQUENCES = ":.seq";
inline constexpr std::string_view EXT_CODE_LISTS = ":.list";

// True when a statement of the command has run since "top.ini" was read.
bool command_used(Command command);
// Value 5 of OUTPUT_CONTROL.
int memory_verbosity();

// String variable `name_var` (value 1): when it holds the word DEFAULT it
// becomes root + (file identifier, or `type_code` when that is DEFAULT) +
// the two numbers as zero-padded 4-digit fields + extension.
std::string generate_name(TopVarId<std::string> name_var, std::string_view type_code);
// An output name: `generate_name`, then joined to the output directory; the
// result is stored back into the variable and returned.
std::string make_output_name(TopVarId<std::string> name_var, std::string_view type_code);
// An input name: `generate_name`, then searched in the input directories
// with `extensions` (the run stops when nothing is found); the name found
// (its first 150 characters) is stored back and returned whole.
std::string find_input_name(TopVarId<std::string> name_var, std::string_view type_code, std::string_view extensions);

// After-step of the actions that change the model's real atoms: the pseudo
// atoms placed behind them again (room, residue, name and type of each).
void append_pseudo_atoms_to_model();

}  // namespace trv
