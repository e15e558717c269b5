/*
 * Computes, for one restraint and a model's atoms, the six violation columns and the measures
 * behind them. The file-local column() reads the feature value through feature(). It then picks a
 * reference point by restraint form: a bound, a mean, a mode chosen by nearness or by weight, a
 * cosine minimum or a scanned spline minimum. It returns that point, the difference from it, or
 * the difference scaled by a width. The six public column functions only fix its selector and
 * routine name. Spline minima and widths come from profile_scan, which samples featpdf with
 * default switching settings, and parameter arrays are addressed 1-based through the index
 * helpers, hence each "- 1".
 */
#include "energy/violations.h"

#include <algorithm>
#include <cmath>

#include "data/checks.h"
#include "data/scalars.h"
#include "restraints/restraint_set.h"
#include "shell/messages.h"

namespace trv {

namespace {

// Starting value of the running minima, so the first candidate below it is taken.
constexpr float BIG = 8.5e37f;
constexpr float HALF_TURN = 3.1415927f;

// The two-slot buffer lets feature() fill a pair for binormal features; the first slot is
// returned, and both slots are copied out when v2 is given.
float value_of(const RestraintView& r, const AtomView& m, float* v2 = nullptr) {
  float v[2] = {0.0f, 0.0f};
  feature(m, r.atoms, r.natoms, r.ftype, v);
  if (v2) v2[0] = v[0], v2[1] = v[1];
  return v[0];
}

float delta(float v, float mean, int ftype) {
  float d = 0.0f;
  deltaf(v, mean, ftype, d);
  return d;
}

// Position of the Lennard-Jones minimum, 2^(1/6)·p[0]²/p[1], with the division done through
// safe_ratio.
float lj_minimum(const float* p) { return safe_ratio(std::pow(2.0f, 1.0f / 6.0f) * p[0] * p[0], p[1]); }

// Per-form value of one column; `what` 0 viol, 1 VIOL, 2 rviol, 3 RVIOL,
// 4 restr, 5 RESTR.
float column(int what, const char* routine, const RestraintView& r, const AtomView& m) {
  const float* p = r.p;
  const int n = r.n;
  // Heavy selectors (1, 3, 5) use the heaviest mode of mixture forms; light ones (0, 2, 4) use the
  // mode nearest the current value.
  const bool heavy = what == 1 || what == 3 || what == 5;
  switch (r.form) {
    case FORM_LOWER_BOUND:
    case FORM_UPPER_BOUND: {
      if (what >= 4) return p[0];
      const float v = value_of(r, m);
      // Only the side beyond the bound counts: a lower bound of 3.0 with v = 2.5 gives -0.5, and
      // with v = 3.5 gives 0; an upper bound keeps only positive excess.
      const float d = r.form == FORM_LOWER_BOUND ? std::min(v - p[0], 0.0f) : std::max(v - p[0], 0.0f);
      return what <= 1 ? d : safe_ratio(d, p[1]);
    }
    case FORM_GAUSSIAN: {
      if (what >= 4) return p[0];
      const float d = delta(value_of(r, m), p[0], r.ftype);
      return what <= 1 ? d : safe_ratio(d, p[1]);
    }
    case FORM_MULTI_GAUSSIAN: {
      // The heaviest mode needs no feature value, so RESTR skips computing it, while restr (4)
      // still needs v to find the nearest mode.
      const float v = what >= 4 && heavy ? 0.0f : value_of(r, m);
      const int k = heavy ? gaussian_heaviest_mode(n, p) : gaussian_nearest_mode(n, r.ftype, p, v);
      const float mean = p[mg_mean(n, k) - 1], sd = p[mg_sd(n, k) - 1];
      if (what >= 4) return mean;
      const float d = delta(v, mean, r.ftype);
      return what <= 1 ? d : safe_ratio(d, sd);
    }
    case FORM_LENNARD_JONES: {
      const float r0 = lj_minimum(p);
      if (what >= 4) return r0;
      // Both Lennard-Jones relative columns are 0.
      if (what >= 2) return 0.0f;
      return delta(value_of(r, m), r0, r.ftype);
    }
    case FORM_COULOMB:
    case FORM_NONE: return 0.0f;
    case FORM_COSINE: {
      const float v = value_of(r, m);
      // For the relative columns, a cosine restraint reports its energy at v rather than a scaled
      // difference.
      if (what == 2 || what == 3) return static_cast<float>(cosine_energy(v, n, p));
      float diff = 0.0f;
      const float c = cosine_local_minimum(n, p, v, &diff);
      // Heavy and light cosine columns coincide: both use the nearest candidate minimum c and the
      // signed angular difference to it.
      return what >= 4 ? c : diff;
    }
    case FORM_BINORMAL: {
      float v[2];
      value_of(r, m, v);
      const int k = heavy ? binormal_heaviest_mode(n, p) : binormal_nearest_mode(n, p, v);
      const float means[2] = {p[bn_mean1(n, k) - 1], p[bn_mean2(n, k) - 1]};
      // The restraint columns report only the first mean; the second comes from
      // binormal_local_minimum_second or binormal_best_value_second.
      if (what >= 4) return means[0];
      if (what <= 1) {
        float ab[2];
        deltaf_pair(v, means, ab);
        // The absolute violation is the Euclidean length of the two differences given by
        // deltaf_pair.
        return std::sqrt(ab[0] * ab[0] + ab[1] * ab[1]);
      }
      const float sds[2] = {p[bn_sd1(n, k) - 1], p[bn_sd2(n, k) - 1]};
      // The negated >= also returns 0 when a deviation is NaN.
      if (!(std::fabs(sds[0]) >= DENOMINATOR_FLOOR) || !(std::fabs(sds[1]) >= DENOMINATOR_FLOOR)) return 0.0f;
      float z[2];
      deltaf_pair_scaled(v, means, sds, z);
      const float rho = p[bn_rho(n, k) - 1];
      // Correlated distance sqrt(z1² − 2ρ·z1·z2 + z2²), clamped at zero so that rounding cannot
      // put a negative under the root; for example, z = (1, 1) with ρ = 0.5 gives 1.
      return std::sqrt(std::max(0.0f, z[0] * z[0] - 2.0f * rho * z[0] * z[1] + z[1] * z[1]));
    }
    case FORM_SPLINE:
      // The spline minimum is the same for the heavy and light selectors.
      if (what >= 4) return profile_minimum(n, r.ftype, p);
      return what <= 1 ? profile_deviation(r, m) : profile_relative_deviation(r, m);
    // An unknown form raises message 235 with the form number, and the column is 0.
    default: wrtmsg(235, routine, Msg().I(1, r.form)); return 0.0f;
  }
}

// Spline energy at a trial value (wrapped for angular features).
double trial_energy(int n, int ftype, const float* p, float& t) {
  // t is wrapped in place, so the caller sees the wrapped value that was scored and stores it as
  // the minimum.
  if (is_angular_feature(ftype)) t = wrap_radians(t);
  // Default switching settings are built once and shared by every call.
  static const SwitchingSettings sw;
  return featpdf(1.0f, &t, FORM_SPLINE, n, ftype, p, sw);
}

}  // namespace

float vmin(const RestraintView& r, const AtomView& m, const SwitchingSettings&) { return column(0, "vmin", r, m); }
float vheavy(const RestraintView& r, const AtomView& m, const SwitchingSettings&) { return column(1, "vheavy", r, m); }
float rvmin(const RestraintView& r, const AtomView& m, const SwitchingSettings&) { return column(2, "rvmin", r, m); }
float rvheavy(const RestraintView& r, const AtomView& m, const SwitchingSettings&) { return column(3, "rvheavy", r, m); }
float rsrmin(const RestraintView& r, const AtomView& m, const SwitchingSettings&) { return column(4, "rsrmin", r, m); }
float rsrheavy(const RestraintView& r, const AtomView& m, const SwitchingSettings&) {
  return column(5, "rsrheavy", r, m);
}

bool heavy_violation_exceeds(float cut, const RestraintView& r, const AtomView& m, const SwitchingSettings& sw) {
  return rvheavy(r, m, sw) > cut;
}

float binormal_local_minimum_second(const RestraintView& r, const AtomView& m) {
  float v[2];
  value_of(r, m, v);
  return r.p[bn_mean2(r.n, binormal_nearest_mode(r.n, r.p, v)) - 1];
}

float binormal_best_value_second(int n, const float* p, int /*np*/) {
  return p[bn_mean2(n, binormal_heaviest_mode(n, p)) - 1];
}

float mode_relative_deviation(int k, const RestraintView& r, const AtomView& m) {
  float d = 0.0f;
  const float sd = r.p[mg_sd(r.n, k) - 1];
  if (!(std::fabs(sd) >= DENOMINATOR_FLOOR)) return 0.0f;
  deltaf_scaled(value_of(r, m), r.p[mg_mean(r.n, k) - 1], sd, r.ftype, d);
  return d;
}

void profile_scan(int n, int ftype, const float* p, float& mean, float& emin, float& width) {
  const float xmin = p[P_SPL_XMIN - 1], delta = p[P_SPL_DX - 1];
  mean = xmin;
  emin = BIG;
  float t = xmin;
  // Coarse pass over n grid points from xmin in steps of delta; the strict < keeps the earlier of
  // equal energies.
  for (int i = 0; i < n; ++i) {
    float tt = t;
    const double e = trial_energy(n, ftype, p, tt);
    if (e < emin) {
      emin = static_cast<float>(e);
      mean = tt;
    }
    t += delta;
  }
  // Fine pass over 20 points base + k·h. With delta = 1, h ≈ 0.095 and the points run from mean −
  // 0.905 to mean + 0.905, all inside the interval between the coarse minimum's neighbours.
  const float h = 2.0f * delta * 0.04761905f;
  const float base = mean - delta;
  for (int k = 1; k <= 20; ++k) {
    float tt = base + static_cast<float>(k) * h;
    const double e = trial_energy(n, ftype, p, tt);
    if (e < emin) {
      emin = static_cast<float>(e);
      mean = tt;
    }
  }
  const float d = 6.0f * std::fabs(h);
  // If the energy rose quadratically, de = RT·d²/(2σ²), so σ = d·sqrt(RT/(2·de)); a side with no
  // rise above 1e-37 falls back to d itself.
  auto side = [&](float t0) {
    const double de = trial_energy(n, ftype, p, t0) - emin;
    return de > 1e-37 ? d * static_cast<float>(std::sqrt(RT / (2.0 * de))) : d;
  };
  // The width is the mean of the two side estimates taken at mean ∓ 6|h|.
  width = 0.5f * (side(mean - d) + side(mean + d));
}

float profile_minimum(int n, int ftype, const float* p) {
  float mean, emin, width;
  profile_scan(n, ftype, p, mean, emin, width);
  return mean;
}

float profile_deviation(const RestraintView& r, const AtomView& m) {
  return delta(value_of(r, m), profile_minimum(r.n, r.ftype, r.p), r.ftype);
}

float profile_relative_deviation(const RestraintView& r, const AtomView& m) {
  float mean, emin, width;
  profile_scan(r.n, r.ftype, r.p, mean, emin, width);
  // A zero width gives 0 instead of a division.
  if (!(std::fabs(width) >= DENOMINATOR_FLOOR)) return 0.0f;
  float d = 0.0f;
  deltaf_scaled(value_of(r, m), mean, width, r.ftype, d);
  return d;
}

int gaussian_nearest_mode(int n, int ftype, const float* p, float v) {
  int best = 1;
  float dmin = BIG;
  for (int k = 1; k <= n; ++k) {
    const float d = std::fabs(delta(v, p[mg_mean(n, k) - 1], ftype));
    // The strict < keeps the first of equal distances, and n < 1 returns mode 1.
    if (d < dmin) dmin = d, best = k;
  }
  return best;
}

int gaussian_heaviest_mode(int n, const float* p) {
  int best = 1;
  float wmax = -BIG;
  for (int k = 1; k <= n; ++k)
    if (p[mg_weight(n, k) - 1] > wmax) wmax = p[mg_weight(n, k) - 1], best = k;
  return best;
}

int binormal_nearest_mode(int n, const float* p, const float* v) {
  int best = 1;
  float dmin = BIG;
  for (int k = 1; k <= n; ++k) {
    const float means[2] = {p[bn_mean1(n, k) - 1], p[bn_mean2(n, k) - 1]};
    float ab[2];
    deltaf_pair(v, means, ab);
    const float d = std::sqrt(ab[0] * ab[0] + ab[1] * ab[1]);
    if (d < dmin) dmin = d, best = k;
  }
  return best;
}

int binormal_heaviest_mode(int n, const float* p) {
  int best = 1;
  float wmax = -3.4028235e38f;
  for (int k = 1; k <= n; ++k)
    if (p[bn_weight(n, k) - 1] > wmax) wmax = p[bn_weight(n, k) - 1], best = k;
  return best;
}

float cosine_local_minimum(int n, const float* p, float v, float* diff) {
  const int nn = std::max(n, 1);
  // A negative force constant moves every candidate by pi/nn; nn keeps n ≤ 0 at one candidate.
  const float shift = p[P_FORCE - 1] < 0.0f ? HALF_TURN / static_cast<float>(nn) : 0.0f;
  float best_c = 0.0f, best_d = 0.0f, dmin = BIG;
  for (int i = 1; i <= nn; ++i) {
    // For example, nn = 3 with phase 0 and a positive force gives candidates 0, 2.094 and 4.189,
    // and v = 2.0 picks 2.094.
    const float c = (6.2831855f * static_cast<float>(i - 1) - p[P_PHASE - 1]) / static_cast<float>(nn) + shift;
    const float d = angle_difference_rad(v, c);
    if (std::fabs(d) < dmin) dmin = std::fabs(d), best_c = c, best_d = d;
  }
  if (diff) *diff = best_d;
  return best_c;
}

void scale_value(float& a, float f) { a *= f; }
void scale_second(float* pair, float f) { pair[1] *= f; }
void scale_pair(float* pair, float f) { pair[0] *= f, pair[1] *= f; }
void scale_array(float* a, int n, float f) {
  for (int i = 0; i < n; ++i) a[i] *= f;
}
void scale_array_twin(float* a, int n, float f) { scale_array(a, n, f); }
int identity_value(int i) { return i; }

double cosine_lowest_energy(int n, const float* p) {
  double e = BIG;
  const int nn = std::max(n, 1);
  const float shift = p[P_FORCE - 1] < 0.0f ? HALF_TURN / static_cast<float>(nn) : 0.0f;
  for (int i = 1; i <= nn; ++i) {
    const float c = (6.2831855f * static_cast<float>(i - 1) - p[P_PHASE - 1]) / static_cast<float>(nn) + shift;
    // The lowest cosine energy is searched only at the same candidate minima that
    // cosine_local_minimum uses.
    e = std::min(e, cosine_energy(c, n, p));
  }
  return e;
}

int gaussian_farthest_mode(int n, int ftype, const float* p, float v) {
  int best = 1;
  // Starting at -1 ensures the first mode is taken even at distance 0.
  float dmax = -1.0f;
  for (int k = 1; k <= n; ++k) {
    const float d = std::fabs(delta(v, p[mg_mean(n, k) - 1], ftype));
    if (d > dmax) dmax = d, best = k;
  }
  return best;
}

int binormal_farthest_mode(int n, const float* p, const float* v) {
  int best = 1;
  float dmax = -1.0f;
  for (int k = 1; k <= n; ++k) {
    const float means[2] = {p[bn_mean1(n, k) - 1], p[bn_mean2(n, k) - 1]};
    float ab[2];
    deltaf_pair(v, means, ab);
    const float d = std::sqrt(ab[0] * ab[0] + ab[1] * ab[1]);
    if (d > dmax) dmax = d, best = k;
  }
  return best;
}

double multi_gaussian_lowest_energy(int n, int ftype, const float* p) {
  double e = BIG;
  static const SwitchingSettings sw;
  for (int k = 1; k <= n; ++k) {
    // Energies are evaluated only at each mode's mean, through featpdf at unit scale.
    const float v = p[mg_mean(n, k) - 1];
    e = std::min(e, featpdf(1.0f, &v, FORM_MULTI_GAUSSIAN, n, ftype, p, sw));
  }
  return e;
}

double binormal_lowest_energy(int n, const float* p) {
  double e = BIG;
  static const SwitchingSettings sw;
  for (int k = 1; k <= n; ++k) {
    const float v[2] = {p[bn_mean1(n, k) - 1], p[bn_mean2(n, k) - 1]};
    // Binormal energies use the dihedral-pair feature type.
    e = std::min(e, featpdf(1.0f, v, FORM_BINORMAL, n, FEAT_DIHEDRAL_PAIR, p, sw));
  }
  return e;
}

float normal_density(float x, float m, float s) {
  if (!(std::fabs(s) >= DENOMINATOR_FLOOR)) return 0.0f;
  // The standardised distance is capped at 12, and a zero or tiny s gives 0 before any division.
  const float z = std::min(std::fabs((x - m) * (1.0f / s)), 12.0f);
  return std::exp(-0.5f * z * z) * (1.0f / (2.5066283f * s));
}

float mixture_density(int n, const float* w, float x, const float* m, const float* s) {
  float sum = 0.0f;
  // w, m and s are 0-based arrays of n entries.
  for (int k = 0; k < n; ++k) sum += w[k] * normal_density(x, m[k], s[k]);
  return sum;
}

}  // namespace trv
