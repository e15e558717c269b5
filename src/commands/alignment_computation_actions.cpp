// Actions of codes 73, 89 and 96: the pairwise, consensus and
// sequence-structure alignment of the two blocks of the current alignment.
#include <string>

#include "aligncmds/align.h"
#include "aligncmds/align2d.h"
#include "aligncmds/consensus_alignment.h"
#include "alignment/alignment_slot.h"
#include "alignment/alignment_state.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "commands/atom_type_radii.h"
#include "commands/command_support.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/groups.h"
#include "shell/library_list.h"
#include "shell/variables.h"

namespace trv {

namespace {

// The log unit, passed to each of the three routines.
constexpr int LOG_UNIT = 6;

// A fresh view over the global alignment data for each action. It takes its entry count from
// alignment_state, and its codes and atom files from the TOP variables.
AlignmentSlot current_slot() {
  return slot_view(alignment_data, alignment_state.nseq, top_var(var::ALIGN_CODES), top_var(var::ATOM_FILES));
}

// The options shared by codes 73 and 96, the matrix name not included.
PairwiseOptions pairwise_options() {
  // Read from the TOP variables on each call, so values set by earlier statements apply.
  PairwiseOptions o;
  o.band_width = ivar(var::OFF_DIAGONAL);
  o.overhang = ivar(var::OVERHANG);
  o.max_gap = ivar(var::MAX_GAP_LENGTH);
  o.local = lvar(var::LOCAL_ALIGNMENT);
  o.matrix_offset = rvar(var::MATRIX_OFFSET);
  o.block = ivar(var::ALIGN_BLOCK);
  o.gap_intro = rvar(var::GAP_PENALTIES_1D, 1);
  o.gap_ext = rvar(var::GAP_PENALTIES_1D, 2);
  o.block_mode = svar(var::BLOCK_ALIGNMENT_MODE);
  o.read_scores = lvar(var::READ_SEQUENCE_MATRIX);
  o.write_scores = lvar(var::WRITE_MATRIX_FILE);
  o.score_in = svar(var::MATRIX_INPUT_FILE);
  o.score_out = svar(var::MATRIX_OUTPUT_FILE);
  o.n_subopt = ivar(var::N_SUBOPT);
  o.subopt_offset = rvar(var::SUBOPT_OFFSET);
  o.weights = lvar(var::SEQUENCE_WEIGHTING);
  o.smoothing = rvar(var::PROFILE_SMOOTHING);
  o.score_kind = svar(var::SCORE_FILE_KIND);
  o.out_dir = svar(var::OUTPUT_DIRECTORY);
  return o;
}

}  // namespace

void align_sequences_action() {
  // The matrix name is resolved before sizing, and the run stops there when no file is found.
  const std::string matrix = find_input_name(var::RR_FILE, ".A", EXT_MATRICES);
  // Codes 73 and 89 size with factor 2.0; code 96 uses 1.0 when FIT is off.
  size_model_arrays(memory_verbosity(), ivar(var::RESIDUE_CAPACITY), 0, 2.0f);
  PairwiseOptions o = pairwise_options();
  o.matrix_file = matrix;
  AlignmentSlot s = current_slot();
  // The entry count is taken from the number of codes, not from alignment_state.nseq.
  s.nseq = num_strvals(s.codes);
  align(LOG_UNIT, READ_UNIT, WRITE_UNIT, s, alignment_state.deleted, o, cap::MAXRES, cap::MAXSEQ);
  // align may change the block; writing it back lets the next statement see the new value.
  set_intval(top_var(var::ALIGN_BLOCK), 1, o.block, "act73");
}

void consensus_alignment_action() {
  size_model_arrays(memory_verbosity(), ivar(var::RESIDUE_CAPACITY), 0, 2.0f);
  ConsensusOptions o;
  o.block = ivar(var::ALIGN_BLOCK);
  o.gap_intro = rvar(var::GAP_PENALTIES_1D, 1);
  o.gap_ext = rvar(var::GAP_PENALTIES_1D, 2);
  o.max_gap = ivar(var::MAX_GAP_LENGTH);
  o.lib_dir = library_list::LIB_TREVANIX;
  o.read_scores = lvar(var::READ_SEQUENCE_MATRIX);
  o.write_scores = lvar(var::WRITE_MATRIX_FILE);
  o.score_in = svar(var::MATRIX_INPUT_FILE);
  o.score_out = svar(var::MATRIX_OUTPUT_FILE);
  o.weights = lvar(var::SEQUENCE_WEIGHTING);
  o.smoothing = rvar(var::PROFILE_SMOOTHING);
  o.score_kind = svar(var::SCORE_FILE_KIND);
  AlignmentSlot s = current_slot();
  s.nseq = num_strvals(s.codes);
  // The consensus routine also gets the alignment accuracy array, which it can update.
  consensus_alignment(LOG_UNIT, READ_UNIT, WRITE_UNIT, s, alignment_state.deleted, alignment_data.alnacc, cap::MAXRES,
                      cap::MAXSEQ, o);
}

void align_sequence_structure_action() {
  const std::string matrix = find_input_name(var::RR_FILE, ".A", EXT_MATRICES);
  const bool align_on = lvar(var::FIT);
  size_model_arrays(memory_verbosity(), ivar(var::RESIDUE_CAPACITY), 0, align_on ? 2.0f : 1.0f);
  Align2dOptions o;
  o.pair = pairwise_options();
  o.pair.matrix_file = matrix;
  // The nine GAP_PENALTIES_2D values go into o.c in order.
  for (int k = 1; k <= 9; ++k) o.c[static_cast<size_t>(k - 1)] = rvar(var::GAP_PENALTIES_2D, k);
  const RealVar& fix = top_var(var::FIX_OFFSETS);
  o.fix_offsets.clear();
  for (int k = 1; k <= num_realvals(fix); ++k) o.fix_offsets.push_back(get_realval(fix, k));
  // An empty FIX_OFFSETS list becomes a single offset of 0.0.
  if (o.fix_offsets.empty()) o.fix_offsets.push_back(0.0f);
  o.acctype = ivar(var::ACCESSIBILITY_TYPE);
  int ntypes = 0;
  // When no radius column can be built, the action ends here, after the arrays were already sized.
  if (!atom_type_radius_column(ivar(var::ATOM_MODEL), 1.0f, o.type_radii, ntypes, "act96")) return;
  o.align = align_on;
  o.use_weights = lvar(var::USE_POSITION_WEIGHTS);
  o.weights_file = svar(var::POSITION_WEIGHTS_FILE);
  o.dump = lvar(var::DUMP_GAP_FACTORS);
  o.dump_file = svar(var::GAP_FACTOR_DUMP_FILE);
  o.dirs = svar(var::ATOM_FILES_DIRECTORY);
  o.water = lvar(var::WATER_IO);
  o.hetero = lvar(var::HETATM_IO);
  o.hydrogen = lvar(var::HYDROGEN_IO);
  // Unlike codes 73 and 89, the entry count stays as alignment_state gives it.
  AlignmentSlot s = current_slot();
  align2d(READ_UNIT, WRITE_UNIT, LOG_UNIT, s, alignment_state.deleted, alignment_data.prof, o, cap::MAXRES,
          cap::MAXSEQ);
  updcod(num_strvals(top_var(var::ALIGN_CODES)), 1);
  // align2d may change the block, which is written back as in code 73.
  set_intval(top_var(var::ALIGN_BLOCK), 1, o.pair.block, "act96");
}

}  // namespace trv
