/*
 * Provides arithmetic for non-bonded terms: a residue-span test that also counts separation
 * through linked residue pairs, Lennard-Jones coefficient tables for all type pairs, and two plain
 * integer-list tests.
 */
#include "restraints/nonbonded_routines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shell/messages.h"

namespace trv {

bool residue_span_test_segments(int ri, int rj, int lo, int hi, const int* links, int nlinks) {
  const int d = std::abs(ri - rj);
  if (d < lo) return false;
  // Example: ri 10, rj 50, lo 3, hi 5 with link (12, 48). d = 40 is beyond hi, but d1 = 2 + 2 + 1
  // = 5 makes the pair count as within.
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

void lnrdcrm(float s, std::span<const float> eps, std::span<const float> radius, std::span<float> a,
             std::span<float> b, int n) {
  const float root6 = std::pow(2.0f, 0.16666667f);
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      const float ei = eps[static_cast<size_t>(i - 1)], ej = eps[static_cast<size_t>(j - 1)];
      if (ei > 0.0f) wrtmsg(275, "lnrdcrm", Msg().R(1, ei));
      if (ej > 0.0f) wrtmsg(275, "lnrdcrm", Msg().R(1, ej));
      const float eij = std::sqrt(std::fabs(ei * ej));
      const float sig = (radius[static_cast<size_t>(i - 1)] + radius[static_cast<size_t>(j - 1)]) / root6;
      const float av = s * sig * std::pow(4.0f * eij, 0.083333336f);
      const float bv = s * sig * std::pow(4.0f * eij, 0.16666667f);
      const size_t ij = static_cast<size_t>(i - 1) + static_cast<size_t>(n) * static_cast<size_t>(j - 1);
      const size_t ji = static_cast<size_t>(j - 1) + static_cast<size_t>(n) * static_cast<size_t>(i - 1);
      a[ij] = a[ji] = av;
      b[ij] = b[ji] = bv;
    }
}

bool lists_intersect(const int* a, int na, const int* b, int nb) {
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      if (a[i] == b[j]) return true;
  return false;
}

bool list_contains_all(const int* a, int na, const int* b, int nb) {
  for (int i = 0; i < na; ++i)
    if (std::find(b, b + std::max(nb, 0), a[i]) == b + std::max(nb, 0)) return false;
  return true;
}

}  // namespace trv
