// Actions of the structure comparison (code 36) and of the segment matching
// (code 103).
#include <algorithm>
#include <string>
#include <vector>

#include "aligncmds/compare.h"
#include "aligncmds/segment_matching.h"
#include "alignment/alignment_slot.h"
#include "alignment/alignment_state.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "commands/command_support.h"
#include "data/allocators.h"
#include "data/alignment_groups.h"
#include "data/capacities.h"
#include "shell/strings.h"
#include "shell/variables.h"

namespace trv {

namespace {

enum : int {
  SVAR_OUTPUT = 38,
  SVAR_FIT_ATOMS = 40,
  SVAR_MATRIX_FILE = 48,
  SVAR_DISTANCE_ATOMS = 50,
  SVAR_ATOM_FILE_DIRECTORIES = 67,
  SVAR_RR_FILE = 63,
  IVAR_VARIABILITY_MODE = 38,
  IVAR_ALIGN_BLOCK = 54,
  IVAR_SEGMENT_LOOPS = 70,
  IVAR_SEGMENT_SHIFTS = 71,
  IVAR_SEGMENT_REPORT_STEP = 72,
  IVAR_SEGMENT_START_GROWTH = 74,
  IVAR_SEGMENT_END_GROWTH = 75,
  RVAR_SEGMENT_SCORE_CUTOFF = 77,
  IVAR_RESIDUE_CAPACITY = 78,
  RVAR_RMS_CUTOFFS = 44,
  RVAR_CONTACT_SHELL = 62,
  LVAR_FIT = 31,
  LVAR_WRITE_PLOT_DATA = 39,
  LVAR_WATER = 45,
  LVAR_HETERO = 46,
  LVAR_HYDROGEN = 47
};

std::vector<int> all_values(int var) {
  const IntVar& v = vars::ints.dat(var);
  std::vector<int> out;
  for (int k = 1; k <= num_intvals(v); ++k) out.push_back(get_intval(v, k));
  return out;
}

AlignmentSlot current_slot() {
  AlignmentSlot s = slot_view(alignment_data, alignment_state.nseq, vars::strs.dat(VAR_ALN_CODES),
                              vars::strs.dat(VAR_ALN_ATOM_FILES));
  s.nseq = num_strvals(s.codes);
  return s;
}

}  // namespace

// Code 36: comparison of the structures of the current alignment.
void act36() {
  const StrVar& codes = vars::strs.dat(VAR_ALN_CODES);
  const StrVar& files = vars::strs.dat(VAR_ALN_ATOM_FILES);
  const int n = num_strvals(codes);
  const std::string dirs = svar(SVAR_ATOM_FILE_DIRECTORIES);
  if (alignment_state.deleted != 0) {
    // No alignment current: the entries come from the atom files.
    std::vector<std::string> names, found(static_cast<size_t>(std::max(n, 0)));
    for (int e = 1; e <= n; ++e) {
      const std::string& a = list_value(files, e);
      names.push_back(len_trim(a) > 0 ? a : list_value(codes, e));
    }
    alignment_data.naln = get_naln(READ_UNIT, dirs, names, n, lvar(LVAR_WATER), lvar(LVAR_HETERO),
                                   lvar(LVAR_HYDROGEN), found);
    size_model_arrays(memory_verbosity(), ivar(IVAR_RESIDUE_CAPACITY), 0, 1.0f);
  }
  if (cap::MAXSEQ < n) size_alignment_arrays(memory_verbosity(), n);
  use_structure_data(0);
  CompareOptions o;
  o.read_unit = READ_UNIT;
  o.file_unit = WRITE_UNIT;
  o.fit = lvar(LVAR_FIT);
  o.fit_atoms = svar(SVAR_FIT_ATOMS);
  o.distance_atom = svar(SVAR_DISTANCE_ATOMS);
  o.variability_mode = ivar(IVAR_VARIABILITY_MODE);
  o.output = svar(SVAR_OUTPUT);
  const RealVar& cut = vars::reals.dat(RVAR_RMS_CUTOFFS);
  for (int k = 1; k <= num_realvals(cut); ++k) o.cutoffs.push_back(get_realval(cut, k));
  o.contact_shell = rvar(RVAR_CONTACT_SHELL);
  o.plot_data = lvar(LVAR_WRITE_PLOT_DATA);
  o.matrix_file = svar(SVAR_MATRIX_FILE);
  o.output_directory = svar(SVAR_OUTPUT_DIRECTORY);
  o.dirs = dirs;
  o.water = lvar(LVAR_WATER);
  o.hetero = lvar(LVAR_HETERO);
  o.hydrogen = lvar(LVAR_HYDROGEN);
  AlignmentSlot s = current_slot();
  compare(s, alignment_state.deleted, o);
}

// Code 103: segment matching of the current alignment's blocks.
void act103() {
  size_model_arrays(memory_verbosity(), ivar(IVAR_RESIDUE_CAPACITY), 0, 2.0f);
  SegmentMatchingOptions o;
  o.matrix_unit = READ_UNIT;
  o.file_unit = WRITE_UNIT;
  o.matrix_file = svar(SVAR_RR_FILE);
  o.distribution_file = svar(SVAR_FILE_NAME);
  o.block1 = ivar(IVAR_ALIGN_BLOCK);
  o.loops = all_values(IVAR_SEGMENT_LOOPS);
  o.shifts = all_values(IVAR_SEGMENT_SHIFTS);
  o.n_growth = all_values(IVAR_SEGMENT_START_GROWTH);
  o.c_growth = all_values(IVAR_SEGMENT_END_GROWTH);
  o.cutoff = rvar(RVAR_SEGMENT_SCORE_CUTOFF);
  o.report_interval = ivar(IVAR_SEGMENT_REPORT_STEP);
  o.root = svar(SVAR_NAME_ROOT);
  o.file_id = svar(SVAR_FILE_ID);
  o.extension = svar(SVAR_FILE_EXTENSION);
  o.directory = svar(SVAR_OUTPUT_DIRECTORY);
  AlignmentSlot s = current_slot();
  segment_matching(s, o);
}

}  // namespace trv
