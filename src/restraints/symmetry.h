// Symmetry definitions: pairs of equivalent atoms, grouped into segments,
// for the symmetry term of the objective function.
#pragma once

#include <span>

#include "data/model_groups.h"

namespace trv {

constexpr int MSEGSYM = 100;  // symmetry segments

// Pairs list1[j], list2[j] with the weight.  Lists of different lengths:
// message 595, and as many pairs as the shorter list has.  Without `append`
// earlier definitions are dropped; without `same_segment` a new segment
// starts (the first definition always opens segment 1).  Limits: 223 naming
// "MSEGSYM" (nothing added) or "MAXATM" (2 MAXATM pairs; no more pairs
// stored).  Message 645 with the counts.
void define_symmetry(std::span<const int> list1, std::span<const int> list2, bool append, bool same_segment,
                     float weight, SymmetryDefinitions& sym, int maxatm);

}  // namespace trv
