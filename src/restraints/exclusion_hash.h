// The hash of atom pairs excluded from the non-bonded terms: bonded pairs,
// the ends of bond angles and of dihedrals, and the explicitly excluded pairs.
//
// Pairs are stored ordered (i < j) in buckets of HASH_BUCKET_DEPTH places;
// the bucket of (i, j) is 1 + (j + (j - i) K) mod NBUCKETS, computed in 64
// bits.  A full bucket passes a new pair on to the next bucket (wrapping at
// the end), and a lookup goes on past full buckets, so no pair is ever lost
// and a lookup reads one bucket in the usual case.
#pragma once

#include <cstdint>
#include <span>

#include "data/model_groups.h"
#include "data/restraint_file_groups.h"
#include "data/restraint_groups.h"

namespace trv {

// The home bucket (1..nbuckets) of the ordered pair (i, j).
inline int exclusion_bucket(int i, int j, int nbuckets, int64_t k) {
  const int64_t v = static_cast<int64_t>(j) + (static_cast<int64_t>(j) - i) * k;
  int64_t r = v % nbuckets;
  if (r < 0) r += nbuckets;
  return 1 + static_cast<int>(r);
}

// True when the ordered pair (i, j) is not in the hash.
inline bool pair_not_in_hash(int i, int j, const ExclusionHash& h, int64_t k) {
  const int nb = h.nentries.allocated ? h.nentries.ubound() : 0;
  if (nb < 1) return true;
  int b = exclusion_bucket(i, j, nb, k);
  for (int visited = 0; visited < nb; ++visited) {
    const int n = h.nentries(b);
    const int base = (b - 1) * HASH_BUCKET_DEPTH;
    for (int e = 1; e <= n; ++e)
      if (h.ientry(base + e) == i && h.jentry(base + e) == j) return false;
    if (n < HASH_BUCKET_DEPTH) return true;
    b = b == nb ? 1 : b + 1;
  }
  return true;
}

// True when the pair (i < j) takes part in non-bonded terms: two atoms of the
// undefined atom type `undf` (when it is 1 or more) only when their residues
// differ; any other pair when it is not in the hash.  iattyp, iresatm:
// 0-based spans of the per-atom arrays.
inline bool pair_not_excluded(int i, int j, std::span<const int> iattyp, std::span<const int> iresatm, int undf,
                              const ExclusionHash& h, int64_t k) {
  if (undf >= 1) {
    const size_t a = static_cast<size_t>(i - 1), b = static_cast<size_t>(j - 1);
    if (a < iattyp.size() && b < iattyp.size() && iattyp[a] == undf && iattyp[b] == undf)
      return a < iresatm.size() && b < iresatm.size() && iresatm[a] != iresatm[b];
  }
  return pair_not_in_hash(i, j, h, k);
}

// Stores the pair (ordered first).  When every bucket is full: message 223
// naming "NBUCKETS", and the pair is not stored.
void puthash(int i, int j, ExclusionHash& h, int64_t k);

// Empties the hash and fills it with the pairs whose switch is on, each pair
// once (bonds: atoms 1-2; angles: 1-3; dihedrals: 1-4; the explicit pairs).
void build_exclusion_hash(const ExcludedPairs& ex, const ModelTopology& top, bool bonds, bool angles,
                          bool dihedrals, bool explicit_pairs, ExclusionHash& h, std::span<const int> iattyp,
                          std::span<const int> iresatm, int undf, int64_t k);

}  // namespace trv
