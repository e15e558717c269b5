// Main-chain curvature, residue neighbours and the neighbour file.
#include "structure/curvature_neighbours.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "data/atom_lookups.h"
#include "data/geometry.h"
#include "data/residue_types.h"
#include "data/scalars.h"
#include "data/stats.h"
#include "data/superpose.h"
#include "shell/alloc.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "structure/cell_grid.h"

namespace trv {

namespace {

size_t at(int i) { return static_cast<size_t>(i - 1); }

// The axis of the C-alpha atoms of residues r1..r2 that have one; false when
// fewer than two were found or the axis is undefined.
bool window_axis(int r1, int r2, std::span<const int> ca, std::span<const float> x, std::span<const float> y,
                 std::span<const float> z, float axis[3]) {
  // There is room for four points, because both callers pass windows of four residues, r2 = r1 +
  // 3.
  float px[4], py[4], pz[4];
  int m = 0;
  for (int r = r1; r <= r2; ++r) {
    const int a = ca[at(r)];
    if (a <= 0) continue;
    px[m] = x[at(a)];
    py[m] = y[at(a)];
    pz[m] = z[at(a)];
    ++m;
  }
  if (m < 2) return false;
  float ends[6], centroid[3];
  // principal_axis_if_defined fills ends and centroid, but they are not used here.
  return principal_axis_if_defined(px, py, pz, m, axis, ends, centroid);
}

bool is_mainchain_name(std::string_view name) {
  const std::string_view s = strip(name);
  return s == "N" || s == "CA" || s == "C" || s == "O";
}

}  // namespace

void compute_curvature(std::span<float> curvature, int n, std::span<const float> x, std::span<const float> y,
                       std::span<const float> z, std::span<const int> iatmr1, std::span<const std::string> atmnam,
                       int natm) {
  // ca[r - 1] is the CA atom of residue r from atom_index_in_residue; window_axis skips entries <=
  // 0.
  std::vector<int> ca(static_cast<size_t>(std::max(n, 0)));
  for (int r = 1; r <= n; ++r) {
    ca[at(r)] = atom_index_in_residue("CA", r, atmnam, iatmr1, n, natm);
    curvature[at(r)] = UNDEFINED_CURVATURE;
  }
  // With n at most 6, no residue has three residues on both sides, so every value stays
  // UNDEFINED_CURVATURE.
  if (n <= 6) return;
  // Residue i is the shared end of the windows i-3..i and i..i+3, and its curvature is the angle
  // in degrees between the two axes. For n = 7, only residue 4 gets a value.
  for (int i = 4; i <= n - 3; ++i) {
    float a[3], b[3];
    if (!window_axis(i - 3, i, ca, x, y, z, a)) continue;
    if (!window_axis(i, i + 3, ca, x, y, z, b)) continue;
    curvature[at(i)] = rad_to_deg(vector_angle(a, b));
  }
}

void compute_curvature_ca(std::span<float> curvature, int n, std::span<const float> x, std::span<const float> y,
                          std::span<const float> z, std::span<const int> iresatm,
                          std::span<const std::string> atmnam, int natm) {
  std::vector<int> ca;
  // Collects the atoms that is_ca_name accepts, in atom order, regardless of residue boundaries.
  for (int i = 1; i <= natm; ++i)
    if (is_ca_name(atmnam[at(i)])) ca.push_back(i);
  for (int r = 1; r <= n; ++r) curvature[at(r)] = UNDEFINED_CURVATURE;
  const int m = static_cast<int>(ca.size());
  // The angle at CA j lies between the vectors CA(j-2) to CA(j) and CA(j) to CA(j+2), and it is
  // stored under CA j's residue from iresatm. A CA whose residue is outside 1..n is dropped.
  for (int j = 3; j <= m - 2; ++j) {
    const int p = ca[at(j - 2)], q = ca[at(j)], s = ca[at(j + 2)];
    const float u[3] = {x[at(q)] - x[at(p)], y[at(q)] - y[at(p)], z[at(q)] - z[at(p)]};
    const float v[3] = {x[at(s)] - x[at(q)], y[at(s)] - y[at(q)], z[at(s)] - z[at(q)]};
    const int r = iresatm[at(q)];
    if (r >= 1 && r <= n) curvature[at(r)] = rad_to_deg(vector_angle(u, v));
  }
  if (n < 2) return;
  // A copy is taken so that each smoothed value uses unsmoothed neighbours. The interior weights
  // are 1/4, 1/2, 1/4, and the end weights are 2/3 and 1/3.
  std::vector<float> c(curvature.begin(), curvature.begin() + n);
  curvature[0] = 0.6666667f * (c[0] + 0.5f * c[1]);
  for (int k = 2; k <= n - 1; ++k) curvature[at(k)] = 0.5f * (0.5f * c[at(k - 1)] + c[at(k)] + 0.5f * c[at(k + 1)]);
  curvature[at(n)] = 0.6666667f * (c[at(n)] + 0.5f * c[at(n - 1)]);
}

void neighs(std::span<const float> x, std::span<const float> y, std::span<const float> z, int n, int natm,
            std::span<const int> iatmr1, std::span<const std::string> atmnam, float cutoff, std::span<int> counts,
            std::span<int> lists, int capacity, int side) {
  if (side != 0) wrtmsg(294, "neighs");
  if (n < 1) return;
  // The atoms that count, and the residue of each.
  std::vector<int> atoms, owner(static_cast<size_t>(std::max(natm, 0)), 0);
  CellGrid grid;
  try {
    for (int r = 1; r <= n; ++r) {
      const int last = std::min(residue_last_atom(iatmr1, n, natm, r), natm);
      for (int i = std::max(iatmr1[at(r)], 1); i <= last; ++i) {
        if (side != 0 && is_mainchain_name(atmnam[at(i)])) continue;
        owner[at(i)] = r;
        atoms.push_back(i);
      }
    }
    // The grid cells are at least cutoff wide, so every atom pair within cutoff lies in the same
    // or neighbouring cells. Grid positions follow the order of atoms.
    grid.build(x, y, z, natm, atoms, std::max(cutoff, 0.0f));
  } catch (const std::bad_alloc&) {
    report_realloc_failure(2, "neighs", "working tables");
    return;
  }
  // Grid positions of the atoms of each residue (atoms are listed by residue).
  std::vector<int> first_pos(static_cast<size_t>(n) + 1, 0);
  {
    size_t k = 0;
    for (int r = 1; r <= n; ++r) {
      first_pos[at(r)] = static_cast<int>(k);
      while (k < atoms.size() && owner[at(atoms[k])] == r) ++k;
    }
    first_pos[static_cast<size_t>(n)] = static_cast<int>(atoms.size());
  }
  // The squared cutoff widened by 0.01 is a cheap first test; point_distance then applies the
  // exact cutoff.
  const float pre = (cutoff + 0.01f) * (cutoff + 0.01f);
  // stamp[t] == i marks residue t as already found for residue i, so each neighbour residue is
  // listed once. Since i starts at 1, the zero initial value never matches.
  std::vector<int> stamp(static_cast<size_t>(n) + 1, 0), found;
  for (int i = 1; i <= n; ++i) {
    counts[at(i)] = 0;
    found.clear();
    for (int k = first_pos[at(i)]; k < first_pos[static_cast<size_t>(i)]; ++k) {
      const int a = atoms[static_cast<size_t>(k)];
      grid.for_each_near(static_cast<size_t>(k), [&](int b) {
        const int t = owner[at(b)];
        // Atoms of residue i itself are never counted as its neighbours.
        if (t == i || stamp[static_cast<size_t>(t)] == i) return;
        if (point_distance_squared(x[at(a)], y[at(a)], z[at(a)], x[at(b)], y[at(b)], z[at(b)]) > pre) return;
        if (point_distance(x[at(a)], y[at(a)], z[at(a)], x[at(b)], y[at(b)], z[at(b)]) > cutoff) return;
        stamp[static_cast<size_t>(t)] = i;
        found.push_back(t);
      });
    }
    // Puts the neighbours in ascending residue number.
    std::sort(found.begin(), found.end());
    int& c = counts[at(i)];
    for (int t : found) {
      // Beyond capacity, each further neighbour raises message 292 and is written into the last
      // slot, so that slot ends up holding the largest such residue while counts stays at
      // capacity.
      if (c + 1 > capacity) {
        wrtmsg(292, "neighs", Msg().I(1, c + 1).I(2, capacity));
        if (capacity >= 1) lists[at(capacity) + static_cast<size_t>(capacity) * at(i)] = t;
        continue;
      }
      ++c;
      // Residue i's list is column i - 1 of a capacity-by-n table, so entry c sits at lists[(c -
      // 1) + capacity (i - 1)].
      lists[at(c) + static_cast<size_t>(capacity) * at(i)] = t;
    }
  }
}

void wrngh(int unit, std::string_view file_name, std::span<const int> counts, std::span<const int> lists,
           std::span<const std::string> resnum, std::span<const std::string> resnam, int n, int capacity, bool side,
           float cutoff) {
  // When the file cannot be opened, nothing is written.
  if (open_output(unit, strip_z_suffix(file_name)) != 0) return;
  auto line = [&](std::string_view s) { fmt_write(unit, "(a)", {It(s)}); };
  line("NEAREST NEIGHBOURS");
  line("FORMAT   : RES INDEX (I4,1X), RES NUMBER (A5,1X), ");
  line("           RES TYPE (A1,1X), NUMBER OF NEIGHBOURS (I3)");
  line("           (FOLLOWED BY THAT MANY NEIGHBOURS INDICES)");
  fmt_write(unit, "(a,a3)", {It(std::string_view("ONLY SDCH: ")), It(std::string_view(side ? "YES" : "NO"))});
  fmt_write(unit, "(a,f6.2)", {It(std::string_view("CONT DIST: ")), It(cutoff)});
  fmt_write(unit, "(a,i6)", {It(std::string_view("TOTAL RES: ")), It(n)});
  line("START --------------------------------------------");
  for (int i = 1; i <= n; ++i) {
    const int c = counts[at(i)];
    const std::string num = fixed_len(resnum[at(i)], 5), name = fixed_len(resnam[at(i)], 3);
    fmt_write(unit, "(i4,1x,a5,1x,a3,1x,i3)", {It(i), It(num), It(name), It(c)});
    // Writes at most capacity indices from residue i's column; a residue with no neighbours gets
    // no index line.
    if (c > 0)
      fmt_write(unit, "(999i5)",
                {It(lists.subspan(static_cast<size_t>(capacity) * at(i), static_cast<size_t>(std::min(c, capacity))))});
  }
  close_output(unit);
}

}  // namespace trv
