// Replicating the last alignment entry into a family of model entries.
#pragma once

#include <string_view>

#include "alignment/alignment_slot.h"

namespace trv {

// The last entry (the template) becomes (i2 - i1 + 1) x (i4 - i3 + 1) new
// entries for model numbers i = i1..i2 (outer) and j = i3..i4 (inner), placed
// from entry n - i5 on: code "<template code>_<i><j>" (4 digits each), type
// "structureM", atom file generated from root, id and extension with the type
// ".B", the template's range and alignment row, name and source "model".
// Empty or negative ranges, i5 outside -1..n-1 or no entries give message 354;
// more entries than maxseq give 355; the alignment is then unchanged.
void expand_alignment(AlignmentSlot& s, const int (&ranges)[5], std::string_view root, std::string_view id,
                      std::string_view ext, int maxseq, int maxres);

}  // namespace trv
