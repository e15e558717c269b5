// Protein and cavity volume by counting the bricks of a cubic grid.
//
// `volume` lays a grid of bricks of edge GRID_UNIT over a copy of the
// coordinates (shifted by fractions of a brick over n^3 trials), marks the
// bricks whose centre lies strictly inside an atom, floods the empty bricks
// from the grid's corner and counts the empty bricks the flood did not reach
// as cavity.  It writes the mean counts and volumes with their standard errors
// to the log and, with the option word "CROSS-SECTIONS", a character picture
// of every grid to the cross-section file.  The caller's coordinates never
// change; atoms whose x is undefined stay out of the grids (one warning).
//
// Brick values: 6 empty and not reached, 0 reached from the corner (outside),
// -1 occupied.  The brick routines keep the names and meaning the cavity
// analysis shares; bricks are 1-based (i along x, j along y, k along z).
//
// Bad settings (fewer than 1 step, a grid unit not above 0, no placed atom)
// give message 940 or 450 and nothing is computed or written; a grid beyond
// MAX_GRID_BYTES gives 860, one whose bricks cannot be held 215, and the
// command stops.
#pragma once

#include <cstdint>
#include <string_view>

namespace trv {

struct BrickGrid {
  int ni = 0, nj = 0, nk = 0;
  int8_t* v = nullptr;  // ni*nj*nk values, i fastest
  int8_t& at(int i, int j, int k) const {
    return v[(static_cast<int64_t>(k - 1) * nj + (j - 1)) * ni + (i - 1)];
  }
};

inline void mark_brick_occupied(int8_t& brick) { brick = -1; }
inline bool brick_not_occupied(int8_t brick) { return brick != -1; }
inline bool brick_in_grid(int i, int j, int k, int ni, int nj, int nk) {
  return i >= 1 && i <= ni && j >= 1 && j <= nj && k >= 1 && k <= nk;
}
inline bool brick_has_value(int8_t brick, int v) { return brick == v; }
inline void brick_centre(int i, int j, int k, float g, float& x, float& y, float& z) {
  x = (static_cast<float>(i) - 0.5f) * g;
  y = (static_cast<float>(j) - 0.5f) * g;
  z = (static_cast<float>(k) - 0.5f) * g;
}
inline void brick_of_point(float x, float y, float z, float g, int& i, int& j, int& k) {
  i = static_cast<int>(1.0f + x / g);
  j = static_cast<int>(1.0f + y / g);
  k = static_cast<int>(1.0f + z / g);
}

// Counts of one grid: cavity (6), outside (0 to 5), occupied (-1) and
// excluded (-2, the cavity analysis's bridges) bricks.
struct BrickCounts {
  int64_t cavity = 0, outside = 0, occupied = 0, excluded = 0;
};

// Marks the bricks whose centre lies closer than the atom's radius to an atom
// (radii per atom; atoms of radius 0 occupy nothing).
void mark_occupied_bricks(const BrickGrid& grid, float g, const float* x, const float* y, const float* z,
                          const float* radius, int n);
// Floods from brick (1, 1, 1) through face neighbours: every empty brick
// reached becomes 0.  Returns false when the flood stack cannot be allocated.
bool flood_from_corner(const BrickGrid& grid);
BrickCounts count_bricks(const BrickGrid& grid);

// Writes the character picture of trial (a, b, c): one block of rows per z
// layer, one character per brick ("*" occupied, "." outside, digits for the
// flood's countdown, "o" cavity, "x" excluded).
void write_cross_sections(int unit, const BrickGrid& grid, int a, int b, int c);

// The settings of one volume analysis.
struct VolumeSettings {
  int log_unit = 6;
  int section_unit = 0;            // the cross sections, when options ask for them
  std::string_view section_file;
  std::string_view options;        // "CROSS-SECTIONS" writes the pictures
  float grid_unit = 0.0f;
  int nsteps = 1;
  float radii_factor = 1.0f;
  bool orient = false;             // orient the model on its principal axes first
};

// The most memory the brick arrays of one volume or cavity analysis may
// take: 8 GiB, a third of the 24 GiB machine the program is built for.  A
// capsid of 1,000 A at the default GRID_UNIT of 0.5 A is about 2,000^3
// bricks, 7.6 GiB at one byte a brick (the volume); the cavity analysis,
// six bytes a brick, takes it at a GRID_UNIT of 1 A.  The grid follows the
// atoms' extent, so one atom far from the others (a damaged record, a stray
// ligand) would ask for a grid of terabytes.
constexpr int64_t MAX_GRID_BYTES = int64_t{8} << 30;

// Sets the grid's brick counts from their values as computed (floats, cut
// to integers as before) after checking the grid's size: false, message 860
// naming the counts, the memory and the bound, when `bytes_per_brick` times
// the bricks would pass MAX_GRID_BYTES (nothing is allocated then).
bool size_brick_grid(BrickGrid& grid, float ni, float nj, float nk, int bytes_per_brick, float g,
                     std::string_view routine);

// atom_type(i) indexes type_radius (1-based, 0 or out of range: radius 0).
// Returns 0 after a completed analysis, 1 when it refused or stopped.
int volume(const VolumeSettings& settings, const float* x, const float* y, const float* z, int natm,
           const int* atom_type, const float* type_radius, int ntypes);

}  // namespace trv
