// Dihedral rotation: the part of the chain beyond the bond j-k of a dihedral
// turns about that bond, to the value the model's restraint on the dihedral
// prefers or by a random amount.  Bond lengths and angles stay.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/restraint_groups.h"
#include "shell/array.h"

namespace trv {

// The model as the rotation sees it (spans over elements 1..n of the shared
// arrays).
struct RotationModel {
  float* x = nullptr;
  float* y = nullptr;
  float* z = nullptr;
  int natm = 0;
  int nres = 0;
  const Array3<int>* idihres = nullptr;  // (4, 9, MAXRES)
  std::span<const int> irestyp;
  std::span<const bool> picres;          // residue flags of selection set 1
  std::span<const int> natc;             // bonded neighbours per atom
  const Array2<int>* iatc = nullptr;     // (5, MAXATM)
  std::span<const int> iresatm;
};

// For each dihedral type k (1..type_names.size()) whose name occurs as a whole
// word, in any case, in one of `words`: with "RANDOMIZE" in `option` every
// selected residue's dihedral k turns by a uniform amount in [-d, d) (d =
// |deviation| degrees; `lcg_random` with `seed`), otherwise it is set to the
// value preferred by its selected restraint.  Prolines change only omega,
// cysteines no chi2 to chi5.  Messages 512-519, 202, 235, 247.
void rotate_dihedrals(const RestraintSet& rs, const RotationModel& m, std::span<const std::string> words,
                      std::span<const std::string> type_names, int32_t& seed, float deviation,
                      std::string_view option);

// The atoms beyond the bond j-k, reached from k over covalent bonds without
// crossing back over j-k or between residues more than one apart; ascending.
void moving_atoms(const RotationModel& m, int j, int k, std::vector<int>& out);
// The selected restraint on atoms (i, j, k, l) in either order: its index,
// minus its index when it is the second dihedral of a dihedral pair, 0 none.
int find_dihedral_restraint(const RestraintSet& rs, int i, int j, int k, int l);
// The preferred value (radians) of restraint |q| (the second dihedral's for q < 0).
float bigmean(const RestraintSet& rs, int q);

}  // namespace trv
