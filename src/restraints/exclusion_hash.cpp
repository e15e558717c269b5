/*
 * Stores atom pairs in the bucketed exclusion hash and rebuilds that hash from the model topology.
 * build_exclusion_hash zeroes every bucket count and then passes each selected bond, angle-end,
 * dihedral-end and explicit pair through pair_not_excluded before calling puthash. A pair already
 * in the hash, or two atoms of the undefined type in one residue, is therefore skipped, so each
 * pair is stored at most once.
 */
#include "restraints/exclusion_hash.h"

#include <algorithm>
#include <utility>

#include "data/allocators.h"
#include "shell/messages.h"

namespace trv {

void puthash(int i, int j, ExclusionHash& h, int64_t k) {
  if (j < i) std::swap(i, j);
  const int nb = h.nentries.allocated ? h.nentries.ubound() : 0;
  const int places = h.ientry.allocated && h.jentry.allocated ? std::min(h.ientry.ubound(), h.jentry.ubound()) : 0;
  // With nb buckets, ientry and jentry must both hold at least nb * HASH_BUCKET_DEPTH places; with
  // fewer, or with no buckets, message 388 is written and nothing is stored.
  if (nb < 1 || places < nb * HASH_BUCKET_DEPTH) {
    wrtmsg(388, "puthash", Msg().I(1, nb).I(2, 0));
    return;
  }
  int b = exclusion_bucket(i, j, nb, k);
  for (int visited = 0; visited < nb; ++visited) {
    // The first bucket from the home one that has room takes the pair at place (b - 1) *
    // HASH_BUCKET_DEPTH + its new count, which is the slot order pair_not_in_hash scans.
    if (h.nentries(b) < HASH_BUCKET_DEPTH) {
      const int at = (b - 1) * HASH_BUCKET_DEPTH + ++h.nentries(b);
      h.ientry(at) = i;
      h.jentry(at) = j;
      return;
    }
    b = b == nb ? 1 : b + 1;
  }
  wrtmsg(223, "puthash", Msg().I(1, nb * HASH_BUCKET_DEPTH + 1).I(2, nb * HASH_BUCKET_DEPTH).S(1, "NBUCKETS"));
}

void build_exclusion_hash(const ExcludedPairs& ex, const ModelTopology& top, bool bonds, bool angles,
                          bool dihedrals, bool explicit_pairs, ExclusionHash& h, std::span<const int> iattyp,
                          std::span<const int> iresatm, int undf, int64_t k) {
  // Only the shared hash is resized here; any other hash is used at its present size.
  if (&h == &exclusion_hash) size_exclusion_hash();
  const int nb = h.nentries.allocated ? h.nentries.ubound() : 0;
  // Zeroing the counts empties the hash; old pairs stay in ientry and jentry but are no longer
  // read.
  for (int b = 1; b <= nb; ++b) h.nentries(b) = 0;
  auto put = [&](int i, int j) {
    if (j < i) std::swap(i, j);
    if (pair_not_excluded(i, j, iattyp, iresatm, undf, h, k)) puthash(i, j, h, k);
  };
  if (bonds)
    for (int n = 1; n <= top.nbnd; ++n) put(top.iatb(1, n), top.iatb(2, n));
  if (angles)
    for (int n = 1; n <= top.nang; ++n) put(top.iata(1, n), top.iata(3, n));
  if (dihedrals)
    for (int n = 1; n <= top.ndih; ++n) put(top.iatd(1, n), top.iatd(4, n));
  if (explicit_pairs)
    for (int n = 1; n <= std::min(ex.nexcl, MAXEXCL); ++n) put(ex.iexcl[static_cast<size_t>(n)][0], ex.iexcl[static_cast<size_t>(n)][1]);
}

}  // namespace trv
