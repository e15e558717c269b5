// Dense matrix algebra.
#include "data/algebra.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "shell/messages.h"

namespace trv {

namespace {

// A leading dimension below 1 becomes 0, which makes at() address column 1 for every j.
inline int ld_of(int ld) { return ld < 1 ? 0 : ld; }

// Element (i, j), 1-based, of column-major storage with leading dimension ld.
inline float& at(float* a, int ld, int i, int j) {
  // The offset is computed in long: element (2, 3) with ld 4 is at 1 + 2*4 = 9.
  return a[static_cast<long>(i - 1) + static_cast<long>(j - 1) * ld];
}
inline float at(const float* a, int ld, int i, int j) {
  return a[static_cast<long>(i - 1) + static_cast<long>(j - 1) * ld];
}

// Cuts or blank-pads s to len characters: "abc" with 5 gives "abc  ", with 2 gives "ab"; a
// negative len gives "".
inline std::string fit_length(const std::string& s, int len) {
  const size_t l = len > 0 ? static_cast<size_t>(len) : 0;
  std::string r = s.substr(0, std::min(s.size(), l));
  r.resize(l, ' ');
  return r;
}

// Sweeps jacobi runs before it gives up with message 212.
constexpr int MAX_SWEEPS = 100;

}  // namespace

// ---------------------------------------------------------------------------
// Symmetric eigenproblem

void jacobi(float* a, int n, int np, float* d, float* v, int& nrot) {
  const int ld = ld_of(np);
  // v starts as the identity; each rotation is applied to its columns, so they end as the
  // eigenvectors.
  for (int q = 1; q <= n; ++q)
    for (int p = 1; p <= n; ++p) at(v, ld, p, q) = (p == q) ? 1.0f : 0.0f;
  // b holds the diagonal as it stood at the start of the sweep and z the shifts made during it,
  // both in double.
  std::vector<double> b(n > 0 ? n : 0), z(n > 0 ? n : 0);
  for (int p = 1; p <= n; ++p) {
    b[p - 1] = at(a, ld, p, p);
    d[p - 1] = at(a, ld, p, p);
    z[p - 1] = 0.0;
  }
  nrot = 0;
  // With fewer than two rows there is nothing off the diagonal: d is already the result and nrot
  // stays 0.
  if (n < 2) return;

  for (int sweep = 1; sweep <= MAX_SWEEPS; ++sweep) {
    double sm = 0.0;
    // Only the strict upper triangle is read and rotated; the lower triangle keeps the input
    // values.
    for (int p = 1; p <= n - 1; ++p)
      for (int q = p + 1; q <= n; ++q) sm += std::fabs(at(a, ld, p, q));
    // Convergence is exact: every upper off-diagonal element is zero.
    if (sm == 0.0) return;
    // The first three sweeps skip small elements: n 3 with sm 0.9 gives a threshold of 0.2*0.9/9 =
    // 0.02; later sweeps use 0.
    const double tresh = sweep < 4 ? 0.2 * sm / (static_cast<double>(n) * n) : 0.0;

    for (int p = 1; p <= n - 1; ++p) {
      for (int q = p + 1; q <= n; ++q) {
        const double apq = at(a, ld, p, q);
        const double g = 100.0 * std::fabs(apq);
        const double adp = std::fabs(static_cast<double>(d[p - 1]));
        const double adq = std::fabs(static_cast<double>(d[q - 1]));
        // After sweep 4, an element too small to change either diagonal value when added at 100
        // times its size is zeroed without a rotation.
        if (sweep > 4 && adp + g == adp && adq + g == adq) {
          at(a, ld, p, q) = 0.0f;
        } else if (std::fabs(apq) > tresh) {
          double h = static_cast<double>(d[q - 1]) - d[p - 1];
          double t;
          // When h dwarfs apq, t = apq/h avoids squaring a huge theta.
          if (std::fabs(h) + g == std::fabs(h)) {
            t = apq / h;
          } else {
            // t is the smaller-magnitude root of t^2 + 2*theta*t - 1 = 0, so |t| <= 1.
            const double theta = 0.5 * h / apq;
            t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
            if (theta < 0.0) t = -t;
          }
          // c and s are the rotation's cosine and sine; tau = s/(1+c) lets rotate add small
          // corrections instead of rebuilding each value.
          const double c = 1.0 / std::sqrt(1.0 + t * t);
          const double s = t * c;
          const double tau = s / (1.0 + c);
          h = t * apq;
          z[p - 1] -= h;
          z[q - 1] += h;
          // d moves at once so later pairs in the same sweep see the new diagonal; z keeps the
          // running total.
          d[p - 1] = static_cast<float>(d[p - 1] - h);
          d[q - 1] = static_cast<float>(d[q - 1] + h);
          at(a, ld, p, q) = 0.0f;
          auto rotate = [s, tau](float& e1, float& e2) {
            const double gg = e1, hh = e2;
            e1 = static_cast<float>(gg - s * (hh + gg * tau));
            e2 = static_cast<float>(hh + s * (gg - hh * tau));
          };
          // Together the three loops cover each upper-triangle element in row or column p or q,
          // choosing (row, column) order by where j falls against p and q.
          for (int j = 1; j <= p - 1; ++j) rotate(at(a, ld, j, p), at(a, ld, j, q));
          for (int j = p + 1; j <= q - 1; ++j) rotate(at(a, ld, p, j), at(a, ld, j, q));
          for (int j = q + 1; j <= n; ++j) rotate(at(a, ld, p, j), at(a, ld, q, j));
          for (int j = 1; j <= n; ++j) rotate(at(v, ld, j, p), at(v, ld, j, q));
          ++nrot;
        }
      }
    }
    // At the end of each sweep d is rebuilt from b plus the summed shifts, to limit the rounding
    // that the per-rotation updates pick up.
    for (int p = 0; p < n; ++p) {
      b[p] += z[p];
      d[p] = static_cast<float>(b[p]);
      z[p] = 0.0;
    }
  }
  // Reached only when MAX_SWEEPS sweeps end with some off-diagonal element still nonzero; d and v
  // stay as the last sweep left them.
  wrtmsg(212, "jacobi", Msg().I(1, MAX_SWEEPS));
}

void symmetric_eigen(float* a, float* d, float* v, int n, int np) {
  int nrot = 0;
  jacobi(a, n, np, d, v, nrot);
  const int ld = ld_of(np);
  // jacobi altered the upper triangle only, so copying the untouched lower triangle over it
  // restores a symmetric input.
  for (int j = 2; j <= n; ++j)
    for (int i = 1; i < j; ++i) at(a, ld, i, j) = at(a, ld, j, i);
}

void symmetric_eigen_sorted(float* a, float* d, float* v, int n, int np) {
  symmetric_eigen(a, d, v, n, np);
  sort_eigenpairs(d, v, n, np);
}

// Selection sort into descending order; >= takes the last of equal maxima. d (1, 3, 2) becomes (3,
// 1, 2) and then (3, 2, 1), with the columns of v swapped alongside.
void sort_eigenpairs(float* d, float* v, int n, int np) {
  const int ld = ld_of(np);
  for (int i = 1; i <= n - 1; ++i) {
    int k = i;
    float p = d[i - 1];
    for (int j = i + 1; j <= n; ++j) {
      if (d[j - 1] >= p) {
        k = j;
        p = d[j - 1];
      }
    }
    if (k != i) {
      d[k - 1] = d[i - 1];
      d[i - 1] = p;
      for (int j = 1; j <= n; ++j) std::swap(at(v, ld, j, i), at(v, ld, j, k));
    }
  }
}

// ---------------------------------------------------------------------------
// LU decomposition

void ludcmp(float* a, int n, int np, int* indx, float& d) {
  const int ld = ld_of(np);
  // d ends as +1 or -1, flipped at each row exchange.
  d = 1.0f;
  // An empty matrix is reported as message 253 and nothing is decomposed.
  if (n < 1) {
    wrtmsg(253, "ludcmp");
    return;
  }
  std::vector<double> scale(n);
  // Each row's scale is the reciprocal of its largest absolute element, so pivots are chosen by
  // size relative to their own row.
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) big = std::max(big, static_cast<double>(std::fabs(at(a, ld, i, j))));
    if (big == 0.0) {
      wrtmsg(253, "ludcmp");
      // A zero row has merit 0 in every column, so it is picked only when nothing larger exists,
      // and the decomposition goes on.
      scale[i - 1] = 0.0;  // a row of zeros: no meaningful scale
    } else {
      scale[i - 1] = 1.0 / big;
    }
  }
  for (int j = 1; j <= n; ++j) {
    // Crout order: the U part of column j, above the diagonal, comes first.
    for (int i = 1; i < j; ++i) {
      double sum = at(a, ld, i, j);
      for (int k = 1; k < i; ++k) sum -= static_cast<double>(at(a, ld, i, k)) * at(a, ld, k, j);
      at(a, ld, i, j) = static_cast<float>(sum);
    }
    double best = 0.0;
    int imax = j;
    // Then the rest of column j, searched for the pivot with the largest scaled magnitude.
    for (int i = j; i <= n; ++i) {
      double sum = at(a, ld, i, j);
      for (int k = 1; k < j; ++k) sum -= static_cast<double>(at(a, ld, i, k)) * at(a, ld, k, j);
      at(a, ld, i, j) = static_cast<float>(sum);
      const double merit = scale[i - 1] * std::fabs(at(a, ld, i, j));
      if (merit >= best) {  // among equal figures the last row wins
        best = merit;
        imax = i;
      }
    }
    if (imax != j) {
      // Whole rows are swapped; row j's scale moves to the slot of imax, since j's own slot is not
      // read again.
      for (int k = 1; k <= n; ++k) std::swap(at(a, ld, imax, k), at(a, ld, j, k));
      d = -d;
      scale[imax - 1] = scale[j - 1];
    }
    // indx keeps each step's pivot row for lu_back_substitute to replay in the same order.
    indx[j - 1] = imax;
    // A zero pivot becomes 1e-20 so the division goes on; a singular matrix then gives very large
    // values rather than a stop.
    if (at(a, ld, j, j) == 0.0f) at(a, ld, j, j) = 1e-20f;
    if (j < n) {
      const double dum = 1.0 / at(a, ld, j, j);
      // L's part is divided by the pivot; its unit diagonal is implied, not stored.
      for (int i = j + 1; i <= n; ++i) at(a, ld, i, j) = static_cast<float>(at(a, ld, i, j) * dum);
    }
  }
}

void lu_back_substitute(const float* a, int n, int np, const int* indx, float* b) {
  const int ld = ld_of(np);
  // first marks the first nonzero entry after permutation: for b = (0, 0, 5) it becomes 3, and the
  // earlier rows are skipped in the sums.
  int first = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = indx[i - 1];
    double sum = b[ip - 1];
    // Applies the row exchanges from indx as each element is used.
    b[ip - 1] = b[i - 1];
    if (first != 0) {
      for (int k = first; k <= i - 1; ++k) sum -= static_cast<double>(at(a, ld, i, k)) * b[k - 1];
    } else if (sum != 0.0) {
      first = i;
    }
    b[i - 1] = static_cast<float>(sum);
  }
  // Back substitution through U.
  for (int i = n; i >= 1; --i) {
    double sum = b[i - 1];
    for (int k = i + 1; k <= n; ++k) sum -= static_cast<double>(at(a, ld, i, k)) * b[k - 1];
    b[i - 1] = static_cast<float>(sum * (1.0 / at(a, ld, i, i)));
  }
}

namespace {

// Inverse of the LU form lu (leading dimension ldl) into out (leading dimension ldo).
void inverse_from_lu(const float* lu, int n, int ldl, const int* indx, float* out, int ldo) {
  // Each column of the inverse solves the system for one unit vector.
  std::vector<float> col(n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) col[i - 1] = (i == j) ? 1.0f : 0.0f;
    lu_back_substitute(lu, n, ldl, indx, col.data());
    for (int i = 1; i <= n; ++i) at(out, ldo, i, j) = col[i - 1];
  }
}

}  // namespace

void invert_matrix_in_place(float* a, int n, int np) {
  const int ld = ld_of(np);
  std::vector<int> indx(n > 0 ? n : 0);
  float d = 1.0f;
  // a is overwritten by its LU form and then by the inverse; with n < 1 ludcmp reports and the
  // return below leaves a alone.
  ludcmp(a, n, np, indx.data(), d);
  if (n < 1) return;
  std::vector<float> inv(static_cast<size_t>(n) * n);
  inverse_from_lu(a, n, np, indx.data(), inv.data(), n);
  // The compact inverse, leading dimension n, is copied back with a's own leading dimension.
  copy_matrix(inv.data(), a, n, n, n, ld);
}

void invert_matrix(const float* a, float* b, int n, int lda, int ldb) {
  if (n < 1) {
    wrtmsg(253, "ludcmp");
    return;
  }
  // a is left untouched: a compact copy with leading dimension n is decomposed instead.
  std::vector<float> lu(static_cast<size_t>(n) * n);
  copy_matrix(a, lu.data(), n, n, lda, n);
  std::vector<int> indx(n);
  float d = 1.0f;
  ludcmp(lu.data(), n, n, indx.data(), d);
  inverse_from_lu(lu.data(), n, n, indx.data(), b, ld_of(ldb));
}

// Product of U's diagonal times the exchange sign: [[0,1],[1,0]] swaps rows once, giving U the
// identity with d -1, so the determinant is -1.
float determinant(const float* a, int n, int np) {
  if (n < 1) {
    wrtmsg(253, "ludcmp");
    // An empty matrix gives 1 after message 253.
    return 1.0f;
  }
  std::vector<float> lu(static_cast<size_t>(n) * n);
  copy_matrix(a, lu.data(), n, n, np, n);
  std::vector<int> indx(n);
  float d = 1.0f;
  ludcmp(lu.data(), n, n, indx.data(), d);
  double det = d;
  for (int i = 1; i <= n; ++i) det *= at(lu.data(), n, i, i);
  return static_cast<float>(det);
}

// ---------------------------------------------------------------------------
// Products

void mmult(const float* a, const float* b, float* c, int l, int m, int m2, int n, int lda, int ldb,
           int ldc) {
  const int la = ld_of(lda), lb = ld_of(ldb), lc = ld_of(ldc);
  // C = A(l by m) times B(m2 by n); when m and m2 differ, message 254 is written and C is zeroed.
  if (m != m2) {
    wrtmsg(254, "mmult", Msg().I(1, m).I(2, m2));
    zero_matrix(c, l, n, ldc);  // the product has no value
    return;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= l; ++i) {
      double s = 0.0;
      // Each dot product is summed in double.
      for (int k = 1; k <= m; ++k) s += static_cast<double>(at(a, la, i, k)) * at(b, lb, k, j);
      at(c, lc, i, j) = static_cast<float>(s);
    }
  }
}

// Replaces A with A times B; A is copied first because its elements are overwritten while still
// being read, and A's storage must hold l by n.
void mmut2(float* a, const float* b, int l, int m, int m2, int n, int lda, int ldb) {
  const int la = ld_of(lda), lb = ld_of(ldb);
  if (m != m2) {
    wrtmsg(254, "mmut2", Msg().I(1, m).I(2, m2));
    return;  // A is left as it was
  }
  if (l < 1) return;
  const int mm = m > 0 ? m : 0;
  // The copy keeps at least one column so it is never empty when m <= 0.
  std::vector<float> copy(static_cast<size_t>(l) * (mm > 0 ? mm : 1));
  copy_matrix(a, copy.data(), l, mm, lda, l);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= l; ++i) {
      double s = 0.0;
      for (int k = 1; k <= mm; ++k) s += static_cast<double>(at(copy.data(), l, i, k)) * at(b, lb, k, j);
      at(a, la, i, j) = static_cast<float>(s);
    }
  }
}

// Forms C = A B A^T: A^T first, then B A^T, which mmult checks for r equal to m, then A (B A^T),
// which it checks for m equal to q; C is n by n.
void similarity_transform(const float* a, const float* b, float* c, int n, int m, int q, int r,
                          int lda, int ldb, int ldc) {
  const int nn = n > 0 ? n : 0, mm = m > 0 ? m : 0, qq = q > 0 ? q : 0;
  // Leading dimensions are kept at least 1 for empty sizes.
  std::vector<float> at_(static_cast<size_t>(std::max(mm, 1)) * std::max(nn, 1));
  transpose_matrix(a, at_.data(), nn, mm, lda, std::max(mm, 1));
  std::vector<float> bat(static_cast<size_t>(std::max(qq, 1)) * std::max(nn, 1));
  mmult(b, at_.data(), bat.data(), q, r, m, n, ldb, std::max(mm, 1), std::max(qq, 1));
  mmult(a, bat.data(), c, n, m, q, n, lda, std::max(qq, 1), ldc);
}

// ---------------------------------------------------------------------------
// Structure and copies

void transpose_matrix(const float* a, float* p, int m, int n, int lda, int ldp) {
  const int la = ld_of(lda), lp = ld_of(ldp);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(p, lp, j, i) = at(a, la, i, j);
}

void transpose_in_place(float* a, int n, int nc, int lda) {
  const int la = ld_of(lda);
  // Swaps (i, j) with (j, i) for i < n and i < j <= nc; n = nc = 3 swaps (1,2), (1,3) and (2,3).
  for (int i = 1; i <= n - 1; ++i)
    for (int j = i + 1; j <= nc; ++j) std::swap(at(a, la, i, j), at(a, la, j, i));
}

void identity_matrix(float* a, int n, int lda) {
  const int la = ld_of(lda);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) at(a, la, i, j) = (i == j) ? 1.0f : 0.0f;
}

void zero_matrix(float* a, int m, int n, int lda) {
  const int la = ld_of(lda);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(a, la, i, j) = 0.0f;
}

void copy_matrix(const float* a, float* b, int m, int n, int lda, int ldb) {
  const int la = ld_of(lda), lb = ld_of(ldb);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(b, lb, i, j) = at(a, la, i, j);
}

float matrix_trace(const float* a, int n, int lda) {
  const int la = ld_of(lda);
  double s = 0.0;
  // The trace is summed in double.
  for (int i = 1; i <= n; ++i) s += at(a, la, i, i);
  return static_cast<float>(s);
}

// Divides each column by its squared length, not its length: column (3, 4) has 25 and becomes
// (0.12, 0.16).
void scale_columns_inverse_norm2(float* a, int n, int lda) {
  const int la = ld_of(lda);
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    for (int i = 1; i <= n; ++i) s += static_cast<double>(at(a, la, i, j)) * at(a, la, i, j);
    if (s == 0.0) continue;  // a column of zeros has no scale
    const double f = 1.0 / s;
    for (int i = 1; i <= n; ++i) at(a, la, i, j) = static_cast<float>(at(a, la, i, j) * f);
  }
}

void copy_ints(const int* src, int* dst, int n) {
  // n <= 0 copies nothing.
  for (int i = 0; i < n; ++i) dst[i] = src[i];
}

// ---------------------------------------------------------------------------
// Element-wise operations

void add_scalar_in_place(float x, float* a, int m, int n, int lda) {
  const int la = ld_of(lda);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(a, la, i, j) = x + at(a, la, i, j);
}

void subtract_from_scalar_in_place(float x, float* a, int m, int n, int lda) {
  const int la = ld_of(lda);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(a, la, i, j) = x - at(a, la, i, j);
}

void scale_in_place(float x, float* a, int m, int n, int lda) {
  const int la = ld_of(lda);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(a, la, i, j) = x * at(a, la, i, j);
}

void add_matrix_in_place(float* a, const float* b, int m, int n, int lda, int ldb) {
  const int la = ld_of(lda), lb = ld_of(ldb);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(a, la, i, j) = at(a, la, i, j) + at(b, lb, i, j);
}

void subtract_matrix_in_place(float* a, const float* b, int m, int n, int lda, int ldb) {
  const int la = ld_of(lda), lb = ld_of(ldb);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(a, la, i, j) = at(a, la, i, j) - at(b, lb, i, j);
}

void add_scalar_copy(float x, const float* a, float* b, int m, int n, int lda, int ldb) {
  const int la = ld_of(lda), lb = ld_of(ldb);
  // Writes x + a into B, leaving A unchanged.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(b, lb, i, j) = x + at(a, la, i, j);
}

void subtract_from_scalar_copy(float x, const float* a, float* b, int m, int n, int lda, int ldb) {
  const int la = ld_of(lda), lb = ld_of(ldb);
  // Writes x - a into B.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(b, lb, i, j) = x - at(a, la, i, j);
}

void scale_copy(float x, const float* a, float* b, int m, int n, int lda, int ldb) {
  const int la = ld_of(lda), lb = ld_of(ldb);
  // Writes x times a into B.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(b, lb, i, j) = x * at(a, la, i, j);
}

void matrix_sum(const float* a, const float* b, float* c, int m, int n, int lda, int ldb, int ldc) {
  const int la = ld_of(lda), lb = ld_of(ldb), lc = ld_of(ldc);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(c, lc, i, j) = at(a, la, i, j) + at(b, lb, i, j);
}

void matrix_difference(const float* a, const float* b, float* c, int m, int n, int lda, int ldb,
                       int ldc) {
  const int la = ld_of(lda), lb = ld_of(ldb), lc = ld_of(ldc);
  // C = A - B over m by n elements.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) at(c, lc, i, j) = at(a, la, i, j) - at(b, lb, i, j);
}

// ---------------------------------------------------------------------------
// Exchanges

void swap_ints(int& i, int& j) { std::swap(i, j); }
void swap_reals(float& x, float& y) { std::swap(x, y); }

// Each string takes the other's text fitted to its own length; s is saved first because it is
// overwritten before t is set. s "ab" (2) and t "xyz" (3) give "xy" and "ab ".
void swap_strings(std::string& s, int ls, std::string& t, int lt) {
  const std::string old_s = s;
  s = fit_length(t, ls);
  t = fit_length(old_s, lt);
}

}  // namespace trv
