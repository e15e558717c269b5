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

// Collects the values 1 to num_intvals of the variable in order; a variable with no values gives
// an empty vector.
std::vector<int> all_values(TopVarId<int> id) {
  const IntVar& v = top_var(id);
  std::vector<int> out;
  for (int k = 1; k <= num_intvals(v); ++k) out.push_back(get_intval(v, k));
  return out;
}

// Same view as the alignment actions: the entry count becomes the number of codes rather than
// alignment_state.nseq.
AlignmentSlot current_slot() {
  AlignmentSlot s =
      slot_view(alignment_data, alignment_state.nseq, top_var(var::ALIGN_CODES), top_var(var::ATOM_FILES));
  s.nseq = num_strvals(s.codes);
  return s;
}

}  // namespace

// Code 36: comparison of the structures of the current alignment.
void compare_structures_action() {
  const StrVar& codes = top_var(var::ALIGN_CODES);
  const StrVar& files = top_var(var::ATOM_FILES);
  const int n = num_strvals(codes);
  const std::string dirs = svar(var::ATOM_FILES_DIRECTORY);
  // A nonzero deleted flag sends the action through the atom files before any array is sized.
  if (alignment_state.deleted != 0) {
    // No alignment current: the entries come from the atom files.
    std::vector<std::string> names, found(static_cast<size_t>(std::max(n, 0)));
    for (int e = 1; e <= n; ++e) {
      const std::string& a = list_value(files, e);
      // A blank atom-file name falls back to the entry's code: files ("", "x.pdb") with codes
      // ("a", "b") give names ("a", "x.pdb").
      names.push_back(len_trim(a) > 0 ? a : list_value(codes, e));
    }
    // naln is filled from the files first, so the model arrays sized next follow the entries just
    // read.
    alignment_data.naln =
        get_naln(READ_UNIT, dirs, names, n, lvar(var::WATER_IO), lvar(var::HETATM_IO), lvar(var::HYDROGEN_IO), found);
    size_model_arrays(memory_verbosity(), ivar(var::RESIDUE_CAPACITY), 0, 1.0f);
  }
  // Alignment arrays grow only when there are more codes than cap::MAXSEQ.
  if (cap::MAXSEQ < n) size_alignment_arrays(memory_verbosity(), n);
  use_structure_data(0);
  CompareOptions o;
  o.read_unit = READ_UNIT;
  o.file_unit = WRITE_UNIT;
  o.fit = lvar(var::FIT);
  o.fit_atoms = svar(var::FIT_ATOMS);
  o.distance_atom = svar(var::DISTANCE_ATOMS);
  o.variability_mode = ivar(var::VARIABILITY_MODE);
  o.output = svar(var::OUTPUT);
  const RealVar& cut = top_var(var::RMS_CUTOFFS);
  // Every value of RMS_CUTOFFS is passed, in order; none gives an empty list.
  for (int k = 1; k <= num_realvals(cut); ++k) o.cutoffs.push_back(get_realval(cut, k));
  o.contact_shell = rvar(var::CONTACT_SHELL);
  o.plot_data = lvar(var::WRITE_PLOT_DATA);
  o.matrix_file = svar(var::MATRIX_FILE);
  o.output_directory = svar(var::OUTPUT_DIRECTORY);
  o.dirs = dirs;
  o.water = lvar(var::WATER_IO);
  o.hetero = lvar(var::HETATM_IO);
  o.hydrogen = lvar(var::HYDROGEN_IO);
  AlignmentSlot s = current_slot();
  // The deleted flag tells compare whether an alignment is current.
  compare(s, alignment_state.deleted, o);
}

// Code 103: segment matching of the current alignment's blocks.
void match_segments_action() {
  // Model arrays are sized before the options are read and the matching runs.
  size_model_arrays(memory_verbosity(), ivar(var::RESIDUE_CAPACITY), 0, 2.0f);
  SegmentMatchingOptions o;
  o.matrix_unit = READ_UNIT;
  o.file_unit = WRITE_UNIT;
  o.matrix_file = svar(var::RR_FILE);
  o.distribution_file = svar(var::FILE_NAME);
  o.block1 = ivar(var::ALIGN_BLOCK);
  // Each segment list is taken whole from its integer variable.
  o.loops = all_values(var::SEGMENT_LOOP_LENGTHS);
  o.shifts = all_values(var::SEGMENT_SHIFTS);
  o.n_growth = all_values(var::SEGMENT_START_GROWTH);
  o.c_growth = all_values(var::SEGMENT_END_GROWTH);
  o.cutoff = rvar(var::SEGMENT_SCORE_CUTOFF);
  o.report_interval = ivar(var::SEGMENT_REPORT_STEP);
  o.root = svar(var::FILE_NAME_ROOT);
  o.file_id = svar(var::FILE_IDENTIFIER);
  o.extension = svar(var::FILE_EXTENSION);
  o.directory = svar(var::OUTPUT_DIRECTORY);
  AlignmentSlot s = current_slot();
  // Unlike the other actions, segment matching gets the slot without the deleted flag.
  segment_matching(s, o);
}

}  // namespace trv
