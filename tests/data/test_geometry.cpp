/*
 * Tests the rotation, transformation and vector helpers of data/geometry.h on points held as
 * separate x, y, z arrays or as packed xyz triples. Matrices are 3 x 3 and column-major, with R(i,
 * j) at r[(i - 1) + 3 * (j - 1)], and rot_x, rot_y and rot_z build them from degrees through
 * axis_angle_matrix. The axis rotations, the matrix path and euler_angles_zyx are checked against
 * one another. A zero axis must end the run with status 1, signalled through trv_test::RunEnded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/geometry.h"
#include "test_support.h"

using namespace trv;

namespace {

constexpr float PI = 3.14159265f;

float R(const float r[9], int i, int j) { return r[(i - 1) + 3 * (j - 1)]; }

// Column-major product of two 3 x 3 matrices.
void mul3(const float a[9], const float b[9], float c[9]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += double(a[i + 3 * k]) * b[k + 3 * j];
      c[i + 3 * j] = float(s);
    }
}

void rot_x(float deg, float r[9]) {
  const float u[] = {1, 0, 0};
  axis_angle_matrix(u, deg * PI / 180, r);
}
void rot_y(float deg, float r[9]) {
  const float u[] = {0, 1, 0};
  axis_angle_matrix(u, deg * PI / 180, r);
}
void rot_z(float deg, float r[9]) {
  const float u[] = {0, 0, 1};
  axis_angle_matrix(u, deg * PI / 180, r);
}

}  // namespace

TEST(Geometry, RotationAboutAxisNormalisesACopyOrTheCallersAxis) {
  float x[] = {1, 0, 5}, y[] = {0, 1, 5}, z[] = {0, 0, 5};
  float ux = 0, uy = 0, uz = 2;
  // A quarter turn about z maps (x, y) to (-y, x). Only the first n = 2 points move, and uz keeps
  // 2, so this form does not alter the caller's axis.
  rotate_xyz_about_axis(x, y, z, 2, ux, uy, uz, PI / 2);
  EXPECT_NEAR(x[0], 0, 1e-6);
  EXPECT_NEAR(y[0], 1, 1e-6);
  EXPECT_NEAR(x[1], -1, 1e-6);
  EXPECT_NEAR(y[1], 0, 1e-6);
  EXPECT_EQ(x[2], 5.0f);  // beyond n: untouched
  EXPECT_EQ(uz, 2.0f);

  float a[] = {1, 1, 1}, b[] = {0, 0, 0}, c[] = {0, 0, 0};
  const int list[] = {3, 1};
  // The list holds one-based point numbers, so points 3 and 1 turn and point 2 stays put; this
  // form writes the unit axis back into ux, uy and uz.
  rotate_list_about_axis(a, b, c, ux, uy, uz, PI / 2, list, 2);
  EXPECT_EQ(ux, 0.0f);
  EXPECT_EQ(uz, 1.0f);  // the caller's axis is normalised
  EXPECT_NEAR(a[0], 0, 1e-6);
  EXPECT_NEAR(b[0], 1, 1e-6);
  EXPECT_EQ(a[1], 1.0f);  // not listed
  EXPECT_EQ(b[1], 0.0f);
  EXPECT_NEAR(b[2], 1, 1e-6);

  const float p[] = {1, 0, 0, 0, 1, 0};
  const float u[] = {0, 0, 1};
  float q[6];
  rotate_vectors_about_axis(p, q, 2, u, PI / 2);
  EXPECT_NEAR(q[1], 1, 1e-6);
  EXPECT_NEAR(q[3], -1, 1e-6);
}

TEST(Geometry, ZeroAxisEndsTheRunWithStatusOneEvenWithoutPoints) {
  trv_test::init_run_once();
  trv_test::capture_log();
  int status = -1;
  try {
    // Even with n = 0 and null arrays the zero-length axis is fatal.
    rotate_xyz_about_axis(nullptr, nullptr, nullptr, 0, 0, 0, 0, 1.0f);
  } catch (const trv_test::RunEnded& e) {
    status = e.status;
  }
  const std::string log = trv_test::take_log();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(trv_test::log_starts_with_message(log, MSG_NORML1_SHORT_VECTOR, "norml1",
                                                    Msg().R(1, 0.0)))
      << log;

  float x = 3, y = 0, z = 4;
  // (3, 0, 4) has length 5, so it becomes (0.6, 0, 0.8) in place.
  norml1(x, y, z);
  EXPECT_FLOAT_EQ(x, 0.6f);
  EXPECT_FLOAT_EQ(z, 0.8f);
}

TEST(Geometry, AxisAngleMatrixAgreesWithRodriguesRotation) {
  const float uz[] = {0, 0, 1};
  float r[9];
  axis_angle_matrix(uz, PI / 2, r);
  // In column-major order r[1] is R(2, 1) = 1 and r[3] is R(1, 2) = -1.
  const float want[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // R(1,2) = -1, R(2,1) = 1, R(3,3) = 1
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(r[k], want[k], 1e-6) << k;

  std::mt19937 gen(3);
  std::uniform_real_distribution<float> d(-5, 5);
  const int n = 20;
  std::vector<float> x(n), y(n), z(n);
  for (int i = 0; i < n; ++i) { x[i] = d(gen); y[i] = d(gen); z[i] = d(gen); }
  std::vector<float> x2 = x, y2 = y, z2 = z;
  float u[] = {1, 2, 3};
  const float theta = 0.9f;
  rotate_xyz_about_axis(x2.data(), y2.data(), z2.data(), n, u[0], u[1], u[2], theta);
  // The matrix uses the unit axis (1, 2, 3) / sqrt(14), the same axis the other path rotates
  // about.
  norml1(u[0], u[1], u[2]);
  axis_angle_matrix(u, theta, r);
  rotate_xyz(x.data(), y.data(), z.data(), n, r);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(x[i], x2[i], 2e-5);
    EXPECT_NEAR(y[i], y2[i], 2e-5);
    EXPECT_NEAR(z[i], z2[i], 2e-5);
  }
}

TEST(Geometry, EulerAnglesZyx) {
  const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float ang[3];
  euler_angles_zyx(id, ang);
  EXPECT_EQ(ang[0], 0.0f);
  EXPECT_EQ(ang[1], 0.0f);
  EXPECT_EQ(ang[2], 0.0f);

  float rz[9], ry[9], rx[9], t[9], r[9];
  rot_z(30, rz);
  rot_y(20, ry);
  rot_x(10, rx);
  mul3(rz, ry, t);
  mul3(t, rx, r);
  // R = Rz(30) Ry(20) Rx(10) comes back as (10, 20, 30), so ang holds the x, y and z angles in
  // degrees.
  euler_angles_zyx(r, ang);
  EXPECT_NEAR(ang[0], 10, 1e-3);
  EXPECT_NEAR(ang[1], 20, 1e-3);
  EXPECT_NEAR(ang[2], 30, 1e-3);

  // Gimbal lock: R(3,1) = -1 (beta = +90).
  rot_y(90, ry);
  rot_z(25, rz);
  mul3(rz, ry, r);
  // r[2] is R(3, 1). At -1 the angles are not unique: the x angle is fixed at 0, the y angle at
  // 90, and the z angle comes from atan2(-R(1, 2), R(2, 2)).
  r[2] = -1.0f;
  euler_angles_zyx(r, ang);
  EXPECT_EQ(ang[0], 0.0f);
  EXPECT_EQ(ang[1], 90.0f);
  EXPECT_NEAR(ang[2], std::atan2(-R(r, 1, 2), R(r, 2, 2)) * 57.29578f, 1e-4);
  r[2] = 1.0f;
  euler_angles_zyx(r, ang);
  EXPECT_EQ(ang[1], -90.0f);
}

TEST(Geometry, TransformsMoveTheRightPoints) {
  float r[9];
  const float u[] = {0, 0, 1};
  axis_angle_matrix(u, PI / 2, r);
  const float t[] = {1, 2, 3};
  float x[] = {1, -999.0f}, y[] = {0, 1}, z[] = {0, 1};
  float xa[] = {1, -999.0f}, ya[] = {0, 1}, za[] = {0, 1};
  transform_defined_xyz(x, y, z, 2, r, t);
  transform_xyz(xa, ya, za, 2, r, t);
  // (1, 0, 0) turns to (0, 1, 0), and t moves it to (1, 3, 3).
  EXPECT_NEAR(x[0], 1, 1e-6);
  EXPECT_NEAR(y[0], 3, 1e-6);
  EXPECT_NEAR(z[0], 3, 1e-6);
  EXPECT_EQ(x[1], -999.0f);  // undefined x: all three kept
  EXPECT_EQ(y[1], 1.0f);
  EXPECT_EQ(z[1], 1.0f);
  EXPECT_NEAR(xa[1], 0.0f, 1e-3);  // transform_xyz moves it: -1 + 1
  // y' = -999 + 2: the turned x plus t[1].
  EXPECT_NEAR(ya[1], -997.0f, 1e-3);

  // Copies and 3-vector forms give the same points as the in-place form.
  const float x0[] = {1, 2, 3}, y0[] = {4, 5, 6}, z0[] = {7, 8, 9};
  float xo[3], yo[3], zo[3];
  transform_xyz_copy(x0, y0, z0, xo, yo, zo, 3, r, t);
  float p[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
  transform_vectors(p, 3, r, t);
  float q[9];
  const float p0[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
  rotate_vectors_copy(p0, q, 3, r);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p[3 * i], xo[i]);
    EXPECT_EQ(p[3 * i + 1], yo[i]);
    EXPECT_EQ(p[3 * i + 2], zo[i]);
    // rotate_vectors_copy only rotates, so adding t[0] gives the transformed x.
    EXPECT_FLOAT_EQ(q[3 * i] + t[0], xo[i]);
  }
  EXPECT_EQ(x0[0], 1.0f);

  float xs[] = {0, 0, 0}, ys[] = {0, 0, 0}, zs[] = {0, 0, 0};
  const int list[] = {2};
  // Only listed point 2 moves. translate_xyz then shifts the first two points by 1, so zs[1] = 3 +
  // 1 and point 3 stays at 0.
  translate_list(xs, ys, zs, 1, 2, 3, list, 1);
  EXPECT_EQ(xs[0], 0.0f);
  EXPECT_EQ(ys[1], 2.0f);
  translate_xyz(xs, ys, zs, 2, 1, 1, 1);
  EXPECT_EQ(xs[0], 1.0f);
  EXPECT_EQ(zs[1], 4.0f);
  EXPECT_EQ(zs[2], 0.0f);
  float pv[] = {0, 0, 0};
  translate_vectors(pv, 1, t);
  EXPECT_EQ(pv[2], 3.0f);

  float cx[] = {9, 9, 9}, cy[] = {9, 9, 9}, cz[] = {9, 9, 9};
  const int l2[] = {3, 1};
  // Point 1 lands in slot 1 of the targets, while unlisted point 2 keeps its 9.
  copy_xyz_list(x0, y0, z0, cx, cy, cz, l2, 2);
  EXPECT_EQ(cx[0], 1.0f);
  EXPECT_EQ(cx[1], 9.0f);
  EXPECT_EQ(cz[2], 9.0f);
}

TEST(Geometry, VectorProductsAndAngles) {
  const float a[] = {1, 0, 0}, b[] = {0, 1, 0};
  float c[3];
  cross_product(a, b, c);
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[1], 0.0f);
  EXPECT_EQ(c[2], 1.0f);
  float cx, cy, cz;
  cross_product_scalars(2, 3, 4, 5, 6, 7, cx, cy, cz);
  EXPECT_EQ(cx, 3 * 7 - 4 * 6);
  EXPECT_EQ(cy, 4 * 5 - 2 * 7);
  EXPECT_EQ(cz, 2 * 6 - 3 * 5);
  EXPECT_FLOAT_EQ(vector_angle(a, b), PI / 2);
  const float d[] = {-2, 0, 0};
  EXPECT_FLOAT_EQ(vector_angle(a, d), PI);
  EXPECT_EQ(vector_angle(a, a), 0.0f);  // rounding never leaves the domain of acos
  const float zero[] = {0, 0, 0};
  // A zero vector gives -999 instead of an angle.
  EXPECT_EQ(vector_angle(a, zero), -999.0f);
  const float v[] = {2, 3, 6};
  // 2² + 3² + 6² = 49.
  EXPECT_FLOAT_EQ(vector_length(v), 7.0f);
  EXPECT_FLOAT_EQ(dot_product(v, v), 49.0f);
}
