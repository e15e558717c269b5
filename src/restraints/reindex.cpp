/*
 * Transfers restraints between two atom numberings of the same residue sequence by matching atom
 * names within residues of equal index. build_atom_map builds the index map. reindex_restraints
 * applies it to each restraint's atoms and rebuilds the selection from the restraints that moved.
 */
#include "restraints/reindex.h"

#include <algorithm>

#include "restraints/restraint_set.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// The atom range [first, last] of residue i; empty when out of range.
void residue_atoms(const AtomNameTable& t, int i, int& first, int& last) {
  first = 1;
  last = 0;
  if (i < 1 || i > t.nres || static_cast<size_t>(i) > t.iatmr1.size()) return;
  first = t.iatmr1[static_cast<size_t>(i - 1)];
  // A residue ends one atom before the next residue starts, and the last residue ends at natm.
  // Both ends are clamped to the name list.
  last = i < t.nres && static_cast<size_t>(i) < t.iatmr1.size() ? t.iatmr1[static_cast<size_t>(i)] - 1 : t.natm;
  first = std::max(first, 1);
  last = std::min({last, t.natm, static_cast<int>(t.atmnam.size())});
}

}  // namespace

std::vector<int> build_atom_map(const AtomNameTable& from, const AtomNameTable& to) {
  std::vector<int> map(static_cast<size_t>(std::max(from.natm, 0)) + 1, 0);
  const int nres = std::min(from.nres, to.nres);
  for (int i = 1; i <= nres; ++i) {
    int f1, f2, t1, t2;
    residue_atoms(from, i, f1, f2);
    residue_atoms(to, i, t1, t2);
    for (int a = f1; a <= f2; ++a) {
      const std::string_view name = strip(from.atmnam[static_cast<size_t>(a - 1)]);
      // The first atom with a matching name wins, so a name repeated in the target residue always
      // maps to its first occurrence.
      for (int b = t1; b <= t2; ++b)
        if (strip(to.atmnam[static_cast<size_t>(b - 1)]) == name) {
          map[static_cast<size_t>(a)] = b;
          break;
        }
    }
  }
  return map;
}

void reindex_restraints(RestraintSet& rs, const AtomNameTable& model, const AtomNameTable& second) {
  if (model.nres != second.nres) wrtmsg(500, "reindex_restraints", Msg().I(1, model.nres).I(2, second.nres));
  const std::vector<int> map = build_atom_map(second, model);
  const int room = rs.indcsr.allocated ? rs.indcsr.ubound() : 0;
  // The selection is rebuilt from empty and holds at most the capacity of indcsr.
  rs.nselcsr = 0;
  for (int k = 1; k <= rs.ncsr; ++k) {
    const int start = rs.iatm(k), n = rs.itcsr(REC_NATOMS, k);
    bool all = true;
    for (int j = 0; j < n && all; ++j) {
      const int a = rs.indatm(start + j);
      all = a >= 1 && static_cast<size_t>(a) < map.size() && map[static_cast<size_t>(a)] > 0;
    }
    // A restraint is rewritten only when every atom maps.
    if (!all) continue;
    for (int j = 0; j < n; ++j) rs.indatm(start + j) = map[static_cast<size_t>(rs.indatm(start + j))];
    if (rs.nselcsr < room) rs.indcsr(++rs.nselcsr) = k;
  }
}

}  // namespace trv
