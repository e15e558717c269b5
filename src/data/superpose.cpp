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

// The shared atom lookups over a structure's first natm atoms and nres residues.
inline int last_atom(const StructureView& s, int r) {
  // Trims iatmr1 to the first nres entries so the lookup never reads the meaningless tail of a
  // longer span.
  return residue_last_atom(s.iatmr1.first(static_cast<size_t>(s.nres)), s.nres, s.natm, r);
}
// Trims atmnam to natm and iatmr1 to nres; callers treat a result <= 0 as no such atom in residue
// r.
inline int control_atom(const std::string& name, int r, const StructureView& s) {
  return atom_index_in_residue(name, r, s.atmnam.first(static_cast<size_t>(s.natm)),
                               s.iatmr1.first(static_cast<size_t>(s.nres)), s.nres, s.natm);
}

// Diagonal elements of a 3x3 matrix stored in 9 reals sit at 0, 4 and 8, the indices with i % 4 ==
// 0.
inline void set_identity(float r[9]) {
  for (int i = 0; i < 9; ++i) r[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

// The three coordinate arrays of a pair set.
struct PointSet {
  // Parallel arrays: index i (0-based) of x, y and z is point i; pointers from in() and out() go
  // stale after push or resize reallocates.
  std::vector<float> x, y, z;
  void reserve(size_t n) { x.reserve(n); y.reserve(n); z.reserve(n); }
  void push(float a, float b, float c) { x.push_back(a); y.push_back(b); z.push_back(c); }
  void resize(size_t n) { x.resize(n); y.resize(n); z.resize(n); }
  Xyz<const float> in() const { return {x.data(), y.data(), z.data()}; }
  Xyz<float> out() { return {x.data(), y.data(), z.data()}; }
};

inline double sq(double v) { return v * v; }

}  // namespace

// ---------------------------------------------------------------------------

bool is_equivalent_pair(const SuperposeCriteria& c, const StructureView& s1, const StructureView& s2, int a1,
                        int r1, int a2, int r2) {
  // Nonzero pass_mode tests the atoms a1 and a2 against pair_cut and ignores r1 and r2; pass_mode
  // 0 tests the residues through the control atom and ignores a1 and a2.
  if (c.pass_mode != 0) {
    return point_distance(s1.x[a1 - 1], s1.y[a1 - 1], s1.z[a1 - 1], s2.x[a2 - 1], s2.y[a2 - 1], s2.z[a2 - 1]) <=
           c.pair_cut;
  }
  // A blank control name accepts every residue pair.
  if (len_trim(c.control_name) == 0) return true;
  const int c1 = control_atom(c.control_name, r1, s1);
  const int c2 = control_atom(c.control_name, r2, s2);
  // A control atom missing from either residue makes the pair not equivalent.
  if (c1 <= 0 || c2 <= 0) return false;
  return point_distance(s1.x[c1 - 1], s1.y[c1 - 1], s1.z[c1 - 1], s2.x[c2 - 1], s2.y[c2 - 1], s2.z[c2 - 1]) <=
         c.control_cut;
}

template <class Flag>
void superpose_aligned_structures(int fit, const StructureView& s1v, const StructureRef& s2r,
                                  const AlignedResidues& aln, const Flag* flags1, const SuperposeCriteria& c,
                                  FitResult& f, float* mean_dist, float* drms_pos) {
  const StructureView s2v = s2r.view();
  const int natm1 = s1v.natm, natm2 = s2v.natm, nres1 = s1v.nres, nres2 = s2v.nres;
  const float *x1 = s1v.x.data(), *y1 = s1v.y.data(), *z1 = s1v.z.data();
  const float *x2 = s2v.x.data(), *y2 = s2v.y.data(), *z2 = s2v.z.data();
  const std::string *names1 = s1v.atmnam.data(), *names2 = s2v.atmnam.data();
  const int *first1 = s1v.iatmr1.data(), *first2 = s2v.iatmr1.data();
  const int *list1 = aln.list1, *list2 = aln.list2;
  const int nalign = aln.n;
  const int pass_mode = c.pass_mode;
  const float pair_cut = c.pair_cut, diff_cut = c.diff_cut, near_cut = c.near_cut;
  // 1-3. Equivalent atom pairs, position by position.  The pair arrays grow
  // with the pairs actually found, so duplicate atom names (one atom of
  // structure 2 paired twice) cannot overrun them.
  PointSet s1, s2;
  // Reserving is only a hint; the vectors still grow past min(natm1, natm2) if more pairs are
  // found.
  s1.reserve(static_cast<size_t>(std::max(0, std::min(natm1, natm2))));
  s2.reserve(static_cast<size_t>(std::max(0, std::min(natm1, natm2))));
  // For each position kept, pos_k is its alignment index and [pos_first, pos_last) the range of
  // its pairs in s1 and s2.
  std::vector<int> pos_k, pos_first, pos_last;  // alignment position (0-based), pair range
  pos_k.reserve(static_cast<size_t>(std::max(0, std::min(nres1, nres2))));
  pos_first.reserve(pos_k.capacity());
  pos_last.reserve(pos_k.capacity());
  const bool control_blank = len_trim(c.control_name) == 0;

  for (int k = 0; k < nalign; ++k) {
    const int r1 = list1[k], r2 = list2[k];
    // A gap (index <= 0) or a residue beyond the counts drops the position entirely; it gets no
    // range and keeps -999 in both outputs.
    if (!both_positive(r1, r2) || r1 > nres1 || r2 > nres2) continue;
    const int first_pair = static_cast<int>(s1.x.size());
    // The first-pass test depends on the residue pair only.
    const bool control_ok =
        pass_mode != 0 || control_blank ||
        is_equivalent_pair(c, s1v, s2v, 0, r1, 0, r2);  // c.pass_mode is 0 here
    if (control_ok) {
      // Atom ranges are clamped to 1..natm, so a residue whose atoms lie beyond natm yields an
      // empty loop.
      const int lo1 = std::max(first1[r1 - 1], 1);
      const int hi1 = std::min(last_atom(s1v, r1), natm1);
      const int lo2 = std::max(first2[r2 - 1], 1);
      const int hi2 = std::min(last_atom(s2v, r2), natm2);
      for (int a1 = lo1; a1 <= hi1; ++a1) {
        // Only atoms of structure 1 whose flag is set take part.
        if (!flags1[a1 - 1]) continue;
        const std::string& n1 = names1[a1 - 1];
        for (int a2 = lo2; a2 <= hi2; ++a2) {
          // A zero result from find_word means the names do not match and the atom is passed over.
          if (find_word(n1, names2[a2 - 1]) == 0) continue;
          // In the second pass a name match must also lie within pair_cut in the unfitted
          // coordinates.
          if (pass_mode != 0 &&
              !(point_distance(x1[a1 - 1], y1[a1 - 1], z1[a1 - 1], x2[a2 - 1], y2[a2 - 1],
                               z2[a2 - 1]) <= pair_cut))
            continue;
          s1.push(x1[a1 - 1], y1[a1 - 1], z1[a1 - 1]);
          s2.push(x2[a2 - 1], y2[a2 - 1], z2[a2 - 1]);
          // Each atom of structure 1 takes only the first acceptable atom of structure 2, but one
          // atom of structure 2 may still be taken by several atoms of structure 1.
          break;
        }
      }
    }
    // The position is recorded even with no pairs (for example, a failed control test), giving an
    // empty range that step 6 skips.
    pos_k.push_back(k);
    pos_first.push_back(first_pair);
    pos_last.push_back(static_cast<int>(s1.x.size()));
  }
  const int n = static_cast<int>(s1.x.size());
  f.npairs = n;

  // 4. The fit and its statistics.
  PointSet sf;
  sf.resize(static_cast<size_t>(n));
  // fitted (sf) is set 2 moved onto set 1; s1 and s2 stay unchanged.
  fit_xyz(fit, s1.in(), s2.in(), sf.out(), n, f);
  // The distance RMS compares internal distances, which a rigid motion leaves unchanged, so the
  // unfitted s2 serves as well as sf.
  drmsq1_and_drmsq3(s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(),
                    s2.z.data(), n, diff_cut, f.drms, f.drms_cut, f.n_drms_cut);
  // Per-pair deviations after the fit, taking only pairs within pair_cut; their count goes to
  // n_rms_cut.
  f.rms_cut = rms_distance_within_cutoff(s1.x.data(), s1.y.data(), s1.z.data(), sf.x.data(),
                                         sf.y.data(), sf.z.data(), n, pair_cut, f.n_rms_cut);

  // 5. No value anywhere yet.
  for (int k = 0; k < nalign; ++k) {
    // mean_dist and drms_pos must hold at least nalign values; -999 marks every position that the
    // steps below leave untouched.
    mean_dist[k] = -999.0f;
    drms_pos[k] = -999.0f;
  }

  // 6. Mean distance per position.
  const int npos = static_cast<int>(pos_k.size());
  for (int p = 0; p < npos; ++p) {
    const int lo = pos_first[p], hi = pos_last[p];
    // A position with no pairs keeps -999.
    if (hi <= lo) continue;
    double s = 0.0;
    for (int a = lo; a < hi; ++a) {
      s += std::sqrt(sq(static_cast<double>(s1.x[a]) - sf.x[a]) +
                     sq(static_cast<double>(s1.y[a]) - sf.y[a]) +
                     sq(static_cast<double>(s1.z[a]) - sf.z[a]));
    }
    // Mean of the pair distances after the fit; for example, pairs 1.0 and 3.0 apart give 2.0.
    mean_dist[pos_k[p]] = static_cast<float>(s * (1.0 / (hi - lo)));
  }

  // 7. Distance RMS per position over the pairs of pairs of two different
  // positions.  A term needs d1 or d2 within the near cut-off; the square
  // root is skipped where both squared distances lie clearly beyond it.
  if (near_cut >= 0.0f && n > 1) {
    // The step runs only for a non-negative near cut-off and at least two pairs, since one pair
    // has no pair of pairs.
    const double near = near_cut;
    // Only squared distances clearly past near² are skipped, so rounding in the squares never
    // drops a term that the exact test on d1 and d2 below would keep.
    const double near_sq_margin = near * near * (1.0 + 1e-12);
    const double diff_sq = static_cast<double>(diff_cut) * diff_cut;
    // A term for pairs a and b counts toward a's position directly and toward b's through
    // later_sum and later_cnt, which are folded in after the loop.
    std::vector<double> later_sum(static_cast<size_t>(n), 0.0);  // terms credited to pair b
    std::vector<long long> later_cnt(static_cast<size_t>(n), 0);
    std::vector<double> pos_sum(static_cast<size_t>(npos), 0.0);
    std::vector<long long> pos_cnt(static_cast<size_t>(npos), 0);
    const float *ax = s1.x.data(), *ay = s1.y.data(), *az = s1.z.data();
    const float *fx = sf.x.data(), *fy = sf.y.data(), *fz = sf.z.data();
    double* lsum = later_sum.data();
    long long* lcnt = later_cnt.data();
    for (int p = 0; p < npos; ++p) {
      // b starts after position p's range, so pairs of the same position are never combined, and
      // each unordered pair of pairs of different positions is visited once, because position
      // ranges follow one another.
      const int start_b = pos_last[p];
      for (int a = pos_first[p]; a < pos_last[p]; ++a) {
        const double pax = ax[a], pay = ay[a], paz = az[a];
        const double pfx = fx[a], pfy = fy[a], pfz = fz[a];
        double sum = 0.0;
        long long cnt = 0;
        for (int b = start_b; b < n; ++b) {
          // d1 is the distance between the two pairs in structure 1, d2 the same distance in the
          // fitted structure 2.
          const double d1sq = sq(pax - ax[b]) + sq(pay - ay[b]) + sq(paz - az[b]);
          const double d2sq = sq(pfx - fx[b]) + sq(pfy - fy[b]) + sq(pfz - fz[b]);
          // Bitwise & on the two bools gives the same result as && without a branch.
          if ((d1sq > near_sq_margin) & (d2sq > near_sq_margin)) continue;
          const double d1 = std::sqrt(d1sq), d2 = std::sqrt(d2sq);
          if (!(d1 <= near || d2 <= near)) continue;
          const double term = sq(d1 - d2);
          // Terms above diff_cut² are left out; for example, near_cut 8 with d1 5 and d2 7 gives a
          // term of 4, kept when diff_cut is at least 2. A NaN term also fails the test.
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
    // Adds the terms each pair of position p received as the later pair b.
    for (int p = 0; p < npos; ++p) {
      for (int b = pos_first[p]; b < pos_last[p]; ++b) {
        pos_sum[p] += lsum[b];
        pos_cnt[p] += lcnt[b];
      }
      // A position with no terms keeps -999.
      if (pos_cnt[p] > 0)
        drms_pos[pos_k[p]] =
            static_cast<float>(std::sqrt(pos_sum[p] * (1.0 / static_cast<double>(pos_cnt[p]))));
    }
  }

  // 8. Every atom of structure 2 moves.
  transform_xyz(s2r.x.data(), s2r.y.data(), s2r.z.data(), natm2, f.r, f.t);
}

// Explicit instances for bool, unsigned char and int flags; a call with any other flag type has no
// definition to link against.
#define TRV_SUPERPOSE_INSTANCE(FlagType)                                                                   \
  template void superpose_aligned_structures<FlagType>(int, const StructureView&, const StructureRef&,       \
                                                       const AlignedResidues&, const FlagType*,             \
                                                       const SuperposeCriteria&, FitResult&, float*, float*);
TRV_SUPERPOSE_INSTANCE(bool)
TRV_SUPERPOSE_INSTANCE(unsigned char)
TRV_SUPERPOSE_INSTANCE(int)
#undef TRV_SUPERPOSE_INSTANCE

// ---------------------------------------------------------------------------

void fit2xyz(int fit, const StructureView& s1v, const StructureRef& s2r, const int* map1, const int* map2,
             const AlignedResidues& aln, float cut, FitResult& f) {
  // One point pair per aligned residue pair: map1 and map2 give the residue's atom, and a value <=
  // 0 means it has none.
  const int nres1 = s1v.nres, nres2 = s2r.nres;
  const float *x1 = s1v.x.data(), *y1 = s1v.y.data(), *z1 = s1v.z.data();
  const float *x2 = s2r.x.data(), *y2 = s2r.y.data(), *z2 = s2r.z.data();
  PointSet s1, s2;
  s1.reserve(static_cast<size_t>(std::max(0, std::min(nres1, nres2))));
  s2.reserve(static_cast<size_t>(std::max(0, std::min(nres1, nres2))));
  for (int k = 0; k < aln.n; ++k) {
    const int r1 = aln.list1[k], r2 = aln.list2[k];
    if (!both_positive(r1, r2) || r1 > nres1 || r2 > nres2) continue;
    const int a1 = map1[r1 - 1], a2 = map2[r2 - 1];
    if (!both_positive(a1, a2)) continue;
    // Only x is tested for being defined; y and z of a kept atom are taken as they are.
    if (!is_defined_real(x1[a1 - 1]) || !is_defined_real(x2[a2 - 1])) continue;
    s1.push(x1[a1 - 1], y1[a1 - 1], z1[a1 - 1]);
    s2.push(x2[a2 - 1], y2[a2 - 1], z2[a2 - 1]);
  }
  const int n = static_cast<int>(s1.x.size());
  // Fewer than three pairs give message 296 with the count, recover(1), and a return before any
  // field of f is set.
  if (n < 3) {
    wrtmsg(296, "fit2xyz", Msg().I(1, n));
    recover(1);
    return;
  }
  PointSet sf;
  sf.resize(static_cast<size_t>(n));
  fit_xyz(fit, s1.in(), s2.in(), sf.out(), n, f);
  f.rms_cut = rms_distance_within_cutoff(s1.x.data(), s1.y.data(), s1.z.data(), sf.x.data(),
                                         sf.y.data(), sf.z.data(), n, cut, f.n_rms_cut);
  drmsq1_and_drmsq3(s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(),
                    s2.z.data(), n, cut, f.drms, f.drms_cut, f.n_drms_cut);
  // With fit 0 structure 2 is not moved; the statistics above are still computed with the
  // identity.
  if (fit != 0) transform_defined_xyz(s2r.x.data(), s2r.y.data(), s2r.z.data(), s2r.natm, f.r, f.t);
}

// rms_before compares the raw sets, rms_after compares set 1 with the fitted set 2; c1 and c2 are
// the centroids of the two input sets.
void fit_xyz(int fit, Xyz<const float> p1, Xyz<const float> p2, Xyz<float> fitted, int n, FitResult& f) {
  const float *x1 = p1.x, *y1 = p1.y, *z1 = p1.z, *x2 = p2.x, *y2 = p2.y, *z2 = p2.z;
  f.rms_before = rms_distance_xyz(x1, y1, z1, x2, y2, z2, n);
  centroid_xyz(x1, y1, z1, n, f.c1);
  centroid_xyz(x2, y2, z2, n, f.c2);
  if (fit != 0) {
    fit_rotation_translation(n, p1, p2, fitted, f.r, f.t);
  } else {
    set_identity(f.r);
    f.t[0] = f.t[1] = f.t[2] = 0.0f;
    // With no fit the fitted set is a plain copy of set 2; n <= 0 copies nothing.
    std::copy(x2, x2 + std::max(n, 0), fitted.x);
    std::copy(y2, y2 + std::max(n, 0), fitted.y);
    std::copy(z2, z2 + std::max(n, 0), fitted.z);
  }
  f.rms_after = rms_distance_xyz(x1, y1, z1, fitted.x, fitted.y, fitted.z, n);
}

// getrot works on centred copies, so the translation is added afterwards: fitted = R·p2 + t with t
// = c1 − R·c2.
void fit_rotation_translation(int n, Xyz<const float> p1, Xyz<const float> p2, Xyz<float> fitted, float r[9],
                              float t[3]) {
  const size_t m = static_cast<size_t>(std::max(n, 0));
  PointSet a, b;
  a.resize(m);
  b.resize(m);
  float c1[3], c2[3];
  centered_copy_xyz(p1.x, p1.y, p1.z, a.x.data(), a.y.data(), a.z.data(), n, c1);
  centered_copy_xyz(p2.x, p2.y, p2.z, b.x.data(), b.y.data(), b.z.data(), n, c2);
  getrot(a.x.data(), a.y.data(), a.z.data(), b.x.data(), b.y.data(), b.z.data(), n, r);
  // t = R.(-c2) + c1
  for (int i = 0; i < 3; ++i) {
    // r is column by column, R(i,j) = r[(i−1)+3(j−1)], so r[i], r[i+3], r[i+6] form row i+1. For
    // example, R = identity, c1 = (1,0,0), c2 = (0,2,0) gives t = (1,−2,0).
    const double v = static_cast<double>(r[i]) * -c2[0] + static_cast<double>(r[i + 3]) * -c2[1] +
                     static_cast<double>(r[i + 6]) * -c2[2] + c1[i];
    t[i] = static_cast<float>(v);
  }
  transform_xyz_copy(p2.x, p2.y, p2.z, fitted.x, fitted.y, fitted.z, n, r, t);
}

void getrot(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
            const float* z2, int n, float r[9]) {
  // Two or fewer points give the identity rotation.
  if (n <= 2) {
    set_identity(r);
    return;
  }
  // Correlation sums S_ab = Σ a(set 1)·b(set 2) over the points, formed in double precision.
  double sxx = 0, sxy = 0, sxz = 0, syx = 0, syy = 0, syz = 0, szx = 0, szy = 0, szz = 0;
  for (int i = 0; i < n; ++i) {
    const double ax = x1[i], ay = y1[i], az = z1[i];
    const double bx = x2[i], by = y2[i], bz = z2[i];
    sxx += ax * bx; sxy += ax * by; sxz += ax * bz;
    syx += ay * bx; syy += ay * by; syz += ay * bz;
    szx += az * bx; szy += az * by; szz += az * bz;
  }
  float m[16];
  // M(i,j) is 1-based and column by column in m; only the upper triangle is set, and the loop
  // below mirrors it.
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
  // The largest eigenvalue is picked by scan; the strict > keeps the first index on ties, and a
  // NaN never wins.
  float best = -1e30f;
  for (int i = 0; i < 4; ++i) {
    if (d[i] > best) {
      best = d[i];
      k = i;
    }
  }
  // Message 295, listing all four eigenvalues, is written whenever the largest is not the first
  // one.
  if (k != 0) wrtmsg(295, "getrot", Msg().Ra(1, std::span<const float>(d, 4)));
  // Eigenvector k is taken as column k of v, read as the quaternion (q1, q2, q3, q4) that the
  // formulas below turn into R.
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
  // The points are centred in place, so the caller's x, y and z are changed, and the centroid is
  // returned.
  center_xyz_vec(x, y, z, n, centroid);
  axis[0] = axis[1] = axis[2] = 0.0f;
  // With no points the axis stays (0,0,0) and the result is false.
  if (n <= 0) return false;  // no points: no direction
  float inertia[9], d[3], v[9];
  inertia_tensor(x, y, z, n, inertia);
  symmetric_eigen_sorted(inertia, d, v, 3, 3);
  // Takes the third column of the eigenvector matrix of the inertia tensor as the line's
  // direction.
  const double ex = v[6], ey = v[7], ez = v[8];  // third eigenvector
  // The first and last points are projected onto the line through the centroid; ends[0..2] and
  // ends[3..5] are those projections in the uncentred frame.
  const double s1 = ex * x[0] + ey * y[0] + ez * z[0];
  const double sn = ex * x[n - 1] + ey * y[n - 1] + ez * z[n - 1];
  ends[0] = static_cast<float>(centroid[0] + s1 * ex);
  ends[1] = static_cast<float>(centroid[1] + s1 * ey);
  ends[2] = static_cast<float>(centroid[2] + s1 * ez);
  ends[3] = static_cast<float>(centroid[0] + sn * ex);
  ends[4] = static_cast<float>(centroid[1] + sn * ey);
  ends[5] = static_cast<float>(centroid[2] + sn * ez);
  // The axis runs from the projection of point 1 toward that of point n, so its sign follows the
  // order of the points.
  axis[0] = ends[3] - ends[0];
  axis[1] = ends[4] - ends[1];
  axis[2] = ends[5] - ends[2];
  const double len = std::sqrt(static_cast<double>(axis[0]) * axis[0] + static_cast<double>(axis[1]) * axis[1] +
                               static_cast<double>(axis[2]) * axis[2]);
  // Coinciding projections give no direction; for example, n = 1 centres the point to the origin,
  // so s1 = sn = 0 and the length is 0.
  if (len < 1e-8) return false;
  norml1(axis[0], axis[1], axis[2]);
  return true;
}

// Like principal_axis_if_defined, this centres x, y and z in place.
void principal_axis(float* x, float* y, float* z, int n, float axis[3], float ends[6],
                    float centroid[3]) {
  // An undefined direction ends the run in norml1.
  if (!principal_axis_if_defined(x, y, z, n, axis, ends, centroid)) norml1(axis[0], axis[1], axis[2]);
}

// Inertia about the origin with unit masses (no centring here), symmetric, with the same layout by
// rows or columns. For example, one point (1,0,0) gives diagonal (0,1,1) and zero off-diagonal
// terms.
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
