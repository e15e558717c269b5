// Dynamic programming with position-dependent gap costs (`align_vargp`): every
// aligned pair (i, j) is reached by one jump from an earlier aligned pair
// (k, l) within the maximal gap length, priced by `vargp_gap_cost`; the
// traceback is `pntdp2`.
//
// Values are kept in "higher is better" form (v' = -sign(factor) * v, an exact
// negation).  D is stored by rows with the block-2 index fastest, so the
// innermost loop over l reads one row of D in order.  Cells that no path
// reaches hold minus infinity and no move.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "alignment/dp_align.h"
#include "alignment/dp_kernel.h"
#include "shell/messages.h"

namespace trv {

namespace dp_detail {
bool force_plain_vargp = false;
}  // namespace dp_detail

float vargp_gap_cost(int i, int j, int k, int l, int m, int n, int overhang, float gap_intro, float gap_ext,
                     float gap_diag, std::span<const float> B) {
  int L1 = i - k - 1, L2 = j - l - 1;
  if (k == 0 || i == m + 1) L2 = std::max(L2 - overhang, 0);
  if (l == 0 || j == n + 1) L1 = std::max(L1 - overhang, 0);
  if (L1 <= 0 && L2 <= 0) return 0.0f;
  const float len = static_cast<float>(L1 + L2);
  const float shorter = static_cast<float>(std::min(L1, L2));
  if ((k == 0) != (l == 0)) return len * gap_ext - gap_diag * shorter;
  const float b = B[static_cast<size_t>(k) + static_cast<size_t>(m + 2) * static_cast<size_t>(i)];
  return len * gap_ext + gap_intro * b - gap_diag * shorter;
}

void pntdp2(int m, int n, std::span<const int> P1, std::span<const int> P2, int end_i, int end_j, int capacity,
            std::vector<int>& list1, std::vector<int>& list2, int& length, bool local) {
  const auto at = [m](int i, int j) { return static_cast<size_t>(i - 1) + static_cast<size_t>(m + 1) * static_cast<size_t>(j - 1); };
  length = 0;
  dp_detail::ListFill f{list1, list2, length, capacity, "pntdp2"};
  int i = end_i, j = end_j;
  if (local) {
    for (int t = m; t > end_i; --t)
      if (!f.push(t, 0)) return;
    for (int t = n; t > end_j; --t)
      if (!f.push(0, t)) return;
  } else {
    const int p1 = P1[at(m + 1, n + 1)], p2 = P2[at(m + 1, n + 1)];
    for (int t = 0; t < p1 - 1; ++t)
      if (!f.push(m - t, 0)) return;
    for (int t = 0; t < p2 - 1; ++t)
      if (!f.push(0, n - t)) return;
    i = p1 > 0 ? m + 1 - p1 : 0;
    j = p2 > 0 ? n + 1 - p2 : 0;
  }
  while (i > 0 && j > 0) {
    const int p1 = P1[at(i, j)], p2 = P2[at(i, j)];
    if (p1 == LOCAL_START || p1 <= 0 || p2 <= 0) break;
    if (!f.push(i, j)) return;
    for (int t = 1; t < p1; ++t)
      if (!f.push(i - t, 0)) return;
    for (int t = 1; t < p2; ++t)
      if (!f.push(0, j - t)) return;
    i -= p1;
    j -= p2;
  }
  for (; i > 0; --i)
    if (!f.push(i, 0)) return;
  for (; j > 0; --j)
    if (!f.push(0, j)) return;
  f.reverse();
}

void align_vargp(std::span<const float> S, int m, int n, std::span<const float> B, const DpSettings& d,
                 int& overhang, float& score, std::vector<int>& list1, std::vector<int>& list2, int& length) {
  const float gap_intro = d.gap_intro, gap_ext = d.gap_ext, gap_diag = d.gap_diag;
  const int capacity = d.capacity, band_width = d.band_width, max_gap = d.max_gap, n_subopt = d.n_subopt;
  const float factor = d.factor, matrix_offset = d.matrix_offset, subopt_offset = d.subopt_offset;
  const bool local = d.local, traceback = d.traceback;
  const std::string_view out_dir = d.out_dir;
  using namespace dp_detail;
  if (n_subopt < 1 || n_subopt > 99999) wrtmsg(218, "align_vargp", Msg().I(1, n_subopt));
  if (std::max(m, n) + 1 > capacity) {
    wrtmsg(223, "align_vargp", Msg().S(1, "MAXRES").I(1, std::max(m, n) + 1).I(2, capacity));
    return;
  }
  if (overhang < 0) overhang = 0;
  if (local && overhang > 0) wrtmsg(250, "align_vargp", Msg().S(1, "overhang ignored in local alignment"));
  if (n_subopt < 1) return;
  const size_t cells = static_cast<size_t>(m) * static_cast<size_t>(n);
  if (m < 0 || n < 0 || S.size() < cells || factor == 0.0f ||
      B.size() < static_cast<size_t>(m + 2) * static_cast<size_t>(m + 2)) {
    wrtmsg(250, "align_vargp", Msg().S(1, factor == 0.0f ? "score sense 0" : "score or gap matrix too small"));
    recover(1);
    length = 0;
    return;
  }
  if (!offset_within_bound(m, n, matrix_offset, "align_vargp", list1, list2, length)) return;
  const float sgn = factor < 0.0f ? 1.0f : -1.0f;
  const int oh = overhang;
  const float NEG = -std::numeric_limits<float>::infinity();
  const double hw = dp_band_half_width(band_width, m, n);

  // W(i, j), i = 1..m+1, j = 1..n+1, by rows (j fastest), in the "higher is
  // better" form; row m+1 and column n+1 hold 0.
  const size_t wr = static_cast<size_t>(n) + 1;
  std::unique_ptr<float[]> W(new float[(static_cast<size_t>(m) + 1) * wr]);
  const auto wat = [wr](int i, int j) { return static_cast<size_t>(i - 1) * wr + static_cast<size_t>(j - 1); };
  for (int i = 1; i <= m + 1; ++i)
    for (int j = 1; j <= n + 1; ++j)
      W[wat(i, j)] = (i <= m && j <= n)
                         ? sgn * (S[static_cast<size_t>(i - 1) + static_cast<size_t>(m) * static_cast<size_t>(j - 1)] + matrix_offset)
                         : 0.0f;
  // D(k, l), k = 0..m+1, l = 0..n+1, by rows.
  const size_t dr = static_cast<size_t>(n) + 2;
  std::unique_ptr<float[]> D(new float[(static_cast<size_t>(m) + 2) * dr]);
  // P1, P2 in the traceback's layout (first index fastest).
  const size_t pcells = (static_cast<size_t>(m) + 1) * (static_cast<size_t>(n) + 1);
  std::vector<int> P1(pcells), P2(pcells);
  const auto pat = [m](int i, int j) { return static_cast<size_t>(i - 1) + static_cast<size_t>(m + 1) * static_cast<size_t>(j - 1); };
  const auto cost = [&](int i, int j, int k, int l) {
    return sgn * vargp_gap_cost(i, j, k, l, m, n, oh, gap_intro, gap_ext, gap_diag, B);
  };

  SuboptReport rep;
  rep.routine = "align_vargp";
  rep.file_name = "suboptimal_alignments2d.out";
  rep.out_dir = out_dir;

  // Without a gap diagonal penalty, a jump from (k, l) to (i, j) with k, l >= 1
  // costs the same for every l but through the block-2 gap length, so for
  // one row k the best l of every j is the front of a sliding-window maximum
  // of D(k, l) - sgn * gap_ext * l (the earliest l among equals).  The jumps
  // from row 0 and column 0 (free ends, one-sided gaps) and the diagonal step
  // are priced one by one; candidates are compared in the loop's (k, l) order
  // with the same float sums, so a row costs O(G n) instead of O(G^2 n).
  const bool fast = gap_diag == 0.0f && !force_plain_vargp;
  std::vector<float> rbest(static_cast<size_t>(n) + 2);
  std::vector<int> rb1(rbest.size()), rb2(rbest.size()), dq(static_cast<size_t>(n) + 2);
  std::vector<double> key(static_cast<size_t>(n) + 2);
  const double ext_key = static_cast<double>(sgn) * static_cast<double>(gap_ext);
  const auto fast_row = [&](int i, int ja, int jb) {
    if (ja > jb) return;
    for (int j = ja; j <= jb; ++j) {
      rbest[static_cast<size_t>(j)] = NEG;
      rb1[static_cast<size_t>(j)] = 0;
      rb2[static_cast<size_t>(j)] = 0;
    }
    const auto offer = [&](int j, int k, int l, float cand) {
      if (cand > rbest[static_cast<size_t>(j)]) {
        rbest[static_cast<size_t>(j)] = cand;
        rb1[static_cast<size_t>(j)] = i - k;
        rb2[static_cast<size_t>(j)] = j - l;
      }
    };
    const int k0 = std::max(i - max_gap, 0);
    for (int k = k0; k <= i - 1; ++k) {
      const float* Dk = D.get() + static_cast<size_t>(k) * dr;
      if (k == 0) {
        for (int j = ja; j <= jb; ++j) {
          const float w = W[wat(i, j)];
          for (int l = std::max(j - max_gap, 0); l <= j - 1; ++l) offer(j, k, l, (cost(i, j, k, l) + w) + Dk[l]);
        }
        continue;
      }
      for (int l = 1; l <= n; ++l) key[static_cast<size_t>(l)] = static_cast<double>(Dk[l]) - ext_key * l;
      size_t head = 0, tail = 0;  // dq[head..tail) holds l in increasing order
      int next = 1;               // the next l to enter the window
      const int lshift = (k == i - 1) ? 2 : 1;
      for (int j = ja; j <= jb; ++j) {
        const float w = W[wat(i, j)];
        const int l0 = std::max(j - max_gap, 0);
        if (l0 == 0) offer(j, k, 0, (cost(i, j, k, 0) + w) + Dk[0]);
        const int lo = std::max(l0, 1), hi = j - lshift;
        for (; next <= hi; ++next) {
          if (next < lo) continue;
          const double kv = key[static_cast<size_t>(next)];
          while (tail > head && key[static_cast<size_t>(dq[tail - 1])] < kv) --tail;
          dq[tail++] = next;
        }
        while (tail > head && dq[head] < lo) ++head;
        if (tail > head) {
          const int l = dq[head];
          offer(j, k, l, (cost(i, j, k, l) + w) + Dk[l]);
        }
        if (k == i - 1 && j - 1 >= l0) offer(j, k, j - 1, (cost(i, j, k, j - 1) + w) + Dk[j - 1]);
      }
    }
    for (int j = ja; j <= jb; ++j) {
      float best = rbest[static_cast<size_t>(j)];
      int b1 = rb1[static_cast<size_t>(j)];
      const int b2 = rb2[static_cast<size_t>(j)];
      if (local && best < 0.0f) {
        best = 0.0f;
        b1 = LOCAL_START;
      }
      D[static_cast<size_t>(i) * dr + static_cast<size_t>(j)] = best;
      P1[pat(i, j)] = b1;
      P2[pat(i, j)] = b2;
    }
  };

  for (int pass = 1; pass <= n_subopt; ++pass) {
    std::fill(P1.begin(), P1.end(), 0);
    std::fill(P2.begin(), P2.end(), 0);
    if (local) {
      std::fill(D.get(), D.get() + (static_cast<size_t>(m) + 2) * dr, 0.0f);
    } else {
      std::fill(D.get(), D.get() + (static_cast<size_t>(m) + 2) * dr, NEG);
      D[0] = 0.0f;
      for (int i = 1; i <= m; ++i) D[static_cast<size_t>(i) * dr] = cost(i + 1, 1, 0, 0);
      for (int j = 1; j <= n; ++j) D[static_cast<size_t>(j)] = cost(1, j + 1, 0, 0);
    }
    for (int i = 1; i <= m + 1; ++i) {
      int jlo = 0, jhi = 0;
      {
        const double n1 = static_cast<double>(n) + 1.0;
        const double r = static_cast<double>(i) / (static_cast<double>(m) + 1.0);
        jlo = static_cast<int>(std::clamp(std::trunc(n1 * (r - hw)), 1.0, n1 + 1.0));
        jhi = static_cast<int>(std::clamp(std::trunc(n1 * (r + hw)), -1.0, static_cast<double>(n))) + 1;
      }
      if (fast && i <= m) {
        fast_row(i, std::max(jlo, 1), std::min(jhi, n));
        continue;
      }
      for (int j = jlo; j <= jhi; ++j) {
        if (!((i <= m && j <= n) || (i == m + 1 && j == n + 1))) continue;
        const float w = W[wat(i, j)];
        float best = NEG;
        int b1 = 0, b2 = 0;
        const int k0 = std::max(i - max_gap, 0), l0 = std::max(j - max_gap, 0);
        for (int k = k0; k <= i - 1; ++k) {
          const float* Dk = D.get() + static_cast<size_t>(k) * dr;
          // The jumps of one k: the same cost terms for every l but the
          // block-2 gap length.
          for (int l = l0; l <= j - 1; ++l) {
            const float cand = (cost(i, j, k, l) + w) + Dk[l];
            if (cand > best) {
              best = cand;
              b1 = i - k;
              b2 = j - l;
            }
          }
        }
        if (local && best < 0.0f) {
          best = 0.0f;
          b1 = LOCAL_START;
        }
        D[static_cast<size_t>(i) * dr + static_cast<size_t>(j)] = best;
        P1[pat(i, j)] = b1;
        P2[pat(i, j)] = b2;
      }
    }

    int ei = m + 1, ej = n + 1;
    float bestv = 0.0f;
    if (!local) {
      bestv = D[static_cast<size_t>(m + 1) * dr + static_cast<size_t>(n + 1)];
      if (!(bestv > NEG) || P1[pat(m + 1, n + 1)] <= 0) {
        no_path_to_end(rep, list1, list2, length);
        return;
      }
    } else {
      ei = 0;
      ej = 0;
      for (int i = m; i >= 1; --i)
        for (int j = n; j >= 1; --j) {
          const int p1 = P1[pat(i, j)];
          if (p1 == LOCAL_START || p1 == 0) continue;
          const float v = D[static_cast<size_t>(i) * dr + static_cast<size_t>(j)];
          if (ei == 0 || v > bestv) {
            ei = i;
            ej = j;
            bestv = v;
          }
        }
      if (ei == 0) {
        bestv = 0.0f;
        wrtmsg(251, "align_vargp");
      } else if (bestv < sgn * matrix_offset) {
        wrtmsg(251, "align_vargp");
      }
    }
    score = sgn * bestv;
    if (score == 0.0f) score = 0.0f;
    if (traceback || pass < n_subopt) pntdp2(m, n, P1, P2, ei, ej, capacity, list1, list2, length, local);
    if (n_subopt > 1) {
      std::vector<float> x;
      for (int p = 0; p < length; ++p) {
        const int a = list1[static_cast<size_t>(p)], b = list2[static_cast<size_t>(p)];
        if (a > 0 && b > 0) {
          const float orig = S[static_cast<size_t>(a - 1) + static_cast<size_t>(m) * static_cast<size_t>(b - 1)] + matrix_offset;
          x.push_back(sgn * W[wat(a, b)] - orig);
        }
      }
      subopt_pass(rep, pass, list1, list2, length, score, x, subopt_offset);
      for (int p = 0; p < length; ++p) {
        const int a = list1[static_cast<size_t>(p)], b = list2[static_cast<size_t>(p)];
        if (a > 0 && b > 0) W[wat(a, b)] = sgn * (sgn * W[wat(a, b)] + subopt_offset);
      }
    }
  }
  subopt_close(rep);
}

}  // namespace trv
