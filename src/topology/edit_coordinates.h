// Editing the model's coordinates in place: random displacement of selected
// atoms, a rigid transformation of the whole model, and clearing selected
// atoms so that the builders place them anew.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace trv {

// Selected atoms list[0..nsel-1] (1-based atom indices) move by a uniform
// amount in [-d, d) on each axis, d = s, or min(s, 0.5) for the atoms of
// aromatic and histidine residues (resnam(iresatm(a)) one of TYR PHE TRP HIS
// HSD HSE HSP); with s < 0 they land uniformly within |s| of the origin on
// each axis.  Three draws of `subtractive_random` per atom.  s = 0 changes
// nothing and draws nothing (message 499).  Messages 496-499.
void randomize_xyz(float* x, float* y, float* z, int natm, std::span<const int> list, int nsel, float s,
                   int32_t& seed, std::span<const std::string> resnam, std::span<const int> iresatm);

// Atoms 1..n: translation t, then the matrix m (column by column: x' = m1 x +
// m4 y + m7 z, ...), then a turn by `angle` degrees about the axis through the
// origin along `axis`, right-handed.  An axis shorter than 1e-8 skips the turn
// (message 697 unless the angle is zero).
void transform_coordinates(float* x, float* y, float* z, int n, const float t[3], const float m[9],
                           const float axis[3], float angle);

// x, y and z of the selected atoms list[0..nsel-1] become -999.0.
void clear_coordinates(std::span<const int> list, int nsel, float* x, float* y, float* z);

}  // namespace trv
