/*
 * Maps command codes to their actions through one constant table, whose length and order are
 * checked at compile time. The executor calls prepare_command before each statement and
 * run_command with the statement's code. prepare_command sizes the alignment arrays and sets
 * current_residue_span, which the actions read. connect_command_table hands both functions to the
 * executor.
 */
#include "commands/command_table.h"

#include <cstddef>
#include <iterator>

#include "commands/actions.h"
#include "data/allocators.h"
#include "data/checks.h"
#include "data/scalars.h"
#include "energy/schedule.h"
#include "shell/variables.h"
#include "top/executor.h"

namespace trv {

// The one shared span range. It is rewritten before every statement, so an action sees only the
// range set for its own statement.
ResidueSpanRange current_residue_span;

namespace {

// Each command with its action, in the order of the codes: the action of code
// c is entry c - FIRST_COMMAND_CODE.
struct CommandEntry {
  Command command;
  CommandAction action;
};
// Rows must follow the codes with no gap. command_action finds an action by position alone, so a
// missing or swapped row would run the wrong action.
constexpr CommandEntry command_actions[] = {
    {Command::READ_RESTRAINTS, &read_restraints_action},
    {Command::READ_SCHEDULE, &read_schedule_action},
    {Command::WRITE_RESTRAINTS, &write_restraints_action},
    {Command::READ_MODEL, &read_model_action},
    {Command::SUPERPOSE_MODELS, &superpose_models_action},
    {Command::COMPARE_STRUCTURES, &compare_structures_action},
    {Command::WRITE_MODEL, &write_model_action},
    {Command::WRITE_SECOND_MODEL, &write_second_model_action},
    {Command::OPTIMIZE, &optimize_action},
    {Command::EVALUATE_ENERGY, &evaluate_energy_action},
    {Command::READ_SECOND_MODEL, &read_second_model_action},
    {Command::SELECT_ATOMS, &select_atoms_action},
    {Command::ROTATE_DIHEDRALS, &rotate_dihedrals_action},
    {Command::READ_ALIGNMENT, &read_alignment_action},
    {Command::DELETE_ALIGNMENT, &delete_alignment_action},
    {Command::OPEN_AUXILIARY_FILE, &open_auxiliary_file_action},
    {Command::APPLY_PATCH, &apply_patch_action},
    {Command::TRANSFER_RESIDUE_NUMBERS, &transfer_residue_numbers_action},
    {Command::MAKE_SCHEDULE, &make_schedule_action},
    {Command::WRITE_SCHEDULE, &write_schedule_action},
    {Command::IDENTITY_TABLE, &identity_table_action},
    {Command::RESERVED_52, &reserved_52_action},
    {Command::BUILD_COORDINATES, &build_coordinates_action},
    {Command::GENERATE_TOPOLOGY, &generate_topology_action},
    {Command::MAKE_RESTRAINTS, &make_restraints_action},
    {Command::READ_TOPOLOGY, &read_topology_action},
    {Command::READ_PARAMETERS, &read_parameters_action},
    {Command::WRITE_TOPOLOGY_LIBRARY, &write_topology_library_action},
    {Command::REDUCE_TOPOLOGY, &reduce_topology_action},
    {Command::TRANSFORM_COORDINATES, &transform_coordinates_action},
    {Command::WRITE_ALIGNMENT, &write_alignment_action},
    {Command::REORDER_ATOMS, &reorder_atoms_action},
    {Command::SELECT_RESTRAINTS, &select_restraints_action},
    {Command::KEEP_SELECTED_RESTRAINTS, &keep_selected_restraints_action},
    {Command::DELETE_RESTRAINT, &delete_restraint_action},
    {Command::ADD_RESTRAINT, &add_restraint_action},
    {Command::TRANSFER_COORDINATES, &transfer_coordinates_action},
    {Command::RANDOMIZE_COORDINATES, &randomize_coordinates_action},
    {Command::CHECK_DERIVATIVES, &check_derivatives_action},
    {Command::RESERVED_70, &reserved_70_action},
    {Command::SELECT_HOT_ATOMS, &select_hot_atoms_action},
    {Command::REINDEX_RESTRAINTS, &reindex_restraints_action},
    {Command::ALIGN_SEQUENCES, &align_sequences_action},
    {Command::SEARCH_SEQUENCES, &search_sequences_action},
    {Command::ALIGN_STRUCTURES, &align_structures_action},
    {Command::ORIENT_MODEL, &orient_model_action},
    {Command::DESCRIBE_ALIGNMENT, &describe_alignment_action},
    {Command::COMPARE_SEQUENCES, &compare_sequences_action},
    {Command::ALIGN_MANY_STRUCTURES, &align_many_structures_action},
    {Command::ALIGN_MANY_SEQUENCES, &align_many_sequences_action},
    {Command::SEQUENCE_TO_ALIGNMENT, &sequence_to_alignment_action},
    {Command::RESERVED_82, &reserved_82_action},
    {Command::MUTATE_RESIDUES, &mutate_residues_action},
    {Command::PATCH_MODEL_DISULFIDES, &patch_model_disulfides_action},
    {Command::ANALYSE_STRUCTURE, &analyse_structure_action},
    {Command::PRINCIPAL_COORDINATES, &principal_coordinates_action},
    {Command::READ_SECOND_ALIGNMENT, &read_second_alignment_action},
    {Command::COMPARE_ALIGNMENTS, &compare_alignments_action},
    {Command::CONSENSUS_ALIGNMENT, &consensus_alignment_action},
    {Command::RESERVED_90, &reserved_90_action},
    {Command::SPLINE_RESTRAINTS, &spline_restraints_action},
    {Command::RENAME_SEGMENTS, &rename_segments_action},
    {Command::DEFINE_SYMMETRY, &define_symmetry_action},
    {Command::PATCH_TEMPLATE_DISULFIDES, &patch_template_disulfides_action},
    {Command::CHECK_ALIGNMENT, &check_alignment_action},
    {Command::ALIGN_SEQUENCE_STRUCTURE, &align_sequence_structure_action},
    {Command::COLOR_MODEL_BY_ALIGNMENT, &color_model_by_alignment_action},
    {Command::STANDARDIZE_ATOM_NAMES, &standardize_atom_names_action},
    {Command::DENDROGRAM, &dendrogram_action},
    {Command::EXPAND_ALIGNMENT, &expand_alignment_action},
    {Command::CLEAR_COORDINATES, &clear_coordinates_action},
    {Command::READ_ATOM_CLASSES, &read_atom_classes_action},
    {Command::MATCH_SEGMENTS, &match_segments_action},
    {Command::READ_RESIDUE_TYPES, &read_residue_types_action},
    {Command::WRITE_RESIDUE_CROSS_REF, &write_residue_cross_ref_action},
    {Command::MAKE_RANDOM_REGION, &make_random_region_action},
    {Command::WRITE_CHAIN_FILES, &write_chain_files_action},
    {Command::RESERVED_108, &reserved_108_action},
    {Command::PROFILE_SEARCH, &profile_search_action},
    {Command::READ_SEQUENCE_DATABASE, &read_sequence_database_action},
    {Command::WRITE_SEQUENCE_DATABASE, &write_sequence_database_action},
    {Command::RESERVED_112, &reserved_112_action},
    {Command::READ_PROFILE, &read_profile_action},
    {Command::WRITE_PROFILE, &write_profile_action},
    {Command::ALIGNMENT_TO_PROFILE, &alignment_to_profile_action},
    {Command::PROFILE_TO_ALIGNMENT, &profile_to_alignment_action},
    {Command::PROTEIN_VOLUME, &protein_volume_action},
    {Command::FIND_CAVITIES, &find_cavities_action},
    {Command::TRIM_OVERHANGS, &trim_overhangs_action},
    {Command::CLUSTER_SEQUENCES, &cluster_sequences_action},
    {Command::DELETE_FILE, &delete_file_action},
    {Command::RESERVED_122, &reserved_122_action},
};
// One row per code from FIRST_COMMAND_CODE to LAST_COMMAND_CODE.
static_assert(std::size(command_actions) == LAST_COMMAND_CODE - FIRST_COMMAND_CODE + 1);

// Evaluated at compile time. It fails if any row's command code differs from the code its position
// stands for.
constexpr bool in_code_order() {
  for (size_t i = 0; i < std::size(command_actions); ++i) {
    if (static_cast<int>(command_actions[i].command) != FIRST_COMMAND_CODE + static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(in_code_order(), "command_actions must list the commands in the order of their codes");

// One end of the current residue-span range: RESIDUE_SPAN_RANGE value k when
// it is defined, else end k of the current schedule step (SCHEDULE_STEP,
// brought into 1..N_SCHEDULE first).
int span_end(int k) {
  // An explicit range value is used only when it is both defined and not the undefined marker.
  if (int_var_defined(var::RESIDUE_SPAN_RANGE, k) && !is_undefined_int(ivar(var::RESIDUE_SPAN_RANGE, k))) {
    return ivar(var::RESIDUE_SPAN_RANGE, k);
  }
  int step = 1;
  if (int_var_defined(var::SCHEDULE_STEP)) {
    clamp_index_in_range(ivar(var::SCHEDULE_STEP), int_value_or(var::N_SCHEDULE, 1, 1), "top_trv");
    step = ivar(var::SCHEDULE_STEP);
  }
  // With no steps the index is 0 or below: the span of the start-up step.
  if (step < 1 || step > MAXSCH) return k == 1 ? 0 : 1000000;
  // Rows of span are indexed by the step itself and columns by k-1. For example, step 2 and k 1
  // read span[2][0].
  return optimization_schedule.span[static_cast<size_t>(step)][static_cast<size_t>(k - 1)];
}

}  // namespace

CommandAction command_action(int code) {
  // Codes outside the table give nullptr, never an out-of-range index.
  if (code < FIRST_COMMAND_CODE || code > LAST_COMMAND_CODE) return nullptr;
  return command_actions[code - FIRST_COMMAND_CODE].action;
}

void run_command(int code) {
  // A code without an action does nothing.
  if (CommandAction action = command_action(code)) action();
}

void prepare_command() {
  // Sizing runs before every statement, with the fifth OUTPUT_CONTROL value as verbosity and
  // ENTRY_CAPACITY as the requested entry count.
  size_alignment_arrays(int_value_or(var::OUTPUT_CONTROL, 5, 0), int_value_or(var::ENTRY_CAPACITY, 1, 0));
  current_residue_span.first = span_end(1);
  current_residue_span.last = span_end(2);
}

// Only these two hooks are set in the bindings before they are passed on.
void connect_command_table() {
  CommandBindings b;
  b.pre_step = &prepare_command;
  b.run = &run_command;
  connect_commands(b);
}

}  // namespace trv
