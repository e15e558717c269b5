// Structural features of the dissimilarity matrix: distances after the
// superposition of the groups' average structures (2), accessibility classes
// (3), secondary-structure classes (4) and local distances (5).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/allocators.h"
#include "data/alignment_groups.h"
#include "data/geometry.h"
#include "data/stats.h"
#include "data/superpose.h"
#include "multialign/multialign.h"
#include "shell/messages.h"
#include "shell/numbers.h"

namespace trv::ma {

namespace {

// The column-major offset of 1-based (i, j) with n1 rows, so (2, 3) with n1=10 gives 1 + 20 = 21.
inline size_t at(int i, int j, int n1) { return static_cast<size_t>(i - 1) + static_cast<size_t>(n1) * (j - 1); }

}  // namespace

// Three classes: below 15 gives 1, 15 up to but not including 30 gives 2, and 30 or more gives 3.
// A NaN fails both tests and falls in class 2.
float value_class3(float v) {
  if (v < 15.0f) return 1.0f;
  if (v >= 30.0f) return 3.0f;
  return 2.0f;
}

// Fills F with the mean absolute class difference (0..2) over all member pairs that have a residue
// at both positions. Gaps are skipped, and a cell with no such pair stays 0 because the count is
// floored at 1.
void value_class_dissimilarity(std::vector<float>& F, const Group& g1, const Group& g2, int n1, int n2,
                               const Array2<int>& ialn, const Array2<float>& values) {
  assign_matrix(F, static_cast<size_t>(n1) * static_cast<size_t>(n2), 0.0f);
  for (int j = 1; j <= n2; ++j)
    for (int i = 1; i <= n1; ++i) {
      int count = 0;
      double sum = 0.0;
      for (int a : g1.members) {
        const int r1 = ialn(i, a);
        if (r1 <= 0) continue;
        const float c1 = value_class3(values(r1, a));
        for (int b : g2.members) {
          const int r2 = ialn(j, b);
          if (r2 <= 0) continue;
          ++count;
          sum += std::fabs(c1 - value_class3(values(r2, b)));
        }
      }
      F[at(i, j, n1)] = static_cast<float>((1.0 / std::max(count, 1)) * sum);
    }
}

void ss_class_dissimilarity(std::vector<float>& F, const Group& g1, const Group& g2, int n1, int n2,
                            const Array2<int>& ialn, const Array2<int>& codes) {
  // The table is symmetric. Equal classes cost 0, classes 0 and 1 cost 2, and class 2 against
  // either other class costs 1. Any code outside 0..2 is scored as class 0.
  static constexpr int table[3][3] = {{0, 2, 1}, {2, 0, 1}, {1, 1, 0}};
  auto cls = [](int c) { return (c < 0 || c > 2) ? 0 : c; };
  assign_matrix(F, static_cast<size_t>(n1) * static_cast<size_t>(n2), 0.0f);
  for (int j = 1; j <= n2; ++j)
    for (int i = 1; i <= n1; ++i) {
      int count = 0;
      double sum = 0.0;
      for (int a : g1.members) {
        const int r1 = ialn(i, a);
        if (r1 <= 0) continue;
        const int c1 = cls(codes(r1, a));
        for (int b : g2.members) {
          const int r2 = ialn(j, b);
          if (r2 <= 0) continue;
          ++count;
          sum += table[c1][cls(codes(r2, b))];
        }
      }
      F[at(i, j, n1)] = static_cast<float>((1.0 / std::max(count, 1)) * sum);
    }
}

// For each member pair aligned at (i, j), compares the internal distances of residue pairs in a
// 5-residue window around r1 with those at the same offsets around r2. It takes the RMS of the
// differences, then averages over member pairs.
void local_distance_dissimilarity(std::vector<float>& F, const Group& g1, const Group& g2, int n1, int n2,
                                  const Array2<int>& ialn, const TalignWork& w) {
  // The structure data is selected before aligned_structures is read.
  use_structure_data(0);
  const AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  const Array2<int>& fit = w.fit_atom;
  assign_matrix(F, static_cast<size_t>(n1) * static_cast<size_t>(n2), 0.0f);
  auto dist = [&](int a1, int a2, int e) {
    return point_distance(S.xn(a1, e), S.yn(a1, e), S.zn(a1, e), S.xn(a2, e), S.yn(a2, e), S.zn(a2, e));
  };
  for (int j = 1; j <= n2; ++j)
    for (int i = 1; i <= n1; ++i) {
      int pairs = 0;
      double sum = 0.0;
      for (int a : g1.members) {
        const int r1 = ialn(i, a);
        if (r1 <= 0) continue;
        const int na = A.nresn(a);
        for (int b : g2.members) {
          const int r2 = ialn(j, b);
          if (r2 <= 0) continue;
          const int nb = A.nresn(b);
          int n = 0;
          double s = 0.0;
          // These loops take every pair at least two apart inside r1-2..r1+2, six pairs in all,
          // such as (r1-2, r1), (r1-1, r1+2) and (r1, r1+2).
          for (int p = r1 - 2; p <= r1; ++p)
            for (int p2 = p + 2; p2 <= r1 + 2; ++p2) {
              const int q = p - r1 + r2, q2 = p2 - r1 + r2;
              // A window pair is dropped if any of its four residues falls outside its entry, has
              // no fit atom (0), or has an undefined x coordinate.
              if (p < 1 || p2 < 1 || q < 1 || q2 < 1 || p > na || p2 > na || q > nb || q2 > nb) continue;
              const int ka = fit(p, a), kb = fit(p2, a), kc = fit(q, b), kd = fit(q2, b);
              if (ka == 0 || kb == 0 || kc == 0 || kd == 0) continue;
              if (!is_defined_real(S.xn(ka, a)) || !is_defined_real(S.xn(kb, a)) || !is_defined_real(S.xn(kc, b)) ||
                  !is_defined_real(S.xn(kd, b)))
                continue;
              const double d = static_cast<double>(dist(ka, kb, a)) - dist(kc, kd, b);
              s += d * d;
              ++n;
            }
          // A member pair with no usable window pair still counts, adding sqrt(0) = 0 to the mean.
          ++pairs;
          sum += std::sqrt((1.0 / std::max(n, 1)) * s);
        }
      }
      F[at(i, j, n1)] = static_cast<float>((1.0 / std::max(pairs, 1)) * sum);
    }
}

// S(i, j) is the distance between averaged positions i and j, and it stays 0 where either average
// is undefined.
void distance_position_score(std::vector<float>& S, const std::vector<float>& x1, const std::vector<float>& y1,
                             const std::vector<float>& z1, int n1, const std::vector<float>& x2,
                             const std::vector<float>& y2, const std::vector<float>& z2, int n2, bool saturate) {
  assign_matrix(S, static_cast<size_t>(n1) * static_cast<size_t>(n2), 0.0f);
  for (int j = 1; j <= n2; ++j) {
    const size_t kj = static_cast<size_t>(j - 1);
    if (!is_defined_real(x2[kj])) continue;
    for (int i = 1; i <= n1; ++i) {
      const size_t ki = static_cast<size_t>(i - 1);
      if (!is_defined_real(x1[ki])) continue;
      const float d = point_distance(x1[ki], y1[ki], z1[ki], x2[kj], y2[kj], z2[kj]);
      // The saturating form 20 - 20/(5d²+1) gives 0 at d=0, about 16.67 at d=1, and approaches 20
      // for large distances.
      S[at(i, j, n1)] = saturate ? 20.0f + (-20.0f) * (1.0f / (5.0f * d * d + 1.0f)) : d;
    }
  }
}

// Returns the first 1-based k from max(start, 1) to n, within the list, whose entry equals value.
// It returns 0 when there is none.
int find_value_from(int value, std::span<const int> list, int start, int n) {
  for (int k = std::max(start, 1); k <= n && static_cast<size_t>(k) <= list.size(); ++k)
    if (list[static_cast<size_t>(k - 1)] == value) return k;
  return 0;
}

// list[i-1] is i where the average at i is defined, and 0 otherwise.
void defined_position_list(std::span<const float> x, int n, std::vector<int>& list) {
  list.assign(static_cast<size_t>(std::max(n, 0)), 0);
  for (int i = 1; i <= n; ++i)
    if (is_defined_real(x[static_cast<size_t>(i - 1)])) list[static_cast<size_t>(i - 1)] = i;
}

namespace {

// Usable pairs of a fit of the averages over the position pairs (p1, p2).
using AvgFit = FitResult;

// Counts the pairs whose positions are both positive and defined in both averages. Each position
// must not exceed its def list's length.
int usable_pairs(std::span<const int> p1, std::span<const int> p2, const std::vector<int>& def1,
                 const std::vector<int>& def2) {
  int c = 0;
  for (size_t k = 0; k < p1.size(); ++k) {
    const int a = p1[k], b = p2[k];
    if (a > 0 && b > 0 && def1[static_cast<size_t>(a - 1)] > 0 && def2[static_cast<size_t>(b - 1)] > 0) ++c;
  }
  return c;
}

// The averages of a group as a structure of n "residues", one atom each.
StructureView average_view(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z,
                           int n) {
  // natm = nres = n makes each averaged position one residue with one atom.
  StructureView v;
  v.natm = v.nres = n;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

StructureRef average_ref(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z, int n) {
  StructureRef r;
  r.natm = r.nres = n;
  r.x = x;
  r.y = y;
  r.z = z;
  return r;
}

// Fits the averages of group 2 (moved in place) onto those of group 1 over the
// pairs; the position itself stands for each "residue".
void fit_averages(const StructureView& s1, const StructureRef& s2, const std::vector<int>& def1,
                  const std::vector<int>& def2, std::span<const int> p1, std::span<const int> p2, float cut,
                  AvgFit& f) {
  fit2xyz(1, s1, s2, def1.data(), def2.data(), AlignedResidues{p1.data(), p2.data(), static_cast<int>(p1.size())},
          cut, f);
}

}  // namespace

// Builds feature 2 as distances between the two groups' averaged structures. When o.fit is set,
// group 2's averages are first superposed on group 1's, optionally refined by realigning, and all
// of group 2's atoms are moved. It returns false on a lost input residue or a failed alignment.
bool rr_distance_matrix2(const TalignOptions& o, TalignWork& w, std::vector<float>& F, const Group& g1,
                         const Group& g2, int n1, int n2, std::span<const int> ref1, std::span<const int> ref2,
                         std::span<const float> gap_matrix) {
  use_structure_data(0);
  AlignedStructures& S = aligned_structures;
  const Array2<int>& ialn = alignment_data.ialn;
  // 1. Average structures.
  std::vector<float> x1, y1, z1, x2, y2, z2;
  std::vector<int> c1, c2;
  group_average_coords(S.xn, S.yn, S.zn, g1.members, ialn, n1, w.fit_atom, x1, y1, z1, c1);
  group_average_coords(S.xn, S.yn, S.zn, g2.members, ialn, n2, w.fit_atom, x2, y2, z2, c2);
  // 2. Equivalence cut-off.
  const float cut = o.align3d_trf ? 999.0f : 2.0f * w.gap_ext;
  // 3. Equivalences of the input alignment.
  std::vector<int> eq1, eq2;
  {
    // The input residues are located in the first member of each group. Each search starts after
    // the previous match, so equivalences stay in increasing order, and a residue present only
    // before an earlier match counts as lost.
    const int m1 = g1.members.front(), m2 = g2.members.front();
    const std::span<const int> col1(ialn.column(m1), static_cast<size_t>(std::max(n1, 0)));
    const std::span<const int> col2(ialn.column(m2), static_cast<size_t>(std::max(n2, 0)));
    int s1 = 1, s2 = 1;
    for (size_t k = 0; k < ref1.size() && k < ref2.size(); ++k) {
      const int r1 = ref1[k], r2 = ref2[k];
      // A pair with a gap on either side is skipped.
      if (r1 <= 0 || r2 <= 0) continue;
      const int e1 = find_value_from(r1, col1, s1, n1), e2 = find_value_from(r2, col2, s2, n2);
      if (e1 == 0 || e2 == 0) {
        const int e = e1 == 0 ? m1 : m2, r = e1 == 0 ? r1 : r2;
        wrtmsg(783, "talign",
               Msg().I(1, e).I(2, static_cast<int>(k) + 1).S(1, "residue " + std::to_string(r) +
                                                                  " of the input alignment lost from its group"));
        return false;
      }
      eq1.push_back(e1);
      eq2.push_back(e2);
      s1 = e1 + 1;
      s2 = e2 + 1;
    }
  }
  // 4. Superposition of group 2's averages on group 1's.
  if (o.fit) {
    std::vector<int> def1, def2;
    defined_position_list(x1, n1, def1);
    defined_position_list(x2, n2, def2);
    const int usable = usable_pairs(eq1, eq2, def1, def2);
    // With fewer than 3 usable pairs there is no fit. F is zeroed and true is returned, so the
    // caller continues with an empty feature.
    if (usable < 3) {
      wrtmsg(781, "talign", Msg().I(1, g1.members.front()).I(2, g2.members.front()).I(3, usable));
      assign_matrix(F, static_cast<size_t>(n1) * static_cast<size_t>(n2), 0.0f);
      return true;
    }
    // The unmoved averages are kept so that the final transformation can be recomputed against
    // them.
    const std::vector<float> sx = x2, sy = y2, sz = z2;
    AvgFit f = FitResult::identity();
    fit_averages(average_view(x1, y1, z1, n1), average_ref(x2, y2, z2, n2), def1, def2, eq1, eq2, cut, f);
    if (o.improve_alignment) {
      std::vector<int> p1 = eq1, p2 = eq2;
      std::vector<float> Fc;
      // In each of up to 40 rounds, the current superposition is scored, aligned, and refitted on
      // the new pairs. Because each fit moves x2 in place, every round measures only its own
      // change.
      for (int t = 1; t <= 40; ++t) {
        const int c_old = f.n_rms_cut;
        distance_position_score(F, x1, y1, z1, n1, x2, y2, z2, n2, o.align3d_trf);
        int L = 0;
        float score = 0.0f;
        std::vector<int> q1, q2;
        DpSettings dp = dp_settings(o.gap_penalties_3d[0], o.gap_penalties_3d[1], alignment_data.ialn.extent(1),
                                    o.off_diagonal, w.kind, false, 0.0f);
        dp.gap_diag = o.gap_penalties_2d[7];
        dp.max_gap = o.max_gap_length;
        align_groups(o.gap_function, n1, n2, dp, 0, F, gap_matrix, q1, q2, L, score);
        if (recover(0)) return false;
        // The pair lists are cut to the L aligned pairs.
        q1.resize(static_cast<size_t>(L));
        q2.resize(static_cast<size_t>(L));
        const int a = usable_pairs(q1, q2, def1, def2);
        if (a < 3) {
          // The aligned pairs no longer support a fit: keep the last one.
          wrtmsg(781, "talign", Msg().I(1, g1.members.front()).I(2, g2.members.front()).I(3, a));
          break;
        }
        p1 = q1;
        p2 = q2;
        fit_averages(average_view(x1, y1, z1, n1), average_ref(x2, y2, z2, n2), def1, def2, p1, p2, cut, f);
        // This is 3 minus the rotation's trace, which is 0 for an unchanged orientation. The loop
        // stops once it is at most 0.0001 and the cut count is unchanged, or at round 40.
        const float conv = 3.0f - (f.r[0] * f.r[0] + f.r[4] * f.r[4] + f.r[8] * f.r[8]);
        wrtmsg(318, "talign", Msg().I(1, t).I(2, f.n_rms_cut).I(3, a).R(1, f.rms_cut).R(2, f.rms_after).R(3, conv));
        if (!((conv > 0.0001f || f.n_rms_cut != c_old) && t < 40)) break;
      }
      // The transformation relative to the unmoved averages.
      x2 = sx;
      y2 = sy;
      z2 = sz;
      fit_averages(average_view(x1, y1, z1, n1), average_ref(x2, y2, z2, n2), def1, def2, p1, p2, cut, f);
    }
    // 5. Every atom of group 2 moves.
    for (int m : g2.members)
      transform_defined_xyz(S.xn.column(m), S.yn.column(m), S.zn.column(m), S.natmn(m), f.r, f.t);
  }
  // Without o.fit, the distances are those between the unmoved averages.
  distance_position_score(F, x1, y1, z1, n1, x2, y2, z2, n2, o.align3d_trf);
  return true;
}

}  // namespace trv::ma
