/*
 * Fills selection set 1 with every atom, pseudo atoms included, up to each array's bound, and
 * raises every atom and residue flag. It does nothing unless all three selection arrays are
 * allocated.
 */
#include "energy/atom_selection.h"

#include <algorithm>

namespace trv {

void select_all_atoms(int natm, int nall, int nres, AtomSelectionSets& s) {
  if (!s.indats.allocated || !s.picatm.allocated || !s.picres.allocated) return;
  const int na = std::min(nall, s.indats.ubound(1));
  for (int i = 1; i <= na; ++i) s.indats(i, 1) = i;
  for (int i = 1; i <= std::min(nall, s.picatm.ubound(1)); ++i) s.picatm(i, 1) = true;
  for (int r = 1; r <= std::min(nres, s.picres.ubound(1)); ++r) s.picres(r, 1) = true;
  s.nselatm[1] = std::min(natm, na);
  s.nselatm_psd = na;
}

}  // namespace trv
