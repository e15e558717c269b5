// Orientation on the inertia axes and the orthogonalisation of a rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "data/algebra.h"
#include "data/orient.h"
#include "data/superpose.h"
#include "test_support.h"

using namespace trv;

namespace {

// Parallel coordinate vectors, passed to orient_model and inertia_tensor as raw pointers with n as
// the atom count.
struct Points {
  std::vector<float> x, y, z;
  int n() const { return static_cast<int>(x.size()); }
};

// An elongated, skewed cloud: spreads 9, 4 and 1 along three tilted axes.
Points cloud(unsigned seed, int n) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> g(0.0f, 1.0f);
  Points p;
  // A 0.6 rad rotation mixes the first two spreads; the offsets 5, -3 and 11 move the centroid
  // away from the origin, so the test also checks centring.
  const float c = std::cos(0.6f), s = std::sin(0.6f);
  for (int i = 0; i < n; ++i) {
    const float a = 9.0f * g(gen), b = 4.0f * g(gen), d = 1.0f * g(gen);
    p.x.push_back(c * a - s * b + 5.0f);
    p.y.push_back(s * a + c * b * 0.8f + 0.6f * d - 3.0f);
    p.z.push_back(-0.6f * b + 0.8f * d + 11.0f);
  }
  return p;
}

// Each test starts with fresh status variables and the log captured; TearDown takes the log, so a
// test that reads it early must capture again before it ends.
class Orient : public ::testing::Test {
 protected:
  void SetUp() override {
    trv_test::fresh_status();
    trv_test::set_int_var(6, {1, 0, 1, 1, 1});  // no matrices
    trv_test::capture_log();
  }
  void TearDown() override { log = trv_test::take_log(); }
  std::string log;
};

}  // namespace

TEST_F(Orient, InertiaTensorBecomesDiagonalWithDecreasingMoments) {
  Points p = cloud(7, 400);
  orient_model(6, p.x.data(), p.y.data(), p.z.data(), p.n());
  float t[9];
  // Recomputes the tensor of the already oriented points, which must now be diagonal.
  inertia_tensor(p.x.data(), p.y.data(), p.z.data(), p.n(), t);
  const float trace = t[0] + t[4] + t[8];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j) {
        // The tensor is stored column-major, t[i + 3j]; off-diagonal terms must stay below 1e-5 of
        // the trace.
        EXPECT_LT(std::fabs(t[i + 3 * j]), 1e-5f * trace);
      }
  EXPECT_GT(t[0], t[4]);
  EXPECT_GT(t[4], t[8]);
  // The centroid is summed in double so that float rounding over 400 points does not hide a
  // nonzero mean.
  double cx = 0, cy = 0, cz = 0;
  for (int i = 0; i < p.n(); ++i) {
    cx += p.x[i];
    cy += p.y[i];
    cz += p.z[i];
  }
  EXPECT_NEAR(cx / p.n(), 0.0, 1e-3);
  EXPECT_NEAR(cy / p.n(), 0.0, 1e-3);
  EXPECT_NEAR(cz / p.n(), 0.0, 1e-3);
}

// Eigenvector signs are arbitrary, so a second pass may flip axes; only magnitudes are compared.
TEST_F(Orient, SecondCallMovesNothingBeyondAxisSigns) {
  Points p = cloud(11, 300);
  orient_model(6, p.x.data(), p.y.data(), p.z.data(), p.n());
  Points q = p;
  orient_model(6, q.x.data(), q.y.data(), q.z.data(), q.n());
  for (int i = 0; i < p.n(); ++i) {
    EXPECT_NEAR(std::fabs(q.x[i]), std::fabs(p.x[i]), 1e-3f);
    EXPECT_NEAR(std::fabs(q.y[i]), std::fabs(p.y[i]), 1e-3f);
    EXPECT_NEAR(std::fabs(q.z[i]), std::fabs(p.z[i]), 1e-3f);
  }
}

// The points x = 1, 3, 5, 7, 9 centre on 5 and end on z = ±(2i - 4), that is -4..4. The sixth atom
// has x = -999, is left untouched, and does not shift the centre.
TEST_F(Orient, LineAlongXEndsOnZAndUnplacedAtomsStay) {
  Points p;
  for (int i = 0; i < 5; ++i) {
    p.x.push_back(2.0f * static_cast<float>(i) + 1.0f);
    p.y.push_back(3.0f);
    p.z.push_back(-4.0f);
  }
  p.x.push_back(-999.0f);
  p.y.push_back(7.0f);
  p.z.push_back(8.0f);
  // With the second value set, orient_model also logs the rotation and inertia matrices next to
  // message 501.
  trv_test::set_int_var(6, {1, 1, 1, 1, 1});  // with the matrices
  orient_model(6, p.x.data(), p.y.data(), p.z.data(), p.n());
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(p.x[i], 0.0f, 1e-4f);
    EXPECT_NEAR(p.y[i], 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(p.z[i]), std::fabs(2.0f * static_cast<float>(i) - 4.0f), 1e-4f);
  }
  EXPECT_EQ(p.x[5], -999.0f);
  EXPECT_EQ(p.y[5], 7.0f);
  EXPECT_EQ(p.z[5], 8.0f);
  const std::string text = trv_test::take_log();
  EXPECT_TRUE(trv_test::has_message(text, 501));
  EXPECT_NE(text.find("ROTATION_MATRIX (pre-multiply) ="), std::string::npos);
  EXPECT_NE(text.find("Inertia matrix for centered system:"), std::string::npos);
  // Opens the capture again for TearDown's take_log.
  trv_test::capture_log();
}

// One atom that is not placed, and then a count of zero: neither call changes anything.
TEST_F(Orient, NoPlacedAtomChangesNothing) {
  std::vector<float> x{-999.0f}, y{1.0f}, z{2.0f};
  orient_model(6, x.data(), y.data(), z.data(), 1);
  orient_model(6, x.data(), y.data(), z.data(), 0);
  EXPECT_EQ(y[0], 1.0f);
  EXPECT_EQ(z[0], 2.0f);
}

TEST_F(Orient, RightHandedRotation) {
  // Reflect a cloud so that a naive eigenvector frame would be left-handed;
  // the result must still be a proper rotation of the centred input.
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    Points p = cloud(seed, 200);
    for (float& v : p.z) v = -v;
    Points q = p;
    orient_model(6, q.x.data(), q.y.data(), q.z.data(), q.n());
    // Recover R from three points by fitting: det of the best rotation is +1
    // exactly when the map is proper; compare a triple product.
    auto triple = [](const Points& s, int a, int b, int c) {
      const float ux = s.x[b] - s.x[a], uy = s.y[b] - s.y[a], uz = s.z[b] - s.z[a];
      const float vx = s.x[c] - s.x[a], vy = s.y[c] - s.y[a], vz = s.z[c] - s.z[a];
      const float wx = s.x[c + 1] - s.x[a], wy = s.y[c + 1] - s.y[a], wz = s.z[c + 1] - s.z[a];
      return ux * (vy * wz - vz * wy) - uy * (vx * wz - vz * wx) + uz * (vx * wy - vy * wx);
    };
    const float before = triple(p, 0, 1, 2), after = triple(q, 0, 1, 2);
    EXPECT_NEAR(after, before, 1e-3f * std::fabs(before) + 1e-3f) << seed;
  }
}

TEST_F(Orient, OrthogMendsASkewedMatrixAndReports) {
  // Column by column: a rotation about z by 30 degrees with a skew.
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  // Column-major: the first column is (c, s, 0); the second, (-s+0.05, c, 0.02), is skewed; the
  // third, (0, 0, 1.03), is not of unit length.
  float r[9] = {c, s, 0.0f, -s + 0.05f, c, 0.02f, 0.0f, 0.0f, 1.03f};
  orthog(6, r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double dot = 0.0;
      // r[i + 3k] runs along row i, so this checks that the rows are orthonormal to within 1e-6.
      for (int k = 0; k < 3; ++k) dot += static_cast<double>(r[i + 3 * k]) * r[j + 3 * k];
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-6);
    }
  EXPECT_NEAR(determinant(r, 3, 3), 1.0f, 1e-6f);
  const std::string text = trv_test::take_log();
  // The skewed input makes orthog log the orthogonality message and the determinant.
  EXPECT_NE(text.find("orthog____E> orthogonality error in rotation matrix - check if serious"), std::string::npos);
  EXPECT_NE(text.find("Determinant "), std::string::npos);
  trv_test::capture_log();
  // An exact identity produces no log output and comes back unchanged; k % 4 == 0 picks the
  // diagonal entries 0, 4 and 8.
  float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  orthog(6, identity);
  EXPECT_EQ(trv_test::take_log(), "");
  trv_test::capture_log();
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(identity[k], k % 4 == 0 ? 1.0f : 0.0f, 1e-7f);
}
