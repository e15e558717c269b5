// Actions of codes 75, 79, 80, 95 and 97: structure-structure alignment,
// multiple structure and sequence alignment, the alignment check and the
// colouring of the model by the alignment.
#include <algorithm>
#include <string>

#include "aligncmds/alignment_check.h"
#include "aligncmds/multiple_alignment.h"
#include "aligncmds/multiple_structure_alignment.h"
#include "aligncmds/structure_alignment.h"
#include "alignment/alignment_slot.h"
#include "alignment/alignment_state.h"
#include "alignment/alnseq.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "commands/command_support.h"
#include "data/allocators.h"
#include "data/alignment_groups.h"
#include "data/capacities.h"
#include "shell/variables.h"

namespace trv {

namespace {

// Views the shared alignment data through the codes and atom-file lists of the shell variables,
// then replaces the entry count with the number of codes, so four codes give nseq 4 whatever
// alignment_state.nseq held.
AlignmentSlot current_slot() {
  AlignmentSlot s =
      slot_view(alignment_data, alignment_state.nseq, top_var(var::ALIGN_CODES), top_var(var::ATOM_FILES));
  s.nseq = num_strvals(s.codes);
  return s;
}

// Room for `entries` entries in the alignment arrays (never shrinks them).
void entry_room(int entries) {
  // Only a request above cap::MAXSEQ resizes: with MAXSEQ 10, a request for 3 entries leaves the
  // arrays as they are, and a request for 12 resizes them to 12.
  if (cap::MAXSEQ < entries) size_alignment_arrays(memory_verbosity(), entries);
}

// Gathers the reading, dynamic-programming and fitting settings that the pairwise and the multiple
// structure alignment share, each read from its shell variable when called.
StructureAlignOptions structure_options() {
  StructureAlignOptions o;
  o.unit = READ_UNIT;
  o.dirs = svar(var::ATOM_FILES_DIRECTORY);
  o.water = lvar(var::WATER_IO);
  o.hetero = lvar(var::HETATM_IO);
  o.hydrogen = lvar(var::HYDROGEN_IO);
  o.band_width = ivar(var::OFF_DIAGONAL);
  o.overhang = ivar(var::OVERHANG);
  o.local = lvar(var::LOCAL_ALIGNMENT);
  o.matrix_offset = rvar(var::MATRIX_OFFSET);
  // Gap introduction and extension are the first and second values of the same variable.
  o.gap_intro = rvar(var::GAP_PENALTIES_3D, 1);
  o.gap_ext = rvar(var::GAP_PENALTIES_3D, 2);
  o.align = lvar(var::FIT);
  o.fit_atoms = svar(var::FIT_ATOMS);
  o.output = svar(var::OUTPUT);
  return o;
}

}  // namespace

void align_structures_action() {
  // The model arrays are sized before use_structure_data and the alignment run.
  size_model_arrays(memory_verbosity(), ivar(var::RESIDUE_CAPACITY), 0, 2.0f);
  use_structure_data(0);
  // At least three entries' room is asked for, whatever the number of codes.
  entry_room(3);
  StructureAlignOptions o = structure_options();
  // Similarity and multiple starts are set only here, not in the shared options.
  o.similarity = lvar(var::USE_SIMILARITY);
  o.multi_start = lvar(var::MULTIPLE_STARTS);
  AlignmentSlot s = current_slot();
  align3d(s, alignment_state.deleted, o);
}

void align_many_structures_action() {
  // The last sizing factor is 2.0 when FIT is on and 1.0 otherwise.
  size_model_arrays(memory_verbosity(), ivar(var::RESIDUE_CAPACITY), 0, lvar(var::FIT) ? 2.0f : 1.0f);
  use_structure_data(0);
  // Room for the framework beside the entries.
  entry_room(num_strvals(top_var(var::ALIGN_CODES)) + 1);
  MultiStructureOptions o;
  o.align = structure_options();
  o.write_unit = WRITE_UNIT;
  o.no_ter = lvar(var::NO_TER);
  o.copy_atom_files = lvar(var::WRITE_WHOLE_PDB);
  o.current_directory = lvar(var::CURRENT_DIRECTORY);
  o.write_fits = lvar(var::WRITE_FIT);
  o.old_suffix = svar(var::FIT_FILE_SUFFIXES, 1);
  // The second suffix is read only when FIT_FILE_SUFFIXES has at least two values; otherwise it is
  // empty.
  o.new_suffix = num_strvals(top_var(var::FIT_FILE_SUFFIXES)) >= 2 ? svar(var::FIT_FILE_SUFFIXES, 2) : "";
  AlignmentSlot s = current_slot();
  malign3d(s, alignment_state.deleted, o);
}

void align_many_sequences_action() {
  // The matrix file name is resolved before any array is sized.
  const std::string matrix_file = find_input_name(var::RR_FILE, ".A", EXT_MATRICES);
  // The sequences alone are aligned: the entries' structure data are not sized.
  size_model_arrays(memory_verbosity(), ivar(var::RESIDUE_CAPACITY), 0, 2.0f);
  SequenceAlignOptions o;
  o.unit = READ_UNIT;
  o.matrix_file = matrix_file;
  o.band_width = ivar(var::OFF_DIAGONAL);
  o.overhang = ivar(var::OVERHANG);
  o.local = lvar(var::LOCAL_ALIGNMENT);
  o.matrix_offset = rvar(var::MATRIX_OFFSET);
  o.gap_intro = rvar(var::GAP_PENALTIES_1D, 1);
  o.gap_ext = rvar(var::GAP_PENALTIES_1D, 2);
  o.ntypes = 21;
  AlignmentSlot s = current_slot();
  // When the entries fail the amino-acid check, the action stops before malign and nothing is
  // aligned.
  if (!entries_hold_amino_acids(s, s.nseq, "act80")) return;
  malign(s, alignment_state.deleted, ivar(var::ALIGN_BLOCK), o);
}

void check_alignment_action() {
  // Only the reading options are set; the band, gap and fit fields keep their defaults because
  // structure_options is not used.
  StructureAlignOptions o;
  o.unit = READ_UNIT;
  o.dirs = svar(var::ATOM_FILES_DIRECTORY);
  o.water = lvar(var::WATER_IO);
  o.hetero = lvar(var::HETATM_IO);
  o.hydrogen = lvar(var::HYDROGEN_IO);
  AlignmentSlot s = current_slot();
  check_alignment(s, alignment_state.deleted, o);
}

void color_model_by_alignment_action() {
  // Colouring needs only the slot and the deleted flag, with no option set.
  AlignmentSlot s = current_slot();
  color_aln_model(s, alignment_state.deleted);
}

}  // namespace trv
