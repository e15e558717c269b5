// Dihedral and main-chain classes and the dihedral file.
#include "structure/dihedral_classes.h"

#include <cmath>
#include <vector>

#include "data/scalars.h"
#include "libfiles/resdih.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Maps a 1-based element number to its 0-based span offset, so at(1) is 0.
size_t at(int i) { return static_cast<size_t>(i - 1); }

// True when i lies inside the declared bounds of dimension d of a; this keeps every index into
// nclass in range.
bool within(int i, const Array2<int>& a, int d) { return i >= a.lbound(d) && i <= a.ubound(d); }

// The class of one angle (see dihedral_classes).
int class_of(float angle, int rt, int t, bool input_degrees, bool bins_degrees, const DihedralClassBins& bins,
             int kmax) {
  // The angle is first brought into the unit of the bins. `period` is one full turn in that unit,
  // used for the wrapped comparisons below.
  float e, period;
  if (bins_degrees) {
    e = input_degrees ? wrap_degrees(angle) : rad_to_deg_wrapped(angle);
    period = 360.0f;
  } else {
    e = input_degrees ? deg_to_rad_wrapped(angle) : wrap_radians(angle);
    period = 6.283185f;
  }
  // A residue type below 1, a missing or unallocated table, or a type pair outside its bounds
  // falls into no class, giving kmax + 1.
  if (rt <= 0 || bins.nclass == nullptr || !bins.nclass->allocated || !within(t, *bins.nclass, 1) ||
      !within(rt, *bins.nclass, 2))
    return kmax + 1;
  const int nc = (*bins.nclass)(t, rt);
  const Array3<float>& lo = *bins.lo;
  const Array3<float>& hi = *bins.hi;
  // Classes are tried in order and the first range that holds the angle wins, so overlapping
  // ranges favour the lower k; k also stays within the first extent of lo.
  for (int k = 1; k <= nc && k <= lo.ubound(1); ++k) {
    const float l = lo(k, t, rt), h = hi(k, t, rt);
    // Testing e, and e shifted one period either way, lets a range that runs past the wrap point
    // match: with degree bins from 170 to 200, e = -170 matches through e + 360 = 190.
    if ((l <= e && e <= h) || (l <= e + period && e + period <= h) || (l <= e - period && e - period <= h)) return k;
  }
  return kmax + 1;
}

}  // namespace

// All three pointers stay null unless every library array is allocated, and class_of then yields
// kmax + 1 for every residue.
DihedralClassBins library_class_bins() {
  const ResidueDihedralLibrary& L = residue_dihedral_library;
  DihedralClassBins b;
  if (L.nclass.allocated && L.class_lo.allocated && L.class_hi.allocated) {
    b.nclass = &L.nclass;
    b.lo = &L.class_lo;
    b.hi = &L.class_hi;
  }
  return b;
}

void dihedral_classes(int n, std::span<const float> angles, std::span<const int> restyp, int t,
                      std::span<int> classes, bool input_degrees, bool bins_degrees, const DihedralClassBins& bins,
                      int kmax) {
  for (int i = 1; i <= n; ++i)
    classes[at(i)] = class_of(angles[at(i)], restyp[at(i)], t, input_degrees, bins_degrees, bins, kmax);
}

bool mainchain_cell(float phi, float psi, int& column, int& row) {
  const float a = wrap_degrees(phi), b = wrap_degrees(psi);
  if (is_undefined_real(a) || is_undefined_real(b)) return false;
  // Cells are 10 degrees wide and the cast truncates toward zero: phi = -65 gives -6.5, truncated
  // to -6, so column 13; psi = 145 gives row 19 - 14 = 5.
  column = 19 + static_cast<int>(a * 0.1f);
  row = 19 - static_cast<int>(b * 0.1f);
  // phi = 180 would give column 37 and psi = -180 row 37; both are folded into the last cell so
  // the index stays within 36.
  if (column == 37) column = 36;
  if (row == 37) row = 36;
  return true;
}

void mainchain_classes(int n, std::span<const float> phi, std::span<const float> psi, std::span<int> classes,
                       std::span<const int> restyp, const Array3<int>& maps, int nclass) {
  for (int i = 1; i <= n; ++i) {
    int slot = restyp[at(i)];
    // Types outside 1..20 are clamped to the nearest map rather than rejected.
    if (slot <= 0) slot = 1;
    if (slot > 20) slot = 20;
    int c = 0, r = 0;
    // Undefined angles, an unallocated map set or a slot beyond its third extent all give nclass +
    // 1.
    if (!mainchain_cell(phi[at(i)], psi[at(i)], c, r) || !maps.allocated || slot > maps.ubound(3)) {
      classes[at(i)] = nclass + 1;
      continue;
    }
    classes[at(i)] = maps(c, r, slot);
  }
}

void dihedral_pair_classes(int n, std::span<const float> angles1, std::span<const float> angles2,
                           std::span<const int> restyp, int t1, int t2, std::span<int> classes, bool input_degrees,
                           bool bins_degrees, const DihedralClassBins& bins, int kmax) {
  for (int i = 1; i <= n; ++i) {
    const int c1 = class_of(angles1[at(i)], restyp[at(i)], t1, input_degrees, bins_degrees, bins, kmax);
    int c2 = class_of(angles2[at(i)], restyp[at(i)], t2, input_degrees, bins_degrees, bins, kmax);
    // Capping c2 at 4 keeps the result within 1..16: c1 = 2 and c2 = 3 give 4 * 2 + 2 = 10, while
    // c1 = 5 and c2 = 3 give 12.
    if (c2 > 4) c2 = 4;
    classes[at(i)] = c1 < 4 ? 4 * (c2 - 1) + c1 : 4 * c2;
  }
}

void sstruc_letter_classes(int n, std::span<const std::string> letters, std::span<const float> angles,
                           std::span<int> classes) {
  for (int i = 1; i <= n; ++i) {
    const float a = angles[at(i)];
    // A defined positive angle takes precedence over the letter.
    if (is_defined_real(a) && a > 0.0f) {
      classes[at(i)] = 4;
      continue;
    }
    const std::string& s = letters[at(i)];
    // An empty letter string counts as blank and so gives class 2.
    const char c = s.empty() ? ' ' : s[0];
    classes[at(i)] = (c == 'E' || c == 'B' || c == ' ') ? 2 : (c == 'T' || c == 'S') ? 3 : 1;
  }
}

void wrdih(int unit, std::string_view file_name, std::span<const float> angles, std::span<const std::string> resnam,
           int ld, int nres, int ntypes) {
  // Nothing is written when the file cannot be opened.
  if (open_output(unit, strip_z_suffix(file_name)) != 0) return;
  fmt_write(unit, "(a,i4)", {It(std::string_view("TOTAL RES: ")), It(nres)});
  fmt_write(unit, "(2a)", {It(std::string_view("   #   RES   ALPHA    PHI    PSI  OMEGA  CHI_1  CHI_2")),
                           It(std::string_view("  CHI_3  CHI_4  CHI_5"))});
  // Holds one residue's angles for one output line; a negative type count leaves it empty.
  std::vector<float> row(static_cast<size_t>(ntypes > 0 ? ntypes : 0));
  for (int j = 1; j <= nres; ++j) {
    // Angles are stored type after type with leading dimension ld: with ld = 100, type 2 of
    // residue 3 is read from offset 2 + 100 = 102.
    for (int t = 1; t <= ntypes; ++t) row[at(t)] = angles[at(j) + static_cast<size_t>(ld) * at(t)];
    // The name is fitted to exactly four characters for the a4 field.
    const std::string name = fixed_len(resnam[at(j)], 4);
    fmt_write(unit, "(i4,3x,a4,999f7.1)", {It(j), It(name), It(std::span<const float>(row))});
  }
  close_output(unit);
}

}  // namespace trv
