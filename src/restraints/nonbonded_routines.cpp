#include "restraints/nonbonded_routines.h"

#include <cstdlib>

namespace trv {

bool residue_span_test_segments(int ri, int rj, int lo, int hi, const int* links, int nlinks) {
  const int d = std::abs(ri - rj);
  if (d < lo) return false;
  bool within = d <= hi;
  for (int k = 0; k < nlinks; ++k) {
    const int a = links[2 * k], b = links[2 * k + 1];
    const int d1 = std::abs(ri - a) + std::abs(rj - b) + 1;
    const int d2 = std::abs(rj - a) + std::abs(ri - b) + 1;
    if (d1 < lo || d2 < lo) return false;
    if (d1 <= hi || d2 <= hi) within = true;
  }
  return within;
}

bool lists_intersect(const int* a, int na, const int* b, int nb) {
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      if (a[i] == b[j]) return true;
  return false;
}

}  // namespace trv
