// Dihedral and main-chain classes and the dihedral file (module
// dihedral_routines, with dihedrals.h).
//
// Arrays are 0-based spans standing for 1-based elements.  A residue that
// falls in no class gets one past the largest class: `kmax` + 1 for dihedral
// classes, the maps' class count + 1 for main-chain classes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/array.h"

namespace trv {

// The class ranges of the residue dihedral library: `nclass(t, r)` classes of
// dihedral type t of residue type r, slot k from lo(k, t, r) to hi(k, t, r),
// in radians for the library as read.
struct DihedralClassBins {
  const Array2<int>* nclass = nullptr;
  const Array3<float>* lo = nullptr;
  const Array3<float>* hi = nullptr;
};
// The ranges of the library read at start-up.
DihedralClassBins library_class_bins();

// classes[i] = the first class of residue type restyp[i] and dihedral type t
// whose range holds angles[i] (directly or one period up or down), i < n.
// `input_degrees`: the angles are in degrees, else radians; `bins_degrees`:
// the ranges are in degrees, else radians.
void dihedral_classes(int n, std::span<const float> angles, std::span<const int> restyp, int t,
                      std::span<int> classes, bool input_degrees, bool bins_degrees, const DihedralClassBins& bins,
                      int kmax);

// The main-chain class of (phi[i], psi[i]) (degrees) in the 36 x 36 map of
// residue type restyp[i] (types below 1 use map 1, above 20 map 20); maps(c,
// r, slot) with column c for phi and row r for psi.
void mainchain_classes(int n, std::span<const float> phi, std::span<const float> psi, std::span<int> classes,
                       std::span<const int> restyp, const Array3<int>& maps, int nclass);
// The map cell (column, row) of one angle pair; false when either angle is
// undefined.
bool mainchain_cell(float phi, float psi, int& column, int& row);

// A combined class of two angles of the same residues: with c1 the class of
// angles1[i] (type t1) and c2 that of angles2[i] (type t2, at most 4),
// 4 (c2 - 1) + c1 when c1 < 4, else 4 c2.  No command calls it.
void dihedral_pair_classes(int n, std::span<const float> angles1, std::span<const float> angles2,
                           std::span<const int> restyp, int t1, int t2, std::span<int> classes, bool input_degrees,
                           bool bins_degrees, const DihedralClassBins& bins, int kmax);
// A class from a secondary-structure letter and an angle: 4 when the angle is
// defined and above 0; otherwise 2 for "E", "B" and blank, 3 for "T" and "S",
// 1 for any other letter.  No command calls it.
void sstruc_letter_classes(int n, std::span<const std::string> letters, std::span<const float> angles,
                           std::span<int> classes);

// The dihedral file: the residue count, a header and one line per residue
// with the angles of types 1..ntypes (angles[(j - 1) + ld (t - 1)]).
void wrdih(int unit, std::string_view file_name, std::span<const float> angles, std::span<const std::string> resnam,
           int ld, int nres, int ntypes);

}  // namespace trv
