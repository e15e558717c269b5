/*
 * Evaluates one restraint's energy under its form (bounded or plain Gaussian, Gaussian mixture,
 * Lennard-Jones, Coulomb, cosine, bivariate normal mixture, cubic spline) and the derivative of
 * that energy with respect to the feature value. form_energy holds the per-form work and is shared
 * by two callers. featpdf scores given values without a gradient and uses plain bound differences.
 * featpdf2 first computes the feature from the model, then the energy and dE/dv, then chains dE/dv
 * through the feature's per-slot derivatives and adds the result into per-atom gradient arrays.
 * The mixture forms floor their density before taking its logarithm, so the energy stays finite.
 */
#include "restraints/forms.h"

#include <cmath>

#include "restraints/nonbonded_routines.h"
#include "shell/messages.h"

namespace trv {

namespace {

// Beyond |z| = 4 the mixture replaces z by z/(TAIL_A + TAIL_B|z|), which widens the tails. At |z|
// = 4 the divisor is 25/36 + 11/36 = 1, so the change is continuous.
constexpr double TAIL_START = 4.0;
constexpr double TAIL_A = 0.6944444;   // 25/36
constexpr double TAIL_B = 0.07638889;  // 11/144
constexpr double TAIL_END = 12.0;

// Gaussian on the (wrapped or plain) deviation; forms 1 to 3.
double gaussian_energy(int form, int ftype, float v, const float* p, float scale, bool bound_plain,
                       bool want, double* dedv) {
  const float plain = v - p[0];
  // A lower bound gives energy only when v is below the mean, and an upper bound only when v is
  // above it. This test always uses the plain difference.
  if (form == FORM_LOWER_BOUND && plain >= 0.0f) return 0.0;
  if (form == FORM_UPPER_BOUND && plain <= 0.0f) return 0.0;
  // The negated test also rejects a NaN sd.
  if (!(p[1] > 0.0f)) return 0.0;
  float z = 0.0f;
  if (form != FORM_GAUSSIAN && bound_plain)
    z = plain * (1.0f / p[1]);
  else
    deltaf_scaled(v, p[0], p[1], ftype, z);
  const double zd = z;
  // E = scale*RT*z^2/2 and dE/dv = scale*RT*z/sd. Example: v=3.5, mean 3, sd 0.5 gives z=1, E =
  // 0.295*scale and dE/dv = 1.18*scale.
  if (want) dedv[0] = scale * RT * zd / p[1];
  return scale * RT * 0.5 * zd * zd;
}

// Layout: weights p[0..n-1], means p[n..2n-1], standard deviations p[2n..3n-1]. E =
// -scale*RT*ln(sum w N(z)/sd), and dE/dv = scale*RT * sum(term*factor/sd)/sum.
double multi_gaussian_energy(int n, int ftype, float v, const float* p, float scale, bool want, double* dedv) {
  double sum = 0.0, dsum = 0.0;
  for (int k = 0; k < n; ++k) {
    const float w = p[k], mean = p[n + k], sd = p[2 * n + k];
    if (!(sd > 0.0f)) continue;
    float zf = 0.0f;
    deltaf_scaled(v, mean, sd, ftype, zf);
    const double z = zf;
    double zp = z, factor = z;
    if (std::fabs(z) > TAIL_START) {
      const double e = TAIL_A + TAIL_B * std::fabs(z);
      zp = z / e;
      if (std::fabs(zp) > TAIL_END) break;
      // In the tail, factor = zp * dzp/dz, and dzp/dz = TAIL_A/e^2.
      factor = TAIL_A * zp / (e * e);
    }
    const double term = w * std::exp(-0.5 * zp * zp) / (SQRT_TWO_PI * sd);
    sum += term;
    if (want) dsum += term * factor / sd;
  }
  // The negated test floors a zero or NaN sum, which keeps the logarithm finite.
  if (!(sum >= DENSITY_FLOOR)) sum = DENSITY_FLOOR;
  if (want) dedv[0] = scale * RT * dsum / sum;
  return -scale * RT * std::log(sum);
}

// E = scale*S*((p0/r)^12 - (p1/r)^6), with S the switching function. The derivative adds S times
// the radial derivative, (-12A + 6B)/r, to (A - B) dS/dr. Below COINCIDENT_DISTANCE, r is fixed at
// the floor and the gradient is zero.
double lennard_jones_energy(float v, const float* p, float scale, const SwitchingSettings& sw, bool want,
                            double* dedv) {
  const bool floored = !(v >= COINCIDENT_DISTANCE);
  const double r = floored ? COINCIDENT_DISTANCE : v;
  const double a = p[0] / r, b = p[1] / r;
  const double b6 = b * b * b * b * b * b;
  const double a6 = a * a * a * a * a * a;
  const double A = a6 * a6, B = b6;
  const double S = switching_function(static_cast<float>(r), sw.ljon, sw.ljoff, sw.ljc3);
  if (want) {
    const double dS = switching_derivative(static_cast<float>(r), sw.ljon, sw.ljoff, sw.ljc6);
    dedv[0] = floored ? 0.0 : scale * (S * (-12.0 * A + 6.0 * B) / r + (A - B) * dS);
  }
  return scale * S * (A - B);
}

// e0 = cf*q1*q2/r, so dE/dr = e0 dS/dr - S e0/r.
double coulomb_energy(float v, const float* p, float scale, const SwitchingSettings& sw, bool want, double* dedv) {
  const bool floored = !(v >= COINCIDENT_DISTANCE);
  const double r = floored ? COINCIDENT_DISTANCE : v;
  const double e0 = static_cast<double>(sw.cf) * p[0] * p[1] / r;
  const double S = switching_function(static_cast<float>(r), sw.con, sw.coff, sw.cc3);
  if (want) {
    const double dS = switching_derivative(static_cast<float>(r), sw.con, sw.coff, sw.cc6);
    dedv[0] = floored ? 0.0 : scale * (e0 * dS - e0 * S / r);
  }
  return scale * S * e0;
}

// Layout: weights p[0..n-1], interleaved mean pairs p[n..3n-1], interleaved standard deviation
// pairs p[3n..5n-1], correlations p[5n..6n-1]. 1 - cos of the deviation stands in for half its
// square, so the density is periodic. A capped component still adds to the density but not to the
// gradient.
double binormal_energy(int n, const float* v, const float* p, float scale, bool want, double* dedv) {
  double sum = 0.0, dphi = 0.0, dpsi = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double w = p[k - 1];
    const double m1 = p[n + 2 * k - 2], m2 = p[n + 2 * k - 1];
    const double s1 = p[3 * n + 2 * k - 2], s2 = p[3 * n + 2 * k - 1];
    const double rho = p[5 * n + k - 1];
    if (!(s1 > 0.0) || !(s2 > 0.0) || !(std::fabs(rho) < 1.0)) continue;
    const double a = v[0] - m1, b = v[1] - m2;
    const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    const double omr = 1.0 - rho * rho;
    double q = ((1.0 - ca) / (s1 * s1) + (1.0 - cb) / (s2 * s2) - rho * sa * sb / (s1 * s2)) / omr;
    const bool capped = q > BINORMAL_EXPONENT_CAP;
    if (capped) q = BINORMAL_EXPONENT_CAP;
    const double term = w * std::exp(-q) / (TWO_PI * s1 * s2 * std::sqrt(omr));
    sum += term;
    if (want && !capped) {
      dphi += term / omr * (sa / (s1 * s1) - rho * ca * sb / (s1 * s2));
      dpsi += term / omr * (sb / (s2 * s2) - rho * sa * cb / (s1 * s2));
    }
  }
  if (!(sum >= DENSITY_FLOOR)) sum = DENSITY_FLOOR;
  if (want) {
    dedv[0] = scale * RT * dphi / sum;
    dedv[1] = scale * RT * dpsi / sum;
  }
  return -scale * RT * std::log(sum);
}

// The spline interval i (1..n-1) of v inside (xmin, xmax) and its A, B.
inline int spline_interval(int n, double v, double xmin, double delta, double& A, double& B) {
  double t = (v - xmin) / delta;
  if (!(t >= 0.0)) t = 0.0;
  if (t > n) t = n;
  int i = static_cast<int>(t) + 1;
  if (i > n - 1) i = n - 1;
  const double xi = xmin + (i - 1) * delta;
  A = (xi + delta - v) / delta;
  B = (v - xi) / delta;
  return i;
}

inline bool spline_usable(int n, float delta) { return n >= 2 && delta > 0.0f; }

}  // namespace

double spline_value(const float* y, const float* y2, int n, float v, float xmin, float xmax, float delta,
                    float slope_below, float slope_above) {
  if (!spline_usable(n, delta)) return 0.0;
  if (v <= xmin) return y[0] + (static_cast<double>(v) - xmin) * slope_below;
  if (v >= xmax) return y[n - 1] + (static_cast<double>(v) - xmax) * slope_above;
  double A, B;
  const int i = spline_interval(n, v, xmin, delta, A, B);
  const double d = delta;
  // This is the cubic spline formula with second derivatives y2. Outside [xmin, xmax] the curve is
  // extended linearly from the end values.
  return A * y[i - 1] + B * y[i] + ((A * A * A - A) * y2[i - 1] + (B * B * B - B) * y2[i]) * d * d / 6.0;
}

double spline_derivative(const float* y, const float* y2, int n, float v, float xmin, float xmax, float delta,
                         float slope_below, float slope_above) {
  if (!spline_usable(n, delta)) return 0.0;
  if (v < xmin) return slope_below;
  if (v > xmax) return slope_above;
  double A, B;
  const int i = spline_interval(n, v, xmin, delta, A, B);
  const double d = delta;
  // The derivative of the spline formula above with respect to v.
  return (static_cast<double>(y[i]) - y[i - 1]) / d - (3.0 * A * A - 1.0) / 6.0 * d * y2[i - 1] +
         (3.0 * B * B - 1.0) / 6.0 * d * y2[i];
}

double cosine_energy(float v, int n, const float* p) {
  // p[0] is the phase and p[1] is k. Because k cos is at most |k|, the energy is at least 0, and
  // it reaches 0 where k cos(n v + phase) = |k|.
  return std::fabs(static_cast<double>(p[1])) - static_cast<double>(p[1]) * std::cos(n * static_cast<double>(v) + p[0]);
}

double form_energy(int form, int n, int ftype, const float* v, const float* p, float scale,
                   const SwitchingSettings& sw, bool bound_plain, bool want, double* dedv) {
  switch (form) {
    case FORM_LOWER_BOUND:
    case FORM_UPPER_BOUND:
    case FORM_GAUSSIAN: return gaussian_energy(form, ftype, v[0], p, scale, bound_plain, want, dedv);
    case FORM_MULTI_GAUSSIAN: return multi_gaussian_energy(n, ftype, v[0], p, scale, want, dedv);
    case FORM_LENNARD_JONES: return lennard_jones_energy(v[0], p, scale, sw, want, dedv);
    case FORM_COULOMB: return coulomb_energy(v[0], p, scale, sw, want, dedv);
    case FORM_COSINE: {
      if (want) dedv[0] = scale * static_cast<double>(p[1]) * n * std::sin(n * static_cast<double>(v[0]) + p[0]);
      return scale * cosine_energy(v[0], n, p);
    }
    case FORM_NONE: return 0.0;
    case FORM_BINORMAL: return binormal_energy(n, v, p, scale, want, dedv);
    // Layout: p[1] xmin, p[2] xmax, p[3] step, p[4] and p[5] slopes below and above, then n values
    // from p[6] followed by n second derivatives.
    case FORM_SPLINE: {
      if (!spline_usable(n, p[3])) return 0.0;
      const float* y = p + 6;
      const float* y2 = p + 6 + n;
      if (want) dedv[0] = scale * spline_derivative(y, y2, n, v[0], p[1], p[2], p[3], p[4], p[5]);
      return scale * spline_value(y, y2, n, v[0], p[1], p[2], p[3], p[4], p[5]);
    }
    default: return 0.0;
  }
}

double featpdf(float scale, const float* v, int form, int n, int ftype, const float* p,
               const SwitchingSettings& sw) {
  if (form < 1 || form > 10) {
    wrtmsg(235, "featpdf", Msg().I(1, form));
    return 0.0;
  }
  // bound_plain is true and no derivative is requested.
  return form_energy(form, n, ftype, v, p, scale, sw, true, false, nullptr);
}

double featpdf2(int dflag, float scale, const RestraintView& r, const SwitchingSettings& sw, const AtomView& m,
                float* dvx, float* dvy, float* dvz) {
  const int form = r.form, n = r.n, ftype = r.ftype, natoms = r.natoms;
  const int* const atoms = r.atoms;
  const float* const p = r.p;
  if (form < 1 || form > 10) {
    wrtmsg(235, "featpdf2", Msg().I(1, form));
    return 0.0;
  }
  // FORM_NONE returns before any feature is computed.
  if (form == FORM_NONE) return 0.0;
  float v[2] = {0.0f, 0.0f};
  feature(m, atoms, natoms, ftype, v);
  if (ftype < FEAT_DISTANCE || ftype > FEAT_DIHEDRAL_DIFFERENCE || ftype == FEAT_UNSUPPORTED) return 0.0;  // reported by feature
  double dedv[2] = {0.0, 0.0};
  const double e = form_energy(form, n, ftype, v, p, scale, sw, false, dflag != 0, dedv);
  // A zero dE/dv, such as a satisfied bound, skips the derivative work.
  if (dflag == 0 || (dedv[0] == 0.0 && dedv[1] == 0.0)) return e;
  switch (ftype) {
    case FEAT_ATOM_REAL:
    case FEAT_ATOM_INT: return e;  // no coordinate dependence
    // The minimal distance is handled here because natoms may exceed the stack slots. Only the
    // closest pair's two atoms receive gradient.
    case FEAT_MIN_DISTANCE: {
      int pair = 1;
      minimal_distance(m, atoms, natoms, &pair);
      const int i = atoms[2 * pair - 2], j = atoms[2 * pair - 1];
      float dx[2], dy[2], dz[2];
      distance_derivatives(m, i, j, v[0], dx, dy, dz);
      const float g = static_cast<float>(dedv[0]);
      dvx[i - 1] += g * dx[0];
      dvy[i - 1] += g * dy[0];
      dvz[i - 1] += g * dz[0];
      dvx[j - 1] += g * dx[1];
      dvy[j - 1] += g * dy[1];
      dvz[j - 1] += g * dz[1];
      return e;
    }
    default: break;
  }
  float dx[MAX_FEATURE_SLOTS], dy[MAX_FEATURE_SLOTS], dz[MAX_FEATURE_SLOTS];
  // Slot arrays hold at most MAX_FEATURE_SLOTS entries, and ns keeps feature_derivatives within
  // them.
  const int ns = natoms < MAX_FEATURE_SLOTS ? natoms : MAX_FEATURE_SLOTS;
  feature_derivatives(m, atoms, ns, v, dx, dy, dz, ftype);
  int nslots = ns;
  switch (ftype) {
    case FEAT_DISTANCE: nslots = 2; break;
    case FEAT_ANGLE: nslots = 3; break;
    case FEAT_DIHEDRAL: nslots = 4; break;
    // Only the binormal form reads the second dihedral, so other forms apply the gradient to its
    // first four slots only.
    case FEAT_DIHEDRAL_PAIR: nslots = form == FORM_BINORMAL ? 8 : 4; break;
    case FEAT_X:
    case FEAT_Y:
    case FEAT_Z: nslots = 1; break;
    case FEAT_DIHEDRAL_DIFFERENCE: nslots = 8; break;
    default: return e;  // unsupported type: reported by feature
  }
  if (nslots > ns) nslots = ns;
  for (int s = 0; s < nslots; ++s) {
    // Slots 4..7 of a dihedral pair take the second component of dE/dv.
    const float g = static_cast<float>(ftype == FEAT_DIHEDRAL_PAIR && s >= 4 ? dedv[1] : dedv[0]);
    const int a = atoms[s] - 1;
    // The gradient is added, not assigned, so several restraints can accumulate into the same
    // arrays.
    dvx[a] += g * dx[s];
    dvy[a] += g * dy[s];
    dvz[a] += g * dz[s];
  }
  return e;
}

}  // namespace trv
