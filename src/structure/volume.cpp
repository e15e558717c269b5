/*
 * Measures protein and cavity volume by counting bricks. `volume` copies the placed atoms and runs
 * nsteps^3 trials. In each trial it shifts the copies by a fraction of a brick, sizes a grid
 * around them and fills it with 6. mark_occupied_bricks then sets the bricks inside atoms to -1,
 * and flood_from_corner turns every empty brick reachable from brick (1, 1, 1) into 0.
 * count_bricks tallies the values, and bricks left at 6 are cavity. The grid storage is reused
 * across trials. After the last trial, the mean counts and their standard errors, times the brick
 * volume, go to the log.
 */
#include "structure/volume.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "data/orient.h"
#include "data/scalars.h"
#include "data/stats.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Longest record of a cross-section line; longer rows continue on the next line.
constexpr size_t SECTION_LINE_MAX = 9999;

// Scan-line flood: a seed fills its whole run of empty bricks along x, and
// the rows next to the run (y and z neighbours) get one seed per run of empty
// bricks they hold.  Every brick is visited a bounded number of times, rows
// are read in memory order, and the stack holds seeds, not bricks.
bool flood(const BrickGrid& g) {
  // Sizes are widened to 64 bits so that row offsets such as (k * nj + j) * ni cannot overflow on
  // grids of billions of bricks.
  const int64_t ni = g.ni, nj = g.nj, nk = g.nk;
  int8_t* v = g.v;
  // A seed names one brick. row and i locate it in memory, and j and k (0-based) let the flood
  // find the neighbouring rows.
  struct Seed {
    int64_t row;  // offset of brick (1, j, k)
    int64_t i;    // 0-based x index
    int64_t j, k;
  };
  std::vector<Seed> stack;
  auto row_of = [&](int64_t j, int64_t k) { return (k * nj + j) * ni; };
  // Seeds for the runs of empty bricks of row (j, k) within [i0, i1].
  auto seed_row = [&](int64_t j, int64_t k, int64_t i0, int64_t i1) {
    // Rows outside the grid give no seeds. This is the only bounds check needed along y and z,
    // since along x the run limits keep i inside the row.
    if (j < 0 || j >= nj || k < 0 || k >= nk) return;
    const int64_t row = row_of(j, k);
    bool in_run = false;
    for (int64_t i = i0; i <= i1; ++i) {
      const bool empty = v[row + i] == 6;
      // Only the first brick of each run of 6 is pushed. For row values 6 6 0 6 over [0, 3], the
      // seeds are at i = 0 and i = 3.
      if (empty && !in_run) stack.push_back({row, i, j, k});
      in_run = empty;
    }
  };
  // A failing push_back throws std::bad_alloc, and the catch turns it into a false result.
  try {
    // The flood starts only at brick (1, 1, 1). If that brick is not 6, nothing in the grid is
    // flooded.
    if (v[0] == 6) stack.push_back({0, 0, 0, 0});
    while (!stack.empty()) {
      const Seed s = stack.back();
      stack.pop_back();
      int8_t* r = v + s.row;
      // A brick can be seeded from two neighbouring rows. A seed whose brick another run has
      // already filled is dropped.
      if (r[s.i] != 6) continue;
      int64_t i0 = s.i, i1 = s.i;
      while (i0 > 0 && r[i0 - 1] == 6) --i0;
      while (i1 + 1 < ni && r[i1 + 1] == 6) ++i1;
      // The run is set to 0 before the neighbours are seeded, so none of its bricks can be seeded
      // again. This bounds how often each brick is visited.
      std::fill(r + i0, r + i1 + 1, int8_t{0});
      // Only the span [i0, i1] of the four face-adjacent rows is scanned, so the flood moves
      // through face neighbours only, never across edges or corners.
      seed_row(s.j + 1, s.k, i0, i1);
      seed_row(s.j - 1, s.k, i0, i1);
      seed_row(s.j, s.k + 1, i0, i1);
      seed_row(s.j, s.k - 1, i0, i1);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Wraps the edit descriptors in parentheses ("f10.3" becomes "(f10.3)") and writes the label and
// the formatted values as one record.
void summary_line(int unit, std::string_view text, std::string_view format, Items values) {
  const WidenNumberFields wide;  // a volume of 100,000 A^3 or more keeps its digits
  unit_write_record(unit, std::string(text) + fmt_string(std::string("(") + std::string(format) + ")", values));
}

}  // namespace

namespace {

// Maps a brick value to its picture character: -1 gives '*', 0 gives '.', 6 gives 'o', 1 to 5 give
// their digit, and any other value, such as -2, gives 'x'.
char section_char(int8_t v) {
  switch (v) {
    case -1: return '*';
    case 0: return '.';
    case 6: return 'o';
    default: return v >= 1 && v <= 5 ? static_cast<char>('0' + v) : 'x';
  }
}

}  // namespace

bool size_brick_grid(BrickGrid& grid, float ni, float nj, float nk, int bytes_per_brick, float g,
                     std::string_view routine) {
  // The brick count is taken in double from the float sizes, so a huge or infinite extent cannot
  // overflow before the check.
  const double bricks = static_cast<double>(ni) * nj * nk;
  const double bytes = bricks * bytes_per_brick;
  // The check is a negated <=, so a NaN size, which compares false, is refused along with a grid
  // over the bound. At one byte a brick, 2,000^3 bricks is 8.0e9 bytes, under the
  // 8,589,934,592-byte bound. At six bytes a brick the same grid is refused.
  if (!(bytes <= static_cast<double>(MAX_GRID_BYTES))) {
    // For the message, finite sizes are capped at 1e18 before the cast to int64_t, and other sizes
    // print as "?".
    auto count = [](float v) {
      return std::isfinite(v) ? std::to_string(static_cast<int64_t>(std::min(v, 1e18f))) : "?";
    };
    const double mib = 1024.0 * 1024.0;
    const std::string need =
        std::isfinite(bytes) ? std::to_string(static_cast<int64_t>(std::min(bytes / mib, 1e18))) : std::string("?");
    wrtmsg(860, routine,
           Msg()
               .S(1, count(ni) + " x " + count(nj) + " x " + count(nk))
               .S(2, need)
               .S(3, std::to_string(MAX_GRID_BYTES / (1024 * 1024)))
               .S(4, std::string(strip(fmt_string("(f10.2)", {It(g)})))));
    return false;
  }
  // The casts truncate, so a computed size of 120.7 gives 120 bricks.
  grid.ni = static_cast<int>(ni);
  grid.nj = static_cast<int>(nj);
  grid.nk = static_cast<int>(nk);
  return true;
}

void write_cross_sections(int unit, const BrickGrid& g, int a, int b, int c) {
  unit_write_record(unit, "New cross-section: " + fmt_string("(3i5)", {It(a), It(b), It(c)}));
  std::string row;
  for (int k = 1; k <= g.nk; ++k) {
    unit_write_record(unit, "Cross-section: " + fmt_string("(i5)", {It(k)}));
    for (int j = 1; j <= g.nj; ++j) {
      row.clear();
      for (int i = 1; i <= g.ni; ++i) row += section_char(g.at(i, j, k));
      // Long rows are split into records of at most SECTION_LINE_MAX characters; 25,000 bricks
      // give records of 9999, 9999 and 5002. The p == 0 test still writes one empty record for a
      // row with no bricks.
      for (size_t p = 0; p < row.size() || p == 0; p += SECTION_LINE_MAX)
        unit_write_record(unit, std::string_view(row).substr(p, SECTION_LINE_MAX));
    }
  }
}

void mark_occupied_bricks(const BrickGrid& grid, float g, const float* x, const float* y, const float* z,
                          const float* radius, int n) {
  for (int a = 0; a < n; ++a) {
    const float r = radius[a];
    // A radius of 0, a negative radius or NaN fails this test, so such an atom marks nothing.
    if (!(r > 0.0f)) continue;
    int i1, j1, k1, i2, j2, k2;
    // The two corners of the atom's bounding cube give the brick range, which is then clamped to
    // the grid. With g = 0.5, x = 3.2 and r = 1.0, i runs from int(1 + 2.2 / 0.5) = 5 to int(1 +
    // 4.2 / 0.5) = 9, covering centres 2.25 to 4.25.
    brick_of_point(x[a] - r, y[a] - r, z[a] - r, g, i1, j1, k1);
    brick_of_point(x[a] + r, y[a] + r, z[a] + r, g, i2, j2, k2);
    i1 = std::max(i1, 1); j1 = std::max(j1, 1); k1 = std::max(k1, 1);
    i2 = std::min(i2, grid.ni); j2 = std::min(j2, grid.nj); k2 = std::min(k2, grid.nk);
    for (int i = i1; i <= i2; ++i)
      for (int j = j1; j <= j2; ++j)
        for (int k = k1; k <= k2; ++k) {
          int8_t& b = grid.at(i, j, k);
          // A brick already occupied by an earlier atom needs no distance test.
          if (b == -1) continue;
          float cx, cy, cz;
          brick_centre(i, j, k, g, cx, cy, cz);
          // The test is strict: a centre exactly r away stays empty.
          if (point_distance(x[a], y[a], z[a], cx, cy, cz) < r) mark_brick_occupied(b);
        }
  }
}

bool flood_from_corner(const BrickGrid& grid) {
  const int64_t total = static_cast<int64_t>(grid.ni) * grid.nj * grid.nk;
  // An empty grid has no brick (1, 1, 1) to read, so it counts as flooded.
  if (total <= 0) return true;
  return flood(grid);
}

BrickCounts count_bricks(const BrickGrid& grid) {
  BrickCounts c;
  const int64_t total = static_cast<int64_t>(grid.ni) * grid.nj * grid.nk;
  // Values other than 6, 0 to 5, -1 and -2 fall into no count. The caller compares the sum with
  // the brick total to notice them.
  for (int64_t p = 0; p < total; ++p) {
    const int8_t v = grid.v[p];
    if (v == 6) ++c.cavity;
    else if (v >= 0 && v <= 5) ++c.outside;
    else if (v == -1) ++c.occupied;
    else if (v == -2) ++c.excluded;
  }
  return c;
}

int volume(const VolumeSettings& settings, const float* x, const float* y, const float* z, int natm,
           const int* atom_type, const float* type_radius, int ntypes) {
  const int log_unit = settings.log_unit, section_unit = settings.section_unit, nsteps = settings.nsteps;
  const std::string_view section_file = settings.section_file, options = settings.options;
  const float grid_unit = settings.grid_unit, radii_factor = settings.radii_factor;
  const bool orient = settings.orient;
  // Both checks run before anything is copied or opened, so a refused call writes only the
  // message.
  if (nsteps < 1) {
    wrtmsg(940, "volume", Msg().S(1, "NUMBER_OF_STEPS").S(2, std::to_string(nsteps)));
    return 1;
  }
  if (!(grid_unit > 0.0f)) {
    wrtmsg(940, "volume", Msg().S(1, "GRID_UNIT").S(2, std::string(trim(fmt_string("(g12.4)", {It(grid_unit)})))));
    return 1;
  }
  // Working copies of the placed atoms with their radii.
  std::vector<float> wx, wy, wz, wr;
  int unplaced = 0;
  // Atoms with an undefined x are skipped and counted. An atom type outside 1 to ntypes gets
  // radius 0: such an atom occupies no brick but still widens the grid's extent.
  for (int a = 0; a < natm; ++a) {
    if (is_undefined_real(x[a])) {
      ++unplaced;
      continue;
    }
    const int t = atom_type[a];
    const float r = t >= 1 && t <= ntypes ? radii_factor * type_radius[t - 1] : 0.0f;
    wx.push_back(x[a]);
    wy.push_back(y[a]);
    wz.push_back(z[a]);
    wr.push_back(r);
  }
  if (unplaced > 0) wrtmsg(941, "volume", Msg().I(1, unplaced));
  const int n = static_cast<int>(wx.size());
  if (n == 0) {
    wrtmsg(450, "volume");
    return 1;
  }
  // wr is not empty here, because n == 0 has already returned.
  const float rmax = *std::max_element(wr.begin(), wr.end());
  // Orientation acts only on the working copies.
  if (orient) orient_model(log_unit, wx.data(), wy.data(), wz.data(), n);

  const bool sections = has_keyword(options, "CROSS-SECTIONS");
  if (sections) {
    if (open_output(section_unit, strip_z_suffix(section_file)) != 0) return 1;
  }
  const float g = grid_unit;
  double sum_cav = 0.0, sum_cav2 = 0.0, sum_occ = 0.0, sum_occ2 = 0.0;
  BrickGrid grid;
  std::unique_ptr<int8_t[]> storage;
  int64_t capacity = 0;
  for (int a = 1; a <= nsteps; ++a)
    for (int b = 1; b <= nsteps; ++b)
      for (int c = 1; c <= nsteps; ++c) {
        // Each axis's origin offset steps through nsteps fractions of a brick beyond 1.05 g. With
        // g = 0.5 and nsteps = 2 it takes the values 0.525 and 0.775.
        const float ox = g * (1.05f + static_cast<float>(a - 1) / static_cast<float>(nsteps));
        const float oy = g * (1.05f + static_cast<float>(b - 1) / static_cast<float>(nsteps));
        const float oz = g * (1.05f + static_cast<float>(c - 1) / static_cast<float>(nsteps));
        const float minx = *std::min_element(wx.begin(), wx.end());
        const float miny = *std::min_element(wy.begin(), wy.end());
        const float minz = *std::min_element(wz.begin(), wz.end());
        // The shift is cumulative over trials but is recomputed from the current minimum, so
        // afterwards every coordinate is at least rmax + ox on its axis. The corner brick's
        // centre, at 0.5 g, is then more than rmax + 0.55 g from every atom along each axis. That
        // keeps brick (1, 1, 1) empty for the flood.
        const float tx = rmax + ox - minx, ty = rmax + oy - miny, tz = rmax + oz - minz;
        for (int p = 0; p < n; ++p) {
          wx[p] += tx;
          wy[p] += ty;
          wz[p] += tz;
        }
        const float maxx = *std::max_element(wx.begin(), wx.end());
        const float maxy = *std::max_element(wy.begin(), wy.end());
        const float maxz = *std::max_element(wz.begin(), wz.end());
        // The grid extends rmax + ox beyond the largest coordinate, the same margin as below the
        // smallest, plus one brick before truncation.
        if (!size_brick_grid(grid, 1.0f + (maxx + rmax + ox) / g, 1.0f + (maxy + rmax + oy) / g,
                             1.0f + (maxz + rmax + oz) / g, 1, g, "volume")) {
          if (sections) discard_output(section_unit);
          return 1;
        }
        const int64_t total = static_cast<int64_t>(grid.ni) * grid.nj * grid.nk;
        // Storage is replaced only when a trial needs more bricks than any earlier trial. The old
        // block is freed before the new one is requested.
        if (total > capacity) {
          storage.reset();
          storage.reset(new (std::nothrow) int8_t[static_cast<size_t>(total)]);
          if (!storage) {
            wrtmsg(215, "volume", Msg().sev(1).I(1, 2).S(1, "brick"));
            if (sections) discard_output(section_unit);
            return 1;
          }
          capacity = total;
        }
        grid.v = storage.get();
        // Every trial starts with all bricks empty and unreached (6).
        std::fill(grid.v, grid.v + total, int8_t{6});
        mark_occupied_bricks(grid, g, wx.data(), wy.data(), wz.data(), wr.data(), n);
        if (!flood_from_corner(grid)) {
          wrtmsg(215, "volume", Msg().sev(1).I(1, 2).S(1, "stackx"));
          if (sections) discard_output(section_unit);
          return 1;
        }
        if (sections) write_cross_sections(section_unit, grid, a, b, c);
        const BrickCounts counts = count_bricks(grid);
        // Only 6, 0 to 5 and -1 can occur in this grid, so a mismatch means some brick holds
        // another value. The trial's counts are still summed.
        if (counts.cavity + counts.outside + counts.occupied != total) {
          unit_write_record(log_unit, "volume___E> Internal error. Sum of cavity, occupied and empty bricks is not");
          const double cv = static_cast<double>(counts.cavity), oc = static_cast<double>(counts.occupied),
                       ou = static_cast<double>(counts.outside), tt = static_cast<double>(total);
          fmt_write(log_unit, "(a,4f10.0)", {It(std::string_view("            equal to the number of all bricks: ")),
                                             It(cv), It(oc), It(ou), It(tt)});
        }
        const double cv = static_cast<double>(counts.cavity), oc = static_cast<double>(counts.occupied);
        sum_cav += cv;
        sum_cav2 += cv * cv;
        sum_occ += oc;
        sum_occ2 += oc * oc;
      }
  // A cross-section file that could not be written whole is an error (message
  // 228); the volumes themselves are still reported.
  const bool sections_failed = sections && close_output(section_unit) != 0;

  // Mean and standard error over the trials: sqrt((mean of squares - square of mean) / trials),
  // clamped at 0 against rounding. Four trials of 10 and four of 12 give mean 11, variance 1 and
  // error sqrt(1/8) = 0.354.
  const double trials = static_cast<double>(nsteps) * nsteps * nsteps;
  const double mean_cav = sum_cav / trials, mean_occ = sum_occ / trials;
  const double se_cav = std::sqrt(std::max(0.0, (sum_cav2 / trials - mean_cav * mean_cav) / trials));
  const double se_occ = std::sqrt(std::max(0.0, (sum_occ2 / trials - mean_occ * mean_occ) / trials));
  // Brick counts become volumes through the brick volume g^3; 0.5 A bricks give 0.125 A^3 each.
  const double g3 = static_cast<double>(g) * g * g;
  const float cav_volume = static_cast<float>(mean_cav * g3), cav_error = static_cast<float>(se_cav * g3);
  const float occ_volume = static_cast<float>(mean_occ * g3), occ_error = static_cast<float>(se_occ * g3);
  // The divisor is at least one brick, so a grid with no occupied brick does not divide by zero.
  const float relative = static_cast<float>(mean_cav / std::max(mean_occ, 1.0));
  const float mc = static_cast<float>(mean_cav), mo = static_cast<float>(mean_occ);
  // The grid sizes reported are those of the last trial.
  const float ex = static_cast<float>(grid.ni) * g, ey = static_cast<float>(grid.nj) * g,
              ez = static_cast<float>(grid.nk) * g;
  const int ntrials = nsteps * nsteps * nsteps;
  unit_write_record(log_unit, "");
  summary_line(log_unit, "volume____> RADII_FACTOR                   : ", "f10.3", {It(radii_factor)});
  summary_line(log_unit, "volume____> GRID_UNIT (ie, brick size) [A] : ", "f10.3", {It(g)});
  summary_line(log_unit, "volume____> NUMBER_OF_STEPS                : ", "i10", {It(nsteps)});
  summary_line(log_unit, "volume____> Number of grid units           : ", "3i10", {It(grid.ni), It(grid.nj), It(grid.nk)});
  summary_line(log_unit, "volume____> Entire grid size               : ", "3f10.2", {It(ex), It(ey), It(ez)});
  summary_line(log_unit, "volume____> Number of trials               : ", "i10", {It(ntrials)});
  summary_line(log_unit, "volume____> Average num. of cavity bricks  : ", "f10.2", {It(mc)});
  summary_line(log_unit, "volume____> Cavity volume, std.err. [A^3]  : ", "2f10.4", {It(cav_volume), It(cav_error)});
  summary_line(log_unit, "volume____> Relative cavity volume         : ", "f10.4", {It(relative)});
  summary_line(log_unit, "volume____> Average num. of protein bricks : ", "f10.2", {It(mo)});
  summary_line(log_unit, "volume____> Protein volume, std.err. [A^3] : ", "2f10.4", {It(occ_volume), It(occ_error)});
  // A failed close of the cross-section file does not stop the summary from being written, but it
  // makes the result 1.
  return sections_failed ? 1 : 0;
}

}  // namespace trv
