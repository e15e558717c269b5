// Actions of the structure analyses of the model: code 85 (accessibility,
// neighbours, dihedral angles, secondary structure and curvature, with their
// files and the temperature factors), and the atom-type work list that the
// volume actions (codes 117 and 118) share with it.
#pragma once

#include <vector>

namespace trv {

// The atom types of the model's atoms and the radii of the atom-type list.
struct AtomTypeWork {
  std::vector<int> types;    // (MAXATM) type of atom i at types[i - 1]; 0 beyond the atoms
  std::vector<float> radii;  // radius of type t at radii[t - 1] (the radii library, unscaled)
  int ntypes = 0;            // types of the list
};

// The work list of the model: each atom's type from its name and its
// residue's type (`iup2crm`, whose messages report atoms it cannot type), and
// the radius column of atom model `atom_model` (integer variable 40; a model
// outside the library's columns takes the nearest one).
AtomTypeWork model_atom_types(int atom_model);

}  // namespace trv
