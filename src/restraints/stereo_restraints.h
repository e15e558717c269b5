// Stereochemical restraints: the bonds, angles, dihedrals and impropers of
// the model's topology, with means and force constants from the force-field
// parameters looked up by the atom types of each term.  A term without
// parameters gets a new entry made from the model's current geometry.
// Disulfide terms (SG-SG bond, CB-SG-SG angle, CB-SG-SG-CB dihedral) go to
// groups of their own.  Works on the shared model, topology and
// `parameter_library`; appends to `restraint_set` without selecting.
#pragma once

#include <span>
#include <string>

namespace trv {

// Term kinds.
enum : int { TERM_BOND = 1, TERM_ANGLE = 2, TERM_DIHEDRAL = 3, TERM_IMPROPER = 4 };

// At most this many parameter entries serve one dihedral.
constexpr int MAXICN = 10;

// 1 not a disulfide term; 2 SG-SG bond; 3 CB-SG-SG (or SG-SG-CB) angle; 4
// CB-SG-SG-CB dihedral.  Every atom must lie in a cysteine.
int idisulfide(std::span<const int> atoms);

// The restraints of the term kinds switched on; a term is taken when all its
// atoms, or at least `min_selected` of them, are in selection set 1.
// Message 606 with the counts per kind.
void r_stereo(bool bonds, bool angles, bool dihedrals, bool impropers, int min_selected);

// The restraints of one term of kind `kind` (its 2, 3 or 4 atoms); returns
// how many were added.
int addcsr(std::span<const int> atoms, int kind);

}  // namespace trv
