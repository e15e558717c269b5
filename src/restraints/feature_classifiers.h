// Classifiers of template features shared by the feature tables and the
// template-derived restraints: the distance of an alignment position from
// the nearest gap between two entries, and the neighbourhood score of a
// template residue against the target.  (The binned classifiers of the
// feature tables build on these.)
#pragma once

#include "data/alignment_groups.h"
#include "libfiles/score_matrix.h"

namespace trv {

// The smaller of the forward and backward runs from `position` (counted in
// both) of positions where entries a and b both have a residue; positions
// where both have a gap are passed over; a run ends at the first position
// where exactly one has a gap.  0 when the position itself is such a one.
int indel_distance(int position, int a, int b, int naln, const AlignmentData& A);

// The mean score S(type of m in P, t) over the structural neighbours m of
// residue r of entry P, t the residue type of entry Q at m's position (the
// gap type where Q has none, or a gap or chain-break type); 0.0 without
// neighbours or for r outside entry P.
float neighbourhood_score(int r, int p, int q, const AlignmentData& A, const AlignedStructures& S,
                          const ResidueScoreMatrix& M);

}  // namespace trv
