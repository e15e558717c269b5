// The six violation measures and the spline profile scan on small fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/scalars.h"
#include "energy/violations.h"
#include "energy_fixture.h"
#include "test_support.h"

using namespace trv;

namespace {

// Pi held as a float, matching the float arithmetic of the measures under test.
constexpr float PI = 3.1415927f;
// Default switching settings shared by every call.
const SwitchingSettings SW;

// Two atoms v apart (feature 1).
energy_test::Coords distance_fixture(float v) {
  energy_test::Coords c(2);
  c.set(1, 0.3f, -0.2f, 0.1f);
  c.set(2, 0.3f + v, -0.2f, 0.1f);
  return c;
}

// Four atoms whose dihedral is phi (feature 3); eight for two dihedrals.
void place_dihedral(energy_test::Coords& c, int first, float phi) {
  c.set(first, 1.0f, 0.0f, 0.0f);
  c.set(first + 1, 0.0f, 0.0f, 0.0f);
  c.set(first + 2, 0.0f, 0.0f, 1.5f);
  c.set(first + 3, std::cos(phi), std::sin(phi), 1.5f);
  const int a[4] = {first, first + 1, first + 2, first + 3};
  // The fourth atom is mirrored if dihedral_value returns -phi, so the fixture holds phi whichever
  // sign convention applies.
  if (std::fabs(angle_difference_rad_raw(dihedral_value(c.view(), a), phi)) > 1e-4f)
    c.set(first + 3, std::cos(phi), -std::sin(phi), 1.5f);
}

struct Row {
  const char* what;
  int form, n, ftype;
  std::vector<float> p;
  std::vector<float> geometry;  // distance, or one or two dihedrals
  // viol, VIOL, rviol, RVIOL, restr, RESTR
  float expect[6];
};

}  // namespace

TEST(Violations, TableOfMeasures) {
  trv_test::fresh_status();
  const float c3 = 2.0f * PI / 3.0f;
  const float d350 = 350.0f * PI / 180.0f, d10 = 10.0f * PI / 180.0f;
  // Forms 1 and 2 use a mean of 3 and an sd of 0.1, so 2.7 gives -0.3, or -3 sd. The form 4 rows
  // measure the min values from the nearest mean, 2 (0.4, or 0.8 sd), and the heavy values from
  // the heavier mean, 5 (-2.6). When the weights tie, the first mode is taken.
  const std::vector<Row> rows = {
      {"lower bound satisfied", 1, 1, 1, {3.0f, 0.1f}, {3.5f}, {0, 0, 0, 0, 3.0f, 3.0f}},
      {"lower bound 3 sd below", 1, 1, 1, {3.0f, 0.1f}, {2.7f}, {-0.3f, -0.3f, -3.0f, -3.0f, 3.0f, 3.0f}},
      {"upper bound 3 sd above", 2, 1, 1, {3.0f, 0.1f}, {3.3f}, {0.3f, 0.3f, 3.0f, 3.0f, 3.0f, 3.0f}},
      {"gaussian, dihedral 350 deg from 0", 3, 1, 3, {0.0f, 0.5f}, {d350}, {-d10, -d10, -d10 / 0.5f, -d10 / 0.5f, 0, 0}},
      {"multi-gaussian nearer the lighter mode", 4, 2, 1, {0.3f, 0.7f, 2.0f, 5.0f, 0.5f, 1.0f}, {2.4f},
       {0.4f, -2.6f, 0.8f, -2.6f, 2.0f, 5.0f}},
      {"multi-gaussian ties", 4, 2, 1, {0.5f, 0.5f, 2.0f, 5.0f, 0.5f, 1.0f}, {3.5f},
       {1.5f, 1.5f, 3.0f, 3.0f, 2.0f, 2.0f}},
      {"cosine n 3 phase 0", 7, 3, 3, {0.0f, 2.0f}, {2.0f}, {2.0f - c3, 2.0f - c3, 0, 0, c3, c3}},
      {"cosine n 2 phase pi", 7, 2, 3, {PI, 1.5f}, {1.4f}, {1.4f - PI / 2, 1.4f - PI / 2, 0, 0, PI / 2, PI / 2}},
      {"cosine n 2 phase pi, k < 0", 7, 2, 3, {PI, -1.5f}, {1.4f}, {1.4f, 1.4f, 0, 0, 0.0f, 0.0f}},
      {"coulomb", 6, 1, 1, {0.5f, -0.5f}, {3.0f}, {0, 0, 0, 0, 0, 0}},
      {"none", 8, 1, 1, {}, {3.0f}, {0, 0, 0, 0, 0, 0}},
      {"lennard-jones", 5, 1, 1, {3.0f, 3.0f}, {4.0f},
       {4.0f - 3.3673861f, 4.0f - 3.3673861f, 0, 0, 3.3673861f, 3.3673861f}},
  };
  for (const Row& r : rows) {
    energy_test::Coords c(8);
    std::vector<int> atoms;
    if (r.ftype == 1) {
      c = distance_fixture(r.geometry[0]);
      atoms = {1, 2};
    } else {
      place_dihedral(c, 1, r.geometry[0]);
      atoms = {1, 2, 3, 4};
    }
    RestraintView v;
    v.form = r.form, v.n = r.n, v.ftype = r.ftype;
    v.atoms = atoms.data(), v.natoms = static_cast<int>(atoms.size());
    std::vector<float> p = r.p;
    // At least two parameters are always passed, so the empty "none" row still has p[0] and p[1].
    p.resize(std::max<size_t>(p.size(), 2));
    v.p = p.data(), v.np = static_cast<int>(p.size());
    const float got[6] = {vmin(v, c.view(), SW),  vheavy(v, c.view(), SW), rvmin(v, c.view(), SW),
                          rvheavy(v, c.view(), SW), rsrmin(v, c.view(), SW), rsrheavy(v, c.view(), SW)};
    const char* names[6] = {"viol", "VIOL", "rviol", "RVIOL", "restr", "RESTR"};
    for (int k = 0; k < 6; ++k) {
      // For the cosine form the two relative measures equal the cosine energy at the dihedral, so
      // they are checked against cosine_energy instead of the table.
      if (r.form == 7 && (k == 2 || k == 3)) {
        EXPECT_NEAR(got[k], cosine_energy(r.geometry[0], r.n, p.data()), 1e-5) << r.what << " " << names[k];
        continue;
      }
      EXPECT_NEAR(got[k], r.expect[k], 2e-5f * std::max(1.0f, std::fabs(r.expect[k]))) << r.what << " " << names[k];
    }
    // The lower-bound row at -3 sd is not reported as exceeding 2.0, while the upper-bound row at
    // +3 sd is.
    if (r.form == 1 && r.geometry[0] < 3.0f) {
      EXPECT_FALSE(heavy_violation_exceeds(2.0f, v, c.view(), SW));
    }
    if (r.form == 2) {
      EXPECT_TRUE(heavy_violation_exceeds(2.0f, v, c.view(), SW));
    }
  }
  // The candidate minima of the cosine form are its true minima.
  const float pc[2] = {PI, -1.5f};
  // With phase pi and k = -1.5, the points 0, pi and -pi all give zero energy, and the
  // lowest-energy value is zero too.
  for (float x : {0.0f, PI, -PI})
    EXPECT_NEAR(cosine_energy(x, 2, pc), 0.0, 1e-6) << x;
  EXPECT_NEAR(cosine_lowest_energy(2, pc), 0.0, 1e-6);
  // A zero standard deviation gives 0.0, not inf.
  energy_test::Coords c = distance_fixture(2.0f);
  const int at[2] = {1, 2};
  const float p0[2] = {3.0f, 0.0f};
  // With form 1, a distance, and an sd of 0, rvheavy yields 0.0 instead of dividing by zero.
  RestraintView v{1, 1, 1, at, 2, p0, 2};
  EXPECT_EQ(rvheavy(v, c.view(), SW), 0.0f);
  // An unknown form: 235 under each function's own name, 0.0.
  v.form = 11;
  const std::string log = trv_test::logged([&] { EXPECT_EQ(rsrheavy(v, c.view(), SW), 0.0f); });
  // The message must carry the function's name and the integers 1 and 11.
  EXPECT_TRUE(trv_test::log_starts_with_message(log, 235, "rsrheavy", Msg().I(1, 11)));
}

TEST(Violations, BinormalModesAndSecondMeans) {
  trv_test::fresh_status();
  energy_test::Coords c(8);
  place_dihedral(c, 1, -1.2f);
  place_dihedral(c, 5, 2.0f);
  const int atoms[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Mode 1 light, near (-1.0, 2.2); mode 2 heavy, far (1.0, -0.5).
  const float p[12] = {0.2f, 0.8f, -1.0f, 2.2f, 1.0f, -0.5f, 0.4f, 0.5f, 0.6f, 0.7f, 0.0f, 0.3f};
  RestraintView v{9, 2, 4, atoms, 8, p, 12};
  const float near = std::sqrt(0.2f * 0.2f + 0.2f * 0.2f);
  // The dihedrals are (-1.2, 2.0), which is 0.2 from mode 1 on each axis, so vmin is sqrt(0.08).
  EXPECT_NEAR(vmin(v, c.view(), SW), near, 1e-5f);
  EXPECT_NEAR(rsrmin(v, c.view(), SW), -1.0f, 1e-6f);
  // rsrmin gives the first mean of the nearest mode, -1, and rsrheavy the first mean of the
  // heavier mode, 1.
  EXPECT_NEAR(rsrheavy(v, c.view(), SW), 1.0f, 1e-6f);
  // The deviation from the heavy mode (1, -0.5) is (-2.2, 2.5).
  EXPECT_NEAR(vheavy(v, c.view(), SW), std::sqrt(2.2f * 2.2f + 2.5f * 2.5f), 1e-5f);
  EXPECT_NEAR(rvmin(v, c.view(), SW), std::sqrt(0.25f + 0.16f), 1e-5f);  // rho 0: (0.2/0.4)^2 + (0.2/0.5)^2
  // The second means: 2.2 for mode 1, nearest the geometry, and -0.5 for mode 2.
  EXPECT_NEAR(binormal_local_minimum_second(v, c.view()), 2.2f, 1e-6f);
  EXPECT_NEAR(binormal_best_value_second(2, p, 12), -0.5f, 1e-6f);
  // Mode deviation of a multi-Gaussian on a dihedral, wrapped.
  const float mg[6] = {0.5f, 0.5f, 3.0f, 0.0f, 0.2f, 0.4f};
  RestraintView g{4, 2, 3, atoms, 4, mg, 6};
  // -1.2 - 3.0 = -4.2 wraps by 2 pi to about 2.08, which is then divided by mode 1's sd of 0.2.
  EXPECT_NEAR(mode_relative_deviation(1, g, c.view()), (-1.2f - 3.0f + 2 * PI) / 0.2f, 1e-4f);
}

TEST(Violations, SplineOfAGaussianGivesItsMeanAndWidth) {
  trv_test::fresh_status();
  const float m = 1.3f, s = 0.25f, rt = 0.5900991f;
  const int n = 31;
  // The table uses x = 0.1 i to match p[1] = 0, p[2] = 3 and p[3] = 0.1. Values start at p[6] and
  // the second derivatives follow after them.
  std::vector<float> p(6 + 2 * n);
  p[0] = 1.0f, p[1] = 0.0f, p[2] = 3.0f, p[3] = 0.1f, p[4] = 0.0f, p[5] = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float x = 0.1f * static_cast<float>(i);
    p[6 + i] = 0.5f * rt * ((x - m) / s) * ((x - m) / s);
    p[6 + n + i] = rt / (s * s);  // exact for a parabola
  }
  float mean, emin, width;
  // The parabola's minimum at 1.3 lies between table points, so the scan must refine it to within
  // 0.006.
  profile_scan(n, 1, p.data(), mean, emin, width);
  EXPECT_NEAR(mean, m, 0.006f);
  EXPECT_NEAR(width, s, 0.02f * s);
  EXPECT_LT(emin, 0.01f);
  // A monotonically falling table keeps the minimum at its last point.
  for (int i = 0; i < n; ++i) p[6 + i] = 10.0f - static_cast<float>(i), p[6 + n + i] = 0.0f;
  profile_scan(n, 1, p.data(), mean, emin, width);
  EXPECT_NEAR(mean, 3.0f, 0.01f);
  // A flat profile keeps xmin and the probe distance as its width.
  for (int i = 0; i < n; ++i) p[6 + i] = 1.0f;
  profile_scan(n, 1, p.data(), mean, emin, width);
  EXPECT_EQ(mean, 0.0f);
  EXPECT_NEAR(width, 6.0f * 2.0f * 0.1f * 0.04761905f, 1e-6f);
  // A dihedral spline with its minimum near pi refines across the wrap.
  std::vector<float> q(6 + 2 * 13);
  // Thirteen points run from -pi to pi in steps of pi/6. The energy uses the wrapped difference
  // from 3.1, so the point at -pi is low as well.
  const float d = 2 * PI / 12;
  q[1] = -PI, q[2] = PI, q[3] = d;
  for (int i = 0; i < 13; ++i) {
    const float x = -PI + d * static_cast<float>(i);
    const float dev = angle_difference_rad_raw(x, 3.1f);
    q[6 + i] = 2.0f * dev * dev;
  }
  profile_scan(13, 3, q.data(), mean, emin, width);
  EXPECT_GE(mean, -PI);
  EXPECT_LE(mean, PI);
  // The refined mean stays in [-pi, pi] and within 0.3 of 3.1, measured around the circle.
  EXPECT_LT(std::fabs(angle_difference_rad_raw(mean, 3.1f)), 0.3f);
}
