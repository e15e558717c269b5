// Secondary structure from C-alpha distances.
#include "structure/sstruc.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/residue_types.h"
#include "data/stats.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Turns a 1-based index into a 0-based offset. Index 0 would wrap around, so every caller passes 1
// or more.
size_t at(int i) { return static_cast<size_t>(i - 1); }

// end(i, g) of an element of code g.
bool element_end(std::span<const int> codes, int i, int n, int g) {
  // A residue with a negative code, or the last residue, always closes an element.
  if (codes[at(i)] < 0 || i == n) return true;
  if (codes[at(i)] != g) return false;
  const int next = codes[at(i + 1)];
  // Otherwise a residue of code g ends its element only when the next residue is neither g nor a
  // kink. A kink therefore continues the element.
  return next != g && next != SS_KINK;
}

}  // namespace

bool in_sstruc_element(std::span<const int> codes, int i, int n, int g) {
  const int c = codes[at(i)];
  if (c == g) return true;
  // A kink or terminus right after a g residue, or a kink right before one, counts as part of that
  // element. This lets elements run across their kinks.
  if (i >= 2 && codes[at(i - 1)] == g && (c == SS_KINK || c == SS_TERMINUS)) return true;
  if (i < n && codes[at(i + 1)] == g && c == SS_KINK) return true;
  return false;
}

void compute_sstruc(const StructureView& v, const SstrucLibrary& lib, std::span<int> codes, std::span<float> scores,
                    int maxres, int strand_code, std::span<int> pos) {
  const std::span<const float> x = v.x, y = v.y, z = v.z;
  const std::span<const int> iresatm = v.iresatm;
  const std::span<const std::string> atmnam = v.atmnam;
  const int n = v.nres, natm = v.natm;
  for (int r = 1; r <= n; ++r) {
    codes[at(r)] = 0;
    pos[at(r)] = 0;
  }
  // The C-alpha atoms in atom order.
  std::vector<int> ca;
  // CA atoms are listed in atom order. Windows then run over consecutive CAs, whatever the residue
  // numbering is.
  for (int i = 1; i <= natm; ++i)
    if (is_ca_name(atmnam[at(i)])) ca.push_back(i);
  const int m = static_cast<int>(ca.size());
  int W = 0;
  for (int e = 1; e <= lib.nentries; ++e) W = std::max(W, lib.nres(e));
  // The longest library fragment sets the window length. With fewer CAs than that, or an empty
  // library, every code stays 0.
  if (m < W || W <= 0) return;

  // Distances within the longest fragment: D(k, p) = |CA(p) - CA(p + k)|.
  const int kw = std::max(W - 1, 1);
  std::vector<float> D(static_cast<size_t>(kw) * static_cast<size_t>(m), 0.0f);
  // Distances are kept for offsets 1..W-1 only, which is every pair inside the widest window.
  // Offset k of CA p is at (k - 1) + kw * (p - 1).
  auto dist = [&](int k, int p) -> float& { return D[at(k) + static_cast<size_t>(kw) * at(p)]; };
  auto ca_distance = [&](int p, int q) {
    const int a = ca[at(p)], b = ca[at(q)];
    return point_distance(x[at(a)], y[at(a)], z[at(a)], x[at(b)], y[at(b)], z[at(b)]);
  };
  for (int p = 1; p <= m - 1; ++p)
    for (int k = 1; k <= std::min(W - 1, m - p); ++k) dist(k, p) = ca_distance(p, p + k);
  for (int p = 1; p <= m; ++p) {
    const int r = iresatm[at(ca[at(p)])];
    // Maps each residue to the ordinal of its CA. If a residue has more than one CA, the last one
    // wins. Residues without a CA keep 0.
    if (r >= 1 && r <= n) pos[at(r)] = p;
  }

  std::vector<float> S1(static_cast<size_t>(m)), S2(static_cast<size_t>(m)), S3(static_cast<size_t>(m));
  for (int e = 1; e <= lib.nentries; ++e) {
    const int g = lib.code(e), w = lib.nres(e);
    float T[N_SS_THRESHOLDS];
    for (int k = 1; k <= N_SS_THRESHOLDS; ++k) T[k - 1] = lib.thresholds(k, e);
    // A fragment of fewer than 3 residues is skipped with a message. For w = 2 the divisor below
    // would be 0.
    if (w < 3) {
      wrtmsg(MSG_SSTRUC_SHORT_ENTRY, "compute_sstruc", Msg().I(1, e).I(2, w));
      continue;
    }
    // Scores of every window.
    const double divisor = static_cast<double>(w - 1) * static_cast<double>(w - 2) / 2.0;
    std::fill(S1.begin(), S1.end(), 0.0f);
    std::fill(S2.begin(), S2.end(), 0.0f);
    for (int p = 1; p <= m - w + 1; ++p) {
      double sum = 0.0;
      float big = 0.0f;
      for (int l = 1; l < w; ++l)
        for (int q = l + 1; q <= w; ++q) {
          const float d = dist(q - l, p + l - 1) - lib.dist(l, q, e);
          sum += static_cast<double>(d) * d;
          big = std::max(big, std::fabs(d));
        }
      S1[at(p)] = static_cast<float>(std::sqrt(sum / divisor));
      S2[at(p)] = big;
    }
    // Assignment of the matching windows.
    for (int p = 1; p <= m - w + 1; ++p) {
      // A window is assigned only when both scores are below the first two thresholds.
      if (!(S1[at(p)] < T[0] && S2[at(p)] < T[1])) continue;
      for (int q = p; q <= p + w - 1; ++q) {
        const int r = iresatm[at(ca[at(q)])];
        // Only residues that still have code 0 are coded, so an earlier library entry keeps
        // residues it already claimed.
        if (r >= 1 && r <= n && codes[at(r)] == 0) codes[at(r)] = g;
      }
    }
    // Kinks inside elements.
    bool flag = false;
    int f = 0, h = 0;
    for (int i = 2; i <= n; ++i) {
      if (codes[at(i)] == g && codes[at(i - 1)] == g) {
        const int q = pos[at(i)];
        const bool bad = q >= 1 && (S1[at(q)] > T[2] || S2[at(q)] > T[3]);
        if (bad) {
          // `f` marks the first bad residue of a run of consecutive g residues, and `h` the last
          // bad one plus w. At the first good pair after the run, the kink goes at (f + h) / 2.
          // For example, f = 10, last bad 12 and w = 5 give (10 + 17) / 2 = 13.
          h = i + w;
          if (!flag) {
            f = i;
            flag = true;
          }
        } else if (flag) {
          const int k = (f + h) / 2;
          if (k + 1 <= n && codes[at(k + 1)] == g) codes[at(k)] = SS_KINK;
          flag = false;
        }
      } else if (codes[at(i)] > 0) {
        // A residue with another positive code ends the run. A code of 0 or a negative code leaves
        // the run open.
        flag = false;
      }
    }
    // Strand residues need a partner strand residue more than two away.
    if (g == strand_code) {
      std::fill(S3.begin(), S3.end(), 0.0f);
      for (int j = 1; j <= n; ++j) {
        const int pj = pos[at(j)];
        if (pj < 1 || !in_sstruc_element(codes, j, n, g)) continue;
        // With no strand residue more than two residues away, `best` stays huge, so the residue
        // fails the T5 test below.
        float best = 9.9e31f;
        for (int k = 1; k <= n; ++k) {
          if (std::abs(j - k) <= 2 || pos[at(k)] < 1 || !in_sstruc_element(codes, k, n, g)) continue;
          best = std::min(best, ca_distance(pj, pos[at(k)]));
        }
        S3[at(pj)] = best;
      }
      // All partner distances are computed before any residue is cleared. Clearing one residue
      // therefore does not change another residue's partner distance.
      for (int k = 1; k <= n; ++k) {
        const int pk = pos[at(k)];
        if (pk >= 1 && in_sstruc_element(codes, k, n, g) && S3[at(pk)] > T[4]) codes[at(k)] = 0;
      }
    }
    // Elements shorter than T6 are removed (their kinks kept).
    int c = 0;
    for (int i = 1; i <= n; ++i) {
      if (!in_sstruc_element(codes, i, n, g)) {
        c = 0;
        continue;
      }
      ++c;
      if (!element_end(codes, i, n, g)) continue;
      // `c` counts the residues of the run. If the run both starts and ends on a kink, one is
      // taken off. A run shorter than T6 loses its non-kink residues.
      if (codes[at(i)] == SS_KINK && codes[at(i - c + 1)] == SS_KINK) --c;
      if (c > 0 && static_cast<float>(c) < T[5])
        for (int k = i - c + 1; k <= i; ++k)
          if (codes[at(k)] != SS_KINK) codes[at(k)] = 0;
      // A run that ends on a kink passes that kink on as the first residue of the next run.
      c = codes[at(i)] == SS_KINK ? 1 : 0;
    }
    // Scores out (positions within the caller's capacity).
    for (int p = 1; p <= std::min(m, maxres); ++p) {
      // Scores are stored as N_SS_SCORES values per CA position, maxres positions per library
      // entry. Positions beyond `maxres` are dropped. Only the strand entry writes a third score.
      float* s = scores.data() + static_cast<size_t>(N_SS_SCORES) * (at(p) + static_cast<size_t>(maxres) * at(e));
      s[0] = S1[at(p)];
      s[1] = S2[at(p)];
      s[2] = g == strand_code ? S3[at(p)] : 0.0f;
    }
  }
  // Kink clean-up.
  if (n >= 3)
    for (int i = 2; i <= n - 1; ++i) {
      int& c = codes[at(i)];
      // Clean-up goes from left to right, so a change at i affects the test at i + 1. A kink
      // between two uncoded residues becomes 0. A kink after an uncoded residue takes the next
      // residue's code. A kink before an uncoded residue becomes 0.
      if (c == SS_KINK && codes[at(i - 1)] == 0 && codes[at(i + 1)] == 0) c = 0;
      if (c == SS_KINK && codes[at(i - 1)] == 0) c = codes[at(i + 1)];
      if (c == SS_KINK && codes[at(i + 1)] == 0) c = 0;
    }
}

void wrss(int unit, std::string_view file_name, std::span<const int> codes, int n,
          std::span<const std::string> resnum, std::span<const std::string> resnam, std::span<const float> scores,
          int nentries, std::span<const int> pos, int strand_entry, int helix_entry, int maxres) {
  // If the file does not open, nothing is written.
  if (open_output(unit, strip_z_suffix(file_name)) != 0) return;
  const std::string legend[] = {"#       ... integer index",
                                "RES#    ... residue number A5",
                                "RES     ... residue name A4",
                                "P1b     ... beta strand DRMS",
                                "P2b     ... maximal beta strand distance difference",
                                "P3b     ... minimal non-neighbouring beta residue distance",
                                "P1a     ... alpha helix DRMS",
                                "P2a     ... maximal alpha helix distance difference",
                                "SS      ... secondary structure code:",
                                "            1 = strand; 2 = helix; -1 = terminus; -2 = kink"};
  fmt_write(unit, "(99(a/))", {It(std::span<const std::string>(legend))});
  const std::vector<std::string> dashes(54, "-");
  const std::string_view h[] = {"#", "RES#", "RES", "P1b", "P2b", "P3b", "P1a", "P2a", "SS"};
  fmt_write(unit, "(a4,1x,a5,1x,a4,2x,3a6,2x,2a6,a5/999a1)",
            {It(h[0]), It(h[1]), It(h[2]), It(h[3]), It(h[4]), It(h[5]), It(h[6]), It(h[7]), It(h[8]),
             It(std::span<const std::string>(dashes))});
  auto score = [&](int k, int p, int e) {
    // A residue without a CA (position 0), or an entry number outside the library, shows 0 in
    // every score column.
    if (p < 1 || p > maxres || e < 1 || e > nentries) return 0.0f;
    return scores[at(k) + static_cast<size_t>(N_SS_SCORES) * (at(p) + static_cast<size_t>(maxres) * at(e))];
  };
  for (int i = 1; i <= n; ++i) {
    const int p = pos[at(i)];
    const std::string num = fixed_len(resnum[at(i)], 5), name = fixed_len(resnam[at(i)], 4);
    const float v[5] = {score(1, p, strand_entry), score(2, p, strand_entry), score(3, p, strand_entry),
                        score(1, p, helix_entry), score(2, p, helix_entry)};
    // A residue without a CA shows code 0, whatever its code array holds.
    const int code = p >= 1 ? codes[at(i)] : 0;
    // Indices past 9,999 and distances of 100 A or more widen their fields
    // (a blank before each number), never asterisks or numbers run together.
    const SeparateNumberFields apart;
    fmt_write(unit, "(i4,1x,a5,1x,a4,2x,3f6.2,2x,2f6.2,i5)",
              {It(i), It(num), It(name), It(std::span<const float>(v, 3)), It(std::span<const float>(v + 3, 2)),
               It(code)});
  }
  close_output(unit);
}

}  // namespace trv
