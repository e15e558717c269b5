// IUPAC naming of the equivalent side-chain atoms of the model (code 98).
#pragma once

namespace trv {

// For every TYR, PHE, ASP, GLU and ARG of the model whose governing dihedral
// (chi2; chi3 of GLU; CD-NE-CZ-NH1 of ARG) lies beyond +-90 degrees, the two
// atoms of each equivalent pair exchange coordinates, velocities, temperature
// factors, radii and charges (which is exchanging their names).  Hydrogen
// atom models (1, 2) exchange the ring hydrogens and the ARG hydrogens (named
// 1HH1 or HH11 and so on) too; ASP and GLU oxygens are exchanged unless a
// hydrogen sits on them (then message 397).  A residue lacking an atom of its
// dihedral or of a pair is left as it is (message 489).  Messages under
// "iupac_model": 397, 483 to 487, 489.
void iupac_model(int atom_model);

}  // namespace trv
