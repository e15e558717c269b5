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

enum : int {
  SVAR_MATRIX_FILE = 63,
  SVAR_BLOCK_MODE = 73,
  SVAR_SCORES_IN = 79,
  SVAR_SCORES_OUT = 80,
  SVAR_SCORE_KIND = 95,
  SVAR_POSITION_WEIGHTS = 81,
  SVAR_GAP_FACTOR_DUMP = 82,
  SVAR_ATOM_FILE_DIRECTORIES = 67,
  IVAR_ATOM_MODEL = 40,
  IVAR_ACCESSIBILITY_TYPE = 90,
  RVAR_GAP_PENALTIES_2D = 70,
  RVAR_FIX_OFFSETS = 78,
  LVAR_ALIGN = 31,
  LVAR_WATER = 45,
  LVAR_HETERO = 46,
  LVAR_HYDROGEN = 47,
  LVAR_USE_POSITION_WEIGHTS = 78,
  LVAR_DUMP_GAP_FACTORS = 79,
  IVAR_MAX_GAP = 46,
  IVAR_BLOCK = 54,
  IVAR_DIAGONAL = 58,
  IVAR_OVERHANG = 60,
  IVAR_N_SUBOPT = 68,
  IVAR_RESIDUE_CAPACITY = 78,
  RVAR_MATRIX_OFFSET = 32,
  RVAR_GAP_PENALTIES_1D = 73,
  RVAR_SUBOPT_OFFSET = 83,
  RVAR_SMOOTHING = 84,
  LVAR_LOCAL = 44,
  LVAR_READ_SCORES = 72,
  LVAR_WRITE_SCORES = 76,
  LVAR_WEIGHTS = 80
};

constexpr int LOG_UNIT = 6;

AlignmentSlot current_slot() {
  return slot_view(alignment_data, alignment_state.nseq, vars::strs.dat(VAR_ALN_CODES),
                   vars::strs.dat(VAR_ALN_ATOM_FILES));
}

// The options shared by codes 73 and 96, the matrix name not included.
PairwiseOptions pairwise_options() {
  PairwiseOptions o;
  o.band_width = ivar(IVAR_DIAGONAL);
  o.overhang = ivar(IVAR_OVERHANG);
  o.max_gap = ivar(IVAR_MAX_GAP);
  o.local = lvar(LVAR_LOCAL);
  o.matrix_offset = rvar(RVAR_MATRIX_OFFSET);
  o.block = ivar(IVAR_BLOCK);
  o.gap_intro = rvar(RVAR_GAP_PENALTIES_1D, 1);
  o.gap_ext = rvar(RVAR_GAP_PENALTIES_1D, 2);
  o.block_mode = svar(SVAR_BLOCK_MODE);
  o.read_scores = lvar(LVAR_READ_SCORES);
  o.write_scores = lvar(LVAR_WRITE_SCORES);
  o.score_in = svar(SVAR_SCORES_IN);
  o.score_out = svar(SVAR_SCORES_OUT);
  o.n_subopt = ivar(IVAR_N_SUBOPT);
  o.subopt_offset = rvar(RVAR_SUBOPT_OFFSET);
  o.weights = lvar(LVAR_WEIGHTS);
  o.smoothing = rvar(RVAR_SMOOTHING);
  o.score_kind = svar(SVAR_SCORE_KIND);
  o.out_dir = svar(SVAR_OUTPUT_DIRECTORY);
  return o;
}

}  // namespace

void act73() {
  const std::string matrix = find_input_name(SVAR_MATRIX_FILE, ".A", EXT_MATRICES);
  size_model_arrays(memory_verbosity(), ivar(IVAR_RESIDUE_CAPACITY), 0, 2.0f);
  PairwiseOptions o = pairwise_options();
  o.matrix_file = matrix;
  AlignmentSlot s = current_slot();
  s.nseq = num_strvals(s.codes);
  align(LOG_UNIT, READ_UNIT, WRITE_UNIT, s, alignment_state.deleted, o, cap::MAXRES, cap::MAXSEQ);
  set_intval(vars::ints.dat(IVAR_BLOCK), 1, o.block, "act73");
}

void act89() {
  size_model_arrays(memory_verbosity(), ivar(IVAR_RESIDUE_CAPACITY), 0, 2.0f);
  ConsensusOptions o;
  o.block = ivar(IVAR_BLOCK);
  o.gap_intro = rvar(RVAR_GAP_PENALTIES_1D, 1);
  o.gap_ext = rvar(RVAR_GAP_PENALTIES_1D, 2);
  o.max_gap = ivar(IVAR_MAX_GAP);
  o.lib_dir = library_list::LIB_TREVANIX;
  o.read_scores = lvar(LVAR_READ_SCORES);
  o.write_scores = lvar(LVAR_WRITE_SCORES);
  o.score_in = svar(SVAR_SCORES_IN);
  o.score_out = svar(SVAR_SCORES_OUT);
  o.weights = lvar(LVAR_WEIGHTS);
  o.smoothing = rvar(RVAR_SMOOTHING);
  o.score_kind = svar(SVAR_SCORE_KIND);
  AlignmentSlot s = current_slot();
  s.nseq = num_strvals(s.codes);
  consensus_alignment(LOG_UNIT, READ_UNIT, WRITE_UNIT, s, alignment_state.deleted, alignment_data.alnacc, cap::MAXRES,
                      cap::MAXSEQ, o);
}

void act96() {
  const std::string matrix = find_input_name(SVAR_MATRIX_FILE, ".A", EXT_MATRICES);
  const bool align_on = lvar(LVAR_ALIGN);
  size_model_arrays(memory_verbosity(), ivar(IVAR_RESIDUE_CAPACITY), 0, align_on ? 2.0f : 1.0f);
  Align2dOptions o;
  o.pair = pairwise_options();
  o.pair.matrix_file = matrix;
  for (int k = 1; k <= 9; ++k) o.c[static_cast<size_t>(k - 1)] = rvar(RVAR_GAP_PENALTIES_2D, k);
  const RealVar& fix = vars::reals.dat(RVAR_FIX_OFFSETS);
  o.fix_offsets.clear();
  for (int k = 1; k <= num_realvals(fix); ++k) o.fix_offsets.push_back(get_realval(fix, k));
  if (o.fix_offsets.empty()) o.fix_offsets.push_back(0.0f);
  o.acctype = ivar(IVAR_ACCESSIBILITY_TYPE);
  int ntypes = 0;
  if (!atom_type_radius_column(ivar(IVAR_ATOM_MODEL), 1.0f, o.type_radii, ntypes, "act96")) return;
  o.align = align_on;
  o.use_weights = lvar(LVAR_USE_POSITION_WEIGHTS);
  o.weights_file = svar(SVAR_POSITION_WEIGHTS);
  o.dump = lvar(LVAR_DUMP_GAP_FACTORS);
  o.dump_file = svar(SVAR_GAP_FACTOR_DUMP);
  o.dirs = svar(SVAR_ATOM_FILE_DIRECTORIES);
  o.water = lvar(LVAR_WATER);
  o.hetero = lvar(LVAR_HETERO);
  o.hydrogen = lvar(LVAR_HYDROGEN);
  AlignmentSlot s = current_slot();
  align2d(READ_UNIT, WRITE_UNIT, LOG_UNIT, s, alignment_state.deleted, alignment_data.prof, o, cap::MAXRES,
          cap::MAXSEQ);
  updcod(num_strvals(vars::strs.dat(VAR_ALN_CODES)), 1);
  set_intval(vars::ints.dat(IVAR_BLOCK), 1, o.pair.block, "act96");
}

}  // namespace trv
