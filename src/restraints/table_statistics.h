// Table statistics: the bins of the condition features of a prepared feature
// table for one template residue aligned to one model residue, and the
// classifiers behind them.  They read the prepared table and definitions
// (feature_tables.h), the alignment and the structure data of its entries
// (with the bins that the precalculation left) and the start-up libraries.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/array.h"

namespace trv {

// One case: template entry k with its residue j (and a second residue j2),
// the target entry n with the model residue i (and i2), the alignment
// position of i and j (and a second position).  Indices are 1-based; a
// residue below 1 is missing.
struct StatCase {
  int k = 0, j = 0, j2 = 0;
  int n = 0, i = 0, i2 = 0;
  int pos = 0, pos2 = 0;
};

// bins[e - 1] = the bin of independent feature e (features[e - 1]) for the
// case, e = 1..nindep; `out_of_range` becomes 1 (and the work stops) at the
// first bin outside the table's start..end of its dimension, else 0.
void updtstat(int& out_of_range, int nindep, std::span<const int> features, std::span<int> bins, const StatCase& c);

// The stored class at index (1-based) of `values`, or `nbins` when the index
// is outside 1..length or the class outside 1..nbins.
int stored_class(std::span<const int> values, int length, int index, int nbins);
// The residue type of entry e at position pos (offset added to the residue,
// mode 0, or to the position, mode 1); the gap type for a gap or a residue
// outside the chain; `nbins` (message 402) for a type outside 1..20.
int irestab(int e, int pos, int offset, int mode, int nbins);
// The first class line (1..nbins - 1) of residue group `group` holding the
// one-letter code; nbins when none.
int residue_group_class(char code, int nbins, int group);
// Aligned positions from pos to the nearest position where exactly one of
// entries a and b has a gap (positions where both have gaps are passed over),
// the smaller count of the two directions (pos counted in both).  A chain
// break of a structure entry counts as a gap: `breaks_a` and `breaks_b`, when
// given, are the chain breaks of a and b (`entry_chain_breaks`: element r is 1
// when the chain breaks after residue r), and the count stops at a break as
// it stops at a gap.
int indel_distance(int pos, int a, int b, int naln, const Array2<int>& ialn, std::span<const char> breaks_a = {},
                   std::span<const char> breaks_b = {});
// The mean residue-score between the neighbours of residue r of entry p and
// the residues of entry q aligned to them; 0 for a residue without
// neighbours.
float neighbourhood_score(int r, int p, int q);
// 1 for mode 1, a + 1 for mode 2, b for mode 3 (message 235 and 0 for any
// other mode).  No operation of the program calls it.
int isbeg(int mode, int a, int b);

}  // namespace trv
