/*
 * Reads a labelled square distance matrix and places its points in m dimensions. The squared
 * distances are double-centred into a symmetric matrix whose sorted eigenvalues and eigenvectors
 * give the coordinates: component k of a point is the square root of eigenvalue k times the
 * point's entry in eigenvector k. The log gets the eigenvalues with their fractions of the
 * variance, the coordinates, the eigenvectors, the original distances, the distances recomputed
 * from the coordinates, and their difference. The coordinates also go to a columned file. All
 * matrices are column-major, 1-based through `at`.
 */
#include "aligncmds/principal_components.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "aligncmds/distance_matrix_file.h"
#include "data/algebra.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Eigenvalues at or below this give a zero coordinate, which keeps sqrt away from negative or
// rounding-sized values.
constexpr float MIN_EIGENVALUE = 1e-8f;

// 1-based, column-major index with leading dimension ld; e.g. at(2, 3, 4) = 1 + 4 * 2 = 9.
size_t at(int i, int k, int ld) { return static_cast<size_t>(i - 1) + static_cast<size_t>(ld) * static_cast<size_t>(k - 1); }

// A format whose repeated group covers all n items of a row (one record at
// any n).
std::string row_format(std::string_view head, int n, std::string_view item) {
  // E.g. row_format("i4,", 5, "f8.3") gives "(i4,5f8.3)"; an n below 1 is written as 1.
  return "(" + std::string(head) + std::to_string(std::max(n, 1)) + std::string(item) + ")";
}

// A file name with its leading and trailing blanks removed.
std::string_view bare(std::string_view s) { return trim(lstrip(s)); }

// The column numbers line and the rows of an n x n matrix.
void write_matrix(int unit, int n, const float* a, int ld) {
  std::vector<int> cols(static_cast<size_t>(n));
  for (int j = 1; j <= n; ++j) cols[static_cast<size_t>(j - 1)] = j;
  fmt_write(unit, row_format("4x,", n, "i8"), {It(std::span<const int>(cols))});
  const std::string f = row_format("i4,", n, "f8.3");
  std::vector<float> row(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) row[static_cast<size_t>(j - 1)] = a[at(i, j, ld)];
    fmt_write(unit, f, {It(i), It(std::span<const float>(row))});
  }
}

}  // namespace

// When `expected` is positive it fixes n; a file with more entries gets message 614, and only its
// first n rows and labels are used. A file with fewer gets 614 and 761 and returns 1, as does a
// failed read. The result is packed with ld = n.
int rddist(int unit, std::string_view file_name, std::vector<float>& dist, int expected, int& n, int& ld,
           std::vector<std::string>& labls) {
  DistanceMatrixFile m;
  if (read_distance_matrix(unit, file_name, "rddist", m) != 0) return 1;
  n = expected > 0 ? expected : m.n;
  if (m.n != n) {
    wrtmsg(614, "rddist", Msg().I(1, n).I(2, m.n));
    if (m.n < n) {
      wrtmsg(761, "rddist", Msg().S(1, trim(file_name)).I(1, m.n + 2).S(2, "missing row"));
      return 1;
    }
  }
  ld = n;
  dist.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0f);
  labls.assign(m.labels.begin(), m.labels.begin() + n);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= n; ++k) dist[at(i, k, ld)] = m.value(i, k);
  return 0;
}

// The sum s covers only the strict lower triangle, so for a symmetric matrix with a zero diagonal,
// `grand` is half the mean squared distance. d_i + d_j then equals the row-mean squares of i and j
// minus the full grand mean, and g is the double-centred matrix. Example: n = 2 at distance 2
// gives s = 4, grand = 1, d = (1, 1) and g = [[1, -1], [-1, 1]]; the eigenvalues are 2 and 0, and
// the coordinates are ±1, which recreates the distance 2.
void double_centre(const float* dist, int n, int ld, float* d, float* g) {
  // An empty matrix leaves d and g untouched.
  if (n <= 0) return;
  double s = 0.0;
  for (int k = 1; k <= n; ++k)
    for (int i = k + 1; i <= n; ++i) {
      const double x = dist[at(i, k, ld)];
      s += x * x;
    }
  const double grand = 1.0 / (static_cast<double>(n) * n) * s;
  for (int i = 1; i <= n; ++i) {
    double r = 0.0;
    for (int k = 1; k <= n; ++k) {
      const double x = dist[at(i, k, ld)];
      r += x * x;
    }
    d[i - 1] = static_cast<float>(1.0 / n * r - grand);
  }
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      const float x = dist[at(i, j, ld)];
      g[at(i, j, ld)] = 0.5f * (d[i - 1] + d[j - 1] - x * x);
    }
}

// Euclidean distances between the columns of the m x n coordinate array, whose leading dimension
// is m.
void recreate_distances(const float* cartes, float* dcomp, int n, int m, int ld) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      double s = 0.0;
      for (int k = 1; k <= m; ++k) {
        const double dx = static_cast<double>(cartes[at(k, i, m)]) - cartes[at(k, j, m)];
        s += dx * dx;
      }
      dcomp[at(i, j, ld)] = static_cast<float>(std::sqrt(s));
    }
}

// Returns 1 when the distance file cannot be read, and also when the coordinate file cannot be
// opened or closed; in that last case the log report is still written in full.
int principal_components(int in_unit, int log_unit, int out_unit, std::string_view dist_file,
                         std::string_view coord_file, int m) {
  std::vector<float> dist;
  std::vector<std::string> labls;
  int n = 0, ld = 0;
  if (rddist(in_unit, dist_file, dist, 0, n, ld, labls) != 0) return 1;
  // No more dimensions than points.
  m = std::clamp(m, 1, n);
  const size_t N = static_cast<size_t>(n);
  std::vector<float> d(N), g(N * N), eval(N), evec(N * N), cumul(N), cartes(static_cast<size_t>(m) * N), dcomp(N * N);

  double_centre(dist.data(), n, ld, d.data(), g.data());
  symmetric_eigen_sorted(g.data(), eval.data(), evec.data(), n, n);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= m; ++k)
      cartes[at(k, i, m)] = eval[static_cast<size_t>(k - 1)] > MIN_EIGENVALUE
                                ? std::sqrt(eval[static_cast<size_t>(k - 1)]) * evec[at(i, k, n)]
                                : 0.0f;

  const std::string dname(bare(dist_file)), cname(bare(coord_file));
  fmt_write(log_unit, "(/a//2a/2a/a,i6//)",
            {It(std::string_view("princ___> Principal components clustering")),
             It(std::string_view("          Input distance file    : ")), It(dname),
             It(std::string_view("          Output coordinates file: ")), It(cname),
             It(std::string_view("          Reduced number of dimensions         : ")), It(m)});
  // The total includes every eigenvalue, negative ones too, so the fractions and their running sum
  // are taken relative to that total.
  float total = 0.0f;
  for (int i = 1; i <= n; ++i) total += eval[static_cast<size_t>(i - 1)];
  // All distances 0: no variance to share out; every fraction is 0.
  const float scale = total != 0.0f ? 1.0f / total : 0.0f;
  float run = 0.0f;
  for (int i = 1; i <= n; ++i) {
    run += eval[static_cast<size_t>(i - 1)];
    cumul[static_cast<size_t>(i - 1)] = scale * run;
  }
  fmt_write(log_unit, "(a4,3(a18))",
            {It(std::string_view("#")), It(std::string_view("Eigenvalue")), It(std::string_view("Fract.of variance")),
             It(std::string_view("Cumul.fract.var."))});
  for (int i = 1; i <= n; ++i) {
    const float e = eval[static_cast<size_t>(i - 1)];
    const float frac = scale * e;
    fmt_write(log_unit, "(i4, f18.6, 2f18.6)", {It(i), It(e), It(frac), It(cumul[static_cast<size_t>(i - 1)])});
  }
  fmt_write(log_unit, "(//a)", {It(std::string_view("Cartesian coords in the lower dimensional space:"))});

  int status = 0;
  const bool file_open = open_output(out_unit, cname) == 0;
  if (file_open)
    fmt_write(out_unit, "(a/a)", {It(std::string_view("#COLUMNS N S N N")), It(std::string_view("#  # LABEL         COORDINATES"))});
  // Each row holds the point number, its label quoted and padded to DISTANCE_LABEL_LEN characters,
  // and its m coordinates.
  const std::string pf = row_format("i4, 1x, a1,a10, a1,1x, ", m, "f10.4");
  const std::string_view quote("'");
  for (int i = 1; i <= n; ++i) {
    const std::span<const float> xyz(&cartes[at(1, i, m)], static_cast<size_t>(m));
    const std::string& lab = labls[static_cast<size_t>(i - 1)];
    fmt_write(log_unit, pf, {It(i), It(quote), It(lab, DISTANCE_LABEL_LEN), It(quote), It(xyz)});
    if (file_open) fmt_write(out_unit, pf, {It(i), It(quote), It(lab, DISTANCE_LABEL_LEN), It(quote), It(xyz)});
  }
  if (!file_open || close_output(out_unit) != 0) status = 1;

  fmt_write(log_unit, "(//a)", {It(std::string_view("Eigenvalue, normalized eigenvectors (columns): "))});
  const std::string ef = row_format("i4,f15.4,", n, "f8.4");
  std::vector<float> row(N);
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= n; ++k) row[static_cast<size_t>(k - 1)] = evec[at(i, k, n)];
    fmt_write(log_unit, ef, {It(i), It(eval[static_cast<size_t>(i - 1)]), It(std::span<const float>(row))});
  }
  fmt_write(log_unit, "(//a)", {It(std::string_view("Original distance matrix: "))});
  write_matrix(log_unit, n, dist.data(), ld);
  fmt_write(log_unit, "(/a)", {It(std::string_view("Distance matrix recreated from the lower dim.space:"))});
  recreate_distances(cartes.data(), dcomp.data(), n, m, ld);
  write_matrix(log_unit, n, dcomp.data(), ld);
  fmt_write(log_unit, "(/a)", {It(std::string_view("Difference between the two matrices:"))});
  std::vector<float> diff(N * N);
  // Both matrices use ld = n, so subtracting element by element over the n * n values gives
  // recreated minus original for each pair.
  for (size_t k = 0; k < N * N; ++k) diff[k] = dcomp[k] - dist[k];
  write_matrix(log_unit, n, diff.data(), ld);
  return status;
}

}  // namespace trv
