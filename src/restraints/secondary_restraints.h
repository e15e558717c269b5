// Secondary-structure restraints asked for by the user: a residue range
// made an alpha helix (binormal phi/psi restraints of the helix class and
// helix distances), a range made an extended strand (binormal restraints of
// the strand class, prolines in the polyproline class), and two strands
// paired into a sheet by main-chain hydrogen-bond distances.  Every
// restraint is appended through `addone`.
#pragma once

#include <string_view>

namespace trv {

// Residues first..last of the model (nothing when last < first; message 427).
void r_alpha(int first, int last);
// Residues first..last, walked in either direction (message 429).
void r_strand(int first, int last);
// The ladder that starts with the hydrogen bond between the atoms of the two
// specifications ("NAME:RESIDUE", an N and an O); `pairing` positive for
// parallel strands; |pairing| (at least 1) hydrogen bonds.
void r_sheet(std::string_view spec1, std::string_view spec2, int pairing);

}  // namespace trv
