// Consensus alignment of the two blocks of the current alignment.
#pragma once

#include <string>
#include <string_view>

#include "alignment/alignment_slot.h"
#include "shell/array.h"

namespace trv {

// The two residue score matrices of the 32 alignments, "$(LIB)" standing
// for the library directory.
inline constexpr std::string_view CONSENSUS_MATRIX_1 = "$(LIB)/as1.sim.mat";
inline constexpr std::string_view CONSENSUS_MATRIX_2 = "$(LIB)/gonnet.sim.mat";

struct ConsensusOptions {
  int block = 1;                     // last entry of block 1
  float gap_intro = -10.0f, gap_ext = -1.0f;  // of the final alignment
  int max_gap = 99999;
  std::string lib_dir;               // replaces "$(LIB)" in the matrix names
  bool read_scores = false, write_scores = false;
  std::string score_in, score_out;
  bool weights = false;
  float smoothing = 0.0f;
  std::string score_kind = "SIMILAR";
};

// Aligns entry k of block 1 with entry b+k of block 2 32 times (two
// matrices, four gap introduction and four extension penalties), counts how
// often each pair of block positions is aligned, and aligns the two blocks
// on those frequencies.  `alnacc` (positions) receives the frequency of each
// aligned pair, 0 where either block has a gap.  The blocks of `ialn` are
// compacted first; they follow the consensus alignment only when it was
// computed without error.  Returns 0 then, 1 otherwise.
int consensus_alignment(int log_unit, int in_unit, int out_unit, AlignmentSlot& s, int& deleted,
                        Array<float>& alnacc, int maxres, int maxseq, const ConsensusOptions& o);

}  // namespace trv
