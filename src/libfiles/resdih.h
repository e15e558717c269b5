// The residue dihedral-class library: per residue type its dihedral angles
// (four atom names each) and, per angle, up to three conformational classes
// with a weight, a mean, a standard deviation and an angular range.
//
// File layout: free text up to a line beginning "# START:"; a header line of
// dihedral type names; the number of residue blocks; then per block a line
// "RESIDUE-NAME DIHEDRAL-COUNT" and one line per dihedral:
//   atom1 atom2 atom3 atom4 n  w(1..n) mean(1..n) sd(1..n) lo(1) hi(1) .. lo(n) hi(n)
// Angles are in degrees in the file unless the caller says radians.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/residue_types.h"
#include "shell/array.h"

namespace trv {

constexpr int MDIHTYP = 9;   // dihedral types (alpha, phi, psi, omega, chi1..chi5)
constexpr int MDIHOPT = 4;   // class slots per dihedral (at most MDIHOPT - 1 classes read)
constexpr int DIHEDRAL_NAME_LEN = 4;

struct ResidueDihedralLibrary {
  Array<std::string> dihtyp_names;   // (MDIHTYP) the header's names, 4 characters
  int ndihtyp = 0;                   // largest dihedral count of any residue type
  int nclass_max = 0;                // largest class count of any dihedral
  Array<int> ndih;                   // (MRESTYP) dihedrals of each residue type
  Array3<std::string> dih_atoms;     // (4, MDIHTYP, MRESTYP) atom names of each dihedral
  Array2<int> nclass;                // (MDIHTYP, MRESTYP) classes of each dihedral
  Array3<float> class_weight;        // (MDIHOPT, MDIHTYP, MRESTYP) weights, summing to 1
  Array3<float> class_mean;          // radians; -999.0 in unused slots
  Array3<float> class_sd;            // radians; -999.0 in unused slots
  Array3<float> class_lo;            // lower bound of each class range, radians
  Array3<float> class_hi;            // upper bound
};

extern ResidueDihedralLibrary residue_dihedral_library;

// Reads the library into `lib`, indexed by the residue-type index of the
// residue-type library.  `radians` 0: the file gives degrees (converted).
// Messages under "rdrdih": 223 (limits), 242, 250, 258 to 261, 262 (a class
// mean outside its range) and the summary 263.
void rdrdih(int unit, std::string_view file_name, int radians, ResidueDihedralLibrary& lib,
            int mrestyp = MRESTYP, int mdihtyp = MDIHTYP, int mdihopt = MDIHOPT);

// Normalises the n weights to sum 1; i1 and i2 only label the messages
// ("wghnorm"): 264 when the sum is below 0.01 in magnitude (the weights are
// then left as they are), 265 when it differs from 1 by more than 0.01.
void wghnorm(std::span<float> w, int n, int i1, int i2);

}  // namespace trv
