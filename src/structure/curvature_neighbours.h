// Main-chain curvature, residue neighbours and the neighbour file (module
// getdata_routines).
//
// A structure is given as plain arrays: x, y, z and names per atom, the first
// atom of each residue (the atoms of a residue are contiguous, the last
// residue running to the atom count).  Arrays are 0-based spans standing for
// 1-based elements; neighbour lists hold list(k, i) at lists[(k - 1) +
// capacity (i - 1)], in order of increasing residue index.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace trv {

constexpr float UNDEFINED_CURVATURE = 40.0f;
constexpr int NEIGHBOUR_CAPACITY = 50;

// curvature(i), degrees: the angle between the principal axes of the C-alpha
// atoms of residues i-3..i and i..i+3 (each axis pointing from its first
// point's projection to its last's); 40.0 for the first and last three
// residues, for windows with fewer than two C-alpha atoms and for a window
// whose axis is undefined.
void compute_curvature(std::span<float> curvature, int n, std::span<const float> x, std::span<const float> y,
                       std::span<const float> z, std::span<const int> iatmr1, std::span<const std::string> atmnam,
                       int natm);

// The second variant (no command calls it): at the residue of the j-th
// C-alpha (j = 3..m-2), the angle between CA(j) - CA(j-2) and CA(j+2) - CA(j),
// then the list smoothed 1/4, 1/2, 1/4 (the ends 2/3, 1/3).
void compute_curvature_ca(std::span<float> curvature, int n, std::span<const float> x, std::span<const float> y,
                          std::span<const float> z, std::span<const int> iresatm,
                          std::span<const std::string> atmnam, int natm);

// For each residue the residues that have an atom within `cutoff` of one of
// its atoms.  With `side` not 0 only side-chain atoms count (every atom but
// those named N, CA, C and O), and message 294 is given first.  A count
// beyond the capacity gives message 292; the new neighbour then replaces the
// last one listed.
void neighs(std::span<const float> x, std::span<const float> y, std::span<const float> z, int n, int natm,
            std::span<const int> iatmr1, std::span<const std::string> atmnam, float cutoff, std::span<int> counts,
            std::span<int> lists, int capacity, int side);

// The nearest-neighbours file.
void wrngh(int unit, std::string_view file_name, std::span<const int> counts, std::span<const int> lists,
           std::span<const std::string> resnum, std::span<const std::string> resnam, int n, int capacity, bool side,
           float cutoff);

}  // namespace trv
