// Selecting restraints: the selection is rebuilt from the whole restraint
// set by the atom selection, the residue span of the restraint's atom pairs
// and a strength cut-off per restraint group.
#pragma once

#include <span>

#include "data/restraint_groups.h"

namespace trv {

// d = ri - rj, |d| unless `is_signed`; true when lo <= d <= hi.
inline bool residue_span_test_signed(int ri, int rj, bool is_signed, int lo, int hi) {
  int d = ri - rj;
  if (!is_signed && d < 0) d = -d;
  return lo <= d && d <= hi;
}

// The strength test of one restraint against the cut-off of its group (an
// undefined real: no cut-off): forms 1-3 sd < cut; form 4 any sd < cut;
// form 7 force constant > cut; forms 5, 6, 8, 9, 10 always; other forms
// message 235 ("csrstd") and false.
bool csrs(int form, int modality, std::span<const float> params, float cutoff);

// The span test: some pair of the atoms lies in residues lo <= |ri - rj| <=
// hi.  A restraint of fewer than two atoms passes.  iresatm: 0-based span of
// the residues of atoms 1..natm_all; an atom outside gives message 299 and
// takes no part.
bool csrrng(std::span<const int> atoms, std::span<const int> iresatm, int natm_all, int lo, int hi);

// Rebuilds indcsr: restraint i is selected when it passes csrs (cut-off of
// its group; group 0 and groups beyond the list have none), csrrng, and
// enough of its atoms are selected (all of them, or at least `min_selected`),
// or when `keep` is set and it was selected before.  flags: 0-based per-atom
// selection flags of atoms 1..natm_all.  Messages 612 and 613.
void pick_restraints(RestraintSet& rs, int nselected_atoms, std::span<const float> cutoffs,
                     std::span<const int> iresatm, int natm_all, int lo, int hi, int min_selected, bool keep,
                     std::span<const bool> flags);

}  // namespace trv
