// Cavities of the model: the brick volume of volume.h with the narrow gaps of
// the protein surface closed.
//
// `volume_cavity` grids a copy of the coordinates as `volume` does, but while
// the atoms mark their bricks it keeps, for every atom, a border list of the
// occupied bricks that touch empty space (surface bricks), and bridges every
// gap between facing surface bricks of neighbouring atoms that is narrower
// than the probe's diameter with excluded bricks (value -2).  The flood from
// the grid corner stops at them as at occupied bricks, so a pocket that opens
// to the outside only through channels too narrow for the probe counts as
// cavity.  Over the n^3 shifted trials it reports the mean protein, cavity
// and excluded volumes with their standard errors; on request it writes the
// cross-sections, clusters the cavity bricks, finds water positions and
// samples the surface bricks into the ".cav" file, one block per trial, every
// block in the frame of the model's coordinates (after the optional
// orientation) so that the blocks superpose.
//
// Memory is linear in bricks plus atoms: side flags take one byte per brick,
// border lists grow per atom, neighbour lists come from a cell grid, cluster
// links are found through a brick-to-cavity lookup instead of a pair table.
// Results and orders are those of the plain tables: lists in index order,
// clusters collected depth first in cavity-index order.
//
// Bad settings (fewer than 1 step, a grid unit not above 0, no placed atom)
// give message 940 or 450 and nothing is computed or written; a trial whose
// arrays cannot be held gives 215 and the command stops.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "structure/volume.h"

namespace trv {

struct Brick {
  int i = 0, j = 0, k = 0;  // (0, 0, 0): a cleared border entry
  bool operator==(const Brick&) const = default;
  bool cleared() const { return i == 0 || j == 0 || k == 0; }
};

inline void mark_brick_excluded(int8_t& brick) { brick = -2; }
inline bool brick_is_open(int8_t brick) { return brick > 0; }

// Side order of the flags: +x, +y, +z, -x, -y, -z.  One byte per brick: bit 7
// set when the flags were computed for an inner brick, bit s set when side s
// is open.  A flag reads 1 (open), -1 (closed) or 0 (outer layers, or never
// computed).
constexpr uint8_t SIDES_SET = 0x80;
inline int side_flag(uint8_t flags, int side) {
  if (!(flags & SIDES_SET)) return 0;
  return (flags >> side) & 1 ? 1 : -1;
}
inline bool is_surface_brick(uint8_t flags) { return (flags & SIDES_SET) && (flags & 0x3f); }

// The atoms, the grid and the border lists of one call (one trial's grid).
struct CavityWork {
  BrickGrid grid;
  float g = 0.5f;         // brick edge
  float probe = 1.4f;     // probe radius
  bool shell = false;     // shell form of the gap test
  bool lazy_flags = false;  // set when every short-range neighbour is a long-range one
  int natm = 0;
  const float *x = nullptr, *y = nullptr, *z = nullptr;  // working copies, 0-based
  // Neighbour lists (1-based atoms, index order, every atom its own
  // neighbour): atoms of a in list[start[a-1] .. start[a]-1].
  std::vector<int> short_start, short_list, long_start, long_list;
  std::vector<uint8_t> side;               // one byte per brick, as BrickGrid's order
  std::vector<std::vector<Brick>> border;  // per atom (index a-1)
  // Which atoms list a brick (packed brick index -> atoms), to find a brick
  // in the lists of an atom's short-range neighbours without scanning them.
  std::unordered_multimap<int64_t, int> owners;

  int64_t index(const Brick& b) const {
    return (static_cast<int64_t>(b.k - 1) * grid.nj + (b.j - 1)) * grid.ni + (b.i - 1);
  }
  uint8_t& flags(const Brick& b) { return side[static_cast<size_t>(index(b))]; }
  int8_t& value(const Brick& b) const { return grid.at(b.i, b.j, b.k); }
  bool inner(const Brick& b) const {
    return b.i >= 2 && b.i <= grid.ni - 2 && b.j >= 2 && b.j <= grid.nj - 2 && b.k >= 2 && b.k <= grid.nk - 2;
  }
};

// Builds the short-range and long-range lists of the working copies.
void cavity_neighbour_lists(CavityWork& w, float short_cutoff, float long_cutoff);
// Clears the grid to 6, the flags and the border lists for a new trial.
void reset_cavity_trial(CavityWork& w);

// Computes and stores the six side flags of brick b; returns them.
uint8_t brick_side_flags(CavityWork& w, const Brick& b);
// Appends b to atom p's border list unless a short-range neighbour of p (p
// included) lists it already.
void push_border(CavityWork& w, int p, const Brick& b);
// Appends without the search (no caller in the program).
void push_border_nocheck(CavityWork& w, int p, const Brick& b);
// Bridges the occupied surface brick b of atom p to the facing surface bricks
// of p's short-range neighbours across gaps narrower than the probe.
void webknot(CavityWork& w, int p, const Brick& b);
bool facing_surface_bricks(CavityWork& w, const Brick& a, const Brick& b, bool gap);
// Appends the open inner bricks on the straight line from a to b.
void fill_gap_line(const CavityWork& w, const Brick& a, const Brick& b, std::vector<Brick>& bridge);
// Gives a brick listed twice to the nearer atom and drops the bricks around p
// that no longer touch empty space.
void tidy_border_lists(CavityWork& w, int p);
void clear_border_entry(CavityWork& w, int q, int e);
void drop_border_brick(CavityWork& w, int q, int e);
void compact_border_list(CavityWork& w, int q);
// The atom pass of one trial: marks the occupied bricks and builds the
// border lists and bridges, atom by atom in index order.
void mark_cavity_bricks(CavityWork& w, const float* radius);

// Cavity bricks of one trial and their clusters.
struct CavityClusters {
  std::vector<Brick> cavity;            // the bricks of value 6, x outermost, z innermost
  std::vector<std::vector<int>> ball;   // members (0-based positions in `cavity`) of each cluster
  std::vector<std::vector<int>> water;  // water positions (0-based member numbers) of each cluster
  int64_t clustered = 0, waters = 0;
};

// Collects the cavity bricks of the grid, groups those within `distance` of
// each other (groups of at least `min_size` members, and at least 1, are
// clusters) and finds the water positions.
void cluster_cavity_bricks(const BrickGrid& grid, float g, float distance, int min_size, CavityClusters& out);

struct CavityOptions {
  int log_unit = 6;
  int out_unit = 0;            // the ".cav" file, when options ask for it
  std::string_view out_file;
  std::string_view options;    // "CROSS-SECTIONS", "INNER-CAVITY", "SURF"
  float grid_unit = 0.5f;
  int nsteps = 1;
  float probe_radius = 1.4f;
  float radii_factor = 0.8f;
  float short_cutoff = 4.0f, long_cutoff = 6.0f;
  float min_cluster_volume = 10.0f;
  float cluster_distance = 1.0f;
  bool orient = false, shell = false;
};

// The residue data of the model, for the records of the ".cav" file (0-based
// arrays; residue_of_atom holds 1-based residue numbers).
struct CavityRecords {
  const std::string* residue_number = nullptr;
  const std::string* residue_name = nullptr;
  const std::string* atom_name = nullptr;
  const int* residue_of_atom = nullptr;
  int nres = 0;
};

// Returns 0 after a completed analysis, 1 when it refused or stopped.
int volume_cavity(const CavityOptions& opt, const float* x, const float* y, const float* z, int natm,
                  const int* atom_type, const float* type_radius, int ntypes, const CavityRecords& records);

}  // namespace trv
