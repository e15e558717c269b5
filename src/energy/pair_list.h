// The dynamic non-bonded pair list: the atom pairs that are close in space,
// within the residue-span range and not excluded, rebuilt when the atoms have
// moved far enough since the last search.
//
// Only real atoms (1..natm) are searched.  A pair (i, j) enters the list when
// |dx|, |dy|, |dz| < c and dx^2 + dy^2 + dz^2 < c^2 (all strict), the span
// test accepts its residues and the exclusion test the atoms (smaller index
// first).  Each rebuild sets `natngh` of every real atom to its number of
// partners in the new list.  The list grows beyond MPAIRS when it must.
// Atoms whose coordinates are not finite join no pair.
#pragma once

#include "data/restraint_groups.h"

namespace trv {

// Search methods.
enum : int {
  PAIRS_DOUBLE_LOOP = 1,    // every real atom against the later ones, residue window
  PAIRS_CELLS = 2,          // every real atom against the later ones, cell grid
  PAIRS_SINGLE_ATOM = 3,    // the one selected atom against its residue window
  PAIRS_SELECTED = 4,       // the selected atoms against each other
  PAIRS_SELECTED_ALL = 5,   // the selected atoms against every real atom
  PAIRS_NONE = 6,           // nothing
};

// The report text of each method (index 1..6).
const char* pair_method_text(int method);

// Counters shared with the optimisers: entry 1 iterations or steps, 2
// objective evaluations, 3 evaluations that kept the pair list, 4 rebuilds.
inline int pair_counters[5] = {0, 0, 0, 0, 0};
// The sum of the largest atom shifts since the last rebuild.
inline float shift_since_update = 0.0f;

// The exclusion test of a pair i < j: true when the pair takes part in
// non-bonded terms.  `ctx` is handed back unchanged.
using PairExclusionTest = bool (*)(const void* ctx, int i, int j);

// What a search reads.  Arrays are pointers to element 1 (atom i is x[i - 1]).
struct PairSearch {
  const float* x = nullptr;
  const float* y = nullptr;
  const float* z = nullptr;
  int natm = 0;
  const int* iresatm = nullptr;  // residue of each atom
  const int* iatmr1 = nullptr;   // first atom of each residue
  int nres = 0;
  int lo = 0, hi = 99999;        // RESIDUE_SPAN_RANGE
  float cutoff = 0.0f;
  bool covalent_cys = false;     // count separations through the bridges
  const int* links = nullptr;    // disulfide residue pairs, two per bridge
  int nlinks = 0;
  PairExclusionTest not_excluded = nullptr;  // none: nothing is excluded
  const void* exclusion_ctx = nullptr;
  const int* indats = nullptr;   // selection set 1 (list)
  int nselatm = 0;
  const bool* picatm = nullptr;  // selection set 1 (per-atom flags)
};

// The method for a command: 6 when one atom is selected and
// NONBONDED_SEL_ATOMS > 1, or none is; 4 (NONBONDED_SEL_ATOMS = 2) or 5 when
// some but not all atoms are selected; otherwise 1 when min(nres, hi) <=
// NLOGN_USE or c >= 8.0, else 2.
int pair_method_choice(int natm, int nselatm, int nres, int hi, int nlogn_use, int nonbonded_sel_atoms, float c);

// True when the list is due: the flag is set and shift > update (strict).
bool pair_list_due(bool flag, float shift, float update);

// Rebuilds `list` by `method` into natngh (natm entries); a method outside
// 1..6: message 235 ("pairs"), the list untouched.
void pairs(int method, const PairSearch& s, DynamicPairList& list, int* natngh);

// Resets the shift and rebuilds; counter 4 rises unless the error status
// was raised.
void pair_list_rebuild(int* counters, float& shift, int method, const PairSearch& s, DynamicPairList& list,
                       int* natngh);

// The update rule, first in every objective evaluation: rebuild when due,
// else counter 3 rises.
void pair_list_update(int* counters, bool flag, float& shift, float update, int method, const PairSearch& s,
                      DynamicPairList& list, int* natngh);

}  // namespace trv
