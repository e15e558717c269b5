// Sequence-structure alignment: block 2 (usually the target) against block 1
// (template structures) with gap penalties from the templates' structure.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "aligncmds/align.h"
#include "alignment/alignment_slot.h"
#include "shell/array.h"

namespace trv {

struct Align2dOptions {
  PairwiseOptions pair;               // matrix, band, gaps, block, score files, ...
  // Structure gap penalties c1..c9: weights of the smallest helix and strand
  // values, of the mean buried and straightness values, of the CA distance
  // term, the distance subtracted, the exponent, the gap diagonal penalty and
  // the weight of the mean position weight.
  std::array<float, 9> c{0, 0, 0, 0, 0, 0, 1, 0, 0};
  std::vector<float> fix_offsets{0, 0, 0, 0, 0};  // selected by the "_fix_pos" entry
  int acctype = 1;                    // accessibility type of the structure loader
  std::vector<float> type_radii;      // atom-type radii of the accessibility
  bool align = true;                  // off: the structural profile only
  bool use_weights = false;           // read the position weights file (with c9 > 0)
  std::string weights_file;
  bool dump = false;                  // write the gap factors to the dump file
  std::string dump_file;
  // Loading the templates' structures.
  std::string dirs;
  bool water = false, hetero = false, hydrogen = false;
};

// The name of the last alignment code that marks the fixed-position entry.
inline constexpr std::string_view FIX_POS_CODE = "_fix_pos";

// Loads the structures of entries 1..b, computes the structural profile of
// block 1 into `prof` (helix, strand, buried, straightness), derives the gap
// factors of every pair of block-1 positions and aligns the blocks with them
// (`alnseq`).  Reports to `log_unit` (output-control flag 2).  A last code
// "_fix_pos" is removed from the codes; its entry's digits select score
// offsets of the column pairs of the input alignment.  When no alignment is
// stored, the alignment stays as it was and `prof` follows its positions
// (-1.0 where block 1 has no residue).  Returns 0 when an alignment was stored.
int align2d(int in_unit, int out_unit, int log_unit, AlignmentSlot& s, int& deleted, Array2<float>& prof,
            Align2dOptions& o, int maxres, int maxseq);

}  // namespace trv
