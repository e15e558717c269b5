/*
 * Tests the dense column-major linear-algebra routines: Jacobi eigen decomposition and its sorting
 * wrapper, LU decomposition and back substitution, determinant and inverse, matrix products, and
 * element-wise and copy helpers. Every routine takes an order and a leading dimension that may
 * exceed it. Mat gives 1-based access into such storage; random_symmetric fills the unused storage
 * with 77 to catch writes outside the block, and numpy_eigenvalues calls numpy through python3 to
 * supply reference eigenvalues when it is installed. Failure tests capture the log and check that
 * messages 212, 253 and 254 lead it while the routines still return.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/algebra.h"
#include "test_support.h"

using namespace trv;

namespace {

// Column-major n x n block with leading dimension ld.
struct Mat {
  // n is the order of the block and ld the storage rows per column, ld >= n; element (i, j) lies
  // at (i-1) + (j-1)*ld, so with ld 8 element (7, 1) is a[6].
  int n, ld;
  std::vector<float> a;
  Mat(int n_, int ld_, float fill = 0.0f) : n(n_), ld(ld_), a(static_cast<size_t>(ld_) * n_, fill) {}
  float& operator()(int i, int j) { return a[(i - 1) + (j - 1) * ld]; }
  float operator()(int i, int j) const { return a[(i - 1) + (j - 1) * ld]; }
};

Mat random_symmetric(int n, int ld, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1, 1);
  // Storage rows n+1 to ld keep 77; each draw is written to both (i, j) and (j, i), so the matrix
  // is exactly symmetric.
  Mat m(n, ld, 77.0f);
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) m(i, j) = m(j, i) = u(gen);
  return m;
}

// Eigenvalues of the symmetric matrix from numpy, ascending; empty when numpy is absent.
std::vector<double> numpy_eigenvalues(const Mat& m) {
  if (!trv_test::python_has("numpy")) return {};
  std::ostringstream vals;
  // Nine significant digits carry each float to numpy almost exactly.
  vals.precision(9);
  for (int i = 1; i <= m.n; ++i)
    for (int j = 1; j <= m.n; ++j) vals << m(i, j) << ' ';
  // The values go row by row as arguments; eigvalsh returns them in ascending order.
  const std::string cmd = "/usr/bin/python3 -c 'import sys, numpy as np; n = " +
                          std::to_string(m.n) +
                          "; a = np.array([float(v) for v in sys.argv[1:]]).reshape(n, n); "
                          "print(\" \".join(repr(float(v)) for v in np.linalg.eigvalsh(a)))' " +
                          vals.str();
  std::istringstream in(trv_test::run_capture(cmd));
  std::vector<double> out;
  double v;
  while (in >> v) out.push_back(v);
  return out;
}

}  // namespace

TEST(Algebra, JacobiOfDiagonalAndOneByOneDoesNotRotate) {
  Mat a(3, 3);
  a(1, 1) = 2; a(2, 2) = -1; a(3, 3) = 5;
  Mat v(3, 3, 9.0f);
  float d[3];
  int nrot = -1;
  // For a diagonal matrix no rotation is made: d is the diagonal and v becomes the identity,
  // overwriting its 9s.
  jacobi(a.a.data(), 3, 3, d, v.a.data(), nrot);
  EXPECT_EQ(nrot, 0);
  EXPECT_EQ(d[0], 2.0f);
  EXPECT_EQ(d[1], -1.0f);
  EXPECT_EQ(d[2], 5.0f);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(v(i, j), i == j ? 1.0f : 0.0f);
  float one = 4.5f, d1 = 0, v1 = 0;
  // A 1 x 1 matrix is its own eigenvalue, with eigenvector 1.
  jacobi(&one, 1, 1, &d1, &v1, nrot);
  EXPECT_EQ(d1, 4.5f);
  EXPECT_EQ(v1, 1.0f);
  EXPECT_EQ(nrot, 0);
}

TEST(Algebra, SortedEigenOfTwoByTwoMatchesNumpyAndKeepsTheMatrix) {
  Mat a(2, 2);
  a(1, 1) = 2; a(1, 2) = 1; a(2, 1) = 1; a(2, 2) = 2;
  const std::vector<float> before = a.a;
  float d[2];
  Mat v(2, 2);
  symmetric_eigen_sorted(a.a.data(), d, v.a.data(), 2, 2);
  // The sorted variant leaves its input unchanged.
  EXPECT_EQ(a.a, before);
  EXPECT_NEAR(d[0], 3.0f, 1e-6);
  EXPECT_NEAR(d[1], 1.0f, 1e-6);
  const float s = 1.0f / std::sqrt(2.0f);
  EXPECT_NEAR(std::fabs(v(1, 1)), s, 1e-6);
  EXPECT_NEAR(v(1, 1), v(2, 1), 1e-6);   // +-(1, 1)/sqrt 2
  EXPECT_NEAR(v(1, 2), -v(2, 2), 1e-6);  // +-(1, -1)/sqrt 2
  const std::vector<double> np = numpy_eigenvalues(a);
  if (np.empty()) GTEST_SKIP() << "numpy not available under /usr/bin/python3";
  ASSERT_EQ(np.size(), 2u);
  // The results are in descending order and numpy's are ascending, so the indices are swapped; the
  // tolerance is relative.
  EXPECT_NEAR(d[0], np[1], 1e-5 * std::fabs(np[1]));
  EXPECT_NEAR(d[1], np[0], 1e-5 * std::fabs(np[0]));
}

TEST(Algebra, JacobiSixBySixIsAnEigenDecompositionAndMatchesNumpy) {
  const Mat a0 = random_symmetric(6, 8, 11);  // leading dimension 8 > order 6
  Mat a = a0;
  Mat v(6, 8, 0.0f);
  float d[6];
  int nrot = 0;
  jacobi(a.a.data(), 6, 8, d, v.a.data(), nrot);
  EXPECT_GT(nrot, 0);
  // Diagonal, lower triangle and the storage rows 7-8 are not changed.
  for (int j = 1; j <= 6; ++j) {
    for (int i = j; i <= 6; ++i) EXPECT_EQ(a(i, j), a0(i, j)) << i << "," << j;
    // Index 6 + (j-1)*8 is storage row 7 of column j, outside the 6 x 6 block, and must still hold
    // 77.
    EXPECT_EQ(a.a[6 + (j - 1) * 8], 77.0f);
  }
  // A v_k = d_k v_k and V orthonormal.
  for (int k = 1; k <= 6; ++k) {
    for (int i = 1; i <= 6; ++i) {
      double s = 0;
      // Sums are taken in double so that only the routine's own float error is measured against
      // 2e-6.
      for (int j = 1; j <= 6; ++j) s += double(a0(i, j)) * v(j, k);
      EXPECT_NEAR(s, d[k - 1] * v(i, k), 2e-6);
    }
    for (int l = 1; l <= 6; ++l) {
      double s = 0;
      for (int i = 1; i <= 6; ++i) s += double(v(i, k)) * v(i, l);
      EXPECT_NEAR(s, k == l ? 1.0 : 0.0, 2e-6);
    }
  }
  // symmetric_eigen restores the upper triangle; the sorted variant sorts.
  Mat b = a0;
  float ds[6];
  symmetric_eigen_sorted(b.a.data(), ds, v.a.data(), 6, 8);
  EXPECT_EQ(b.a, a0.a);
  for (int k = 1; k < 6; ++k) EXPECT_GE(ds[k - 1], ds[k]);

  const std::vector<double> np = numpy_eigenvalues(a0);
  if (np.empty()) GTEST_SKIP() << "numpy not available under /usr/bin/python3";
  ASSERT_EQ(np.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    // numpy's ascending list is read from its end to match the descending order.
    const double want = np[5 - k];
    EXPECT_NEAR(ds[k], want, 1e-5 * std::max(1.0, std::fabs(want))) << k;
  }
}

TEST(Algebra, FailuresAreReportedAndTheRoutinesGoOn) {
  trv_test::init_run_once();
  // No convergence: a NaN never falls below the threshold.
  Mat a(2, 2);
  // With NaN off the diagonal, message 212 reports 100 sweeps and the diagonal is returned as the
  // eigenvalues.
  a(1, 1) = 1; a(2, 2) = 2; a(1, 2) = a(2, 1) = std::nanf("");
  Mat v(2, 2);
  float d[2];
  int nrot = -1;
  trv_test::capture_log();
  jacobi(a.a.data(), 2, 2, d, v.a.data(), nrot);
  std::string log = trv_test::take_log();
  EXPECT_TRUE(trv_test::log_starts_with_message(log, 212, "jacobi", Msg().I(1, 100))) << log;
  EXPECT_EQ(d[0], 1.0f);

  // A row of zeros: message 253 and a finite result.
  Mat z(2, 2);
  // The second row is all zero, so ludcmp logs 253, yet the determinant stays finite and near
  // zero.
  z(1, 1) = 1; z(1, 2) = 2;
  trv_test::capture_log();
  const float det = determinant(z.a.data(), 2, 2);
  log = trv_test::take_log();
  EXPECT_TRUE(trv_test::log_starts_with_message(log, 253, "ludcmp")) << log;
  EXPECT_TRUE(std::isfinite(det));
  EXPECT_LT(std::fabs(det), 1e-18f);
}

TEST(Algebra, SortEigenpairsTakesTheLastOfEqualValues) {
  // Columns hold 10j + i, so row 1 of each column shows its old column number; the tied 2s come
  // out with old column 3 ahead of column 2.
  float d[] = {1, 2, 2};
  Mat v(3, 3);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) v(i, j) = float(10 * j + i);  // column j holds 10j + i
  sort_eigenpairs(d, v.a.data(), 3, 3);
  EXPECT_EQ(d[0], 2.0f);
  EXPECT_EQ(d[1], 2.0f);
  EXPECT_EQ(d[2], 1.0f);
  EXPECT_EQ(v(1, 1), 31.0f);  // old 3
  EXPECT_EQ(v(1, 2), 21.0f);  // old 2
  EXPECT_EQ(v(1, 3), 11.0f);  // old 1
}

TEST(Algebra, LudcmpPivotsOnTheLaterRowOfATieAndSolves) {
  Mat a(2, 2);
  a(1, 1) = 1; a(1, 2) = 0;
  // Both rows have magnitude 1 in column 1 and row 2 is taken as pivot, so indx[0] is 2 and the
  // single interchange makes d -1. Solving x1 = 3 and x1 + x2 = 5 gives x = (3, 2).
  a(2, 1) = 1; a(2, 2) = 1;  // equal figures of merit in column 1
  int indx[2];
  float d = 0;
  Mat lu = a;
  ludcmp(lu.a.data(), 2, 2, indx, d);
  EXPECT_EQ(indx[0], 2);
  EXPECT_EQ(d, -1.0f);
  float b[] = {3, 5};  // x = (3, 2)
  lu_back_substitute(lu.a.data(), 2, 2, indx, b);
  EXPECT_FLOAT_EQ(b[0], 3.0f);
  EXPECT_FLOAT_EQ(b[1], 2.0f);
}

TEST(Algebra, DeterminantAndInverse) {
  Mat p(2, 2);
  p(1, 2) = 1; p(2, 1) = 1;
  EXPECT_EQ(determinant(p.a.data(), 2, 2), -1.0f);
  EXPECT_EQ(p(1, 2), 1.0f);  // unchanged

  Mat s(2, 2);
  // This singular matrix has no zero row, and no message is logged; the determinant is tiny but
  // not exactly 0.
  s(1, 1) = 1; s(1, 2) = 2; s(2, 1) = 2; s(2, 2) = 4;
  trv_test::capture_log();
  const float ds = determinant(s.a.data(), 2, 2);
  EXPECT_EQ(trv_test::take_log(), "");  // no message for a singular matrix
  EXPECT_NE(ds, 0.0f);
  EXPECT_LT(std::fabs(ds), 1e-18f);

  // A random well-conditioned 5 x 5 (diagonally dominant), leading dimensions 7 and 6.
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> u(-1, 1);
  Mat a(5, 7, 0.0f);
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 5; ++i) a(i, j) = u(gen) + (i == j ? 4.0f : 0.0f);
  Mat inv(5, 6, 0.0f);
  const std::vector<float> before = a.a;
  // Input leading dimension 7 and output 6; the input is left unchanged.
  invert_matrix(a.a.data(), inv.a.data(), 5, 7, 6);
  EXPECT_EQ(a.a, before);
  Mat in_place = a;
  invert_matrix_in_place(in_place.a.data(), 5, 7);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) {
      double s1 = 0;
      for (int k = 1; k <= 5; ++k) s1 += double(inv(i, k)) * a(k, j);
      EXPECT_NEAR(s1, i == j ? 1.0 : 0.0, 1e-5);
      EXPECT_NEAR(in_place(i, j), inv(i, j), 1e-6);
    }
  // The product of the LU pivots gives the same determinant as the inverse's.
  EXPECT_NEAR(determinant(a.a.data(), 5, 7) * determinant(inv.a.data(), 5, 6), 1.0, 1e-5);
}

TEST(Algebra, ProductsWithDimensionCheck) {
  // A 2 x 3, B 3 x 2 with leading dimensions 3 and 4.
  float a[] = {1, 4, 0, 2, 5, 0, 3, 6, 0};     // rows (1 2 3), (4 5 6)
  float b[] = {7, 9, 11, 0, 8, 10, 12, 0};     // rows (7 8), (9 10), (11 12)
  float c[4] = {};
  // The arguments are A's rows and columns, B's rows and columns, then the three leading
  // dimensions. C(1,1) = 1*7 + 2*9 + 3*11 = 58, stored column-major as c[0], c[1] = 139, c[2] =
  // 64, c[3] = 154.
  mmult(a, b, c, 2, 3, 3, 2, 3, 4, 2);
  EXPECT_EQ(c[0], 58.0f);
  EXPECT_EQ(c[1], 139.0f);
  EXPECT_EQ(c[2], 64.0f);
  EXPECT_EQ(c[3], 154.0f);

  trv_test::init_run_once();
  trv_test::capture_log();
  // B's row count 2 does not match A's 3 columns, so 254 reports 3 and 2; c[0], 58 from the
  // previous product, reads 0 afterwards.
  mmult(a, b, c, 2, 3, 2, 2, 3, 4, 2);
  const std::string log = trv_test::take_log();
  EXPECT_TRUE(trv_test::log_starts_with_message(log, 254, "mmult", Msg().I(1, 3).I(2, 2)))
      << log;
  EXPECT_EQ(c[0], 0.0f);  // no product

  // mmut2: A = A . B in place (A 2 x 3 in storage wide enough for the result).
  float a2[] = {1, 4, 0, 2, 5, 0, 3, 6, 0};
  // The result goes back into a2 with its leading dimension 3, so C(2,2) = 154 lands at index 1 +
  // 1*3 = 4.
  mmut2(a2, b, 2, 3, 3, 2, 3, 4);
  EXPECT_EQ(a2[0], 58.0f);
  EXPECT_EQ(a2[4], 154.0f);

  // C = A B A^T against the explicit product.
  float bb[] = {1, 2, 0, 2, 3, 1, 0, 1, 4};  // 3 x 3
  float sim[4];
  similarity_transform(a, bb, sim, 2, 3, 3, 3, 3, 3, 2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) s += double(a[i + 3 * k]) * bb[k + 3 * l] * a[j + 3 * l];
      EXPECT_FLOAT_EQ(sim[i + 2 * j], float(s));
    }
}

TEST(Algebra, StructureCopiesAndElementwise) {
  Mat m(5, 5, 7.0f);
  // Only the leading 3 x 3 block is set; the rest of the storage keeps 7.
  identity_matrix(m.a.data(), 3, 5);
  EXPECT_EQ(m(1, 1), 1.0f);
  EXPECT_EQ(m(2, 1), 0.0f);
  EXPECT_EQ(m(4, 1), 7.0f);  // outside the 3 x 3 block
  EXPECT_EQ(m(1, 4), 7.0f);
  EXPECT_EQ(matrix_trace(m.a.data(), 3, 5), 3.0f);
  EXPECT_EQ(matrix_trace(m.a.data(), 0, 5), 0.0f);

  float a[] = {1, 2, 3, 4};  // ((1 3), (2 4))
  float p[4];
  transpose_matrix(a, p, 2, 2, 2, 2);
  EXPECT_EQ(p[1], 3.0f);
  transpose_in_place(a, 2, 2, 2);
  EXPECT_EQ(a[1], 3.0f);
  EXPECT_EQ(a[2], 2.0f);

  float s[] = {3, 4, 0, 0};  // column 1 (3, 4), column 2 zeros
  // Each column is divided by its squared norm: (3, 4) has 25, giving 3/25, and the zero column
  // stays zero.
  scale_columns_inverse_norm2(s, 2, 2);
  EXPECT_FLOAT_EQ(s[0], 3.0f / 25.0f);
  EXPECT_EQ(s[2], 0.0f);

  const float x[] = {1, 2, 3, 4}, y[] = {10, 20, 30, 40};
  float out[4], inpl[4];
  // Resets inpl to x before each in-place operation.
  auto fresh = [&] { for (int i = 0; i < 4; ++i) inpl[i] = x[i]; };
  fresh(); add_scalar_in_place(2, inpl, 2, 2, 2); EXPECT_EQ(inpl[3], 6.0f);
  fresh(); subtract_from_scalar_in_place(2, inpl, 2, 2, 2); EXPECT_EQ(inpl[3], -2.0f);
  fresh(); scale_in_place(2, inpl, 2, 2, 2); EXPECT_EQ(inpl[3], 8.0f);
  fresh(); add_matrix_in_place(inpl, y, 2, 2, 2, 2); EXPECT_EQ(inpl[1], 22.0f);
  fresh(); subtract_matrix_in_place(inpl, y, 2, 2, 2, 2); EXPECT_EQ(inpl[1], -18.0f);
  add_scalar_copy(2, x, out, 2, 2, 2, 2); EXPECT_EQ(out[0], 3.0f);
  subtract_from_scalar_copy(2, x, out, 2, 2, 2, 2); EXPECT_EQ(out[0], 1.0f);
  scale_copy(3, x, out, 2, 2, 2, 2); EXPECT_EQ(out[2], 9.0f);
  matrix_sum(x, y, out, 2, 2, 2, 2, 2); EXPECT_EQ(out[3], 44.0f);
  matrix_difference(x, y, out, 2, 2, 2, 2, 2); EXPECT_EQ(out[3], -36.0f);
  // Only the 2 x 1 block is zeroed; out[2] keeps -27 from the difference just before.
  zero_matrix(out, 2, 1, 2); EXPECT_EQ(out[1], 0.0f); EXPECT_EQ(out[2], -27.0f);
  copy_matrix(y, out, 2, 2, 2, 2); EXPECT_EQ(out[2], 30.0f);
  // The 1 x 2 block of storage with leading dimension 2 skips the second row.
  scale_in_place(0, inpl, 1, 2, 2);
  EXPECT_EQ(inpl[0], 0.0f);
  EXPECT_NE(inpl[1], 0.0f);
  EXPECT_EQ(inpl[2], 0.0f);

  int i1 = 1, i2 = 2;
  swap_ints(i1, i2);
  EXPECT_EQ(i1, 2);
  float r1 = 1.5f, r2 = -2.5f;
  swap_reals(r1, r2);
  EXPECT_EQ(r1, -2.5f);
  int src[] = {4, 5, 6}, dst[] = {0, 0, 0};
  copy_ints(src, dst, 2);
  EXPECT_EQ(dst[1], 5);
  EXPECT_EQ(dst[2], 0);
  std::string sa = "AB", sb = "CDE";
  // Each string takes the other's contents at its own given length: sa is cut to "CD" and sb is
  // padded to "AB ".
  swap_strings(sa, 2, sb, 3);
  EXPECT_EQ(sa, "CD");
  EXPECT_EQ(sb, "AB ");
}
