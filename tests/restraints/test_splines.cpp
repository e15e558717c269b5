/*
 * Checks the spline restraint code. It compares natural cubic spline second derivatives with a
 * parabola and with a scipy reference script, then checks the range and tabulation grid chosen for
 * Gaussian, multi-Gaussian and dihedral restraints. It also checks that a converted restraint
 * keeps its energy, and tests the commands that replace selected restraints or the last one by
 * splines. A spline parameter run has six leading places (1, xmin, xmax, step, then two values
 * from spline_end_slopes) followed by n grid values and n second derivatives, 2n + 6 in all.
 * Conversion tests build records with addone on a fresh global set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "restraints/restraint_set.h"
#include "restraints/splines.h"
#include "rsr_fixture.h"
#include "test_support.h"

using namespace trv;

TEST(Splines, NaturalCoefficientsOfAParabola) {
  // y = x^2 on a grid of 0.5: second derivatives near 2 inside, 0 at the ends.
  std::vector<float> y, y2(9);
  // The values are y_i = (0.5 i)^2 = 0.25 i^2 at x = 0, 0.5, …, 4.
  for (int i = 0; i < 9; ++i) y.push_back(0.25f * static_cast<float>(i * i));
  natural_spline_coefficients(0.5f, y, y2);
  // The natural end conditions force the second derivative to zero at both ends.
  EXPECT_EQ(y2[0], 0.0f);
  EXPECT_EQ(y2[8], 0.0f);
  EXPECT_NEAR(y2[4], 2.0f, 0.03f);  // the natural ends pull it slightly
  std::vector<float> one{3.0f}, one2(1, 7.0f);
  // A single point gets second derivative 0, which overwrites the 7 placed there first.
  natural_spline_coefficients(1.0f, one, one2);
  EXPECT_EQ(one2[0], 0.0f);
  EXPECT_FLOAT_EQ(grid_point(1.0f, 3.0f, 5, 3), 2.0f);
}

TEST(Splines, AgreesWithScipyNaturalSpline) {
  if (!trv_test::python_has("scipy")) GTEST_SKIP() << "scipy not available";
  // A fixed seed keeps the twenty random grids the same on every run.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> val(-5.0f, 5.0f), step(0.05f, 1.0f);
  std::uniform_int_distribution<int> count(3, 60);
  std::vector<std::vector<float>> grids;
  std::vector<float> steps;
  std::ostringstream in;
  // Nine significant digits let each float reach the script unchanged.
  in.precision(9);
  for (int g = 0; g < 20; ++g) {
    const int n = count(rng);
    steps.push_back(step(rng));
    grids.emplace_back();
    in << steps.back();
    for (int i = 0; i < n; ++i) {
      grids.back().push_back(val(rng));
      in << ' ' << grids.back().back();
    }
    in << '\n';
  }
  const std::string dir = trv_test::temp_dir("splines");
  trv_test::write_file(dir + "/grids.txt", in.str());
  const std::string out = trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR
                                                "/tests/restraints/spline_oracle.py " + dir + "/grids.txt");
  const std::vector<std::string> lines = trv_test::lines_of(out);
  ASSERT_EQ(lines.size(), grids.size()) << out;
  for (size_t g = 0; g < grids.size(); ++g) {
    const int n = static_cast<int>(grids[g].size());
    std::istringstream ref(lines[g]);
    std::vector<double> want;
    for (double v; ref >> v;) want.push_back(v);
    // For each grid the script prints the n second derivatives and then two more values, which are
    // compared with p[4] and p[5].
    ASSERT_EQ(want.size(), static_cast<size_t>(n) + 2);
    // The full parameter run of a spline restraint from xmin = 0.
    std::vector<float> p(2 * static_cast<size_t>(n) + 6, 0.0f);
    p[0] = 1.0f;
    p[1] = 0.0f;
    // xmax = step * (n - 1), so the grid from 0 holds exactly n points.
    p[2] = steps[g] * static_cast<float>(n - 1);
    p[3] = steps[g];
    for (int i = 0; i < n; ++i) p[6 + static_cast<size_t>(i)] = grids[g][static_cast<size_t>(i)];
    natural_spline_coefficients(steps[g], std::span<const float>(p).subspan(6, static_cast<size_t>(n)),
                                std::span<float>(p).subspan(6 + static_cast<size_t>(n), static_cast<size_t>(n)));
    spline_end_slopes(p);
    double scale = 1.0;
    // The tolerance grows with the largest reference value but never falls below 2e-5.
    for (double w : want) scale = std::max(scale, std::fabs(w));
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(p[6 + static_cast<size_t>(n + i)], want[static_cast<size_t>(i)], 2e-5 * scale) << g << " " << i;
    EXPECT_NEAR(p[4], want[static_cast<size_t>(n)], 2e-5 * scale) << g;
    EXPECT_NEAR(p[5], want[static_cast<size_t>(n) + 1], 2e-5 * scale) << g;
  }
}

TEST(Splines, RangeOfARestraint) {
  rsr_test::fresh_restraints();
  RestraintSet& R = restraint_set;
  addone(R, std::vector<int>{1, 2}, std::vector<float>{1.0f, 0.5f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 1);
  addone(R, std::vector<int>{1, 2, 3, 4}, std::vector<float>{1.0f, 0.5f}, FORM_GAUSSIAN, 1, FEAT_DIHEDRAL, 1);
  addone(R, std::vector<int>{1, 2}, std::vector<float>{.5f, .5f, 4, 2, 0.5f, 0.25f}, FORM_MULTI_GAUSSIAN, 2,
         FEAT_DISTANCE, 1);
  addone(R, std::vector<int>{1, 2}, std::vector<float>{1, 2}, FORM_LENNARD_JONES, 1, FEAT_DISTANCE, 1);
  float lo = 0, hi = 0;
  // Distance: 1 + 3 * 0.5 gives hi 2.5. The lower end, 1 - 1.5 = -0.5, is reported as 0.
  ASSERT_TRUE(rsrrng(R, 1, 3.0f, lo, hi));
  EXPECT_FLOAT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 2.5f);
  ASSERT_TRUE(rsrrng(R, 2, 3.0f, lo, hi));
  EXPECT_FLOAT_EQ(lo, -3.14159265f);
  // The mixture spans the lowest mean minus width times its sd, 2 - 2 * 0.25 = 1.5, up to the
  // highest mean plus width times its sd, 4 + 2 * 0.5 = 5.
  ASSERT_TRUE(rsrrng(R, 3, 2.0f, lo, hi));
  EXPECT_FLOAT_EQ(lo, 1.5f);
  EXPECT_FLOAT_EQ(hi, 5.0f);
  // A Lennard-Jones restraint has no range here: rsrrng returns false and logs 202.
  EXPECT_EQ(trv_test::message_numbers(trv_test::logged([&] { EXPECT_FALSE(rsrrng(R, 4, 3.0f, lo, hi)); })),
            std::vector<int>{202});
}

namespace {

// One tabulation case: the restraint to build, the grid step and minimum point count, and the
// expected point count and ends.
struct GridCase {
  std::vector<float> params;
  int form, modality, feature;
  float dx;
  int min_points;
  int n;
  float xmin, xmax;
};

}  // namespace

TEST(Splines, TabulationGridOfARestraint) {
  // Case 1: 0..3 in steps of 0.5 gives 7 points. Case 2: 64 points span 63 steps from -pi. Case 3:
  // 100 points are forced, so the grid runs 99 steps past -pi instead of shrinking its step.
  const float pi = 3.14159265f;
  for (const GridCase& c : {GridCase{{1.0f, 0.5f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 0.5f, 5, 7, 0.0f, 3.0f},
                            GridCase{{0.5f, 0.4f}, FORM_GAUSSIAN, 1, FEAT_DIHEDRAL, 0.1f, 5, 64, -pi, -pi + 6.3f},
                            GridCase{{0.5f, 0.4f}, FORM_GAUSSIAN, 1, FEAT_DIHEDRAL, 0.1f, 100, 100, -pi, -pi + 9.9f}}) {
    rsr_test::fresh_restraints();
    const int natoms = c.feature == FEAT_DISTANCE ? 2 : 4;
    std::vector<int> atoms(static_cast<size_t>(natoms));
    for (int i = 0; i < natoms; ++i) atoms[static_cast<size_t>(i)] = i + 1;
    addone(restraint_set, atoms, c.params, c.form, c.modality, c.feature, 1);
    SplineGrid grid;
    grid.dx = c.dx;
    grid.width = 3.0f;
    grid.min_points = c.min_points;
    std::vector<float> p;
    int n = 0;
    float lo = 0, hi = 0;
    ASSERT_TRUE(crspline(restraint_set, 1, grid, SwitchingSettings{}, p, n, lo, hi));
    EXPECT_EQ(n, c.n);
    EXPECT_FLOAT_EQ(lo, c.xmin);
    EXPECT_NEAR(hi, c.xmax, 1e-5);
    // The run is the six leading places plus n values and n second derivatives.
    ASSERT_EQ(p.size(), static_cast<size_t>(2 * n + 6));
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[1], lo);
    EXPECT_FLOAT_EQ(p[2], hi);
    EXPECT_FLOAT_EQ(p[3], c.dx);
  }
}

TEST(Splines, ConvertedRestraintKeepsItsEnergy) {
  // A two-component distance restraint and a dihedral restraint: the spline
  // equals the original energy at the grid points and closely between them.
  rsr_test::fresh_restraints();
  RestraintSet& R = restraint_set;
  addone(R, std::vector<int>{1, 2}, std::vector<float>{0.4f, 0.6f, 5.0f, 6.5f, 0.6f, 0.8f}, FORM_MULTI_GAUSSIAN, 2,
         FEAT_DISTANCE, 9);
  addone(R, std::vector<int>{1, 2, 3, 4}, std::vector<float>{0.0f, 0.5f}, FORM_GAUSSIAN, 1, FEAT_DIHEDRAL, 9);  // kink of the wrap at the ends
  const std::vector<float> original0 = rsr_test::params_of(1), original1 = rsr_test::params_of(2);
  SplineGrid grid;
  grid.dx = 0.05f;
  grid.width = 4.0f;
  for (int k : {1, 2}) {
    std::vector<float> p;
    int n = 0;
    float lo = 0, hi = 0;
    ASSERT_TRUE(crspline(R, k, grid, SwitchingSettings{}, p, n, lo, hi));
    const std::vector<float> orig = k == 1 ? original0 : original1;
    const int form = k == 1 ? FORM_MULTI_GAUSSIAN : FORM_GAUSSIAN, modality = k == 1 ? 2 : 1;
    const int feature = k == 1 ? FEAT_DISTANCE : FEAT_DIHEDRAL;
    double worst = 0.0;
    // Samples start 0.013 in and move by 0.037, so most fall between grid points; they stop one
    // step before hi.
    for (float x = lo + 0.013f; x < hi - grid.dx; x += 0.037f) {
      const float v[2] = {x, 0.0f};
      const double e = featpdf(1.0f, v, form, modality, feature, orig.data(), SwitchingSettings{});
      const double s = spline_value(p.data() + 6, p.data() + 6 + n, n, x, p[1], p[2], p[3], p[4], p[5]);
      // The error is relative to the original energy, with a floor of 1 so that near-zero energies
      // are not divided by a tiny number.
      worst = std::max(worst, std::abs(e - s) / std::max(1.0, std::abs(e)));
    }
    EXPECT_LT(worst, 2e-3) << "restraint " << k;
  }
}

TEST(Splines, CommandConvertsOnlyTheSelectedKind) {
  rsr_test::fresh_restraints();
  RestraintSet& R = restraint_set;
  addone(R, std::vector<int>{1, 2}, std::vector<float>{3.0f, 0.5f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 9);
  addone(R, std::vector<int>{1, 3}, std::vector<float>{3.0f, 0.5f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 8);  // group
  addone(R, std::vector<int>{1, 2, 3}, std::vector<float>{1.9f, 0.1f}, FORM_GAUSSIAN, 1, FEAT_ANGLE, 9);  // feature
  addone(R, std::vector<int>{2, 3}, std::vector<float>{3.0f, 0.5f}, FORM_LOWER_BOUND, 1, FEAT_DISTANCE, 9);  // form
  addone(R, std::vector<int>{2, 4}, std::vector<float>{4.0f, 0.5f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 9);
  // Only restraints matching this form, feature and group are converted, here records 1 and 5.
  const int selector[3] = {FORM_GAUSSIAN, FEAT_DISTANCE, 9};
  SplineGrid grid;
  int converted = 0;
  const std::string log =
      trv_test::logged([&] { converted = spline_restraints(R, selector, grid, SwitchingSettings{}, "", {}); });
  EXPECT_EQ(converted, 2);
  // The conversion logs message 463 once.
  EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{463});
  EXPECT_EQ(R.ncsr, 7);
  // Restraints 1 and 5 left the selection; 6 and 7 are their splines.
  EXPECT_EQ(rsr_test::selection(), (std::vector<int>{2, 3, 4, 6, 7}));
  EXPECT_EQ(rsr_test::record_of(6)[0], FORM_SPLINE);
  EXPECT_EQ(rsr_test::atoms_of(6), (std::vector<int>{1, 2}));
  EXPECT_EQ(rsr_test::atoms_of(7), (std::vector<int>{2, 4}));
  // The spline keeps the group, 9, of the restraint it replaces.
  EXPECT_EQ(rsr_test::record_of(7)[3], 9);
}

TEST(Splines, LastRestraintConvertedInPlace) {
  rsr_test::fresh_restraints();
  RestraintSet& R = restraint_set;
  addone(R, std::vector<int>{1, 2}, std::vector<float>{1.0f, 0.5f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 9);
  addone(R, std::vector<int>{1, 3}, std::vector<float>{0.4f, 0.6f, 5.0f, 6.5f, 0.6f, 0.8f}, FORM_MULTI_GAUSSIAN, 2,
         FEAT_DISTANCE, 9);
  SplineGrid grid;
  grid.dx = 0.5f;
  grid.width = 3.0f;
  // splinelast replaces the last record in place, so ncsr does not change.
  ASSERT_TRUE(splinelast(R, grid, SwitchingSettings{}));
  EXPECT_EQ(R.ncsr, 2);
  const std::vector<int> rec = rsr_test::record_of(2);
  EXPECT_EQ(rec[0], FORM_SPLINE);
  const int n = rec[1];
  EXPECT_EQ(rec[5], 2 * n + 6);
  // Record 1 keeps its 2 parameters. The spline's 2n + 6 replace the six parameters of the
  // multi-Gaussian.
  EXPECT_EQ(R.nprmcsr, 2 + 2 * n + 6);
  EXPECT_EQ(rsr_test::params_of(1), (std::vector<float>{1.0f, 0.5f}));
  // A grid that does not fit the scratch table, and a bad step, change nothing.
  grid.capacity = 10;
  EXPECT_EQ(trv_test::message_numbers(trv_test::logged([&] { EXPECT_FALSE(splinelast(R, grid, SwitchingSettings{})); })),
            std::vector<int>{459});
  grid.capacity = SPLINE_SCRATCH;
  grid.dx = 0.0f;
  EXPECT_EQ(trv_test::message_numbers(trv_test::logged([&] { EXPECT_FALSE(splinelast(R, grid, SwitchingSettings{})); })),
            std::vector<int>{940});
  // Neither failed call changed the converted record.
  EXPECT_EQ(rsr_test::record_of(2), rec);
}
