// Pairwise alignment of the two blocks of the current alignment with the same
// gap penalties at every position.
#pragma once

#include <string>

#include "alignment/alignment_slot.h"
#include "alignment/alnseq.h"

namespace trv {

// Aligns entries 1..b with entries b+1..n of the slot (`alnseq`) and reports
// to `log_unit` (output-control flag 2).  A block outside 1..n-1 becomes 1
// (message 276).  Returns 0 when a new alignment was stored.
int align(int log_unit, int in_unit, int out_unit, AlignmentSlot& s, int& deleted, PairwiseOptions& o, int maxres,
          int maxseq);

}  // namespace trv
