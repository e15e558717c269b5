// Evaluation of a pairwise alignment against a reference alignment of the
// same two sequences: shifts of the aligned partners, inside and outside the
// reference's core (runs of at least three aligned positions).
#pragma once

#include "shell/array.h"

namespace trv {

// One alignment as the comparison reads it (1-based arrays of the slot).
struct AlignmentPairView {
  int nseq = 0;                    // entries
  int naln = 0;                    // positions
  const Array<int>* nresn = nullptr;       // residues of each entry
  const Array2<int>* irestypn = nullptr;   // residue type of each residue
  const Array2<int>* ialn = nullptr;       // residue at each position, 0 for a gap
  const Array2<int>* invaln = nullptr;     // position of each residue
};

// Compares alignment a (the current one) with the reference a2 and writes
// the report on `log_unit`.  Entry counts that differ (352) or an alignment a
// without exactly two entries (315) are reported; with fewer than two
// entries in either alignment nothing is evaluated.  Residue counts (351)
// and types (350) that differ are reported and the comparison goes on with
// the first two entries and the residue count of a; a residue of the first
// sequence beyond the reference's residue count counts as unaligned there.
void compare_alignments(int log_unit, const AlignmentPairView& a, const AlignmentPairView& a2);

}  // namespace trv
