// Static non-bonded pair restraints: soft-sphere lower bounds,
// Lennard-Jones and Coulomb terms between the atom pairs that are not
// covalently connected and lie within the contact shell in the model's
// current coordinates.  Works on the shared model, topology, segments and
// libraries; appends to `restraint_set`.
#pragma once

namespace trv {

struct NonbondedDerivation {
  bool sphere = false, lennard_jones = false, coulomb = false;
  bool only14 = false;        // the 1-4 pairs (dihedral ends) alone
  bool intersegment = true;   // pairs of different segments allowed
  float radii_factor = 0.8f;
  int atom_model = 1;         // radius column of the radii library
  int sel_atoms = 1;          // NONBONDED_SEL_ATOMS: 0 needs both atoms selected
  float shell = 4.0f;         // a pair must be closer than this
  bool span_signed = false;
  int span_lo = 0, span_hi = 99999;
};

// The first segment whose last atom is at least `atom`; message 247 and the
// segment count + 1 when there is none.
int iatmsgm(int atom);

// The generator, with its report block on the log.
void r_nonb_pair(const NonbondedDerivation& d);

}  // namespace trv
