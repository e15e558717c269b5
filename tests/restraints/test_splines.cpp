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
  for (int i = 0; i < 9; ++i) y.push_back(0.25f * static_cast<float>(i * i));
  natural_spline_coefficients(0.5f, y, y2);
  EXPECT_EQ(y2[0], 0.0f);
  EXPECT_EQ(y2[8], 0.0f);
  EXPECT_NEAR(y2[4], 2.0f, 0.03f);  // the natural ends pull it slightly
  std::vector<float> one{3.0f}, one2(1, 7.0f);
  natural_spline_coefficients(1.0f, one, one2);
  EXPECT_EQ(one2[0], 0.0f);
  EXPECT_FLOAT_EQ(grid_point(1.0f, 3.0f, 5, 3), 2.0f);
}

TEST(Splines, AgreesWithScipyNaturalSpline) {
  if (!trv_test::python_has("scipy")) GTEST_SKIP() << "scipy not available";
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> val(-5.0f, 5.0f), step(0.05f, 1.0f);
  std::uniform_int_distribution<int> count(3, 60);
  std::vector<std::vector<float>> grids;
  std::vector<float> steps;
  std::ostringstream in;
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
    ASSERT_EQ(want.size(), static_cast<size_t>(n) + 2);
    // The full parameter run of a spline restraint from xmin = 0.
    std::vector<float> p(2 * static_cast<size_t>(n) + 6, 0.0f);
    p[0] = 1.0f;
    p[1] = 0.0f;
    p[2] = steps[g] * static_cast<float>(n - 1);
    p[3] = steps[g];
    for (int i = 0; i < n; ++i) p[6 + static_cast<size_t>(i)] = grids[g][static_cast<size_t>(i)];
    natural_spline_coefficients(steps[g], std::span<const float>(p).subspan(6, static_cast<size_t>(n)),
                                std::span<float>(p).subspan(6 + static_cast<size_t>(n), static_cast<size_t>(n)));
    spline_end_slopes(p);
    double scale = 1.0;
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
  ASSERT_TRUE(rsrrng(R, 1, 3.0f, lo, hi));
  EXPECT_FLOAT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 2.5f);
  ASSERT_TRUE(rsrrng(R, 2, 3.0f, lo, hi));
  EXPECT_FLOAT_EQ(lo, -3.14159265f);
  ASSERT_TRUE(rsrrng(R, 3, 2.0f, lo, hi));
  EXPECT_FLOAT_EQ(lo, 1.5f);
  EXPECT_FLOAT_EQ(hi, 5.0f);
  EXPECT_EQ(trv_test::message_numbers(trv_test::logged([&] { EXPECT_FALSE(rsrrng(R, 4, 3.0f, lo, hi)); })),
            std::vector<int>{202});
}
