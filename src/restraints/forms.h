// Restraint forms: the energy of one restraint (the negative logarithm of its
// probability density in units of RT, or a physical energy for the
// Lennard-Jones, Coulomb and cosine forms) and its gradient.
//
// Parameters p are the restraint's slice of the parameter pool, p[0] being
// its first parameter.  Every energy and gradient is multiplied by the scale
// of the restraint's group.  The forms never give inf or NaN: a component
// whose parameters make no density (sd <= 0, |rho| >= 1, a spline of fewer
// than 2 points or a step <= 0) takes no part, and forms 5 and 6 floor the
// distance at 0.01 A (below it the energy there and no gradient).
#pragma once

#include "restraints/features.h"
#include "restraints/restraint_set.h"  // form codes

namespace trv {

constexpr double RT = 0.5900991;             // the energy unit of the probability-based forms
constexpr double SQRT_TWO_PI = 2.5066283;
constexpr double TWO_PI = 6.2831855;
constexpr double DENSITY_FLOOR = 1e-37;      // floor of the mixture densities
constexpr double BINORMAL_EXPONENT_CAP = 80.0;
constexpr float COINCIDENT_DISTANCE = 0.01f; // distance floor of forms 5 and 6

// The switching settings of the Lennard-Jones and Coulomb forms (set by the
// energy preparation): inner and outer radius, c3 = 1/w^3 and c6 = 6/w^3 of
// each switching width w, and the Coulomb factor.
struct SwitchingSettings {
  float ljon = 6.5f, ljoff = 7.5f, ljc3 = 1.0f, ljc6 = 6.0f;
  float con = 6.5f, coff = 7.5f, cc3 = 1.0f, cc6 = 6.0f;
  float cf = 331.8484f;
};

// The energy of feature value(s) v (v[1] is read by form 9 only) under the
// form, without gradient.  A form outside 1..10: message 235 ("featpdf"), 0.0.
double featpdf(float scale, const float* v, int form, int n, int ftype, const float* p,
               const SwitchingSettings& sw);

// One restraint as the forms and the analysers see it: form, modality,
// feature type, its atoms and its parameters.
struct RestraintView {
  int form = 0, n = 1, ftype = 1;
  const int* atoms = nullptr;
  int natoms = 0;
  const float* p = nullptr;  // p[0] is the first parameter
  int np = 0;
};

// Stored restraint k (1..ncsr) of `rs` as a view, and its restraint group.
// Reads the record and the pools through their first elements (the
// objective function's loop calls it for every restraint).
inline RestraintView stored_restraint_view(const RestraintSet& rs, int k, int& group) {
  const int* r = rs.itcsr.begin_ptr() + static_cast<size_t>(k - 1) * RESTRAINT_RECORD_LEN;
  group = r[REC_GROUP - 1];
  return RestraintView{.form = r[REC_FORM - 1],
                       .n = r[REC_MODALITY - 1],
                       .ftype = r[REC_FEATURE - 1],
                       .atoms = rs.indatm.begin_ptr() + (rs.iatm.begin_ptr()[k - 1] - 1),
                       .natoms = r[REC_NATOMS - 1],
                       .p = rs.pcsr.begin_ptr() + (rs.ipcsr.begin_ptr()[k - 1] - 1),
                       .np = r[REC_NPARAMS - 1]};
}

// The energy of the restraint in the model; with dflag non-zero its gradient
// is added to dvx, dvy, dvz (indexed like the coordinates of `m`).  A form
// outside 1..10: message 235 ("featpdf2"), 0.0 and no gradient.  Reads form,
// n, ftype, atoms, natoms and p of the restraint.
double featpdf2(int dflag, float scale, const RestraintView& r, const SwitchingSettings& sw, const AtomView& m,
                float* dvx, float* dvy, float* dvz);

// The cubic spline of n values y with second derivatives y2 on the grid
// xmin, xmin + delta, ..., linear below xmin and above xmax with the given
// slopes; and its slope.
double spline_value(const float* y, const float* y2, int n, float v, float xmin, float xmax, float delta,
                    float slope_below, float slope_above);
double spline_derivative(const float* y, const float* y2, int n, float v, float xmin, float xmax, float delta,
                         float slope_below, float slope_above);

// The energy of one form at v and its derivative(s) dE/dv (two for form 9):
// the work shared by featpdf and featpdf2.  `bound_plain`: forms 1 and 2 take
// the plain difference for the Gaussian energy (featpdf), otherwise the
// wrapped one (featpdf2).  want_derivative: fill dedv.
double form_energy(int form, int n, int ftype, const float* v, const float* p, float scale,
                   const SwitchingSettings& sw, bool bound_plain, bool want_derivative, double* dedv);

// The unscaled cosine energy |k| - k cos(n v + phase) (violation reports).
double cosine_energy(float v, int n, const float* p);

}  // namespace trv
