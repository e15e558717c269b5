// Restraint forms on geometric features: analytic gradients against central
// differences, and the forms' edge values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "restraints/features.h"
#include "restraints/forms.h"
#include "../energy/energy_fixture.h"
#include "test_support.h"

using namespace trv;
using energy_test::Coords;

namespace {

int atoms_of(int ftype) {
  switch (ftype) {
    case FEAT_DISTANCE: return 2;
    case FEAT_ANGLE: return 3;
    case FEAT_DIHEDRAL: return 4;
    case FEAT_DIHEDRAL_PAIR:
    case FEAT_DIHEDRAL_DIFFERENCE: return 8;
    case FEAT_MIN_DISTANCE: return 6;
    default: return 1;
  }
}

// Parameters of `form` placed around the current feature value v so that the
// restraint is active and away from its singular points.
std::vector<float> params_for(int form, int ftype, const float* v, int& n) {
  const bool ang = ftype == FEAT_ANGLE || ftype == FEAT_DIHEDRAL || ftype == FEAT_DIHEDRAL_DIFFERENCE;
  const float sd = ang ? 0.4f : 0.5f;
  n = 1;
  switch (form) {
    case FORM_LOWER_BOUND: return {v[0] + 0.6f, sd};
    case FORM_UPPER_BOUND: return {v[0] - 0.6f, sd};
    case FORM_GAUSSIAN: return {v[0] + 0.3f, sd};
    case FORM_MULTI_GAUSSIAN:
      n = 3;  // weights, means, sds; the third mode is far (tail branch)
      return {0.5f, 0.3f, 0.2f, v[0] + 0.2f, v[0] - 0.5f, v[0] + 2.5f, 0.3f, 0.4f, 0.45f};
    case FORM_LENNARD_JONES: return {3.0f, 3.2f};
    case FORM_COULOMB: return {0.4f, -0.6f};
    case FORM_COSINE: n = 3; return {0.7f, 1.8f};
    case FORM_BINORMAL: {
      n = 2;
      std::vector<float> p(12);
      p[0] = 0.6f, p[1] = 0.4f;                              // weights
      p[2] = v[0] + 0.3f, p[3] = v[1] - 0.4f;                // means of 1
      p[4] = v[0] - 0.9f, p[5] = v[1] + 0.6f;                // means of 2
      p[6] = 0.5f, p[7] = 0.6f, p[8] = 0.7f, p[9] = 0.4f;    // sds
      p[10] = 0.3f, p[11] = -0.5f;                           // rho
      return p;
    }
    case FORM_SPLINE: {
      const int np = 13;
      n = np;
      const float xmin = ftype == FEAT_DIHEDRAL ? -3.1415927f : 0.5f;
      const float delta = ftype == FEAT_DIHEDRAL ? 6.2831855f / 12 : 0.6f;
      std::vector<float> p(6 + 2 * np);
      p[0] = 0.0f, p[1] = xmin, p[2] = xmin + 12 * delta, p[3] = delta, p[4] = -0.7f, p[5] = 0.9f;
      for (int i = 0; i < np; ++i) {
        p[6 + i] = std::sin(0.9f * static_cast<float>(i)) + 0.1f * static_cast<float>(i);
        p[6 + np + i] = 0.5f * std::cos(1.3f * static_cast<float>(i));
      }
      return p;
    }
  }
  return {};
}

struct GradCase {
  int form, ftype;
};

}  // namespace

TEST(FormGradients, CentralDifferencesAgreeOverFormsFeaturesAndGeometries) {
  trv_test::fresh_status();
  std::vector<GradCase> cases;
  for (int f : {1, 2, 3})
    for (int t : {1, 2, 3, 6, 9, 10, 11, 12}) cases.push_back({f, t});
  cases.push_back({4, 1});
  cases.push_back({4, 3});
  cases.push_back({7, 3});
  cases.push_back({7, 12});
  cases.push_back({9, 4});
  cases.push_back({10, 1});
  cases.push_back({10, 3});
  SwitchingSettings sw;
  for (const GradCase& gc : cases) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      const int na = atoms_of(gc.ftype);
      Coords c = energy_test::random_coords(na + 1, seed * 97 + gc.form * 13 + gc.ftype, 2.5f);
      std::vector<int> atoms(na);
      for (int k = 0; k < na; ++k) atoms[k] = k + 2;  // atom 1 is a bystander
      float v[2] = {0, 0};
      feature(c.view(), atoms.data(), na, gc.ftype, v);
      int n = 1;
      const std::vector<float> p = params_for(gc.form, gc.ftype, v, n);
      const float scale = 1.7f;
      const RestraintView r{
          .form = gc.form, .n = n, .ftype = gc.ftype, .atoms = atoms.data(), .natoms = na, .p = p.data()};
      auto energy = [&] { return featpdf2(0, scale, r, sw, c.view(), nullptr, nullptr, nullptr); };
      std::vector<float> gx(c.n(), 0.0f), gy(c.n(), 0.0f), gz(c.n(), 0.0f);
      const double e = featpdf2(1, scale, r, sw, c.view(), gx.data(), gy.data(), gz.data());
      EXPECT_NEAR(e, energy(), 0.0) << "repeat evaluation";
      EXPECT_TRUE(std::isfinite(e));
      // The energy agrees with featpdf at the same value.
      EXPECT_NEAR(e, featpdf(scale, v, gc.form, n, gc.ftype, p.data(), sw), 1e-6 * std::max(1.0, std::fabs(e)))
          << gc.form << " " << gc.ftype;
      const double worst = energy_test::gradient_error(c, atoms, gx, gy, gz, energy);
      EXPECT_LE(worst, 1.0) << "form " << gc.form << " feature " << gc.ftype << " seed " << seed;
      EXPECT_EQ(gx[0], 0.0f);
    }
  }
  EXPECT_EQ(trv_test::error_status(), 0);
}

TEST(FormGradients, LennardJonesAndCoulombInsideAndOutsideTheSwitchingRange) {
  trv_test::fresh_status();
  SwitchingSettings sw;
  sw.ljon = 4.0f, sw.ljoff = 6.0f, sw.ljc3 = 1.0f / 8.0f, sw.ljc6 = 6.0f / 8.0f;
  sw.con = 4.5f, sw.coff = 7.0f, sw.cc3 = 1.0f / 15.625f, sw.cc6 = 6.0f / 15.625f, sw.cf = 332.0f;
  for (int form : {FORM_LENNARD_JONES, FORM_COULOMB}) {
    for (float d : {3.1f, 3.6f, 4.3f, 5.1f, 5.8f, 6.6f, 7.4f}) {
      for (unsigned seed = 1; seed <= 3; ++seed) {
        Coords c = energy_test::random_coords(2, seed + 50, 1.0f);
        // Atom 2 at distance d from atom 1 along a random direction.
        const float ux = 0.3f * static_cast<float>(seed), uy = 1.0f - 0.2f * static_cast<float>(seed), uz = 0.5f;
        const float l = std::sqrt(ux * ux + uy * uy + uz * uz);
        c.set(2, c.x[0] + d * ux / l, c.y[0] + d * uy / l, c.z[0] + d * uz / l);
        const std::vector<int> atoms = {1, 2};
        const std::vector<float> p = form == FORM_LENNARD_JONES ? std::vector<float>{3.0f, 3.4f}
                                                                : std::vector<float>{0.5f, -0.8f};
        const RestraintView r{
            .form = form, .n = 1, .ftype = FEAT_DISTANCE, .atoms = atoms.data(), .natoms = 2, .p = p.data()};
        auto energy = [&] { return featpdf2(0, 1.0f, r, sw, c.view(), nullptr, nullptr, nullptr); };
        std::vector<float> gx(2), gy(2), gz(2);
        featpdf2(1, 1.0f, r, sw, c.view(), gx.data(), gy.data(), gz.data());
        EXPECT_LE(energy_test::gradient_error(c, atoms, gx, gy, gz, energy), 1.0) << form << " at " << d;
      }
    }
  }
}

TEST(FormValues, EdgeValues) {
  trv_test::fresh_status();
  SwitchingSettings sw;
  const float rt = 0.5900991f;
  // Lower bound 3.0 (sd 0.1) at 2.8: 2 RT s; at 3.2 nothing.
  const float lb[2] = {3.0f, 0.1f};
  float v = 2.8f;
  EXPECT_NEAR(featpdf(1.5f, &v, FORM_LOWER_BOUND, 1, FEAT_DISTANCE, lb, sw), 2.0 * rt * 1.5, 1e-4);
  v = 3.2f;
  EXPECT_EQ(featpdf(1.5f, &v, FORM_LOWER_BOUND, 1, FEAT_DISTANCE, lb, sw), 0.0);
  EXPECT_NEAR(featpdf(1.0f, &v, FORM_UPPER_BOUND, 1, FEAT_DISTANCE, lb, sw), 2.0 * rt, 1e-4);
  // Gaussian on a dihedral across the wrap: 179 vs -179 degrees is 2 degrees.
  const float g[2] = {179.0f * 0.017453292f, 5.0f * 0.017453292f};
  v = -179.0f * 0.017453292f;
  EXPECT_NEAR(featpdf(1.0f, &v, FORM_GAUSSIAN, 1, FEAT_DIHEDRAL, g, sw), rt * 0.5 * 0.4 * 0.4, 1e-5);
  // Cosine k = -2, n = 3, phase 0 at 0: 4 s.
  const float cs[2] = {0.0f, -2.0f};
  v = 0.0f;
  EXPECT_NEAR(featpdf(1.0f, &v, FORM_COSINE, 3, FEAT_DIHEDRAL, cs, sw), 4.0, 1e-6);
  EXPECT_NEAR(featpdf(0.5f, &v, FORM_COSINE, 3, FEAT_DIHEDRAL, cs, sw), 2.0, 1e-6);
  // Multi-Gaussian, one component (weight 1, mean 0, sd 1): |z| 5 and 14
  // count with the damped z'; at |z| 200 the component drops out (floor).
  const float mg[3] = {1.0f, 0.0f, 1.0f};
  for (float z : {5.0f, 14.0f}) {
    const double e = 0.6944444 + 0.07638889 * z;
    const double zp = z / e;
    v = z;
    EXPECT_NEAR(featpdf(1.0f, &v, FORM_MULTI_GAUSSIAN, 1, FEAT_DISTANCE, mg, sw),
                -rt * std::log(std::exp(-0.5 * zp * zp) / 2.5066283), 1e-4)
        << z;
  }
  v = 200.0f;
  EXPECT_NEAR(featpdf(1.0f, &v, FORM_MULTI_GAUSSIAN, 1, FEAT_DISTANCE, mg, sw), -rt * std::log(1e-37), 1e-3);
  // Lennard-Jones below the inner radius is s (A - B); beyond off 0.
  SwitchingSettings s2;
  s2.ljon = 6.5f, s2.ljoff = 7.0f, s2.ljc3 = 8.0f, s2.ljc6 = 48.0f;
  const float lj[2] = {3.0f, 3.5f};
  v = 4.0f;
  EXPECT_NEAR(featpdf(2.0f, &v, FORM_LENNARD_JONES, 1, FEAT_DISTANCE, lj, s2),
              2.0 * (std::pow(0.75, 12) - std::pow(0.875, 6)), 1e-6);
  v = 7.01f;
  EXPECT_EQ(featpdf(2.0f, &v, FORM_LENNARD_JONES, 1, FEAT_DISTANCE, lj, s2), 0.0);
  // Coincident atoms: the distance floors at 0.01, finite, no gradient.
  v = 0.0f;
  const double e0 = featpdf(1.0f, &v, FORM_LENNARD_JONES, 1, FEAT_DISTANCE, lj, s2);
  v = 0.01f;
  EXPECT_EQ(e0, featpdf(1.0f, &v, FORM_LENNARD_JONES, 1, FEAT_DISTANCE, lj, s2));
  EXPECT_TRUE(std::isfinite(e0));
  // Unknown form: 235 and 0.
  std::string log = trv_test::logged([&] { EXPECT_EQ(featpdf(1.0f, &v, 11, 1, 1, lj, sw), 0.0); });
  EXPECT_TRUE(trv_test::log_starts_with_message(log, 235, "featpdf", Msg().I(1, 11)));
}

TEST(FormValues, SplineAtItsEndsAndOutside) {
  trv_test::fresh_status();
  SwitchingSettings sw;
  // 4 points on 1, 2, 3, 4 with values 0, 1, 4, 9 and second derivatives 2.
  std::vector<float> p = {0, 1, 4, 1, -1.5f, 2.5f, 0, 1, 4, 9, 2, 2, 2, 2};
  const float* y = p.data() + 6;
  const float* y2 = p.data() + 10;
  EXPECT_DOUBLE_EQ(spline_value(y, y2, 4, 4.0f, 1, 4, 1, -1.5f, 2.5f), 9.0);  // xmax: linear branch, yn
  // Slope at xmax uses the last interval: (9-4)/1 - (3*0-1)/6*2 + (3*1-1)/6*2.
  EXPECT_NEAR(spline_derivative(y, y2, 4, 4.0f, 1, 4, 1, -1.5f, 2.5f), 5.0 + 2.0 / 6 + 4.0 / 6, 1e-6);
  EXPECT_DOUBLE_EQ(spline_value(y, y2, 4, 5.0f, 1, 4, 1, -1.5f, 2.5f), 11.5);
  EXPECT_DOUBLE_EQ(spline_value(y, y2, 4, 0.0f, 1, 4, 1, -1.5f, 2.5f), 1.5);
  EXPECT_DOUBLE_EQ(spline_derivative(y, y2, 4, 0.5f, 1, 4, 1, -1.5f, 2.5f), -1.5);
  // Inside: the table is (x - 1)^2, and the spline through it is exact.
  EXPECT_NEAR(spline_value(y, y2, 4, 2.5f, 1, 4, 1, -1.5f, 2.5f), 2.25, 1e-6);
  float v = 2.5f;
  EXPECT_NEAR(featpdf(2.0f, &v, FORM_SPLINE, 4, FEAT_DISTANCE, p.data(), sw), 4.5, 1e-5);
  // Degenerate spline (n < 2, or a step <= 0): no part.
  p[3] = 0.0f;
  EXPECT_EQ(featpdf(2.0f, &v, FORM_SPLINE, 4, FEAT_DISTANCE, p.data(), sw), 0.0);
  p[3] = 1.0f;
  EXPECT_EQ(featpdf(2.0f, &v, FORM_SPLINE, 1, FEAT_DISTANCE, p.data(), sw), 0.0);
}

TEST(FormValues, DegenerateParametersTakeNoPart) {
  trv_test::fresh_status();
  SwitchingSettings sw;
  float v = 1.0f;
  const float g0[2] = {2.0f, 0.0f};
  EXPECT_EQ(featpdf(1.0f, &v, FORM_GAUSSIAN, 1, FEAT_DISTANCE, g0, sw), 0.0);
  const float gneg[2] = {2.0f, -1.0f};
  EXPECT_EQ(featpdf(1.0f, &v, FORM_LOWER_BOUND, 1, FEAT_DISTANCE, gneg, sw), 0.0);
  // A binormal with |rho| = 1 in its only component: the floor, finite.
  const float bn[6] = {1.0f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f};
  float vv[2] = {0.1f, 0.2f};
  const double e = featpdf(1.0f, vv, FORM_BINORMAL, 1, FEAT_DIHEDRAL_PAIR, bn, sw);
  EXPECT_NEAR(e, -0.5900991 * std::log(1e-37), 1e-3);
  // Binormal with rho = 0 is the product of two circular densities.
  const float b0[6] = {1.0f, 0.2f, -0.1f, 0.5f, 0.7f, 0.0f};
  const double q = (1 - std::cos(0.1 - 0.2)) / 0.25 + (1 - std::cos(0.2 + 0.1)) / 0.49;
  EXPECT_NEAR(featpdf(1.0f, vv, FORM_BINORMAL, 1, FEAT_DIHEDRAL_PAIR, b0, sw),
              -0.5900991 * std::log(std::exp(-q) / (6.2831855 * 0.5 * 0.7)), 1e-5);
}
