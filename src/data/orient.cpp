/*
 * Centres a set of atoms and turns it onto its principal axes of inertia, and repairs a rotation
 * matrix to the nearest orthogonal one. orient_model packs the atoms whose x is defined, centres
 * the packed copies, builds their inertia tensor, takes its sorted eigenvectors as the rows of R,
 * passes R through orthog, rotates the copies and writes them back to the indices they came from.
 * orthog logs a table when the determinant is off and then orthogonalises in every case. Matrices
 * are 3 x 3 arrays stored column by column and reached 1-based through at.
 */
#include "data/orient.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "data/algebra.h"
#include "data/geometry.h"
#include "data/scalars.h"
#include "data/stats.h"
#include "data/superpose.h"
#include "shell/formatter.h"
#include "shell/messages.h"

namespace trv {

namespace {

// Element (i, j), both 1..3, of a column-major 3 x 3 matrix: (2, 3) is m[1 + 6] = m[7].
float& at(float* m, int i, int j) { return m[(i - 1) + 3 * (j - 1)]; }

void heading(int unit, std::string_view text) { fmt_write(unit, "(/15x,a/)", {It(text)}); }

}  // namespace

void orthog(int log_unit, float r[9]) {
  const float d = determinant(r, 3, 3);
  // Only the report depends on this test; the orthogonalisation below runs for every matrix.
  if (std::fabs(d - 1.0f) > 1.0e-4f) {
    fmt_write(log_unit, "(//a,f10.5,a/)", {It(std::string_view("Determinant ")), It(d),
                                            It(std::string_view(" for rotation matrix :"))});
    for (int i = 1; i <= 3; ++i)
      fmt_write(log_unit, "(3x,3f8.4)", {It(at(r, i, 1)), It(at(r, i, 2)), It(at(r, i, 3))});
    fmt_write(log_unit, "(a)", {It(std::string_view(""))});
    fmt_write(log_unit, "(1x,a,t20,a,t48,a/)",
              {It(std::string_view("matrix element")), It(std::string_view("sum of squares for row")),
               It(std::string_view("sum of squares for column"))});
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) {
        float row = 0.0f, col = 0.0f;
        for (int k = 1; k <= 3; ++k) {
          row += at(r, i, k) * at(r, i, k);
          col += at(r, k, j) * at(r, k, j);
        }
        // A pair is listed only when both its row and its column miss a unit sum of squares by
        // more than 1e-4.
        if (std::fabs(row - 1.0f) > 1.0e-4f && std::fabs(col - 1.0f) > 1.0e-4f)
          fmt_write(log_unit, "(5x,i2,',',i2,t26,f10.5,t54,f10.5)", {It(i), It(j), It(row), It(col)});
      }
    }
    fmt_write(log_unit, "(/2a)", {It(std::string_view("orthog____E> orthogonality error in rotation matrix")),
                                  It(std::string_view(" - check if serious"))});
  }
  // R := V diag(1/sqrt(lambda)) V^T R with R R^T = V diag(lambda) V^T.
  float m[9], lambda[3], v[9];
  // m = R R^T, summed in double; for an orthogonal R it is the identity, so the repair then
  // changes R only by rounding.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double s = 0.0;
      for (int k = 1; k <= 3; ++k) s += static_cast<double>(at(r, i, k)) * at(r, j, k);
      at(m, i, j) = static_cast<float>(s);
    }
  symmetric_eigen(m, lambda, v, 3, 3);
  float w[9];
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double s = 0.0;
      for (int k = 1; k <= 3; ++k)
        s += static_cast<double>(at(v, i, k)) * at(v, j, k) / std::sqrt(std::max<double>(lambda[k - 1], 1e-12));
      at(w, i, j) = static_cast<float>(s);
    }
  float out[9];
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double s = 0.0;
      for (int k = 1; k <= 3; ++k) s += static_cast<double>(at(w, i, k)) * at(r, k, j);
      at(out, i, j) = static_cast<float>(s);
    }
  // The result is copied into r only after the whole product, because every element of out reads
  // r.
  std::copy(out, out + 9, r);
}

void orient_model(int log_unit, float* x, float* y, float* z, int natm) {
  // The placed atoms, packed; the unplaced ones keep every coordinate.
  std::vector<int> placed;
  // A negative natm reserves nothing and the loop below does not run, so the function returns with
  // nothing changed.
  placed.reserve(static_cast<size_t>(std::max(natm, 0)));
  for (int i = 0; i < natm; ++i)
    if (!is_undefined_real(x[i])) placed.push_back(i);
  if (placed.empty()) return;
  const int n = static_cast<int>(placed.size());
  std::vector<float> px(placed.size()), py(placed.size()), pz(placed.size());
  for (size_t k = 0; k < placed.size(); ++k) {
    px[k] = x[placed[k]];
    py[k] = y[placed[k]];
    pz[k] = z[placed[k]];
  }
  float mx = 0.0f, my = 0.0f, mz = 0.0f;
  // The packed copies are centred here; mx, my, mz receive the centre that message 501 reports.
  center_xyz(px.data(), py.data(), pz.data(), n, mx, my, mz);
  wrtmsg(501, "orient_model", Msg().R(1, mx).R(2, my).R(3, mz));

  float inertia[9];
  inertia_tensor(px.data(), py.data(), pz.data(), n, inertia);
  const bool detail = msglevel_on(2);
  if (detail) {
    heading(log_unit, "Inertia matrix for centered system:");
    for (int i = 1; i <= 3; ++i)
      fmt_write(log_unit, "(15x,i3,3g12.4)", {It(i), It(at(inertia, i, 1)), It(at(inertia, i, 2)), It(at(inertia, i, 3))});
  }
  float a[9], e[3], v[9];
  std::copy(inertia, inertia + 9, a);
  symmetric_eigen_sorted(a, e, v, 3, 3);
  // Sorted eigenvectors may form a reflection (determinant -1); negating the first one makes the
  // frame right-handed and leaves the eigenvalues as they are.
  if (determinant(v, 3, 3) < 0.0f)
    for (int i = 1; i <= 3; ++i) at(v, i, 1) = -at(v, i, 1);
  if (detail) {
    heading(log_unit, "Eigenvectors and eigenvalues for the righthanded CS:");
    for (int k = 1; k <= 3; ++k)
      fmt_write(log_unit, "(15x,i3,3g12.4,4x,g12.4)",
                {It(k), It(at(v, 1, k)), It(at(v, 2, k)), It(at(v, 3, k)), It(e[k - 1])});
  }
  float r[9];
  for (int k = 1; k <= 3; ++k)
    for (int j = 1; j <= 3; ++j) at(r, k, j) = at(v, j, k);  // row k = eigenvector k
  // Removes the rounding left in the eigenvectors, so the rotation neither scales nor shears the
  // coordinates.
  orthog(log_unit, r);
  if (detail) {
    heading(log_unit, "ROTATION_MATRIX (pre-multiply) =");
    for (int i = 1; i <= 3; ++i) fmt_write(log_unit, "(18x,3g12.4)", {It(at(r, i, 1)), It(at(r, i, 2)), It(at(r, i, 3))});
  }
  rotate_xyz(px.data(), py.data(), pz.data(), n, r);
  // Rotated copies go back to their original indices; unplaced atoms keep all three coordinates.
  for (size_t k = 0; k < placed.size(); ++k) {
    x[placed[k]] = px[k];
    y[placed[k]] = py[k];
    z[placed[k]] = pz[k];
  }
}

}  // namespace trv
