// A cube grid of points for the neighbour searches of the structure
// analyses: cells no smaller than the search distance, so that every pair
// within that distance lies in the same or in neighbouring cells.  A sparse
// set of points gets larger cells, so the cell count stays within a multiple
// of the points and memory stays linear.
#pragma once

#include <span>
#include <vector>

namespace trv {

struct CellGrid {
  int nc[3] = {1, 1, 1};     // cells along x, y, z
  float lo[3] = {0, 0, 0};   // lower corner
  float edge = 1.0f;         // cell edge
  std::vector<int> start;    // points of cell c: members[start[c]] .. members[start[c + 1] - 1]
  std::vector<int> members;  // point numbers (1-based), by cell, ascending within a cell
  std::vector<int> cell;     // cell of each listed point (parallel to `points`)
  std::vector<int> points;   // the points gridded (1-based), in the order given

  // Grids the points `list` (1-based indices into x, y, z; all n points when
  // the list is empty) with cells of at least `min_edge`.  May throw
  // std::bad_alloc.
  void build(std::span<const float> x, std::span<const float> y, std::span<const float> z, int n,
             std::span<const int> list, float min_edge);

  // Calls f(j) for every gridded point j in the cell of point position k of
  // `points` and the 26 cells around it.
  template <class F>
  void for_each_near(size_t k, F&& f) const {
    const int c = cell[k];
    const int cx = c % nc[0], cy = (c / nc[0]) % nc[1], cz = c / (nc[0] * nc[1]);
    for (int kz = cz > 0 ? cz - 1 : 0; kz <= (cz + 1 < nc[2] ? cz + 1 : nc[2] - 1); ++kz)
      for (int ky = cy > 0 ? cy - 1 : 0; ky <= (cy + 1 < nc[1] ? cy + 1 : nc[1] - 1); ++ky) {
        const int row = nc[0] * (ky + nc[1] * kz);
        const int c1 = row + (cx > 0 ? cx - 1 : 0), c2 = row + (cx + 1 < nc[0] ? cx + 1 : nc[0] - 1);
        for (int p = start[static_cast<size_t>(c1)]; p < start[static_cast<size_t>(c2) + 1]; ++p)
          f(members[static_cast<size_t>(p)]);
      }
  }
};

}  // namespace trv
