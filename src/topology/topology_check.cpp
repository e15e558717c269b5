// The invariants of the model topology, checked.
#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "topology/patch_internal.h"
#include "topology/patch_module.h"

namespace trv {

using namespace topo;

// Returns one message per broken invariant, so an empty result means every check passed; the
// shared model groups are only read, and checking goes on after a fault so that all faults are
// reported.
std::vector<std::string> check_topology() {
  std::vector<std::string> bad;
  const auto fault = [&](const std::string& s) { bad.push_back(s); };
  const ModelAtoms& A = model_atoms;
  const ModelResidues& R = model_residues;
  const ModelSegments& S = model_segments;
  const int natm = A.natm, nres = R.nres;

  // Segments partition the residues in order.
  if (nres > 0 && S.nsegm < 1) fault("residues without a segment");
  // The residue the next segment must start at: segment 1 must start at residue 1, and each later
  // one right after the previous one's last residue.
  int expect = 1;
  for (int s = 1; s <= S.nsegm; ++s) {
    const int f = S.first_residue[static_cast<size_t>(s)], l = S.last_residue[static_cast<size_t>(s)];
    if (f != expect) fault("segment " + std::to_string(s) + " starts at residue " + std::to_string(f));
    if (l < f) fault("segment " + std::to_string(s) + " is empty");
    expect = l + 1;
    // The expected last atom is the one just before the next residue's first atom, or natm when l
    // is the final residue; for l outside 1..nres the expected value is -1.
    const int last = l < 1 || l > nres ? -1 : (l < nres ? R.iatmr1(l + 1) - 1 : natm);
    if (S.last_atom[static_cast<size_t>(s)] != last)
      fault("segment " + std::to_string(s) + " last atom " + std::to_string(S.last_atom[static_cast<size_t>(s)]) +
            ", expected " + std::to_string(last));
  }
  // Reached only when segments exist: the last segment must end exactly at residue nres.
  if (S.nsegm > 0 && expect != nres + 1) fault("segments end at residue " + std::to_string(expect - 1));

  // Residue atoms contiguous from iatmr1.
  for (int r = 1; r <= nres; ++r) {
    const int a1 = R.iatmr1(r);
    const int a2 = r < nres ? R.iatmr1(r + 1) - 1 : natm;
    // A range with a2 = a1 - 1 is an empty residue and passes, so a1 may be natm + 1 for an empty
    // final residue; only a negative atom count is a fault.
    if (a1 < 1 || a1 > natm + 1 || a2 < a1 - 1)
      fault("residue " + std::to_string(r) + " atom range " + std::to_string(a1) + ".." + std::to_string(a2));
    // Clamped to 1..natm so that a range already reported as bad does not index outside the atom
    // arrays.
    for (int a = std::max(a1, 1); a <= std::min(a2, natm); ++a)
      if (A.iresatm(a) != r) fault("atom " + std::to_string(a) + " not of residue " + std::to_string(r));
  }
  if (nres > 0 && R.iatmr1(1) != 1) fault("first residue does not start at atom 1");

  // List indices.
  for (int kind = TOP_BONDS; kind <= TOP_IMPROPERS; ++kind) {
    // Each atom index of every list kind from TOP_BONDS through TOP_IMPROPERS must lie in 1..natm.
    const Array2<int>& a = list_array(kind);
    for (int k = 1; k <= list_count(kind); ++k)
      for (int i = 1; i <= list_tuple(kind); ++i)
        if (a(i, k) < 1 || a(i, k) > natm)
          fault(std::string(list_capacity_name(kind)) + " item " + std::to_string(k) + " atom " +
                std::to_string(a(i, k)));
  }
  const InternalCoordinateTable& C = internal_coordinate_table;
  // Internal-coordinate atoms may be 0, so their range is 0..natm.
  for (int k = 1; k <= C.nic; ++k)
    for (const int a : {C.iar(k), C.jar(k), C.kar(k), C.lar(k)})
      if (a < 0 || a > natm) fault("IC " + std::to_string(k) + " atom " + std::to_string(a));

  // Neighbour table: the bonds, symmetric, at most 5.
  std::vector<std::multiset<int>> from_bonds(static_cast<size_t>(natm) + 1);
  const ModelTopology& T = model_topology;
  // The neighbours the bond list implies; bonds with an out-of-range atom are skipped here because
  // the list check above reports them, and a multiset keeps a repeated bond as two neighbours.
  for (int b = 1; b <= T.nbnd; ++b) {
    const int i = T.iatb(1, b), j = T.iatb(2, b);
    if (i < 1 || j < 1 || i > natm || j > natm) continue;
    from_bonds[static_cast<size_t>(i)].insert(j);
    from_bonds[static_cast<size_t>(j)].insert(i);
  }
  for (int a = 1; a <= natm; ++a) {
    const int n = A.natc(a);
    // An atom with an impossible count is reported and skipped, because its table row cannot be
    // read.
    if (n < 0 || n > MAX_BONDED_NEIGHBOURS) {
      fault("atom " + std::to_string(a) + " has " + std::to_string(n) + " neighbours");
      continue;
    }
    std::multiset<int> got;
    for (int k = 1; k <= n; ++k) {
      const int b = A.iatc(k, a);
      got.insert(b);
      bool back = false;
      if (b >= 1 && b <= natm)
        for (int q = 1; q <= A.natc(b) && q <= MAX_BONDED_NEIGHBOURS; ++q) back = back || A.iatc(q, b) == a;
      if (!back) fault("neighbour table not symmetric at atoms " + std::to_string(a) + ", " + std::to_string(b));
    }
    // Skipped when the bonds give more neighbours than a table row can hold, so that the
    // comparison is not made against a row that could not store them all.
    if (from_bonds[static_cast<size_t>(a)].size() <= MAX_BONDED_NEIGHBOURS && got != from_bonds[static_cast<size_t>(a)])
      fault("neighbours of atom " + std::to_string(a) + " differ from its bonds");
  }

  // Angles unique (either direction).
  std::set<std::tuple<int, int, int>> seen;
  for (int k = 1; k <= T.nang; ++k) {
    int i = T.iata(1, k), j = T.iata(2, k), l = T.iata(3, k);
    // Swapping the end atoms makes i-j-l and l-j-i the same key, so an angle listed in both
    // directions counts as a repeat.
    if (i > l) std::swap(i, l);
    if (!seen.insert({i, j, l}).second) fault("angle " + std::to_string(k) + " repeated");
  }
  return bad;
}

}  // namespace trv
