// Solvent accessibility (module psa_routines).
#include "structure/accessibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "data/atom_lookups.h"
#include "data/scalars.h"
#include "shell/alloc.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "structure/cell_grid.h"

namespace trv {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;

// Maps a 1-based index, as used throughout this file, to its 0-based storage position; at(1) is 0.
size_t at(int i) { return static_cast<size_t>(i - 1); }

// Reference areas: all, non-polar side, polar side, all side, main chain.
struct ReferenceRow {
  // Both arrays are indexed by class minus one. contact holds the set used for contact areas and
  // surface the set used for surface areas.
  float contact[5];
  float surface[5];
};
// Row k - 1 belongs to residue type k. accessibility_reference checks the type and class before
// indexing, so the table is never read out of range.
constexpr std::array<ReferenceRow, 20> REFERENCE = {{
    {{33.27f, 23.16f, 0.00f, 23.16f, 10.11f}, {109.19f, 70.81f, 0.00f, 70.81f, 38.38f}},     // ALA
    {{41.90f, 31.96f, 0.00f, 31.96f, 9.94f}, {136.20f, 98.30f, 0.00f, 98.30f, 37.90f}},      // CYS
    {{39.38f, 15.95f, 13.44f, 29.40f, 9.98f}, {141.31f, 49.50f, 53.78f, 103.28f, 38.03f}},   // ASP
    {{48.53f, 19.75f, 18.86f, 38.61f, 9.92f}, {174.46f, 61.20f, 75.42f, 136.63f, 37.83f}},   // GLU
    {{60.81f, 51.54f, 0.00f, 51.54f, 9.28f}, {199.73f, 164.49f, 0.00f, 164.49f, 35.24f}},    // PHE
    {{23.75f, 10.84f, 0.00f, 10.84f, 12.91f}, {81.20f, 33.14f, 0.00f, 33.14f, 48.06f}},      // GLY
    {{54.98f, 30.43f, 15.18f, 45.61f, 9.37f}, {183.87f, 96.38f, 51.88f, 148.25f, 35.62f}},   // HIS
    {{55.52f, 45.71f, 0.00f, 45.71f, 9.81f}, {177.22f, 139.76f, 0.00f, 139.76f, 37.45f}},    // ILE
    {{61.45f, 38.72f, 12.81f, 51.53f, 9.92f}, {204.10f, 118.39f, 47.88f, 166.28f, 37.83f}},  // LYS
    {{56.53f, 46.61f, 0.00f, 46.61f, 9.92f}, {180.35f, 142.52f, 0.00f, 142.52f, 37.83f}},    // LEU
    {{61.86f, 51.94f, 0.00f, 51.94f, 9.92f}, {197.05f, 159.23f, 0.00f, 159.23f, 37.83f}},    // MET
    {{40.91f, 14.56f, 16.38f, 30.93f, 9.98f}, {144.93f, 45.01f, 61.88f, 106.90f, 38.03f}},   // ASN
    {{44.58f, 39.28f, 0.00f, 39.28f, 5.29f}, {140.92f, 120.12f, 0.00f, 120.12f, 20.80f}},    // PRO
    {{51.60f, 17.00f, 24.68f, 41.67f, 9.92f}, {180.60f, 52.53f, 90.25f, 142.78f, 37.83f}},   // GLN
    {{72.58f, 25.92f, 36.74f, 62.66f, 9.92f}, {243.03f, 79.70f, 125.54f, 205.23f, 37.83f}},  // ARG
    {{33.77f, 15.76f, 7.86f, 23.62f, 10.15f}, {118.24f, 48.19f, 31.44f, 79.63f, 38.61f}},    // SER
    {{41.85f, 24.92f, 7.01f, 31.93f, 9.92f}, {142.04f, 76.21f, 28.04f, 104.24f, 37.80f}},    // THR
    {{47.71f, 37.89f, 0.00f, 37.89f, 9.82f}, {153.33f, 115.87f, 0.00f, 115.87f, 37.46f}},    // VAL
    {{75.22f, 58.15f, 6.93f, 65.08f, 10.14f}, {248.09f, 185.88f, 23.69f, 209.56f, 38.53f}},  // TRP
    {{62.17f, 42.35f, 10.56f, 52.91f, 9.26f}, {212.29f, 134.89f, 42.22f, 177.11f, 35.18f}},  // TYR
}};

// Names are matched whole after strip. CA, CB and every other name outside these three therefore
// count as side chain in sum_residue_accessibility.
constexpr std::array<std::string_view, 3> MAINCHAIN_NAMES = {"N", "C", "O"};
constexpr std::array<std::string_view, 19> POLAR_SIDE_NAMES = {
    "AD1", "AD2", "AE1", "AE2", "ND1", "ND2", "NE",  "NE1", "NE2", "NH1",
    "NH2", "NZ",  "OD1", "OD2", "OE1", "OE2", "OG",  "OG1", "OH"};

// Returns the 1-based position of the stripped name in list, or 0 when no entry matches; the first
// match wins.
template <size_t N>
int position_in(std::string_view name, const std::array<std::string_view, N>& list) {
  const std::string_view s = strip(name);
  for (size_t k = 0; k < N; ++k)
    if (s == list[k]) return static_cast<int>(k) + 1;
  return 0;
}

// One overlapping neighbour of the atom being sliced.
struct Neighbour {
  double z;      // its centre's z
  double R2;     // its expanded radius squared
  double d;      // distance of the centres in the xy plane
  double d2;     // d squared
  double beta;   // direction of the neighbour in the xy plane, 0..2 pi
};

// An occluded stretch of a slice circle, as angles in 0..2 pi with start <= end. A stretch that
// crosses angle 0 is stored as two arcs.
struct Arc {
  double start, end;
};

// Free angle of a circle after removing the arcs (sorted here by start).
double free_angle(std::vector<Arc>& arcs) {
  if (arcs.empty()) return TWO_PI;
  const size_t n = arcs.size();
  // Short lists get an insertion sort and longer ones std::sort. Either way the arcs end up
  // ordered by start, which the sweep below needs.
  if (n < 24) {
    for (size_t i = 1; i < n; ++i) {
      const Arc a = arcs[i];
      size_t k = i;
      while (k > 0 && arcs[k - 1].start > a.start) {
        arcs[k] = arcs[k - 1];
        --k;
      }
      arcs[k] = a;
    }
  } else {
    std::sort(arcs.begin(), arcs.end(), [](const Arc& a, const Arc& b) { return a.start < b.start; });
  }
  // The sweep starts free at the gap before the first arc, and t is the furthest end covered so
  // far. Each arc that starts beyond t adds the gap between them. For arcs [1, 2] and [1.5, 3],
  // free starts at 1; the second arc overlaps, so t becomes 3, and the result is 1 + (2 pi - 3),
  // about 4.28.
  double free = arcs[0].start;
  double t = arcs[0].end;
  for (size_t k = 1; k < n; ++k) {
    if (t < arcs[k].start) free += arcs[k].start - t;
    t = std::max(t, arcs[k].end);
  }
  // Adds the uncovered stretch from the last covered end up to 2 pi.
  free += TWO_PI - t;
  return free;
}

}  // namespace

float accessibility_reference(int restyp, int cls, bool surface) {
  // Out-of-range types and classes give 0.0, which percent_of_reference then turns into a
  // percentage of 0.
  if (restyp < 1 || restyp > 20 || cls < 1 || cls > 5) return 0.0f;
  const ReferenceRow& r = REFERENCE[at(restyp)];
  return surface ? r.surface[at(cls)] : r.contact[at(cls)];
}

int is_mainchain_atom(std::string_view name) { return position_in(name, MAINCHAIN_NAMES); }
int is_polar_side_atom(std::string_view name) { return position_in(name, POLAR_SIDE_NAMES); }

float percent_of_reference(float sum, float reference) {
  // The threshold keeps the zero polar-side references from being divided by. For example, a sum
  // of 50 over 109.19 gives about 45.79.
  return reference > 1e-6f ? 100.0f * sum / reference : 0.0f;
}

void sort_with_tags(std::span<float> values, int n, std::span<int> tags) {
  if (n <= 0) return;
  const size_t m = static_cast<size_t>(n);
  // order holds 1-based positions, and stable_sort keeps equal values in their original order. For
  // values 3, 1, 2 the result is 1, 2, 3 with tags 2, 3, 1.
  std::vector<int> order(m);
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[at(a)] < values[at(b)]; });
  // The values are copied out before writing back, because writing values[k] in place would
  // overwrite entries that later order entries still point at.
  std::vector<float> sorted(m);
  for (size_t k = 0; k < m; ++k) sorted[k] = values[at(order[k])];
  for (size_t k = 0; k < m; ++k) {
    values[k] = sorted[k];
    tags[k] = order[k];
  }
}

namespace {

// The contact areas with the defaults settled; the working tables grow as
// needed (may throw std::bad_alloc).
void contact_areas(int nslice, double probe, std::span<const float> x, std::span<const float> y,
                   std::span<const float> z, std::span<const float> radius, int natm, std::span<float> area) {
  const size_t n = static_cast<size_t>(natm);
  // R is each atom's radius expanded by the probe and R2 is its square; rmax sets the grid cell
  // size.
  std::vector<double> R(n), R2(n);
  std::vector<Neighbour> nb;
  std::vector<Arc> arcs;
  // nb and arcs are reused across atoms and slices, so their storage grows only when a larger case
  // appears.
  nb.reserve(64);
  arcs.reserve(64);
  double rmax = 0.0;
  for (size_t i = 0; i < n; ++i) {
    R[i] = static_cast<double>(radius[i]) + probe;
    R2[i] = R[i] * R[i];
    rmax = std::max(rmax, R[i]);
  }
  // Cells no smaller than the largest expanded diameter: every overlapping
  // pair lies in neighbouring cells.
  CellGrid grid;
  grid.build(x, y, z, natm, {}, static_cast<float>(2.0 * rmax));

  for (size_t i = 0; i < n; ++i) {
    const double xi = x[i], yi = y[i], zi = z[i], Ri = R[i];
    // Neighbours: atoms of the 27 cells around whose expanded spheres overlap.
    nb.clear();
    // The grid was built from all atoms in order, so grid position i is atom i + 1 and
    // for_each_near passes 1-based atom numbers.
    grid.for_each_near(i, [&](int jj) {
      const size_t j = static_cast<size_t>(jj - 1);
      if (j == i) return;
      const double dx = xi - x[j], dy = yi - y[j], dz = zi - z[j];
      const double dxy2 = dx * dx + dy * dy;
      const double rs = Ri + R[j];
      // Keeps only pairs whose expanded spheres overlap, meaning the distance is below the sum of
      // the expanded radii; spheres that exactly touch are dropped.
      if (dxy2 + dz * dz >= rs * rs) return;
      Neighbour q;
      q.z = z[j];
      q.R2 = R2[j];
      q.d2 = dxy2;
      q.d = std::sqrt(dxy2);
      // dx and dy point from the neighbour to atom i, so adding pi turns the atan2 result into the
      // direction from atom i towards the neighbour, within 0..2 pi.
      q.beta = std::atan2(dy, dx) + PI;
      nb.push_back(q);
    });

    double summed = 0.0;
    if (nb.empty()) {
      // For an isolated sphere, free angle times thickness over the whole diameter sums to 2 Ri
      // times 2 pi. The scaling below turns this into 4 pi (Ri - probe)^2, which is about 40.7 for
      // radius 1.8 and probe 1.4.
      summed = 2.0 * Ri * TWO_PI;
    } else if (nslice > 0) {
      // Slices of thickness h are cut at their mid heights. With Ri 3.2 and 20 slices, h is 0.32
      // and the first cut lies 3.04 below the centre.
      const double h = 2.0 * Ri / nslice;
      for (int s = 1; s <= nslice; ++s) {
        const double zs = zi - Ri + (s - 0.5) * h;
        // r is the radius of atom i's circle in this slice; the max guards against a tiny negative
        // square from rounding.
        const double r2 = R2[i] - (zs - zi) * (zs - zi);
        const double r = std::sqrt(std::max(r2, 0.0));
        arcs.clear();
        bool buried = false;
        for (const Neighbour& q : nb) {
          const double dzj = zs - q.z;
          const double rj2 = q.R2 - dzj * dzj;
          // Skips a neighbour whose sphere does not reach this slice height.
          if (rj2 <= 0.0) continue;
          const double rj = std::sqrt(rj2);
          // Skips a neighbour whose circle lies apart, covering nothing of atom i's circle.
          if (q.d >= r + rj) continue;
          // Here one circle lies inside the other. If atom i's circle is the inner one, the slice
          // is buried and adds nothing. Otherwise the neighbour's circle covers none of the
          // perimeter and is skipped.
          if (q.d <= std::fabs(r - rj)) {
            if (r - rj <= 0.0) {
              buried = true;
              break;
            }
            continue;
          }
          // The half-angle of the covered arc comes from the law of cosines on the triangle of the
          // two centres and an intersection point. The clamp keeps rounding from pushing acos
          // outside its domain.
          const double c = std::clamp((q.d2 + r2 - rj2) / (2.0 * q.d * r), -1.0, 1.0);
          const double alpha = std::acos(c);
          double start = q.beta - alpha, end = q.beta + alpha;
          if (start < 0.0) start += TWO_PI;
          if (end > TWO_PI) end -= TWO_PI;
          // An arc that crosses angle 0 is split in two. For example, beta 0.1 and alpha 0.3 give
          // start 6.08 and end 0.4, stored as [6.08, 2 pi] and [0, 0.4].
          if (end < start) {
            arcs.push_back({start, TWO_PI});
            arcs.push_back({0.0, end});
          } else {
            arcs.push_back({start, end});
          }
        }
        if (buried) continue;
        // Free angle times thickness equals the exposed area of this slice of the expanded sphere
        // divided by Ri.
        summed += free_angle(arcs) * h;
      }
    }
    // Scales the expanded-sphere area, Ri times summed, down to the contact sphere of radius Ri -
    // probe by the ratio of the squared radii.
    const double rr = Ri - probe;
    area[i] = static_cast<float>(summed * rr * rr / Ri);
  }
}

}  // namespace

void cnctarea(float& step, float& probe, std::span<const float> x, std::span<const float> y,
              std::span<const float> z, std::span<const float> radius, int natm, std::span<float> area) {
  // The defaults are written back through the references before the natm check, so callers see
  // them even when there are no atoms. compute_psa relies on the updated probe for
  // contact_to_surface.
  if (step == 0.0f) step = 0.05f;
  if (probe == 0.0f) probe = 1.4f;
  if (natm <= 0) return;
  // The slice count is derived from step through nearest_int, giving about 1 / step slices per
  // sphere.
  const int nslice = nearest_int(1.0f / step + 0.5f);
  try {
    contact_areas(nslice, probe, x, y, z, radius, natm, area);
  } catch (const std::bad_alloc&) {
    // The vectors of contact_areas are destroyed by unwinding before the failure is passed to
    // report_realloc_failure.
    report_realloc_failure(2, "cnctarea", "working tables");
  }
}

void contact_to_surface(std::span<float> area, int natm, std::span<const float> radius, float probe) {
  for (int i = 1; i <= natm; ++i) {
    const float r = radius[at(i)];
    // A radius of 0 would divide by zero, so such atoms get area 0.
    if (r == 0.0f) {
      area[at(i)] = 0.0f;
      continue;
    }
    const float rp = r + probe;
    // Scales by the squared ratio of the expanded radius to the atom radius; radius 1.8 and probe
    // 1.4 multiply the area by about 3.16.
    area[at(i)] = area[at(i)] * rp * rp / (r * r);
  }
}

void sum_residue_accessibility(int acctype, std::span<const int> iatmr1, std::span<const std::string> atmnam,
                               int nres, int natm, std::span<const float> area, std::span<const int> irestyp,
                               std::span<float> records) {
  const bool surface = acctype == SURFACE_AREAS;
  for (int r = 1; r <= nres; ++r) {
    // v is the ten-value record of residue r. The even offsets hold sums, and the odd offset after
    // each holds its percentage.
    float* v = records.data() + static_cast<size_t>(N_ACCESSIBILITY_VALUES) * at(r);
    // The record is zeroed first, so skipped residues still have a defined record.
    std::fill(v, v + N_ACCESSIBILITY_VALUES, 0.0f);
    const int t = irestyp[at(r)];
    if (t < 1 || t > 20) continue;
    const int last = residue_last_atom(iatmr1, nres, natm, r);
    // The atom range is clamped to 1..natm before area and atmnam are indexed.
    for (int i = std::max(iatmr1[at(r)], 1); i <= std::min(last, natm); ++i) {
      const float a = area[at(i)];
      // Only the names N, C and O count as main chain. Every other atom adds to the whole side
      // chain at v[6] and to exactly one of the polar (v[4]) or non-polar (v[2]) side sums.
      if (is_mainchain_atom(atmnam[at(i)]) > 0) {
        v[8] += a;
      } else {
        v[6] += a;
        if (is_polar_side_atom(atmnam[at(i)]) > 0) v[4] += a;
        else v[2] += a;
      }
      v[0] += a;
    }
    // Class c takes its sum from v[2c - 2] and writes its percentage to v[2c - 1], matching the
    // class order of the reference table.
    for (int c = 1; c <= 5; ++c)
      v[2 * c - 1] = percent_of_reference(v[2 * c - 2], accessibility_reference(t, c, surface));
  }
}

void compute_psa(int acctype, float& probe, float& step, const StructureView& v, std::span<const int> iattyp,
                 std::span<const float> type_radii, std::span<float> radius, std::span<float> area,
                 std::span<float> records) {
  const int natm = v.natm;
  for (int i = 1; i <= natm; ++i) {
    const int t = iattyp[at(i)];
    // Types outside 1..type_radii.size() give radius 0, which contact_to_surface maps to area 0.
    radius[at(i)] = (t >= 1 && static_cast<size_t>(t) <= type_radii.size()) ? type_radii[at(t)] : 0.0f;
  }
  // cnctarea may replace a zero step and probe with defaults, and contact_to_surface then uses the
  // updated probe, so the call order matters.
  cnctarea(step, probe, v.x, v.y, v.z, radius, natm, area);
  if (acctype == SURFACE_AREAS) contact_to_surface(area, natm, radius, probe);
  sum_residue_accessibility(acctype, v.iatmr1, v.atmnam, v.nres, natm, area, v.irestyp, records);
}

namespace {

// True when open_output succeeds on the name after strip_z_suffix; callers write nothing
// otherwise.
bool open_analysis_file(int unit, std::string_view file_name) {
  return open_output(unit, strip_z_suffix(file_name)) == 0;
}

// The header lines shared by both files (probe radius .. number of residues).
void write_settings(int unit, float probe, float step, int acctype, int nres) {
  fmt_write(unit, "(a,f7.3)", {It(std::string_view("# probe radius       : ")), It(probe)});
  fmt_write(unit, "(a,f7.3)", {It(std::string_view("# integration step   : ")), It(step)});
  fmt_write(unit, "(a)", {It(std::string_view("# water included     : ?"))});
  fmt_write(unit, "(a)", {It(std::string_view("# hetatom included   : ?"))});
  fmt_write(unit, "(a)",
            {It(std::string_view(acctype == SURFACE_AREAS ? "# accessibility type : SURFACE"
                                                          : "# accessibility type : CONTACT"))});
  fmt_write(unit, "(a,i7)", {It(std::string_view("# number of residues : ")), It(nres)});
}

}  // namespace

void wrpsa(int unit, std::string_view file_name, std::span<const float> records, int nres,
           std::span<const std::string> resnum, std::span<const std::string> resnam, float probe, float step,
           int acctype, std::span<const std::string> chain) {
  // When the file cannot be opened, nothing is written and close_output is not called.
  if (!open_analysis_file(unit, file_name)) return;
  auto line = [&](std::string_view s) { fmt_write(unit, "(a)", {It(s)}); };
  line("#COLUMNS S S S N N N N N N N N N N");
  line("# produced by TREVANIX");
  line("#");
  line("# File of summed (Sum) and % (per.) accessibilities");
  write_settings(unit, probe, step, acctype, nres);
  line("#");
  line("#       Res   Res      All atoms    Non P side    Polar Side    Total Side    Main Chain");
  line("#       Num  type      Sum  Per.     Sum  Per.     Sum  Per.     Sum  Per.     Sum  Per.");
  const std::string_view access("ACCESS ");
  for (int r = 1; r <= nres; ++r) {
    const std::string num = fixed_len(resnum[at(r)], 5), name = fixed_len(resnam[at(r)], 3),
                      ch = fixed_len(chain[at(r)], 1);
    // Passes the ten values of residue r as one item; the format's f7.2,f6.1 pair plus its four
    // repeats consume exactly those ten.
    const std::span<const float> v = records.subspan(static_cast<size_t>(N_ACCESSIBILITY_VALUES) * at(r),
                                                     N_ACCESSIBILITY_VALUES);
    fmt_write(unit, "(a,a5,2x,a3,1x,a1,f7.2,f6.1,4(1x,f7.2,f6.1))",
              {It(access), It(num), It(name), It(ch), It(v)});
  }
  close_output(unit);
}

void wrsol(int unit, std::string_view file_name, const StructureView& v, std::span<const float> area,
           std::span<const float> radius, float probe, float step, int acctype) {
  const int natm = v.natm, nres = v.nres;
  if (!open_analysis_file(unit, file_name)) return;
  auto line = [&](std::string_view s) { fmt_write(unit, "(a)", {It(s)}); };
  line("# produced by TREVANIX");
  line("#");
  line("# File of atomic accessibilities");
  write_settings(unit, probe, step, acctype, nres);
  const std::string_view atom("ATOM  ");
  for (int i = 1; i <= natm; ++i) {
    const int r = v.iresatm[at(i)];
    // An atom whose residue number is outside 1..nres is written with a blank residue name, chain
    // and number.
    const bool known = r >= 1 && r <= nres;
    const std::string name = fixed_len(v.atmnam[at(i)], 4);
    const std::string rname = known ? fixed_len(v.resnam[at(r)], 3) : std::string(3, ' ');
    const std::string ch = known ? fixed_len(v.chain[at(r)], 1) : std::string(" ");
    const std::string num = known ? fixed_len(v.resnum[at(r)], 5) : std::string(5, ' ');
    // The atom number goes through hybrid36_text with width 5; the last two reals are the radius
    // and the area.
    fmt_write(unit, "(a6,a5,1x,a4,1x,a3,1x,a1,a5,3x,3f8.3,2x,2f8.3)",
              {It(atom), It(hybrid36_text(i, 5)), It(name), It(rname), It(ch), It(num), It(v.x[at(i)]), It(v.y[at(i)]),
               It(v.z[at(i)]), It(radius[at(i)]), It(area[at(i)])});
  }
  close_output(unit);
}

}  // namespace trv
