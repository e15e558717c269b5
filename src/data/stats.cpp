// Statistics, distances and RMS deviations.
#include "data/stats.h"

#include <cmath>
#include <cstdint>

#include "shell/messages.h"
#include "shell/run.h"
#include "shell/units.h"
#include "data/scalars.h"

namespace trv {

namespace {

// Squares in double; every sum below accumulates in double and is rounded to float once, at the
// end.
inline double sq(double v) { return v * v; }

// sqrt(s / d) with the reciprocal of the divisor; 0.0 when d is 0.
inline float rms_of_sum(double s, int d) {
  // A divisor of 0 or less gives 0.0 instead of a division; s 8 over d 2 gives sqrt(4) = 2.
  if (d <= 0) return 0.0f;
  return static_cast<float>(std::sqrt(s * (1.0 / d)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Means and spreads

float mean_value(const float* v, int n) {
  // n of 0 or less gives 0.0.
  if (n <= 0) return 0.0f;
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += v[i];
  return static_cast<float>(s * (1.0 / n));
}

// Population spread in two passes, the mean first, the squared deviations divided by n, not n - 1:
// {1, 3} has mean 2, squares 1 + 1 = 2, and 2 / 2 gives 1.
float standard_deviation(const float* v, int n) {
  if (n <= 0) return 0.0f;
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += v[i];
  const double m = s * (1.0 / n);
  double ss = 0.0;
  for (int i = 0; i < n; ++i) ss += sq(v[i] - m);
  return static_cast<float>(std::sqrt(ss * (1.0 / n)));
}

float standard_error_of_mean(const float* v, int n) {
  if (n <= 0) return 0.0f;
  // Built on the population spread above, so {1, 3} gives 1 / sqrt(2), about 0.707.
  return static_cast<float>(standard_deviation(v, n) / std::sqrt(static_cast<double>(n)));
}

// ---------------------------------------------------------------------------
// Centroids and centring

void centroid_xyz(const float* x, const float* y, const float* z, int n, float c[3]) {
  // n of 0 or less gives the origin, through mean_value.
  c[0] = mean_value(x, n);
  c[1] = mean_value(y, n);
  c[2] = mean_value(z, n);
}

// p holds n points as interleaved x, y, z triples, 3n floats in all.
void mean_vector(const float* p, int n, float c[3]) {
  if (n <= 0) {
    c[0] = c[1] = c[2] = 0.0f;
    return;
  }
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
  for (int i = 0; i < n; ++i) {
    s0 += p[3 * i];
    s1 += p[3 * i + 1];
    s2 += p[3 * i + 2];
  }
  const double r = 1.0 / n;
  c[0] = static_cast<float>(s0 * r);
  c[1] = static_cast<float>(s1 * r);
  c[2] = static_cast<float>(s2 * r);
}

void centroid_of_list(const float* x, const float* y, const float* z, const int* list, int m,
                      float& cx, float& cy, float& cz) {
  if (m <= 0) {  // no points: the origin
    cx = cy = cz = 0.0f;
    return;
  }
  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (int k = 0; k < m; ++k) {
    // list holds 1-based point indices; an index listed twice counts twice.
    const int i = list[k] - 1;
    sx += x[i];
    sy += y[i];
    sz += z[i];
  }
  const double r = 1.0 / m;
  cx = static_cast<float>(sx * r);
  cy = static_cast<float>(sy * r);
  cz = static_cast<float>(sz * r);
}

float center_values(float* v, int n) {
  // Shifts in place and returns the mean; n of 0 or less leaves v unchanged and returns 0.
  const float m = mean_value(v, n);
  for (int i = 0; i < n; ++i) v[i] = v[i] - m;
  return m;
}

void center_xyz(float* x, float* y, float* z, int n, float& mx, float& my, float& mz) {
  mx = center_values(x, n);
  my = center_values(y, n);
  mz = center_values(z, n);
}

void center_xyz_vec(float* x, float* y, float* z, int n, float c[3]) {
  center_xyz(x, y, z, n, c[0], c[1], c[2]);
}

void center_vectors(float* p, int n, float c[3]) {
  // The mean is taken before any triple is shifted, and c keeps it.
  mean_vector(p, n, c);
  for (int i = 0; i < n; ++i) {
    p[3 * i] -= c[0];
    p[3 * i + 1] -= c[1];
    p[3 * i + 2] -= c[2];
  }
}

void centered_copy_xyz(const float* x, const float* y, const float* z, float* cx, float* cy,
                       float* cz, int n, float c[3]) {
  // The inputs stay untouched; c receives the centroid and cx, cy, cz the shifted copies.
  centroid_xyz(x, y, z, n, c);
  const float c0 = c[0], c1 = c[1], c2 = c[2];
  for (int i = 0; i < n; ++i) {
    cx[i] = x[i] - c0;
    cy[i] = y[i] - c1;
    cz[i] = z[i] - c2;
  }
}

// ---------------------------------------------------------------------------
// Distances

float point_distance_squared(float x1, float y1, float z1, float x2, float y2, float z2) {
  // Differences are formed in double before squaring, so only the final result is rounded to
  // float.
  const double dx = static_cast<double>(x1) - x2;
  const double dy = static_cast<double>(y1) - y2;
  const double dz = static_cast<double>(z1) - z2;
  return static_cast<float>(dx * dx + dy * dy + dz * dz);
}

float point_distance(float x1, float y1, float z1, float x2, float y2, float z2) {
  const double dx = static_cast<double>(x1) - x2;
  const double dy = static_cast<double>(y1) - y2;
  const double dz = static_cast<double>(z1) - z2;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

float vector_distance(const float p[3], const float q[3]) {
  return point_distance(p[0], p[1], p[2], q[0], q[1], q[2]);
}

float vector_distance_squared(const float p[3], const float q[3]) {
  return point_distance_squared(p[0], p[1], p[2], q[0], q[1], q[2]);
}

float max_point_distance(const float* x1, const float* y1, const float* z1, const float* x2,
                         const float* y2, const float* z2, int n) {
  double best = 0.0;
  // Squared distances are compared and one square root taken at the end; n of 0 or less gives 0.0.
  for (int i = 0; i < n; ++i) {
    const double d2 = sq(static_cast<double>(x1[i]) - x2[i]) +
                      sq(static_cast<double>(y1[i]) - y2[i]) +
                      sq(static_cast<double>(z1[i]) - z2[i]);
    if (d2 > best) best = d2;
  }
  return static_cast<float>(std::sqrt(best));
}

// ---------------------------------------------------------------------------
// RMS deviations

float rms_difference(const float* a, const float* b, int n) {
  double s = 0.0;
  // b - a per element; n of 0 or less gives 0.0.
  for (int i = 0; i < n; ++i) s += sq(static_cast<double>(b[i]) - a[i]);
  return rms_of_sum(s, n);
}

float rms_distance_xyz(const float* x1, const float* y1, const float* z1, const float* x2,
                       const float* y2, const float* z2, int n) {
  double s = 0.0;
  // Squared point distances summed over n points: two points displaced by 3 and 4 give (9 + 16) /
  // 2 = 12.5, an RMS of about 3.54.
  for (int i = 0; i < n; ++i) {
    s += sq(static_cast<double>(x1[i]) - x2[i]) + sq(static_cast<double>(y1[i]) - y2[i]) +
         sq(static_cast<double>(z1[i]) - z2[i]);
  }
  return rms_of_sum(s, n);
}

float rms_distance_vec(const float* p, const float* q, int n) {
  double s = 0.0;
  // All 3n components are summed but the divisor is n, the number of points, giving the same value
  // as rms_distance_xyz for the same points.
  for (int i = 0; i < 3 * n; ++i) s += sq(static_cast<double>(p[i]) - q[i]);
  return rms_of_sum(s, n);
}

namespace {

// RMS distance over the point pairs at(0) .. at(m - 1) (0-based indices)
// whose squared distance is within cut squared; count: the pairs taken.
template <class Index>
float rms_distance_within_cutoff_at(const float* x1, const float* y1, const float* z1, const float* x2,
                                    const float* y2, const float* z2, int m, Index at, float cut, int& count) {
  count = 0;
  // The squared cutoff is rounded to single precision before the comparison, and a pair exactly at
  // the cutoff is kept.
  const double cut2 = static_cast<float>(static_cast<double>(cut) * cut);
  double s = 0.0;
  int c = 0;
  for (int k = 0; k < m; ++k) {
    const int i = at(k);
    const double d2 = sq(static_cast<double>(x1[i]) - x2[i]) +
                      sq(static_cast<double>(y1[i]) - y2[i]) +
                      sq(static_cast<double>(z1[i]) - z2[i]);
    if (d2 <= cut2) {
      s += d2;
      ++c;
    }
  }
  count = c;
  // The divisor is the number of pairs kept, not m; none kept gives 0.0 and count 0.
  return rms_of_sum(s, c);
}

}  // namespace

float rms_distance_within_cutoff(const float* x1, const float* y1, const float* z1,
                                 const float* x2, const float* y2, const float* z2, int n,
                                 float cut, int& count) {
  return rms_distance_within_cutoff_at(x1, y1, z1, x2, y2, z2, n, [](int k) { return k; }, cut, count);
}

float rms_distance_within_cutoff_list(const float* x1, const float* y1, const float* z1,
                                      const float* x2, const float* y2, const float* z2,
                                      const int* list, int m, float cut, int& count) {
  // list entries are 1-based and shifted to 0-based here.
  return rms_distance_within_cutoff_at(x1, y1, z1, x2, y2, z2, m, [list](int k) { return list[k] - 1; }, cut,
                                       count);
}

float rms_of_function(const float* a, const float* b, int n, RealPairFunction f) {
  double s = 0.0;
  // f receives b[i] first, then a[i]; its squares are summed and divided by n.
  for (int i = 0; i < n; ++i) s += sq(f(b[i], a[i]));
  return rms_of_sum(s, n);
}

float rms_of_pair_function(const float* a, const float* b, const int* la, const int* lb, int m,
                           int& count, RealPairFunction f, float cut) {
  count = 0;
  double s = 0.0;
  int c = 0;
  for (int k = 0; k < m; ++k) {
    const int ia = la[k], ib = lb[k];
    // A pair is skipped when either list index is not positive or either value is an undefined
    // marker, so it counts neither in the sum nor in count.
    if (!(ia > 0 && ib > 0)) continue;
    const float va = a[ia - 1];
    if (!is_defined_real(va)) continue;
    const float vb = b[ib - 1];
    if (!is_defined_real(vb)) continue;
    const float g = f(vb, va);
    // Kept when |f| is within cut, inclusive; the RMS is over the kept pairs only.
    if (std::fabs(g) <= cut) {
      s += sq(g);
      ++c;
    }
  }
  count = c;
  return rms_of_sum(s, c);
}

float rms_difference_within_cutoff(const float* a, const float* b, int n, int& count, float cut) {
  count = 0;
  double s = 0.0;
  int c = 0;
  for (int i = 0; i < n; ++i) {
    // Undefined markers on either side drop the element; kept differences b - a with |b - a| <=
    // cut give the RMS over their own count.
    if (!is_defined_real(a[i]) || !is_defined_real(b[i])) continue;
    const double d = static_cast<double>(b[i]) - a[i];
    if (std::fabs(d) <= cut) {
      s += d * d;
      ++c;
    }
  }
  count = c;
  return rms_of_sum(s, c);
}

float rms_within_cutoff(const float* a, int n, int& count, float cut) {
  count = 0;
  double s = 0.0;
  int c = 0;
  for (int i = 0; i < n; ++i) {
    // One array: defined values whose magnitude is within cut.
    if (!is_defined_real(a[i])) continue;
    if (std::fabs(a[i]) <= cut) {
      s += sq(a[i]);
      ++c;
    }
  }
  count = c;
  return rms_of_sum(s, c);
}

// ---------------------------------------------------------------------------
// Distance RMS deviations.  The pairs are visited with i = 1..n-1 and
// j = i+1..n; the inner loops run over the structure-of-arrays coordinates.

namespace {

// Sums over all pairs of (d1 - d2)^2 (s_all) and over the pairs with
// |d1 - d2| <= cut (s_cut, taken); each in pair order.
struct DrmsSums {
  double s_all = 0.0, s_cut = 0.0;
  // The pair count n(n - 1)/2 exceeds the int range from n = 65537 on, so the counter is 64-bit.
  long long taken = 0;
};

// kAll and kCut choose at compile time which sums the pair loop forms, so one loop serves the
// plain, the cutoff and the combined distance RMS; a sum not chosen stays 0.
template <bool kAll, bool kCut>
DrmsSums drms_sums(const float* x1, const float* y1, const float* z1, const float* x2,
                   const float* y2, const float* z2, int n, double cut) {
  DrmsSums r;
  double s_all = 0.0, s_cut = 0.0;
  long long taken = 0;
  for (int i = 0; i < n - 1; ++i) {
    const double ax = x1[i], ay = y1[i], az = z1[i];
    const double bx = x2[i], by = y2[i], bz = z2[i];
    for (int j = i + 1; j < n; ++j) {
      // The two structures' lengths of the same pair i, j are compared; the difference of lengths,
      // not of coordinates, is squared.
      const double d1 = std::sqrt(sq(ax - x1[j]) + sq(ay - y1[j]) + sq(az - z1[j]));
      const double d2 = std::sqrt(sq(bx - x2[j]) + sq(by - y2[j]) + sq(bz - z2[j]));
      const double d = d1 - d2;
      if constexpr (kAll) s_all += d * d;
      if constexpr (kCut) {
        // Branch-free, as the test is data-dependent: a term not taken adds
        // (d * d) * 0.0 = 0.0, a term taken (d * d) * 1.0 = d * d exactly.
        const bool in = std::fabs(d) <= cut;
        s_cut += (d * d) * static_cast<double>(in);
        taken += in;
      }
    }
  }
  r.s_all = s_all;
  r.s_cut = s_cut;
  r.taken = taken;
  return r;
}

inline float drms_all_result(double s, int n) {
  // Divides by n(n - 1)/2 pairs, e.g. 3 pairs for n 3; drmsq1 and the combined routine never reach
  // it with n < 2, where the pair count would be 0.
  const double npairs = 0.5 * static_cast<double>(n) * (n - 1);
  return static_cast<float>(std::sqrt(s * (1.0 / npairs)));
}

inline float drms_cut_result(const DrmsSums& r, int& count) {
  // count saturates at the int maximum, while the mean still divides by the full 64-bit taken.
  count = r.taken > 2147483647LL ? 2147483647 : static_cast<int>(r.taken);
  if (r.taken == 0) return 0.0f;
  return static_cast<float>(std::sqrt(r.s_cut * (1.0 / static_cast<double>(r.taken))));
}

}  // namespace

float drmsq1(const float* x1, const float* y1, const float* z1, const float* x2,
             const float* y2, const float* z2, int n) {
  if (n < 2) {
    // Fewer than two points have no pairs: a warning record goes to unit 6 and -1.0 is the result.
    unit_write_record(6, "drmsq1__W> n<2");
    return -1.0f;
  }
  return drms_all_result(drms_sums<true, false>(x1, y1, z1, x2, y2, z2, n, 0.0).s_all, n);
}

float drmsq2(const float* p, const float* q, int n) {
  if (n < 2) {
    // Unlike drmsq1, too few points write a message and call stop_error.
    wrtmsg(MSG_DRMSQ2_FEW_POINTS, "drmsq2", Msg().I(1, n));
    stop_error();
  }
  // The sums of drmsq1 for interleaved triples p and q, in a loop of its own.
  double s = 0.0;
  for (int i = 0; i < n - 1; ++i) {
    const double ax = p[3 * i], ay = p[3 * i + 1], az = p[3 * i + 2];
    const double bx = q[3 * i], by = q[3 * i + 1], bz = q[3 * i + 2];
    for (int j = i + 1; j < n; ++j) {
      const double d1 = std::sqrt(sq(ax - p[3 * j]) + sq(ay - p[3 * j + 1]) + sq(az - p[3 * j + 2]));
      const double d2 = std::sqrt(sq(bx - q[3 * j]) + sq(by - q[3 * j + 1]) + sq(bz - q[3 * j + 2]));
      s += sq(d1 - d2);
    }
  }
  return drms_all_result(s, n);
}

float drmsq3(const float* x1, const float* y1, const float* z1, const float* x2,
             const float* y2, const float* z2, int n, float cut, int& count) {
  if (n < 2) {
    unit_write_record(6, "drmsq3__W> n<2");
    return -1.0f;
  }
  // Only the cutoff sum is formed; count gets the pairs taken and the RMS is over them.
  return drms_cut_result(drms_sums<false, true>(x1, y1, z1, x2, y2, z2, n, cut), count);
}

void drmsq1_and_drmsq3(const float* x1, const float* y1, const float* z1, const float* x2,
                       const float* y2, const float* z2, int n, float cut, float& drms,
                       float& drms_cut, int& count) {
  // With fewer than two points both single routines run, so each writes its own warning and gives
  // -1.0.
  if (n < 2) {
    drms = drmsq1(x1, y1, z1, x2, y2, z2, n);
    drms_cut = drmsq3(x1, y1, z1, x2, y2, z2, n, cut, count);
    return;
  }
  // One pass over the pairs fills both sums, in the same order as separate drmsq1 and drmsq3
  // calls.
  const DrmsSums r = drms_sums<true, true>(x1, y1, z1, x2, y2, z2, n, cut);
  drms = drms_all_result(r.s_all, n);
  drms_cut = drms_cut_result(r, count);
}

}  // namespace trv
