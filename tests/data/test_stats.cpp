/*
 * Checks the statistics and distance routines on small arrays whose results can be worked out by
 * hand. Spreads use the population form. Cut-off variants report how many terms they kept, and the
 * values -999.0, 9999.0 and 9999.9 are skipped as undefined. The distance RMS routines compare all
 * distances within each of two coordinate sets, and warn or end the run when there are too few
 * points. counted_difference records how often a pair function is called, which shows which
 * entries reach it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/geometry.h"
#include "data/stats.h"
#include "test_support.h"

using namespace trv;

namespace {

int calls_of_f = 0;
float counted_difference(float b, float a) {
  ++calls_of_f;
  return b - a;
}

}  // namespace

TEST(Stats, MeansAndPopulationSpread) {
  const float v[] = {1, 2, 3, 4};
  // The mean is 2.5 and the squared deviations 2.25, 0.25, 0.25, 2.25 sum to 5. Over n = 4 that is
  // 1.25, and the standard error divides the deviation by sqrt(4) = 2.
  EXPECT_FLOAT_EQ(mean_value(v, 4), 2.5f);
  EXPECT_FLOAT_EQ(standard_deviation(v, 4), std::sqrt(1.25f));  // divisor n, not n - 1
  EXPECT_FLOAT_EQ(standard_error_of_mean(v, 4), std::sqrt(1.25f) / 2.0f);
  // One value, no values or a negative count all give 0 instead of a division by zero.
  EXPECT_EQ(standard_deviation(v, 1), 0.0f);
  EXPECT_EQ(mean_value(v, 0), 0.0f);
  EXPECT_EQ(standard_deviation(v, 0), 0.0f);
  EXPECT_EQ(standard_error_of_mean(v, -1), 0.0f);
}

TEST(Stats, CentringInPlaceAndByCopy) {
  float v[] = {1, 2, 3};
  // Returns the mean it subtracted.
  EXPECT_EQ(center_values(v, 3), 2.0f);
  EXPECT_EQ(v[0], -1.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 1.0f);

  const float x[] = {1, 3, 5}, y[] = {0, 0, 3}, z[] = {-2, 2, 6};
  float cx[3], cy[3], cz[3], c[3];
  // The means of x, y and z are 3, 1 and 2. The copies hold the centred values and c holds the
  // means.
  centered_copy_xyz(x, y, z, cx, cy, cz, 3, c);
  EXPECT_FLOAT_EQ(c[0], 3.0f);
  EXPECT_FLOAT_EQ(c[1], 1.0f);
  EXPECT_FLOAT_EQ(c[2], 2.0f);
  EXPECT_EQ(x[0], 1.0f);  // input unchanged
  EXPECT_FLOAT_EQ(cx[0], -2.0f);
  EXPECT_FLOAT_EQ(cy[2], 2.0f);
  EXPECT_FLOAT_EQ(cz[1], 0.0f);

  float mx, my, mz;
  float xx[] = {1, 3, 5}, yy[] = {0, 0, 3}, zz[] = {-2, 2, 6};
  // The in-place form: xx[2] becomes 5 - 3 = 2 and zz[0] becomes -2 - 2 = -4.
  center_xyz(xx, yy, zz, 3, mx, my, mz);
  EXPECT_FLOAT_EQ(mx, 3.0f);
  EXPECT_FLOAT_EQ(xx[2], 2.0f);
  EXPECT_FLOAT_EQ(zz[0], -4.0f);

  float p[] = {1, 0, -2, 3, 0, 2, 5, 3, 6};  // the same points as 3-vectors
  float pc[3];
  // p is read as consecutive x, y, z triples. The y mean (0 + 0 + 3) / 3 = 1 is subtracted, so the
  // third point's y becomes 2.
  center_vectors(p, 3, pc);
  EXPECT_FLOAT_EQ(pc[1], 1.0f);
  EXPECT_FLOAT_EQ(p[3 * 2 + 1], 2.0f);
  // Zero vectors give a zero mean.
  mean_vector(p, 0, pc);
  EXPECT_EQ(pc[0], 0.0f);

  const int list[] = {3, 1};
  float lx, ly, lz;
  // The list holds 1-based indices 3 and 1: x = (5 + 1) / 2 = 3, y = (3 + 0) / 2 = 1.5, z = (6 -
  // 2) / 2 = 2.
  centroid_of_list(x, y, z, list, 2, lx, ly, lz);
  EXPECT_FLOAT_EQ(lx, 3.0f);
  EXPECT_FLOAT_EQ(ly, 1.5f);
  EXPECT_FLOAT_EQ(lz, 2.0f);
}

TEST(Stats, DistancesAndPlainRms) {
  EXPECT_FLOAT_EQ(point_distance(0, 0, 0, 3, 4, 12), 13.0f);
  EXPECT_FLOAT_EQ(point_distance_squared(1, 1, 1, 4, 5, 1), 25.0f);
  const float p[] = {1, 2, 3}, q[] = {1, 2, 5};
  EXPECT_FLOAT_EQ(vector_distance(p, q), 2.0f);
  EXPECT_FLOAT_EQ(vector_distance_squared(p, q), 4.0f);

  const float x1[] = {0, 0, 0}, y1[] = {0, 0, 0}, z1[] = {0, 0, 0};
  const float x2[] = {1, 0, 0}, y2[] = {0, 2, 0}, z2[] = {0, 0, 3};
  // Corresponding points lie 1, 2 and 3 apart, so the maximum is 3 and the RMS is sqrt((1 + 4 + 9)
  // / 3).
  EXPECT_FLOAT_EQ(max_point_distance(x1, y1, z1, x2, y2, z2, 3), 3.0f);
  EXPECT_EQ(max_point_distance(x1, y1, z1, x2, y2, z2, 0), 0.0f);
  EXPECT_FLOAT_EQ(rms_distance_xyz(x1, y1, z1, x2, y2, z2, 3), std::sqrt(14.0f / 3.0f));
  EXPECT_EQ(rms_distance_xyz(x1, y1, z1, x2, y2, z2, 0), 0.0f);

  const float a[] = {1, 2, 3}, b[] = {2, 4, 3};
  // The differences 1, 2, 0 give sqrt(5 / 3).
  EXPECT_FLOAT_EQ(rms_difference(a, b, 3), std::sqrt(5.0f / 3.0f));
  EXPECT_EQ(rms_difference(a, b, 0), 0.0f);

  const float pv[] = {0, 0, 0, 0, 0, 0}, qv[] = {1, 0, 0, 0, 0, 3};
  // Two 3-vectors at distances 1 and 3 give sqrt((1 + 9) / 2).
  EXPECT_FLOAT_EQ(rms_distance_vec(pv, qv, 2), std::sqrt(5.0f));
}

TEST(Stats, RmsWithinCutoffCountsEqualityAndSetsCount) {
  const float x1[] = {0, 0, 0}, y1[] = {0, 0, 0}, z1[] = {0, 0, 0};
  const float x2[] = {1, 2, 3}, y2[] = {0, 0, 0}, z2[] = {0, 0, 0};
  int count = -5;
  // Distances 1, 2, 3 with cut-off 2: equality counts, so 1 and 2 are kept, giving sqrt((1 + 4) /
  // 2) with count 2.
  EXPECT_FLOAT_EQ(rms_distance_within_cutoff(x1, y1, z1, x2, y2, z2, 3, 2.0f, count),
                  std::sqrt(2.5f));
  EXPECT_EQ(count, 2);
  // With nothing kept the result is 0 and the count is set to 0, not left as it was.
  EXPECT_EQ(rms_distance_within_cutoff(x1, y1, z1, x2, y2, z2, 3, 0.5f, count), 0.0f);
  EXPECT_EQ(count, 0);
  const int list[] = {3, 2};
  // Indices 3 and 2 give distances 3, which is beyond 2.5, and 2.
  EXPECT_FLOAT_EQ(rms_distance_within_cutoff_list(x1, y1, z1, x2, y2, z2, list, 2, 2.5f, count),
                  2.0f);
  EXPECT_EQ(count, 1);

  const float a[] = {0, 0, -999.0f, 0, 9999.9f};
  const float b[] = {1, 3, 0, -2, 0};
  EXPECT_FLOAT_EQ(rms_difference_within_cutoff(a, b, 5, count, 2.0f), std::sqrt(2.5f));
  EXPECT_EQ(count, 2);  // 3 is beyond the cut-off, -999.0 and 9999.9 are undefined
  const float c[] = {1, -2, 3, 9999.0f};
  // The cut-off applies to the absolute value: 1 and -2 are kept, while 3 and 9999.0 are not.
  EXPECT_FLOAT_EQ(rms_within_cutoff(c, 4, count, 2.0f), std::sqrt(2.5f));
  EXPECT_EQ(count, 2);
}

TEST(Stats, RmsOfPairFunctionSkipsGapsAndUndefinedWithoutCallingF) {
  // Entry k: la(k), lb(k); values of a and b by index.
  const float a[] = {10, -999.0f, 20, 30, 40};
  const float b[] = {11, 12, 9999.0f, 9999.9f, 43};
  const int la[] = {1, 0, 2, 3, 4, 5, 1, 3};
  const int lb[] = {1, 1, 1, 3, 4, 5, 0, 1};
  int count = -1;
  calls_of_f = 0;
  // k = 1 (difference 1) and k = 6 (difference 3, equal to the cut-off) are
  // taken; k = 8 calls f but its difference -9 is beyond the cut-off; the
  // others have a zero index or an undefined value and never reach f.
  const float r = rms_of_pair_function(a, b, la, lb, 8, count, counted_difference, 3.0f);
  // f is called as f(b value, a value), so for k = 8 it returns 11 - 20 = -9. The kept differences
  // 1 and 3 give sqrt((1 + 9) / 2).
  EXPECT_EQ(calls_of_f, 3);
  EXPECT_EQ(count, 2);
  EXPECT_FLOAT_EQ(r, std::sqrt(5.0f));

  calls_of_f = 0;
  // With one value the RMS is the absolute difference 11 - 10.
  EXPECT_FLOAT_EQ(rms_of_function(a, b, 1, counted_difference), 1.0f);
  EXPECT_EQ(calls_of_f, 1);
}

TEST(Stats, DistanceRmsOfRigidCopyIsZeroAndSmallSetsWarn) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f);
  const int n = 40;
  std::vector<float> x(n), y(n), z(n);
  for (int i = 0; i < n; ++i) { x[i] = u(gen); y[i] = u(gen); z[i] = u(gen); }
  std::vector<float> x2 = x, y2 = y, z2 = z;
  // A rotation plus a translation keeps every distance within the set, so both distance RMS values
  // vanish.
  rotate_xyz_about_axis(x2.data(), y2.data(), z2.data(), n, 1, 2, 3, 0.7f);
  translate_xyz(x2.data(), y2.data(), z2.data(), n, 5, -2, 7);
  EXPECT_NEAR(drmsq1(x.data(), y.data(), z.data(), x2.data(), y2.data(), z2.data(), n), 0.0f, 1e-5);
  int count = 0;
  EXPECT_NEAR(drmsq3(x.data(), y.data(), z.data(), x2.data(), y2.data(), z2.data(), n, 1.0f, count),
              0.0f, 1e-5);
  // Every pair of the 40 points passes the cut-off: 40 * 39 / 2 = 780.
  EXPECT_EQ(count, n * (n - 1) / 2);
  // Identical sets with cut 0 count every pair.
  EXPECT_EQ(drmsq3(x.data(), y.data(), z.data(), x.data(), y.data(), z.data(), n, 0.0f, count),
            0.0f);
  EXPECT_EQ(count, n * (n - 1) / 2);

  // The one-pass form gives the two results bit for bit.
  std::vector<float> xn = x2;
  // Shifts every third x by between -2 and 3.4, so some pairs exceed the 1.5 cut-off and the count
  // falls strictly between 0 and 780.
  for (int i = 0; i < n; i += 3) xn[i] += 0.9f * float(i % 7) - 2.0f;
  int c_one = -1, c_two = -1;
  float da = 0, dc = 0;
  drmsq1_and_drmsq3(x.data(), y.data(), z.data(), xn.data(), y2.data(), z2.data(), n, 1.5f, da, dc,
                    c_one);
  EXPECT_EQ(da, drmsq1(x.data(), y.data(), z.data(), xn.data(), y2.data(), z2.data(), n));
  EXPECT_EQ(dc, drmsq3(x.data(), y.data(), z.data(), xn.data(), y2.data(), z2.data(), n, 1.5f, c_two));
  EXPECT_EQ(c_one, c_two);
  EXPECT_GT(c_one, 0);
  EXPECT_LT(c_one, n * (n - 1) / 2);

  // Two points: |d1 - d2|.
  const float ax[] = {0, 3}, ay[] = {0, 0}, az[] = {0, 0};
  const float bx[] = {0, 0}, by[] = {0, 5}, bz[] = {0, 0};
  // The distances within each set are 3 and 5, so the result is |3 - 5| = 2.
  EXPECT_FLOAT_EQ(drmsq1(ax, ay, az, bx, by, bz, 2), 2.0f);
  count = 0;
  EXPECT_FLOAT_EQ(drmsq3(ax, ay, az, bx, by, bz, 2, 1.5f, count), 0.0f);  // 2 > 1.5
  EXPECT_EQ(count, 0);

  // The 3-vector variant agrees with the coordinate-array one.
  std::vector<float> p(3 * n), q(3 * n);
  for (int i = 0; i < n; ++i) {
    p[3 * i] = x[i]; p[3 * i + 1] = y[i]; p[3 * i + 2] = z[i];
    q[3 * i] = x[i] * 1.1f; q[3 * i + 1] = y[i]; q[3 * i + 2] = z[i];
  }
  std::vector<float> xs(n);
  for (int i = 0; i < n; ++i) xs[i] = x[i] * 1.1f;
  // Scaling x the same way in both layouts gives equal inputs, interleaved and in separate arrays.
  EXPECT_FLOAT_EQ(drmsq2(p.data(), q.data(), n),
                  drmsq1(x.data(), y.data(), z.data(), xs.data(), y.data(), z.data(), n));

  trv_test::capture_log();
  // Fewer than two points return -1 and write one warning line per routine.
  EXPECT_EQ(drmsq1(ax, ay, az, bx, by, bz, 1), -1.0f);
  count = 17;
  EXPECT_EQ(drmsq3(ax, ay, az, bx, by, bz, 1, 1.0f, count), -1.0f);
  EXPECT_EQ(count, 17);  // left as it was
  const std::string log = trv_test::take_log();
  EXPECT_EQ(log, "drmsq1__W> n<2\ndrmsq3__W> n<2\n");
}

TEST(Stats, Drmsq2WithOnePointEndsTheRunWithStatusOne) {
  trv_test::init_run_once();
  const float p[] = {1, 2, 3}, q[] = {1, 2, 3};
  trv_test::capture_log();
  int status = -1;
  try {
    // Unlike drmsq1 and drmsq3, drmsq2 treats a single point as an error that ends the run; the
    // test support turns that into RunEnded carrying the status.
    drmsq2(p, q, 1);
  } catch (const trv_test::RunEnded& e) {
    status = e.status;
  }
  const std::string log = trv_test::take_log();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(trv_test::log_starts_with_message(log, MSG_DRMSQ2_FEW_POINTS, "drmsq2",
                                                    Msg().I(1, 1)))
      << log;
}
