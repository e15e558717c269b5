// Group alignment: the dynamic-programming step of two groups, the
// structure-dependent gap penalties of the first group and the insertion of
// the new alignment's gaps into the groups' rows.
#include <algorithm>
#include <cmath>

#include "data/allocators.h"
#include "alignment/dp_align.h"
#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "data/stats.h"
#include "multialign/multialign.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "structure/sstruc.h"

namespace trv::ma {

// Runs the dynamic programming on a copy of `d` with traceback forced on and no output directory.
// D is cut to len_a*len_b values, never past its own size, and a negative length counts as zero.
// Linear gaps force a single alignment with no suboptimal offset.
void align_groups(bool gap_function, int len_a, int len_b, const DpSettings& d, int overhang,
                  std::span<const float> D, std::span<const float> G, std::vector<int>& list_a,
                  std::vector<int>& list_b, int& L, float& score) {
  int ovh = overhang;
  const size_t nd = static_cast<size_t>(std::max(len_a, 0)) * static_cast<size_t>(std::max(len_b, 0));
  const std::span<const float> S = D.first(std::min(nd, D.size()));
  DpSettings s = d;
  s.traceback = true;
  s.out_dir = {};
  if (!gap_function) {
    s.n_subopt = 1;
    s.subopt_offset = 0.0f;
    align_lingp(S, len_a, len_b, s, ovh, score, list_a, list_b, L);
  } else {
    // The gap matrix spans rows and columns 0..len_a+1. For example, len_a = 3 gives 5*5 = 25
    // values, trimmed to G's size.
    const size_t ng = static_cast<size_t>(len_a + 2) * static_cast<size_t>(len_a + 2);
    align_vargp(S, len_a, len_b, G.first(std::min(ng, G.size())), s, ovh, score, list_a, list_b, L);
  }
}

// Only members flagged in work.is_structure add to the rows or distances. F row 3 is 1 -
// accessibility/100, with accessibility clamped to 0..100. Row 4 is 1 - curvature/180, with
// curvature clamped to 0..180. Rows 1 and 2 count membership in the two secondary-structure codes.
// Each row is averaged over the members that have a residue at the position.
void group_gap_penalties(std::span<const float, N_GAP_2D> gap_2d, int len_a, const Group& a, std::vector<float>& G,
                         std::vector<float>& F, int F_ld, TalignWork& work) {
  const float w1 = gap_2d[0], w2 = gap_2d[1], w3 = gap_2d[2], w4 = gap_2d[3], w5 = gap_2d[4], w6 = gap_2d[5],
              w7 = gap_2d[6];
  use_structure_data(0);
  const AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  const int ld = len_a + 2;
  G.assign(static_cast<size_t>(ld) * static_cast<size_t>(ld), 0.0f);
  // F only grows here, so F_ld must be at least len_a. Rows 1..4 of positions 1..len_a are zeroed
  // again below.
  if (F.size() < static_cast<size_t>(F_ld) * 4) F.assign(static_cast<size_t>(F_ld) * 4, 0.0f);
  auto f = [&](int p, int row) -> float& { return F[static_cast<size_t>(p - 1) + static_cast<size_t>(F_ld) * (row - 1)]; };
  auto g = [&](int e, int d) -> float& { return G[static_cast<size_t>(e) + static_cast<size_t>(ld) * d]; };

  std::vector<int> members;
  for (int m : a.members)
    if (m >= 1 && static_cast<size_t>(m) < work.is_structure.size() && work.is_structure[static_cast<size_t>(m)])
      members.push_back(m);
  // 1. The CA atom of each residue of the member structures.
  for (int m : members) {
    const int nres = A.nresn(m), natm = S.natmn(m);
    const std::span<const std::string> names(S.atmnamn.column(m), static_cast<size_t>(std::max(natm, 0)));
    const std::span<const int> first(S.iatmr1n.column(m), static_cast<size_t>(std::max(nres, 0)));
    fndatmi(nres, natm, names, first, "CA", std::span<int>(work.ca_atom.column(m), static_cast<size_t>(std::max(nres, 0))));
  }
  // 2. Feature rows.
  for (int p = 1; p <= len_a; ++p) {
    for (int row = 1; row <= 4; ++row) f(p, row) = 0.0f;
    int c = 0;
    for (int m : members) {
      const int r = A.ialn(p, m);
      if (r <= 0) continue;
      ++c;
      const int nres = A.nresn(m);
      const std::span<const int> codes(S.isstruc.column(m), static_cast<size_t>(std::max(nres, 0)));
      if (in_sstruc_element(codes, r, nres, 2)) f(p, 1) += 1.0f;
      if (in_sstruc_element(codes, r, nres, 1)) f(p, 2) += 1.0f;
      f(p, 3) += 1.0f - 0.01f * std::min(std::max(S.acc(r, m), 0.0f), 100.0f);
      f(p, 4) += 1.0f + std::min(std::max(S.curvn(r, m), 0.0f), 180.0f) * static_cast<float>(-1.0 / 180.0);
    }
    // A position where no member has a residue keeps zero rows, because the divisor is clamped to
    // 1.
    const float s = 1.0f / static_cast<float>(std::max(c, 1));
    for (int row = 1; row <= 4; ++row) f(p, row) *= s;
  }
  // 3. Mean CA-CA distances of every position pair.
  for (int i = 1; i <= len_a; ++i)
    for (int k = i; k <= len_a; ++k) {
      double sum = 0.0;
      int cnt = 0;
      for (int m : members) {
        const int r1 = A.ialn(i, m), r2 = A.ialn(k, m);
        if (r1 <= 0 || r2 <= 0) continue;
        const int a1 = work.ca_atom(r1, m), a2 = work.ca_atom(r2, m);
        if (a1 <= 0 || a2 <= 0) continue;
        sum += point_distance(S.xn(a1, m), S.yn(a1, m), S.zn(a1, m), S.xn(a2, m), S.yn(a2, m), S.zn(a2, m));
        ++cnt;
      }
      // When no member has both CA atoms, the distance defaults to 15. With avg 10, w6 4 and w7 1,
      // the upper-triangle entry g(i,k) becomes 6.
      const float avg = cnt > 0 ? static_cast<float>((1.0 / cnt) * sum) : 15.0f;
      g(i, k) = std::pow(std::max(0.0f, avg - w6), w7);
    }
  // 4. Inner penalties from the rows over j..k.
  for (int j = 1; j <= len_a; ++j) {
    // Step 4 reads step 3's distance term in g(j,k) before overwriting it, so the two steps must
    // stay in this order. The minima of rows 1 and 2 and the sums of rows 3 and 4 run from j to k.
    // For example, row-3 values 0.2, 0.4 and 0.6 over j..k give a mean of 0.4.
    float mn1 = 1e30f, mn2 = 1e30f;
    double s3 = 0.0, s4 = 0.0;
    for (int k = j; k <= len_a; ++k) {
      mn1 = std::min(mn1, f(k, 1));
      mn2 = std::min(mn2, f(k, 2));
      s3 += f(k, 3);
      s4 += f(k, 4);
      const double cnt = k - j + 1;
      g(j, k) = 1.0f + w1 * mn1 + w2 * mn2 + w3 * static_cast<float>(s3 / cnt) + w4 * static_cast<float>(s4 / cnt) +
                w5 * g(j, k);
    }
  }
  // 5. Borders.
  g(0, 0) = 0.0f;
  // Row 0 takes the first position's rows 3 and 4, and column len_a+1 takes the last position's.
  // The corner g(0, len_a+1) keeps row 0's value because e starts at 1.
  if (len_a >= 1) {
    for (int d = 1; d <= len_a + 1; ++d) g(0, d) = 1.0f + w3 * f(1, 3) + w4 * f(1, 4);
    for (int e = 1; e <= len_a + 1; ++e) g(e, len_a + 1) = 1.0f + w3 * f(len_a, 3) + w4 * f(len_a, 4);
  } else {
    // With len_a = 0, G is 2 x 2 and only these two entries become non-zero.
    g(0, 1) = 1.0f;
    g(1, 1) = 1.0f;
  }
}

namespace {

// Each 0 in the list is a new gap of this group at position k. Every member's rows k..j shift down
// by one, and row k becomes 0. Rows are clipped at the column's capacity. For example, cur_len 3
// and list {1,0,2,3}: at k=2, rows 2..3 move to 3..4 and j ends at 4, which equals L.
bool disperse_rows(std::string_view routine, std::span<const int> list, int L, Array2<int>& ialn, int cur_len,
                   std::span<const int> members, std::vector<float>* F, int F_ld) {
  int j = cur_len;
  const int cap = ialn.extent(1);
  for (int k = 1; k <= L; ++k) {
    if (list[static_cast<size_t>(k - 1)] != 0) continue;
    for (int m : members) {
      if (k <= j) {
        int* col = ialn.column(m);
        const int top = std::min(j, cap - 1);
        for (int p = top; p >= k; --p) col[p] = col[p - 1];   // rows k..j move to k+1..j+1
      }
      if (k <= cap) ialn(k, m) = 0;
    }
    if (F != nullptr && F_ld > 0) {
      for (int row = 1; row <= 4; ++row) {
        float* c = F->data() + static_cast<size_t>(F_ld) * (row - 1);
        if (k <= j)
          for (int p = std::min(j, F_ld - 1); p >= k; --p) c[p] = c[p - 1];
        // Gap positions get -1 in every feature row.
        if (k <= F_ld) c[k - 1] = -1.0f;
      }
    }
    ++j;
  }
  // On a mismatch the rows stay shifted.
  if (j != L) {
    wrtmsg(247, routine, Msg().I(1, j).I(2, L));
    return false;
  }
  return true;
}

}  // namespace

// Moves F's feature rows along with ialn.
bool disperse3(std::span<const int> list, int L, Array2<int>& ialn, int cur_len, std::span<const int> members,
               std::vector<float>* F, int F_ld) {
  return disperse_rows("disperse3", list, L, ialn, cur_len, members, F, F_ld);
}

// Shifts only ialn, leaving any feature rows untouched.
bool disperse4(std::span<const int> list, int L, Array2<int>& ialn, int cur_len, std::span<const int> members) {
  return disperse_rows("disperse4", list, L, ialn, cur_len, members, nullptr, 0);
}

void group_position_counts(const Array2<int>& ialn, std::span<const int> members, std::vector<int>& counts,
                           int length) {
  // Counts are 0-based, so position p is at index p-1. A length of 0 or less gives an empty
  // vector.
  counts.assign(static_cast<size_t>(std::max(length, 0)), 0);
  for (int p = 1; p <= length; ++p)
    for (int m : members)
      if (ialn(p, m) > 0) ++counts[static_cast<size_t>(p - 1)];
}

// Stops at the first member with a residue, and gives false for no members.
bool position_has_residue(int position, const Array2<int>& ialn, std::span<const int> members) {
  for (int m : members)
    if (ialn(position, m) > 0) return true;
  return false;
}

}  // namespace trv::ma
