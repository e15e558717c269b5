// Progressive multiple sequence alignment: the first entries of the current
// alignment stay as the initial block and every later entry, in alignment
// order, is aligned by dynamic programming against the block built so far,
// a block position scoring against a residue the mean residue-residue score
// of the residue against the block's residues there (a gap counting as the
// GAP type).
#pragma once

#include <string>

#include "alignment/alignment_slot.h"
#include "libfiles/score_matrix.h"

namespace trv {

struct SequenceAlignOptions {
  int unit = 11;                // reading unit of the matrix file
  std::string matrix_file;      // residue-residue score matrix
  int band_width = 100;
  int overhang = 0;
  bool local = false;
  float matrix_offset = 0.0f;
  float gap_intro = -10.0f;
  float gap_ext = -1.0f;
  int ntypes = 21;              // residue types of the score matrix used
};

// The command (code 80).  `align_block` is clamped to 1..n and written back.
// Message 316 when the overhang is not below the band width.  An error while
// adding an entry restores the alignment as it was before the command.
void malign(AlignmentSlot& s, int& header_reset, int& align_block, const SequenceAlignOptions& o);

// The mean score of residue k of entry i against the residues of entries
// 1..i-1 at position j (types above GAP and gaps count as GAP).  A matrix of
// fewer than GAP types ends the run.
float distseq(const Array2<int>& ialn, int i, int k, int j, const Array2<int>& irestypn,
              const ResidueScoreMatrix& m, int ntypes);

namespace malign_detail {
// Whether the last `malign` scored from per-position residue-type counts
// (true) or entry by entry (false); tests compare the two.
extern bool last_used_counts;
extern bool force_direct;
}  // namespace malign_detail

}  // namespace trv
