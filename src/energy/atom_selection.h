// Atom selection sets (the part that reading a model needs).
#pragma once

#include "data/model_groups.h"

namespace trv {

// Selection set 1 becomes every atom: the list 1..nall (pseudo atoms
// included, as far as the list holds them), every atom and residue flag set,
// nselatm(1) = natm and nselatm_psd = nall.
void select_all_atoms(int natm, int nall, int nres, AtomSelectionSets& sets);

}  // namespace trv
