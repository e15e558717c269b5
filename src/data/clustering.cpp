// Weighted pair-group clustering and cluster listing.
#include "data/clustering.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "shell/messages.h"

namespace trv {

// Example: for a = 1000 and b = 1000.0005 the tolerance is about 1e-3, so they tie. For a = 1 and
// b = 1.0002 the tolerance is 1e-4, so they do not.
bool cluster_distances_tie(float a, float b) {
  const float scale = std::fmax(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= std::fmax(CLUSTER_TIE_TOLERANCE, CLUSTER_TIE_RELATIVE * scale);
}

int pair_group_cluster(float* d, int ld, int n, int* ipair2, float* xlev, float* xsim) {
  if (n <= 0) return 0;
  // D(j, i) is row j of column i; the distance from item j to item i.
  auto D = [&](int j, int i) -> float& { return d[static_cast<size_t>(j - 1) + static_cast<size_t>(ld) * (i - 1)]; };
  // partner[i]: 0 inactive (absorbed), -1 active, > 0 merged in this pass with that partner.
  std::vector<int> partner(static_cast<size_t>(n) + 1, -1), nn(static_cast<size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) xsim[i - 1] = CLUSTER_NO_NEIGHBOUR;
  int c = 0;
  while (c < n - 1) {
    // Nearest neighbours of the active clusters.
    for (int i = 1; i <= n; ++i) {
      if (partner[static_cast<size_t>(i)] == 0) continue;
      float best = CLUSTER_NO_NEIGHBOUR;
      int bj = 0;
      // Strict < keeps the lowest-numbered j among equal distances.
      for (int j = 1; j <= n; ++j) {
        if (j == i || partner[static_cast<size_t>(j)] == 0) continue;
        const float v = D(j, i);
        if (v < best) {
          best = v;
          bj = j;
        }
      }
      nn[static_cast<size_t>(i)] = bj;
      xsim[i - 1] = best;
    }
    // Merges of mutual nearest neighbours, survivors in ascending order.
    const int before = c;
    for (int i = 1; i <= n - 1; ++i) {
      if (partner[static_cast<size_t>(i)] != -1) continue;
      const int l = nn[static_cast<size_t>(i)];
      // l <= i skips a pair already seen from its lower end and a cluster without a neighbour (l =
      // 0). Requiring partner[l] == -1 keeps l from merging twice in one pass.
      if (l <= i || partner[static_cast<size_t>(l)] != -1) continue;
      // Mutuality is judged by distance: l's nearest distance must tie i's, not nn[l] == i.
      if (!cluster_distances_tie(xsim[i - 1], xsim[l - 1])) continue;
      ++c;
      ipair2[2 * (c - 1)] = i;
      ipair2[2 * (c - 1) + 1] = l;
      xlev[c - 1] = xsim[i - 1];
      partner[static_cast<size_t>(l)] = 0;
      partner[static_cast<size_t>(i)] = l;
      // Only column i is averaged here. The survivor's row is averaged after all merges of the
      // pass, so later merges in the pass still read the old row values.
      for (int k = 1; k <= n; ++k) D(k, i) = 0.5f * (D(k, i) + D(k, l));
    }
    // Rows of the clusters merged in this pass.
    for (int i = 1; i <= n - 1; ++i) {
      // m > 0 marks a survivor of this pass. Its row is averaged with the absorbed cluster's row
      // over the active columns, and it becomes active again.
      const int m = partner[static_cast<size_t>(i)];
      if (m <= 0) continue;
      for (int k = 1; k <= n; ++k)
        if (partner[static_cast<size_t>(k)] != 0) D(i, k) = 0.5f * (D(i, k) + D(m, k));
      partner[static_cast<size_t>(i)] = -1;
    }
    // A pass with no merge ends the loop, so distances of 1e35 or NaN cannot make it run forever.
    if (c == before) {
      wrtmsg(695, "pair_group_cluster", Msg().I(1, c).I(2, n - 1));
      break;
    }
  }
  return c;
}

void cluster_members(int n, float cut, int& nclus, int* nmemb, int* imemb, const float* xlev, const int* ipair2,
                     int nmerge) {
  nclus = 0;
  if (n <= 0) return;
  const size_t N = static_cast<size_t>(n);
  // Row j marks the items of the cluster named j; a merge empties the absorbed cluster's row.
  std::vector<unsigned char> flag(N * N, 0);  // flag[(row-1) + N (col-1)]
  auto F = [&](int row, int col) -> unsigned char& { return flag[static_cast<size_t>(row - 1) + N * (col - 1)]; };
  for (int i = 1; i <= n; ++i) F(i, i) = 1;
  const int nm = nmerge < n - 1 ? nmerge : n - 1;
  for (int j = 1; j <= nm; ++j) {
    // The negated test also skips NaN levels.
    if (!(xlev[j - 1] < cut)) continue;
    const int a = ipair2[2 * (j - 1)], b = ipair2[2 * (j - 1) + 1];
    if (a < 1 || a > n || b < 1 || b > n || a == b) continue;
    // Row b's members move into row a and row b is cleared, so b no longer names a cluster.
    for (int k = 1; k <= n; ++k) {
      if (F(b, k)) F(a, k) = 1;
      F(b, k) = 0;
    }
  }
  for (int j = 1; j <= n; ++j) {
    int k = 0;
    for (int col = 1; col <= n; ++col)
      if (F(j, col)) imemb[static_cast<size_t>(k++) + N * static_cast<size_t>(nclus)] = col;
    if (k > 0) nmemb[nclus++] = k;
  }
  // Largest first, by selection of the first largest and exchange.
  for (int g = 1; g <= nclus; ++g) {
    int h = g;
    for (int p = g + 1; p <= nclus; ++p)
      if (nmemb[p - 1] > nmemb[h - 1]) h = p;
    if (h == g) continue;
    // Swapping nmemb[h-1] entries covers both member lists, since cluster h is at least as large
    // as cluster g.
    for (int k = 1; k <= nmemb[h - 1]; ++k)
      std::swap(imemb[static_cast<size_t>(k - 1) + N * (g - 1)], imemb[static_cast<size_t>(k - 1) + N * (h - 1)]);
    std::swap(nmemb[g - 1], nmemb[h - 1]);
  }
}

}  // namespace trv
