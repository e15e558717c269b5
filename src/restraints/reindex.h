// Moving the restraints from the atoms of the second structure onto the
// atoms of the same names in the same residues of the model.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "data/restraint_groups.h"

namespace trv {

// One residue-ordered structure: atom names and the first atom of each
// residue (0-based spans standing for 1-based arrays).
struct AtomNameTable {
  int nres = 0;
  int natm = 0;
  std::span<const std::string> atmnam;
  std::span<const int> iatmr1;
};

// map[a] (a = 1..from.natm; map[0] unused): the atom of `to` with the name
// of atom a of `from` in the residue of the same index, 0 for none.
// Residues beyond the smaller residue count map nothing.
std::vector<int> build_atom_map(const AtomNameTable& from, const AtomNameTable& to);

// Message 500 when the residue counts differ.  Every restraint whose atoms
// all map gets the model's atoms and is selected; the others keep their
// atoms and are not selected.  Records and parameters do not change.
void reindex_restraints(RestraintSet& rs, const AtomNameTable& model, const AtomNameTable& second);

}  // namespace trv
