// Pairwise alignment of the two blocks of the current alignment with the same
// gap penalties at every position.
#pragma once

#include <string>

#include "alignment/alignment_slot.h"

namespace trv {

// The options of the pairwise alignment commands, as the actions gather them.
struct PairwiseOptions {
  std::string matrix_file;   // residue score matrix
  int band_width = 100;      // the diagonal band
  int overhang = 0;          // positions at either end where gaps cost nothing
  int max_gap = 99999;       // maximal gap length (position-dependent gaps only)
  bool local = false;
  float matrix_offset = 0.0f;
  int block = 1;             // last entry of block 1 (in and out)
  float gap_intro = -10.0f, gap_ext = -1.0f;
  std::string block_mode;    // "ALIGNMENT", "LAST", "PROFILE"
  bool read_scores = false, write_scores = false;
  std::string score_in, score_out;
  int n_subopt = 1;
  float subopt_offset = 0.0f;
  bool weights = false;
  float smoothing = 0.0f;
  std::string score_kind = "SIMILAR";
  std::string out_dir;       // directory of the suboptimal-alignment files
};

// Aligns entries 1..b with entries b+1..n of the slot (`alnseq`) and reports
// to `log_unit` (output-control flag 2).  A block outside 1..n-1 becomes 1
// (message 276).  Returns 0 when a new alignment was stored.
int align(int log_unit, int in_unit, int out_unit, AlignmentSlot& s, int& deleted, PairwiseOptions& o, int maxres,
          int maxseq);

}  // namespace trv
