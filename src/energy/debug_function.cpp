/*
 * Checks the objective's analytic gradient against numerical derivatives. debug_function prepares
 * the energy setup and checks the restraint atom indices. It then freezes the pair list and takes
 * a dfridr derivative for each coordinate of each atom in selection set 1. After that it evaluates
 * the analytic gradient once and reports components that differ beyond both cuts. On request,
 * check_each_restraint repeats the comparison with the restraint selection narrowed to one
 * restraint at a time. dfridr moves one coordinate through getval/setval, evaluates values only
 * and restores the coordinate.
 */
#include "energy/debug_function.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/model_groups.h"
#include "data/restraint_groups.h"
#include "energy/pseudo_atoms.h"
#include "shell/messages.h"

namespace trv {

namespace {

// The table holds at most 50 step sizes. Each step is the previous one divided by CON (1/1.4 =
// 0.71428573), and CON2 drives the extrapolation.
constexpr int NTAB = 50;
constexpr float CON = 1.4f;
constexpr float CON2 = CON * CON;

double value_only(const EnergySetup& es) {
  double gs[N_RESTRAINT_GROUPS];
  double esym = 0.0;
  // dflag 0 gives the value only; the group sums are discarded.
  return objfunc(0, 0, gs, esym, es);
}

void analytic(const EnergySetup& es) {
  double gs[N_RESTRAINT_GROUPS];
  double esym = 0.0;
  objfunc(1, 0, gs, esym, es);
  if (derivative_check_hook)
    derivative_check_hook(model_atoms.dvx.begin_ptr(), model_atoms.dvy.begin_ptr(), model_atoms.dvz.begin_ptr());
}

float gradient_of(int axis, int a) {
  return axis == 1 ? model_atoms.dvx(a) : axis == 2 ? model_atoms.dvy(a) : model_atoms.dvz(a);
}

// True when the two derivatives differ beyond both cuts (strictly).
bool differs(float an, float num, float abs_cut, float rel_cut, float& ad, float& rd) {
  ad = std::fabs(an - num);
  rd = relative_difference(an, num);
  // The -999 marker, for two near-zero values, is never reported. For example, an 1.0 and num 1.05
  // with cuts 0.01 give ad 0.05 and rd 0.048, which is reported.
  return rd != -999.0f && rd > rel_cut && ad > abs_cut;
}

struct RestraintLine {
  int index, pos, axis;
  float an, num, ad, rd;
};

// The per-restraint check of every selected restraint, each restraint on
// its own (the selection narrowed to it): the numerical and analytic
// derivatives at the restraint's atoms.
std::vector<RestraintLine> check_each_restraint(float abs_cut, float rel_cut, const EnergySetup& es) {
  std::vector<RestraintLine> out;
  RestraintSet& rs = restraint_set;
  const PseudoAtomList& P = pseudo_atom_list;
  // The count and the first index are saved because the loop overwrites both; they are restored at
  // the end.
  const int nsel = rs.nselcsr;
  if (nsel < 1) return out;
  const int first = rs.indcsr(1);
  const int natm = model_atoms.natm;
  for (int q = 1; q <= nsel; ++q) {
    // Slot 1 is overwritten by the previous pass, so the first restraint comes from the saved
    // copy.
    const int k = q == 1 ? first : rs.indcsr(q);
    if (k < 1 || k > rs.ncsr) continue;
    rs.nselcsr = 1;
    rs.indcsr(1) = k;
    const int start = rs.iatm(k);
    // The restraint's real atoms: a pseudo atom (after the real atoms) moves
    // only with its defining atoms, which take its share of the gradient.
    std::vector<int> atoms;
    // A pseudo atom number p = a - natm expands to its defining atoms, starting at ipsdatm[p].
    // Duplicates are dropped, and an out-of-table index becomes 0, which is skipped later.
    for (int i = 0; i < rs.itcsr(REC_NATOMS, k); ++i) {
      const int a = rs.indatm(start + i);
      const int p = a - natm;
      if (p >= 1 && p <= std::min(P.npsd, MAXPSD)) {
        const int f = P.ipsdatm[static_cast<size_t>(p)];
        for (int j = 0; j < P.npsdatm[static_cast<size_t>(p)]; ++j) {
          const int b = f + j >= 1 && f + j <= MAXPSDATM ? P.indpsd[static_cast<size_t>(f + j)] : 0;
          if (std::find(atoms.begin(), atoms.end(), b) == atoms.end()) atoms.push_back(b);
        }
      } else if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) {
        atoms.push_back(a);
      }
    }
    const int n = static_cast<int>(atoms.size());
    std::vector<float> num(static_cast<size_t>(3 * n), 0.0f);
    for (int i = 0; i < n; ++i) {
      const int a = atoms[static_cast<size_t>(i)];
      // Only atoms flagged in set 1 are moved; atoms outside 1..natm are skipped.
      if (a < 1 || a > natm || !atom_selection_sets.picatm(a, 1)) continue;
      for (int axis = 1; axis <= 3; ++axis) {
        float err = 0.0f;
        num[static_cast<size_t>(3 * i + axis - 1)] = static_cast<float>(dfridr(axis, a, 0.01f, err, es));
      }
    }
    // dfridr restores each coordinate, so this gradient belongs to the original point with only
    // restraint k selected.
    analytic(es);
    for (int i = 0; i < n; ++i) {
      const int a = atoms[static_cast<size_t>(i)];
      // Only the moving atoms have a numerical derivative.
      if (a < 1 || a > natm || !atom_selection_sets.picatm(a, 1)) continue;
      for (int axis = 1; axis <= 3; ++axis) {
        const float an = gradient_of(axis, a), nu = num[static_cast<size_t>(3 * i + axis - 1)];
        float ad = 0.0f, rd = 0.0f;
        if (differs(an, nu, abs_cut, rel_cut, ad, rd)) out.push_back({k, q, axis, an, nu, ad, rd});
      }
    }
  }
  rs.nselcsr = nsel;
  rs.indcsr(1) = first;
  return out;
}

}  // namespace

// For example, a = 2 and b = 1 give 0.5.
float relative_difference(float a, float b) {
  const float m = std::max(std::fabs(a), std::fabs(b));
  if (m < 1e-15f) return -999.0f;
  return std::fabs(a - b) / m;
}

float getval(int axis, int atom, const float* x, const float* y, const float* z) {
  switch (axis) {
    case 1: return x[atom - 1];
    case 2: return y[atom - 1];
    case 3: return z[atom - 1];
    // An axis outside 1..3 reads as 0.
    default: wrtmsg(235, "getval", Msg().I(1, axis)); return 0.0f;
  }
}

void setval(float v, int axis, int atom, float* x, float* y, float* z) {
  switch (axis) {
    case 1: x[atom - 1] = v; break;
    case 2: y[atom - 1] = v; break;
    case 3: z[atom - 1] = v; break;
    default: wrtmsg(235, "getval", Msg().I(1, axis)); break;
  }
}

double dfridr(int axis, int atom, float h, float& err, const EnergySetup& es) {
  if (h == 0.0f) {
    wrtmsg(622, "dfridr");
    return 0.0;
  }
  if (axis < 1 || axis > 3) {
    wrtmsg(623, "dfridr");
    return 0.0;
  }
  float* x = model_atoms.x.begin_ptr();
  float* y = model_atoms.y.begin_ptr();
  float* z = model_atoms.z.begin_ptr();
  const float x0 = getval(axis, atom, x, y, z);
  // In a[j][i], column i uses step i and row j is the extrapolation order.
  static float a[NTAB][NTAB];
  // The perturbed coordinate is stored as a float, so x0 ± hh is rounded before evaluation.
  auto central = [&](double hh) {
    setval(static_cast<float>(x0 + hh), axis, atom, x, y, z);
    const double fp = value_only(es);
    setval(static_cast<float>(x0 - hh), axis, atom, x, y, z);
    const double fm = value_only(es);
    return (fp - fm) / (2.0 * hh);
  };
  double hh = h;
  a[0][0] = static_cast<float>(central(hh));
  err = 1e30f;
  double ans = a[0][0];
  for (int i = 1; i < NTAB; ++i) {
    hh = hh * 0.71428573;
    a[0][i] = static_cast<float>(central(hh));
    float fac = CON2;
    for (int j = 1; j <= i; ++j) {
      // This is Neville elimination with fac = CON2^j, which removes the next even error term.
      a[j][i] = (a[j - 1][i] * fac - a[j - 1][i - 1]) / (fac - 1.0f);
      fac = CON2 * fac;
      // The estimate with the smallest error so far is kept as the answer.
      const float e = std::max(std::fabs(a[j][i] - a[j - 1][i]), std::fabs(a[j][i] - a[j - 1][i - 1]));
      if (e <= err) {
        err = e;
        ans = a[j][i];
      }
    }
    // Stops once the highest order drifts more than twice the best error from the previous one.
    if (std::fabs(a[i][i] - a[i - 1][i - 1]) >= 2.0f * err) break;
  }
  setval(x0, axis, atom, x, y, z);
  return ans;
}

void debug_function(const DerivativeCheck& d, EnergySettings& st, std::span<const float> lj_eps,
                    std::span<const float> lj_radius) {
  EnergySetup& es = energy_setup;
  preppdf(st, lj_eps, lj_radius, es);
  const RestraintSet& rs = restraint_set;
  // The pool may name the pseudo atoms, stored after the real atoms.
  const int natm = model_atoms.natm + std::max(pseudo_atom_list.npsd, 0);
  for (int k = 1; k <= rs.natmcsr; ++k) {
    const int a = rs.indatm(k);
    if (a < 1 || a > natm) wrtmsg(596, "debug_function", Msg().I(1, a).I(2, natm));
  }
  const float restraint_cut = d.restraint_factor * d.abs_cut;
  wrtmsg(621, "debug_function",
         Msg().R(1, d.abs_cut).R(2, d.rel_cut).R(3, restraint_cut).R(4, d.rel_cut).L(1, d.each_restraint));
  // The pair list is brought up to date once and then held fixed.
  const bool pairs = es.dynamic_pairs;
  // The pair list is refreshed once while the switch is on, then held so every numerical
  // evaluation sees the same pairs. The switch is restored at the end.
  if (pairs) value_only(es);
  es.dynamic_pairs = false;
  const int nsel = atom_selection_sets.nselatm[1];
  std::vector<float> num(static_cast<size_t>(3 * std::max(nsel, 0)), 0.0f);
  for (int q = 1; q <= nsel; ++q) {
    const int a = atom_selection_sets.indats(q, 1);
    for (int axis = 1; axis <= 3; ++axis) {
      float err = 0.0f;
      num[static_cast<size_t>(3 * (q - 1) + axis - 1)] = static_cast<float>(dfridr(axis, a, 0.01f, err, es));
    }
  }
  analytic(es);
  std::vector<float> an(num.size());
  for (int q = 1; q <= nsel; ++q)
    for (int axis = 1; axis <= 3; ++axis)
      an[static_cast<size_t>(3 * (q - 1) + axis - 1)] = gradient_of(axis, atom_selection_sets.indats(q, 1));
  bool restraints_done = false;
  std::vector<RestraintLine> lines;
  for (int q = 1; q <= nsel; ++q) {
    const int a = atom_selection_sets.indats(q, 1);
    for (int axis = 1; axis <= 3; ++axis) {
      const size_t k = static_cast<size_t>(3 * (q - 1) + axis - 1);
      float ad = 0.0f, rd = 0.0f;
      if (!differs(an[k], num[k], d.abs_cut, d.rel_cut, ad, rd)) continue;
      // The message number follows the axis: 618, 619 or 620.
      wrtmsg(617 + axis, "debug_function", Msg().I(1, a).R(1, an[k]).R(2, num[k]).R(3, ad).R(4, rd));
      if (!d.each_restraint) continue;
      // The per-restraint check runs at most once, at the first reported component. Its lines
      // (messages 624-626) are repeated after each reported component.
      if (!restraints_done) lines = check_each_restraint(restraint_cut, d.rel_cut, es);
      restraints_done = true;
      for (const RestraintLine& l : lines)
        wrtmsg(623 + l.axis, "detder", Msg().I(1, l.index).I(2, l.pos).R(1, l.an).R(2, l.num).R(3, l.ad).R(4, l.rd));
    }
  }
  wrtmsg(617, "debug_function");
  es.dynamic_pairs = pairs;
}

}  // namespace trv
