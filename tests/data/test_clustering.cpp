// Weighted pair-group clustering: merge order, levels, tie rule, the cut and
// the size ordering of the clusters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/clustering.h"
#include "test_support.h"

using namespace trv;

namespace {

struct Tree {
  int n = 0, nmerge = 0;
  std::vector<int> ipair2;
  std::vector<float> xlev, xsim;
};

// Clusters the symmetric matrix given by its upper triangle (row by row).
Tree cluster(int n, const std::vector<float>& upper) {
  std::vector<float> d(static_cast<size_t>(n * n), 0.0f);
  size_t k = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      d[static_cast<size_t>((i - 1) + n * (j - 1))] = upper[k];
      d[static_cast<size_t>((j - 1) + n * (i - 1))] = upper[k];
      ++k;
    }
  Tree t;
  t.n = n;
  t.ipair2.assign(static_cast<size_t>(2 * std::max(n, 1)), -7);
  t.xlev.assign(static_cast<size_t>(std::max(n, 1)), -7.0f);
  t.xsim.assign(static_cast<size_t>(std::max(n, 1)), -7.0f);
  t.nmerge = pair_group_cluster(d.data(), n, n, t.ipair2.data(), t.xlev.data(), t.xsim.data());
  return t;
}

// The clusters of a cut as lists of members, largest first.
std::vector<std::vector<int>> cut(const Tree& t, float level) {
  const int n = t.n;
  std::vector<int> nmemb(static_cast<size_t>(n), 0), imemb(static_cast<size_t>(n * n), 0);
  int nclus = -1;
  cluster_members(n, level, nclus, nmemb.data(), imemb.data(), t.xlev.data(), t.ipair2.data(), t.nmerge);
  std::vector<std::vector<int>> out;
  for (int f = 0; f < nclus; ++f) {
    std::vector<int> m;
    for (int k = 0; k < nmemb[static_cast<size_t>(f)]; ++k) m.push_back(imemb[static_cast<size_t>(k + n * f)]);
    out.push_back(m);
  }
  return out;
}

using Merges = std::vector<std::pair<int, int>>;
Merges merges(const Tree& t) {
  Merges m;
  for (int c = 0; c < t.nmerge; ++c) m.push_back({t.ipair2[static_cast<size_t>(2 * c)], t.ipair2[static_cast<size_t>(2 * c + 1)]});
  return m;
}

}  // namespace

TEST(Clustering, MergeOrderAndLevels) {
  trv_test::fresh_status(99);
  struct Case {
    const char* what;
    int n;
    std::vector<float> upper;
    Merges merges;
    std::vector<float> levels;
  };
  const Case cases[] = {
      {"two items", 2, {3.5f}, {{1, 2}}, {3.5f}},
      {"three items: the merged row is the mean", 3, {1, 4, 2}, {{1, 2}, {1, 3}}, {1.0f, 3.0f}},
      // Two close pairs merge in one pass, in survivor order; between the two
      // new clusters the distance is the mean of the four cross distances.
      {"two pairs in one pass", 4, {1, 10, 12, 14, 16, 2}, {{1, 2}, {3, 4}, {1, 3}}, {1.0f, 2.0f, 13.0f}},
      // Item 1 is as near to 2 as to 3: the lower index is its neighbour.
      {"tie goes to the lower index", 3, {1, 1, 5}, {{1, 2}, {1, 3}}, {1.0f, 3.0f}},
      // Neighbour distances that differ by less than 1e-4 count as mutual.
      {"a nearer candidate by less than 1e-4 still wins", 3, {2.0f, 2.00005f, 9.0f}, {{1, 2}, {1, 3}}, {2.0f, 5.500025f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tree t = cluster(c.n, c.upper);
    EXPECT_EQ(t.nmerge, c.n - 1);
    EXPECT_EQ(merges(t), c.merges);
    for (size_t k = 0; k < c.levels.size(); ++k) EXPECT_NEAR(t.xlev[k], c.levels[k], 1e-5f);
  }
}

TEST(Clustering, OneItemAndNone) {
  trv_test::fresh_status(99);
  const Tree one = cluster(1, {});
  EXPECT_EQ(one.nmerge, 0);
  EXPECT_EQ(one.xsim[0], 1e35f);
  EXPECT_EQ(cut(one, 1.0f), (std::vector<std::vector<int>>{{1}}));
  const Tree none = cluster(0, {});
  EXPECT_EQ(none.nmerge, 0);
  EXPECT_TRUE(cut(none, 1.0f).empty());
}

TEST(Clustering, CutLevelsAndSizeOrder) {
  trv_test::fresh_status(99);
  const Tree t = cluster(3, {1, 4, 2});  // merges (1,2) at 1, (1,3) at 3
  using C = std::vector<std::vector<int>>;
  EXPECT_EQ(cut(t, 1.0f), (C{{1}, {2}, {3}}));  // a merge at the cut is not applied
  EXPECT_EQ(cut(t, 0.5f), (C{{1}, {2}, {3}}));
  EXPECT_EQ(cut(t, 2.0f), (C{{1, 2}, {3}}));
  EXPECT_EQ(cut(t, 100.0f), (C{{1, 2, 3}}));

  // Listed as A = {1,2}, B = {3,4}, C = {5,6,7}: the first exchange swaps A and
  // C, then B stays where it is: C, B, A.
  Tree h;
  h.n = 7;
  h.nmerge = 6;
  h.ipair2 = {1, 2, 3, 4, 5, 6, 5, 7, 1, 3, 1, 5};
  h.xlev = {1, 1, 1, 1, 50, 60};
  EXPECT_EQ(cut(h, 10.0f), (C{{5, 6, 7}, {3, 4}, {1, 2}}));
}

TEST(Clustering, NoProgressStopsWithAMessage) {
  trv_test::fresh_status(99);
  Tree t;
  const std::string log = trv_test::logged([&] { t = cluster(3, {1e36f, 1e36f, 1e36f}); });
  EXPECT_EQ(t.nmerge, 0);
  EXPECT_TRUE(trv_test::has_message(log, 695));
  using C = std::vector<std::vector<int>>;
  EXPECT_EQ(cut(t, 1e38f), (C{{1}, {2}, {3}}));
}

// Above 1024 one single-precision step exceeds 1e-4, and the two halves of a
// merged row, averaged in two orders, differ by a step: the tie is relative
// there.  This matrix (random distances 1000-2000, two decimals) stalls after
// 5 merges with an absolute 1e-4.
TEST(Clustering, LargeDistancesMergeCompletely) {
  trv_test::fresh_status(99);
  const std::vector<float> upper = {1343.94f, 1557.91f, 1383.31f, 1529.45f, 1287.84f, 1445.39f, 1389.58f,
                                    1270.73f, 1328.72f, 1516.88f, 1513.05f, 1295.24f, 1296.13f, 1686.27f,
                                    1311.06f, 1564.86f, 1352.38f, 1328.97f, 1444.6f,  1585.04f, 1505.7f,
                                    1151.76f, 1520.89f, 1325.7f,  1892.71f, 1210.29f, 1847.96f, 1482.65f};
  Tree t;
  const std::string log = trv_test::logged([&] { t = cluster(8, upper); });
  EXPECT_EQ(t.nmerge, 7);
  EXPECT_FALSE(trv_test::has_message(log, 695));
  struct Tie {
    float a, b;
    bool tie;
  };
  const Tie ties[] = {
      {2000.0f, 2000.0001f, true},   // one step apart (1.2e-4)
      {2000.0f, 2000.01f, false},    // 5e-6 of the distance
      {1.0f, 1.00005f, true},        // within 1e-4
      {1.0f, 1.0002f, false},
      {1e35f, 1e35f, true},
  };
  for (const Tie& c : ties) EXPECT_EQ(cluster_distances_tie(c.a, c.b), c.tie) << c.a << " " << c.b;
}
