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
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "commands/command_support.h"
#include "data/allocators.h"
#include "data/alignment_groups.h"
#include "data/capacities.h"
#include "shell/variables.h"

namespace trv {

namespace {

enum : int {
  SVAR_OUTPUT = 38,
  SVAR_FIT_ATOMS = 40,
  SVAR_MATRIX_FILE = 63,
  SVAR_ATOM_FILE_DIRECTORIES = 67,
  SVAR_FIT_FILE_SUFFIXES = 92,
  IVAR_MAX_GAP = 46,
  IVAR_ALIGN_BLOCK = 54,
  IVAR_DIAGONAL = 58,
  IVAR_OVERHANG = 60,
  IVAR_RESIDUE_CAPACITY = 78,
  RVAR_MATRIX_OFFSET = 32,
  RVAR_GAP_PENALTIES_3D = 61,
  RVAR_GAP_PENALTIES_1D = 73,
  LVAR_ALIGN = 31,
  LVAR_WRITE_FIT = 38,
  LVAR_LOCAL = 44,
  LVAR_WATER = 45,
  LVAR_HETERO = 46,
  LVAR_HYDROGEN = 47,
  LVAR_SIMILARITY = 50,
  LVAR_MULTIPLE_STARTS = 53,
  LVAR_COPY_ATOM_FILES = 60,
  LVAR_CURRENT_DIRECTORY = 62,
  LVAR_NO_TER = 75
};

AlignmentSlot current_slot() {
  AlignmentSlot s = slot_view(alignment_data, alignment_state.nseq, vars::strs.dat(VAR_ALN_CODES),
                              vars::strs.dat(VAR_ALN_ATOM_FILES));
  s.nseq = num_strvals(s.codes);
  return s;
}

// Room for `entries` entries in the alignment arrays (never shrinks them).
void entry_room(int entries) {
  if (cap::MAXSEQ < entries) size_alignment_arrays(memory_verbosity(), entries);
}

StructureAlignOptions structure_options() {
  StructureAlignOptions o;
  o.unit = READ_UNIT;
  o.dirs = svar(SVAR_ATOM_FILE_DIRECTORIES);
  o.water = lvar(LVAR_WATER);
  o.hetero = lvar(LVAR_HETERO);
  o.hydrogen = lvar(LVAR_HYDROGEN);
  o.band_width = ivar(IVAR_DIAGONAL);
  o.overhang = ivar(IVAR_OVERHANG);
  o.local = lvar(LVAR_LOCAL);
  o.matrix_offset = rvar(RVAR_MATRIX_OFFSET);
  o.gap_intro = rvar(RVAR_GAP_PENALTIES_3D, 1);
  o.gap_ext = rvar(RVAR_GAP_PENALTIES_3D, 2);
  o.align = lvar(LVAR_ALIGN);
  o.fit_atoms = svar(SVAR_FIT_ATOMS);
  o.output = svar(SVAR_OUTPUT);
  return o;
}

}  // namespace

void act75() {
  size_model_arrays(memory_verbosity(), ivar(IVAR_RESIDUE_CAPACITY), 0, 2.0f);
  use_structure_data(0);
  entry_room(3);
  StructureAlignOptions o = structure_options();
  o.similarity = lvar(LVAR_SIMILARITY);
  o.multi_start = lvar(LVAR_MULTIPLE_STARTS);
  AlignmentSlot s = current_slot();
  align3d(s, alignment_state.deleted, o);
}

void act79() {
  size_model_arrays(memory_verbosity(), ivar(IVAR_RESIDUE_CAPACITY), 0, lvar(LVAR_ALIGN) ? 2.0f : 1.0f);
  use_structure_data(0);
  // Room for the framework beside the entries.
  entry_room(num_strvals(vars::strs.dat(VAR_ALN_CODES)) + 1);
  MultiStructureOptions o;
  o.align = structure_options();
  o.write_unit = WRITE_UNIT;
  o.no_ter = lvar(LVAR_NO_TER);
  o.copy_atom_files = lvar(LVAR_COPY_ATOM_FILES);
  o.current_directory = lvar(LVAR_CURRENT_DIRECTORY);
  o.write_fits = lvar(LVAR_WRITE_FIT);
  o.old_suffix = svar(SVAR_FIT_FILE_SUFFIXES, 1);
  o.new_suffix = num_strvals(vars::strs.dat(SVAR_FIT_FILE_SUFFIXES)) >= 2 ? svar(SVAR_FIT_FILE_SUFFIXES, 2) : "";
  AlignmentSlot s = current_slot();
  malign3d(s, alignment_state.deleted, o);
}

void act80() {
  const std::string matrix_file = find_input_name(SVAR_MATRIX_FILE, ".A", EXT_MATRICES);
  // The sequences alone are aligned: the entries' structure data are not sized.
  size_model_arrays(memory_verbosity(), ivar(IVAR_RESIDUE_CAPACITY), 0, 2.0f);
  SequenceAlignOptions o;
  o.unit = READ_UNIT;
  o.matrix_file = matrix_file;
  o.band_width = ivar(IVAR_DIAGONAL);
  o.overhang = ivar(IVAR_OVERHANG);
  o.local = lvar(LVAR_LOCAL);
  o.matrix_offset = rvar(RVAR_MATRIX_OFFSET);
  o.gap_intro = rvar(RVAR_GAP_PENALTIES_1D, 1);
  o.gap_ext = rvar(RVAR_GAP_PENALTIES_1D, 2);
  o.ntypes = 21;
  AlignmentSlot s = current_slot();
  malign(s, alignment_state.deleted, ivar(IVAR_ALIGN_BLOCK), o);
}

void act95() {
  StructureAlignOptions o;
  o.unit = READ_UNIT;
  o.dirs = svar(SVAR_ATOM_FILE_DIRECTORIES);
  o.water = lvar(LVAR_WATER);
  o.hetero = lvar(LVAR_HETERO);
  o.hydrogen = lvar(LVAR_HYDROGEN);
  AlignmentSlot s = current_slot();
  check_alignment(s, alignment_state.deleted, o);
}

void act97() {
  AlignmentSlot s = current_slot();
  color_aln_model(s, alignment_state.deleted);
}

}  // namespace trv
