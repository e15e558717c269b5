/*
 * Turns restraints into cubic-spline restraints. rsrrng chooses the feature range. crspline
 * samples the restraint's energy on a regular grid and fits natural-spline second derivatives and
 * end slopes into one 2n + SPLINE_HEADER parameter vector. splinelast writes that vector over the
 * last restraint's parameters in the pool. spline_restraints instead appends a spline for each
 * matching selected restraint and removes the original from the selection. It can also write
 * tables that compare the two energies. The P_SPL_* indices are 1-based, hence the -1 on each use.
 */
#include "restraints/splines.h"

#include <algorithm>
#include <vector>

#include "restraints/forms.h"
#include "restraints/restraint_set.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

void natural_spline_coefficients(float dx, std::span<const float> y, std::span<float> y2) {
  const int n = static_cast<int>(std::min(y.size(), y2.size()));
  if (n < 1) return;
  // 1-based views.
  auto Y = [&](int i) { return y[static_cast<size_t>(i - 1)]; };
  auto Y2 = [&](int i) -> float& { return y2[static_cast<size_t>(i - 1)]; };
  std::vector<float> u(static_cast<size_t>(n) + 1, 0.0f);
  Y2(1) = 0.0f;
  u[1] = 0.0f;
  // On a uniform grid the interval ratio is 0.5. Y2 temporarily holds the elimination factors and
  // u the reduced right-hand sides.
  for (int i = 2; i <= n - 1; ++i) {
    const float p = 0.5f * Y2(i - 1) + 2.0f;
    Y2(i) = -0.5f / p;
    const float d = (Y(i + 1) - Y(i)) / dx - (Y(i) - Y(i - 1)) / dx;
    u[static_cast<size_t>(i)] = (6.0f * d / (2.0f * dx) - 0.5f * u[static_cast<size_t>(i - 1)]) / p;
  }
  Y2(n) = 0.0f;
  // Back substitution; with n of 1 or 2 every second derivative stays 0.
  for (int i = n - 1; i >= 1; --i) Y2(i) = Y2(i) * Y2(i + 1) + u[static_cast<size_t>(i)];
}

void spline_end_slopes(std::span<float> p) {
  if (p.size() < SPLINE_HEADER) return;
  // n is taken from the size, so p must be exactly SPLINE_HEADER + 2n long.
  const int n = static_cast<int>((p.size() - SPLINE_HEADER) / 2);
  const float* y = p.data() + SPLINE_HEADER;
  const float* y2 = y + n;
  const float xmin = p[P_SPL_XMIN - 1], xmax = p[P_SPL_XMAX - 1], dx = p[P_SPL_DX - 1];
  // Both slopes are evaluated with the slope arguments set to 0.
  p[P_SPL_SLOPE_LOW - 1] = static_cast<float>(spline_derivative(y, y2, n, xmin, xmin, xmax, dx, 0.0f, 0.0f));
  p[P_SPL_SLOPE_HIGH - 1] = static_cast<float>(spline_derivative(y, y2, n, xmax, xmin, xmax, dx, 0.0f, 0.0f));
}

// For example, x1=0, x2=10, n=6, i=3 gives 4.
float grid_point(float x1, float x2, int n, int i) {
  return x1 + (x2 - x1) * static_cast<float>(i - 1) / static_cast<float>(n - 1);
}

bool rsrrng(const RestraintSet& rs, int k, float w, float& xmin, float& xmax) {
  constexpr float PI = 3.14159265f;
  const int form = rs.itcsr(REC_FORM, k), feat = rs.itcsr(REC_FEATURE, k);
  // Angular features always get (-pi, pi), whatever their form, even before the form is checked.
  if (feat == FEAT_ANGLE || feat == FEAT_DIHEDRAL || feat == FEAT_DIHEDRAL_PAIR) {
    xmin = -PI;
    xmax = PI;
    return true;
  }
  if (form < 1 || form > MMTHCNS) {
    wrtmsg(235, "rsrrng", Msg().I(1, form));
    return false;
  }
  const std::span<const float> p = restraint_params(rs, k);
  switch (form) {
    case FORM_SPLINE:
      if (p.size() < 3) break;
      xmin = p[P_SPL_XMIN - 1];
      xmax = p[P_SPL_XMAX - 1];
      return true;
    case FORM_GAUSSIAN:
      if (p.size() < 2) break;
      // For example, mean 3.0, sd 0.2 and w 5 give 2.0..4.0. A distance range that would go below
      // 0 is raised to start at 0.
      xmin = p[0] - w * p[1];
      xmax = p[0] + w * p[1];
      if (feat == FEAT_DISTANCE && xmin < 0.0f) xmin = 0.0f;
      return true;
    case FORM_MULTI_GAUSSIAN: {
      const int n = rs.itcsr(REC_MODALITY, k);
      if (n < 1 || p.size() < 3 * static_cast<size_t>(n)) break;
      // Uses the components with the lowest and the highest mean, each widened by its own standard
      // deviation.
      const int lo = lowest_mean_component(rs, k), hi = highest_mean_component(rs, k);
      xmin = component_mean(rs, k, lo) - w * component_sd(rs, k, lo);
      xmax = component_mean(rs, k, hi) + w * component_sd(rs, k, hi);
      if (feat == FEAT_DISTANCE && xmin < 0.0f) xmin = 0.0f;
      return true;
    }
    default:
      break;
  }
  // Also reached when a known form has too few parameters for its range.
  wrtmsg(202, "rsrrng");
  return false;
}

namespace {

// All tables go through this one unit; each table is closed before the next one opens.
constexpr int TABLE_UNIT = 17;
constexpr int TABLE_POINTS = 200;

// Energy of restraint k (weight 1) at feature value x.
double restraint_energy_at(const RestraintSet& rs, int k, float x, const SwitchingSettings& sw) {
  const float v[2] = {x, 0.0f};
  return featpdf(1.0f, v, rs.itcsr(REC_FORM, k), rs.itcsr(REC_MODALITY, k), rs.itcsr(REC_FEATURE, k),
                 restraint_params(rs, k).data(), sw);
}

double spline_energy_at(const std::vector<float>& p, int n, float x) {
  return spline_value(p.data() + SPLINE_HEADER, p.data() + SPLINE_HEADER + n, n, x, p[P_SPL_XMIN - 1],
                      p[P_SPL_XMAX - 1], p[P_SPL_DX - 1], p[P_SPL_SLOPE_LOW - 1], p[P_SPL_SLOPE_HIGH - 1]);
}

// The grid table and the comparison table of one conversion.
void write_spline_tables(const RestraintSet& rs, int k, const std::vector<float>& p, int n, float xmin, float xmax,
                         float dx, int counter, const SwitchingSettings& sw, const SplineTableNames& names) {
  std::string name = "default";
  // The counter makes each conversion's file names distinct.
  gennam2("spl.S", "", "", counter, 1, name, "");
  if (open_output(TABLE_UNIT, name) != 0) return;
  const int* rec = &rs.itcsr(1, k);
  const int a1 = rs.itcsr(REC_NATOMS, k) >= 1 ? rs.indatm(rs.iatm(k)) : 0;
  const int a2 = rs.itcsr(REC_NATOMS, k) >= 2 ? rs.indatm(rs.iatm(k) + 1) : 0;
  // The caption names the residue of the restraint's second atom, and leaves it blank when the
  // table in names is missing or out of range.
  const int res = a2 >= 1 && a2 <= names.natm && names.residue_of_atom ? names.residue_of_atom[a2 - 1] : 0;
  const std::string resname = res >= 1 && res <= names.nres ? names.residue_name[res - 1] : std::string();
  fmt_write(TABLE_UNIT, "(a,5i4,1x,2i5,1x,a)",
            {It(std::string_view("#CAPTION_TEXT ")), It(k), It(rec[0]), It(rec[1]), It(rec[2]), It(rec[3]), It(a1),
             It(a2), It(resname, 4)});
  // Grid table: the original energy at each of the n grid points, from xmin in steps of dx.
  float x = xmin;
  for (int i = 1; i <= n; ++i) {
    const float e = static_cast<float>(restraint_energy_at(rs, k, x, sw));
    fmt_write(TABLE_UNIT, "(i4,3f10.5)", {It(i), It(x), It(e)});
    x += dx;
  }
  if (close_output(TABLE_UNIT) != 0) return;
  name = "default";
  gennam2("spl.I", "", "", counter, 1, name, "");
  if (open_output(TABLE_UNIT, name) != 0) return;
  // Comparison table: 200 evenly spaced points over xmin..xmax, with the original energy and the
  // spline energy side by side.
  const float step = (xmax - xmin) * (1.0f / static_cast<float>(TABLE_POINTS - 1));
  x = xmin;
  for (int i = 1; i <= TABLE_POINTS; ++i) {
    const float e = static_cast<float>(restraint_energy_at(rs, k, x, sw));
    const float s = static_cast<float>(spline_energy_at(p, n, x));
    fmt_write(TABLE_UNIT, "(i4,3f10.5)", {It(i), It(x), It(e), It(s)});
    x += step;
  }
  close_output(TABLE_UNIT);
}

// Shared by every call in the run. It is raised before each table write, even one whose file fails
// to open.
int table_counter = 0;  // conversions that wrote tables in this run

}  // namespace

bool crspline(const RestraintSet& rs, int k, const SplineGrid& grid, const SwitchingSettings& sw,
              std::vector<float>& p, int& n, float& xmin, float& xmax) {
  // !(value > 0) also rejects a NaN step or width.
  for (const auto& [name, value] : {std::pair<const char*, float>{"SPLINE_STEP", grid.dx},
                                     std::pair<const char*, float>{"SPLINE_RANGE_WIDTH", grid.width}})
    if (!(value > 0.0f)) {
      wrtmsg(940, "crspline", Msg().S(1, name).S(2, std::string(trim(fmt_string("(g12.4)", {It(value)})))));
      return false;
    }
  if (!rsrrng(rs, k, grid.width, xmin, xmax)) return false;
  // For example, a range of 2.0..4.0 with dx 0.5 gives 4 + 2 = 6 points. The value is capped at
  // 1e9 before it is converted to int.
  const double span = static_cast<double>(1.0f / grid.dx * (xmax - xmin)) + 2.0;
  const int computed = span < 1e9 ? static_cast<int>(span) : 1000000000;
  n = std::max(computed, grid.min_points);
  // The check is done in 64-bit arithmetic, so a very large n cannot overflow while it is compared
  // with the capacity.
  if (n < 1 || 2LL * n + SPLINE_HEADER > grid.capacity) {
    wrtmsg(459, "crspline", Msg().I(1, static_cast<int>(std::min<long long>(2LL * n + SPLINE_HEADER, 2000000000))));
    return false;
  }
  p.assign(static_cast<size_t>(2 * n + SPLINE_HEADER), 0.0f);
  p[P_SPL_ONE - 1] = 1.0f;
  // xmax moves onto the last grid point. In the example it becomes 2.0 + 0.5·5 = 4.5, past the
  // original range.
  xmax = xmin + grid.dx * static_cast<float>(n - 1);
  // x is accumulated in double, so the sample positions drift less than x += dx in float would.
  double x = xmin;
  for (int i = 1; i <= n; ++i) {
    p[static_cast<size_t>(SPLINE_HEADER + i - 1)] = static_cast<float>(restraint_energy_at(rs, k, static_cast<float>(x), sw));
    x += grid.dx;
  }
  natural_spline_coefficients(grid.dx, std::span<const float>(p.data() + SPLINE_HEADER, static_cast<size_t>(n)),
                              std::span<float>(p.data() + SPLINE_HEADER + n, static_cast<size_t>(n)));
  p[P_SPL_XMIN - 1] = xmin;
  p[P_SPL_XMAX - 1] = xmax;
  p[P_SPL_DX - 1] = grid.dx;
  spline_end_slopes(p);
  return true;
}

bool splinelast(RestraintSet& rs, const SplineGrid& grid, const SwitchingSettings& sw) {
  const int k = rs.ncsr;
  if (k < 1) return false;
  std::vector<float> p;
  int n = 0;
  float xmin = 0, xmax = 0;
  if (!crspline(rs, k, grid, sw, p, n, xmin, xmax)) return false;
  const int np = static_cast<int>(p.size());
  // Assumes restraint k's parameters are the last in the pool. Its old parameter count is replaced
  // by the spline's.
  const int end = rs.nprmcsr - rs.itcsr(REC_NPARAMS, k) + np;
  if (end > rs.pcsr.ubound()) {
    wrtmsg(223, "splinelast", Msg().I(1, end).I(2, rs.pcsr.ubound()).S(1, "MPRMCNS"));
    return false;
  }
  const int start = rs.ipcsr(k);
  for (int i = 0; i < np; ++i) rs.pcsr(start + i) = p[static_cast<size_t>(i)];
  rs.nprmcsr = end;
  // The record's form, modality and parameter count are updated only after the pool holds the
  // whole spline.
  rs.itcsr(REC_FORM, k) = FORM_SPLINE;
  rs.itcsr(REC_MODALITY, k) = n;
  rs.itcsr(REC_NPARAMS, k) = np;
  return true;
}

int spline_restraints(RestraintSet& rs, const int selector[3], const SplineGrid& grid, const SwitchingSettings& sw,
                      std::string_view options, const SplineTableNames& names) {
  // addone puts new restraints in the selection after position nsel0, so the loop visits only the
  // original selection.
  const int nsel0 = rs.nselcsr;
  const bool tables = has_keyword(options, "SPLINE");
  int converted = 0;
  std::vector<float> p;
  std::vector<int> atoms;
  for (int e = 1; e <= nsel0; ++e) {
    const int k = rs.indcsr(e);
    if (k < 1 || k > rs.ncsr) continue;
    if (rs.itcsr(REC_FORM, k) != selector[0] || rs.itcsr(REC_FEATURE, k) != selector[1] ||
        rs.itcsr(REC_GROUP, k) != selector[2])
      continue;
    int n = 0;
    float xmin = 0, xmax = 0;
    if (!crspline(rs, k, grid, sw, p, n, xmin, xmax)) continue;
    atoms.clear();
    for (int a = 0; a < rs.itcsr(REC_NATOMS, k); ++a) atoms.push_back(rs.indatm(rs.iatm(k) + a));
    // If addone fails (returns 0), the whole conversion stops; restraints already converted stay
    // converted.
    if (addone(rs, atoms, p, FORM_SPLINE, n, rs.itcsr(REC_FEATURE, k), rs.itcsr(REC_GROUP, k)) == 0) break;
    ++converted;
    // The converted original is marked 0 and then removed from the selection by compact_list
    // below.
    rs.indcsr(e) = 0;
    if (tables) write_spline_tables(rs, k, p, n, xmin, xmax, grid.dx, ++table_counter, sw, names);
  }
  wrtmsg(463, "spline_restraints", Msg().I(1, converted));
  compact_list(rs.indcsr, rs.nselcsr);
  // Message 247 reports that the selection size changed.
  if (rs.nselcsr != nsel0) wrtmsg(247, "spline_restraints", Msg().I(1, rs.nselcsr).I(2, nsel0));
  return converted;
}

}  // namespace trv
