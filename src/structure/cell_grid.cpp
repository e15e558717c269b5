/*
 * Builds the CellGrid index. It finds the bounding box of the chosen points, picks a cell edge,
 * counts the points per cell into start as prefix sums, and then places each point number into
 * members. As a result, each cell's points sit in one contiguous, ascending run that for_each_near
 * walks.
 */
#include "structure/cell_grid.h"

#include <algorithm>
#include <cmath>

namespace trv {

namespace {

// floor((v - lo) / edge) clamped to 0..n-1 (a NaN goes to cell 0).
int cell_index(float v, float lo, float edge, int n) {
  // A NaN fails the c >= 0 test and lands in cell 0; a point at the top of the box, where c
  // reaches n - 1, goes to the last cell.
  const double c = (static_cast<double>(v) - lo) / edge;
  if (!(c >= 0.0)) return 0;
  if (c >= n - 1) return n - 1;
  return static_cast<int>(c);
}

}  // namespace

void CellGrid::build(std::span<const float> x, std::span<const float> y, std::span<const float> z, int n,
                     std::span<const int> list, float min_edge) {
  points.clear();
  if (list.empty()) {
    points.resize(static_cast<size_t>(std::max(n, 0)));
    for (size_t k = 0; k < points.size(); ++k) points[k] = static_cast<int>(k) + 1;
  } else {
    points.assign(list.begin(), list.end());
  }
  const size_t m = points.size();
  float hi[3] = {-8.5e37f, -8.5e37f, -8.5e37f};
  for (int k = 0; k < 3; ++k) lo[k] = 8.5e37f;
  for (int j : points) {
    const float p[3] = {x[static_cast<size_t>(j - 1)], y[static_cast<size_t>(j - 1)], z[static_cast<size_t>(j - 1)]};
    for (int k = 0; k < 3; ++k) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  // An axis with no points or with a non-finite extent collapses to 0..0, one cell wide.
  for (int k = 0; k < 3; ++k)
    if (!(hi[k] >= lo[k]) || !std::isfinite(hi[k] - lo[k])) lo[k] = hi[k] = 0.0f;
  edge = std::max(min_edge, 1e-3f);
  // The edge is enlarged until the cells number at most max(64, 4 m); each pass grows it by at
  // least 1 %, so the loop ends. With 10 points in a box 100 wide and edge 4, there are 26^3
  // cells; the edge grows about 6.5 times to 26, and 4^3 = 64 cells then pass.
  const double max_cells = std::max(64.0, 4.0 * static_cast<double>(m));
  for (;;) {
    double cells = 1.0;
    for (int k = 0; k < 3; ++k) {
      const double span = (static_cast<double>(hi[k]) - lo[k]) / edge;
      nc[k] = static_cast<int>(std::min(span, 2.0e9)) + 1;
      cells *= nc[k];
    }
    if (cells <= max_cells) break;
    edge *= static_cast<float>(std::max(1.01, std::cbrt(cells / max_cells)));
  }
  const size_t ncells = static_cast<size_t>(nc[0]) * static_cast<size_t>(nc[1]) * static_cast<size_t>(nc[2]);
  start.assign(ncells + 1, 0);
  cell.resize(m);
  members.resize(m);
  for (size_t k = 0; k < m; ++k) {
    const size_t j = static_cast<size_t>(points[k] - 1);
    const int cx = cell_index(x[j], lo[0], edge, nc[0]);
    const int cy = cell_index(y[j], lo[1], edge, nc[1]);
    const int cz = cell_index(z[j], lo[2], edge, nc[2]);
    cell[k] = cx + nc[0] * (cy + nc[1] * cz);
    ++start[static_cast<size_t>(cell[k]) + 1];
  }
  for (size_t c = 0; c < ncells; ++c) start[c + 1] += start[c];
  // fill tracks the next free slot of each cell, and placing the points in order of point number
  // keeps each cell's run ascending.
  std::vector<int> fill(start.begin(), start.end() - 1);
  // Points in ascending order within a cell.
  std::vector<size_t> order(m);
  for (size_t k = 0; k < m; ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return points[a] < points[b]; });
  for (size_t k : order) members[static_cast<size_t>(fill[static_cast<size_t>(cell[k])]++)] = points[k];
}

}  // namespace trv
