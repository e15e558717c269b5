// Least-squares superposition and principal axes.
#include "data/superpose.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "data/algebra.h"
#include "data/atom_lookups.h"
#include "data/geometry.h"
#include "data/stats.h"
#include "shell/messages.h"
#include "data/scalars.h"
#include "shell/strings.h"

namespace trv {

namespace {

// The shared atom lookups over the raw arrays of a structure.
inline int last_atom(const int* first, int nres, int natm, int r) {
  return residue_last_atom(std::span<const int>(first, static_cast<size_t>(nres)), nres, natm, r);
}
inline int control_atom(const std::string& name, int r, const std::string* names, const int* first, int nres,
                        int natm) {
  return atom_index_in_residue(name, r, std::span<const std::string>(names, static_cast<size_t>(natm)),
                               std::span<const int>(first, static_cast<size_t>(nres)), nres, natm);
}

inline void set_identity(float r[9]) {
  for (int i = 0; i < 9; ++i) r[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

// The three coordinate arrays of a pair set.
struct PointSet {
  std::vector<float> x, y, z;
  void reserve(size_t n) { x.reserve(n); y.reserve(n); z.reserve(n); }
  void push(float a, float b, float c) { x.push_back(a); y.push_back(b); z.push_back(c); }
  void resize(size_t n) { x.resize(n); y.resize(n); z.resize(n); }
};

inline double sq(double v) { return v * v; }

}  // namespace

// ---------------------------------------------------------------------------

bool is_equivalent_pair(int pass_mode, const float* x1, const float* y1, const float* z1,
                        int natm1, const float* x2, const float* y2, const float* z2, int natm2,
                        float pair_cut, int a1, int a2, const std::string* names1,
                        const std::string* names2, const int* first1, int r1, const int* first2,
                        int r2, const std::string& control_name, int nres1, int nres2,
                        float control_cut) {
  if (pass_mode != 0) {
    return point_distance(x1[a1 - 1], y1[a1 - 1], z1[a1 - 1], x2[a2 - 1], y2[a2 - 1],
                          z2[a2 - 1]) <= pair_cut;
  }
  if (len_trim(control_name) == 0) return true;
  const int c1 = control_atom(control_name, r1, names1, first1, nres1, natm1);
  const int c2 = control_atom(control_name, r2, names2, first2, nres2, natm2);
  if (c1 <= 0 || c2 <= 0) return false;
  return point_distance(x1[c1 - 1], y1[c1 - 1], z1[c1 - 1], x2[c2 - 1], y2[c2 - 1],
                        z2[c2 - 1]) <= control_cut;
}

template <class Flag>
void superpose_aligned_structures(
    int fit, const float* x1, const float* y1, const float* z1, float* x2, float* y2, float* z2,
    const std::string* names1, int natm1, const std::string* names2, int natm2, int nres1,
    int nres2, float& rms_before, float& rms_after, float r[9], float t[3], float c1[3],
    float c2[3], float& drms, const int* list1, const int* list2, int nalign, const int* first1,
    const int* first2, float* mean_dist, float* drms_pos, int& npairs, float pair_cut,
    float diff_cut, float near_cut, float& rms_cut, float& drms_cut, int& n_rms_cut,
    int& n_drms_cut, const Flag* flags1, int pass_mode, const std::string& control_name,
    float control_cut) {
  // 1-3. Equivalent atom pairs, position by position.  The pair arrays grow
  // with the pairs actually found, so duplicate atom names (one atom of
  // structure 2 paired twice) cannot overrun them.
  PointSet s1, s2;
  s1.reserve(static_cast<size_t>(std::max(0, std::min(natm1, natm2))));
  s2.reserve(static_cast<size_t>(std::max(0, std::min(natm1, natm2))));
  std::vector<int> pos_k, pos_first, pos_last;  // alignment position (0-based), pair range
  pos_k.reserve(static_cast<size_t>(std::max(0, std::min(nres1, nres2))));
  pos_first.reserve(pos_k.capacity());
  pos_last.reserve(pos_k.capacity());
  const bool control_blank = len_trim(control_name) == 0;

  for (int k = 0; k < nalign; ++k) {
    const int r1 = list1[k], r2 = list2[k];
    if (!both_positive(r1, r2) || r1 > nres1 || r2 > nres2) continue;
    const int first_pair = static_cast<int>(s1.x.size());
    // The first-pass test depends on the residue pair only.
    const bool control_ok =
        pass_mode != 0 || control_blank ||
        is_equivalent_pair(0, x1, y1, z1, natm1, x2, y2, z2, natm2, pair_cut, 0, 0, names1,
                           names2, first1, r1, first2, r2, control_name, nres1, nres2,
                           control_cut);
    if (control_ok) {
      const int lo1 = std::max(first1[r1 - 1], 1);
      const int hi1 = std::min(last_atom(first1, nres1, natm1, r1), natm1);
      const int lo2 = std::max(first2[r2 - 1], 1);
      const int hi2 = std::min(last_atom(first2, nres2, natm2, r2), natm2);
      for (int a1 = lo1; a1 <= hi1; ++a1) {
        if (!flags1[a1 - 1]) continue;
        const std::string& n1 = names1[a1 - 1];
        for (int a2 = lo2; a2 <= hi2; ++a2) {
          if (find_word(n1, names2[a2 - 1]) == 0) continue;
          if (pass_mode != 0 &&
              !(point_distance(x1[a1 - 1], y1[a1 - 1], z1[a1 - 1], x2[a2 - 1], y2[a2 - 1],
                               z2[a2 - 1]) <= pair_cut))
            continue;
          s1.push(x1[a1 - 1], y1[a1 - 1], z1[a1 - 1]);
          s2.push(x2[a2 - 1], y2[a2 - 1], z2[a2 - 1]);
          break;
        }
      }
    }
    pos_k.push_back(k);
    pos_first.push_back(first_pair);
    pos_last.push_back(static_cast<int>(s1.x.size()));
  }
  const int n = static_cast<int>(s1.x.size());
  npairs = n;

  // 4. The fit and its statistics.
  PointSet sf;
  sf.resize(static_cast<size_t>(n));
  fit_xyz(fit, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(),
          sf.x.data(), sf.y.data(), sf.z.data(), n, rms_before, rms_after, r, t, c1, c2);
  drmsq1_and_drmsq3(s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(),
                    s2.z.data(), n, diff_cut, drms, drms_cut, n_drms_cut);
  rms_cut = rms_distance_within_cutoff(s1.x.data(), s1.y.data(), s1.z.data(), sf.x.data(),
                                       sf.y.data(), sf.z.data(), n, pair_cut, n_rms_cut);

  // 5. No value anywhere yet.
  for (int k = 0; k < nalign; ++k) {
    mean_dist[k] = -999.0f;
    drms_pos[k] = -999.0f;
  }

  // 6. Mean distance per position.
  const int npos = static_cast<int>(pos_k.size());
  for (int p = 0; p < npos; ++p) {
    const int lo = pos_first[p], hi = pos_last[p];
    if (hi <= lo) continue;
    double s = 0.0;
    for (int a = lo; a < hi; ++a) {
      s += std::sqrt(sq(static_cast<double>(s1.x[a]) - sf.x[a]) +
                     sq(static_cast<double>(s1.y[a]) - sf.y[a]) +
                     sq(static_cast<double>(s1.z[a]) - sf.z[a]));
    }
    mean_dist[pos_k[p]] = static_cast<float>(s * (1.0 / (hi - lo)));
  }

  // 7. Distance RMS per position over the pairs of pairs of two different
  // positions.  A term needs d1 or d2 within the near cut-off; the square
  // root is skipped where both squared distances lie clearly beyond it.
  if (near_cut >= 0.0f && n > 1) {
    const double near = near_cut;
    const double near_sq_margin = near * near * (1.0 + 1e-12);
    const double diff_sq = static_cast<double>(diff_cut) * diff_cut;
    std::vector<double> later_sum(static_cast<size_t>(n), 0.0);  // terms credited to pair b
    std::vector<long long> later_cnt(static_cast<size_t>(n), 0);
    std::vector<double> pos_sum(static_cast<size_t>(npos), 0.0);
    std::vector<long long> pos_cnt(static_cast<size_t>(npos), 0);
    const float *ax = s1.x.data(), *ay = s1.y.data(), *az = s1.z.data();
    const float *fx = sf.x.data(), *fy = sf.y.data(), *fz = sf.z.data();
    double* lsum = later_sum.data();
    long long* lcnt = later_cnt.data();
    for (int p = 0; p < npos; ++p) {
      const int start_b = pos_last[p];
      for (int a = pos_first[p]; a < pos_last[p]; ++a) {
        const double pax = ax[a], pay = ay[a], paz = az[a];
        const double pfx = fx[a], pfy = fy[a], pfz = fz[a];
        double sum = 0.0;
        long long cnt = 0;
        for (int b = start_b; b < n; ++b) {
          const double d1sq = sq(pax - ax[b]) + sq(pay - ay[b]) + sq(paz - az[b]);
          const double d2sq = sq(pfx - fx[b]) + sq(pfy - fy[b]) + sq(pfz - fz[b]);
          if ((d1sq > near_sq_margin) & (d2sq > near_sq_margin)) continue;
          const double d1 = std::sqrt(d1sq), d2 = std::sqrt(d2sq);
          if (!(d1 <= near || d2 <= near)) continue;
          const double term = sq(d1 - d2);
          if (!(term <= diff_sq)) continue;
          sum += term;
          ++cnt;
          lsum[b] += term;
          ++lcnt[b];
        }
        pos_sum[p] += sum;
        pos_cnt[p] += cnt;
      }
    }
    for (int p = 0; p < npos; ++p) {
      for (int b = pos_first[p]; b < pos_last[p]; ++b) {
        pos_sum[p] += lsum[b];
        pos_cnt[p] += lcnt[b];
      }
      if (pos_cnt[p] > 0)
        drms_pos[pos_k[p]] =
            static_cast<float>(std::sqrt(pos_sum[p] * (1.0 / static_cast<double>(pos_cnt[p]))));
    }
  }

  // 8. Every atom of structure 2 moves.
  transform_xyz(x2, y2, z2, natm2, r, t);
}

#define TRV_SUPERPOSE_INSTANCE(FlagType)                                                       \
  template void superpose_aligned_structures<FlagType>(                                        \
      int, const float*, const float*, const float*, float*, float*, float*,                   \
      const std::string*, int, const std::string*, int, int, int, float&, float&, float*,      \
      float*, float*, float*, float&, const int*, const int*, int, const int*, const int*,     \
      float*, float*, int&, float, float, float, float&, float&, int&, int&, const FlagType*,  \
      int, const std::string&, float);
TRV_SUPERPOSE_INSTANCE(bool)
TRV_SUPERPOSE_INSTANCE(unsigned char)
TRV_SUPERPOSE_INSTANCE(int)
#undef TRV_SUPERPOSE_INSTANCE

// ---------------------------------------------------------------------------

void fit2xyz(int fit, const float* x1, const float* y1, const float* z1, float* x2, float* y2,
             float* z2, const int* map1, const int* map2, int natm2, int nres1, int nres2,
             float& rms_before, float& rms_after, float r[9], float t[3], float c1[3], float c2[3],
             float& drms, const int* list1, const int* list2, int nalign, float& rms_cut,
             float& drms_cut, int& n_rms_cut, int& n_drms_cut, float cut) {
  PointSet s1, s2;
  s1.reserve(static_cast<size_t>(std::max(0, std::min(nres1, nres2))));
  s2.reserve(static_cast<size_t>(std::max(0, std::min(nres1, nres2))));
  for (int k = 0; k < nalign; ++k) {
    const int r1 = list1[k], r2 = list2[k];
    if (!both_positive(r1, r2) || r1 > nres1 || r2 > nres2) continue;
    const int a1 = map1[r1 - 1], a2 = map2[r2 - 1];
    if (!both_positive(a1, a2)) continue;
    if (!is_defined_real(x1[a1 - 1]) || !is_defined_real(x2[a2 - 1])) continue;
    s1.push(x1[a1 - 1], y1[a1 - 1], z1[a1 - 1]);
    s2.push(x2[a2 - 1], y2[a2 - 1], z2[a2 - 1]);
  }
  const int n = static_cast<int>(s1.x.size());
  if (n < 3) {
    wrtmsg(296, "fit2xyz", Msg().I(1, n));
    recover(1);
    return;
  }
  PointSet sf;
  sf.resize(static_cast<size_t>(n));
  fit_xyz(fit, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(),
          sf.x.data(), sf.y.data(), sf.z.data(), n, rms_before, rms_after, r, t, c1, c2);
  rms_cut = rms_distance_within_cutoff(s1.x.data(), s1.y.data(), s1.z.data(), sf.x.data(),
                                       sf.y.data(), sf.z.data(), n, cut, n_rms_cut);
  drmsq1_and_drmsq3(s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(),
                    s2.z.data(), n, cut, drms, drms_cut, n_drms_cut);
  if (fit != 0) transform_defined_xyz(x2, y2, z2, natm2, r, t);
}

void fit_xyz(int fit, const float* x1, const float* y1, const float* z1, const float* x2,
             const float* y2, const float* z2, float* xf, float* yf, float* zf, int n,
             float& rms_before, float& rms_after, float r[9], float t[3], float c1[3],
             float c2[3]) {
  rms_before = rms_distance_xyz(x1, y1, z1, x2, y2, z2, n);
  centroid_xyz(x1, y1, z1, n, c1);
  centroid_xyz(x2, y2, z2, n, c2);
  if (fit != 0) {
    fit_rotation_translation(n, x1, y1, z1, x2, y2, z2, xf, yf, zf, r, t);
  } else {
    set_identity(r);
    t[0] = t[1] = t[2] = 0.0f;
    std::copy(x2, x2 + std::max(n, 0), xf);
    std::copy(y2, y2 + std::max(n, 0), yf);
    std::copy(z2, z2 + std::max(n, 0), zf);
  }
  rms_after = rms_distance_xyz(x1, y1, z1, xf, yf, zf, n);
}

void fit_rotation_translation(int n, const float* x1, const float* y1, const float* z1,
                              const float* x2, const float* y2, const float* z2, float* xf,
                              float* yf, float* zf, float r[9], float t[3]) {
  const size_t m = static_cast<size_t>(std::max(n, 0));
  PointSet a, b;
  a.resize(m);
  b.resize(m);
  float c1[3], c2[3];
  centered_copy_xyz(x1, y1, z1, a.x.data(), a.y.data(), a.z.data(), n, c1);
  centered_copy_xyz(x2, y2, z2, b.x.data(), b.y.data(), b.z.data(), n, c2);
  getrot(a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), n, r);
  // t = R.(-c2) + c1
  for (int i = 0; i < 3; ++i) {
    const double v = static_cast<double>(r[i]) * -c2[0] + static_cast<double>(r[i + 3]) * -c2[1] +
                     static_cast<double>(r[i + 6]) * -c2[2] + c1[i];
    t[i] = static_cast<float>(v);
  }
  transform_xyz_copy(x2, y2, z2, xf, yf, zf, n, r, t);
}

void getrot(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
            const float* z2, int n, float r[9]) {
  if (n <= 2) {
    set_identity(r);
    return;
  }
  double sxx = 0, sxy = 0, sxz = 0, syx = 0, syy = 0, syz = 0, szx = 0, szy = 0, szz = 0;
  for (int i = 0; i < n; ++i) {
    const double ax = x1[i], ay = y1[i], az = z1[i];
    const double bx = x2[i], by = y2[i], bz = z2[i];
    sxx += ax * bx; sxy += ax * by; sxz += ax * bz;
    syx += ay * bx; syy += ay * by; syz += ay * bz;
    szx += az * bx; szy += az * by; szz += az * bz;
  }
  float m[16];
  auto M = [&m](int i, int j) -> float& { return m[(i - 1) + 4 * (j - 1)]; };
  M(1, 1) = static_cast<float>(syy - sxx - szz);
  M(1, 2) = static_cast<float>(-(sxy + syx));
  M(1, 3) = static_cast<float>(-(syz + szy));
  M(1, 4) = static_cast<float>(sxz - szx);
  M(2, 2) = static_cast<float>(sxx - syy - szz);
  M(2, 3) = static_cast<float>(sxz + szx);
  M(2, 4) = static_cast<float>(syz - szy);
  M(3, 3) = static_cast<float>(szz - sxx - syy);
  M(3, 4) = static_cast<float>(sxy - syx);
  M(4, 4) = static_cast<float>(sxx + syy + szz);
  for (int j = 1; j <= 4; ++j)
    for (int i = j + 1; i <= 4; ++i) M(i, j) = M(j, i);

  float d[4], v[16];
  symmetric_eigen_sorted(m, d, v, 4, 4);
  int k = 0;
  float best = -1e30f;
  for (int i = 0; i < 4; ++i) {
    if (d[i] > best) {
      best = d[i];
      k = i;
    }
  }
  if (k != 0) wrtmsg(295, "getrot", Msg().Ra(1, std::span<const float>(d, 4)));
  const double q1 = v[4 * k], q2 = v[4 * k + 1], q3 = v[4 * k + 2], q4 = v[4 * k + 3];
  // Column by column.
  r[0] = static_cast<float>(q2 * q2 - q1 * q1 - q3 * q3 + q4 * q4);  // R(1,1)
  r[1] = static_cast<float>(-2.0 * (q3 * q4 + q1 * q2));           // R(2,1)
  r[2] = static_cast<float>(2.0 * (q2 * q3 - q1 * q4));            // R(3,1)
  r[3] = static_cast<float>(2.0 * (q3 * q4 - q1 * q2));            // R(1,2)
  r[4] = static_cast<float>(q1 * q1 - q2 * q2 - q3 * q3 + q4 * q4);  // R(2,2)
  r[5] = static_cast<float>(-2.0 * (q2 * q4 + q1 * q3));           // R(3,2)
  r[6] = static_cast<float>(2.0 * (q1 * q4 + q2 * q3));            // R(1,3)
  r[7] = static_cast<float>(2.0 * (q2 * q4 - q1 * q3));            // R(2,3)
  r[8] = static_cast<float>(q3 * q3 - q1 * q1 - q2 * q2 + q4 * q4);  // R(3,3)
}

bool principal_axis_if_defined(float* x, float* y, float* z, int n, float axis[3], float ends[6],
                               float centroid[3]) {
  center_xyz_vec(x, y, z, n, centroid);
  axis[0] = axis[1] = axis[2] = 0.0f;
  if (n <= 0) return false;  // no points: no direction
  float inertia[9], d[3], v[9];
  inertia_tensor(x, y, z, n, inertia);
  symmetric_eigen_sorted(inertia, d, v, 3, 3);
  const double ex = v[6], ey = v[7], ez = v[8];  // third eigenvector
  const double s1 = ex * x[0] + ey * y[0] + ez * z[0];
  const double sn = ex * x[n - 1] + ey * y[n - 1] + ez * z[n - 1];
  ends[0] = static_cast<float>(centroid[0] + s1 * ex);
  ends[1] = static_cast<float>(centroid[1] + s1 * ey);
  ends[2] = static_cast<float>(centroid[2] + s1 * ez);
  ends[3] = static_cast<float>(centroid[0] + sn * ex);
  ends[4] = static_cast<float>(centroid[1] + sn * ey);
  ends[5] = static_cast<float>(centroid[2] + sn * ez);
  axis[0] = ends[3] - ends[0];
  axis[1] = ends[4] - ends[1];
  axis[2] = ends[5] - ends[2];
  const double len = std::sqrt(static_cast<double>(axis[0]) * axis[0] + static_cast<double>(axis[1]) * axis[1] +
                               static_cast<double>(axis[2]) * axis[2]);
  if (len < 1e-8) return false;
  norml1(axis[0], axis[1], axis[2]);
  return true;
}

void principal_axis(float* x, float* y, float* z, int n, float axis[3], float ends[6],
                    float centroid[3]) {
  // An undefined direction ends the run in norml1.
  if (!principal_axis_if_defined(x, y, z, n, axis, ends, centroid)) norml1(axis[0], axis[1], axis[2]);
}

void inertia_tensor(const float* x, const float* y, const float* z, int n, float inertia[9]) {
  double sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
  for (int i = 0; i < n; ++i) {
    const double a = x[i], b = y[i], c = z[i];
    sxx += a * a; syy += b * b; szz += c * c;
    sxy += a * b; sxz += a * c; syz += b * c;
  }
  inertia[0] = static_cast<float>(syy + szz);
  inertia[4] = static_cast<float>(sxx + szz);
  inertia[8] = static_cast<float>(sxx + syy);
  inertia[1] = inertia[3] = static_cast<float>(0.0 - sxy);
  inertia[2] = inertia[6] = static_cast<float>(0.0 - sxz);
  inertia[5] = inertia[7] = static_cast<float>(0.0 - syz);
}

}  // namespace trv
