// Group routines of the multiple alignment: gap insertion, compaction,
// counts, the matrix rescalings, the class features and the list helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "ma_fixture.h"
#include "shell/alloc.h"

namespace {

using trv::Array2;
using namespace trv::ma;

// Builds an integer table with rows 1..cap for positions and one column per inner vector. Values
// fill from row 1 and the remaining rows stay 0.
Array2<int> columns(const std::vector<std::vector<int>>& cols, int cap) {
  Array2<int> a;
  trv::realloc2(a, 1, cap, 1, static_cast<int>(cols.size()), 0, "test", "ialn");
  for (size_t e = 0; e < cols.size(); ++e)
    for (size_t p = 0; p < cols[e].size(); ++p) a(static_cast<int>(p) + 1, static_cast<int>(e) + 1) = cols[e][p];
  return a;
}

// Copies the first n positions of column e, relying on each column being stored contiguously.
std::vector<int> col(const Array2<int>& a, int e, int n) { return std::vector<int>(a.column(e), a.column(e) + n); }

TEST(Disperse, InsertsGapsOfTheNewAlignment) {
  trv_test::fresh_status();
  struct Case {
    std::vector<int> list;
    int cur;
    std::vector<int> before, after;
    bool ok;
  };
  // Each list value is an old position, or 0 for a new gap; cur is the member's current length.
  // For example, the list 1 0 2 3 turns the column 1 2 3 into 1 0 2 3.
  const std::vector<Case> cases = {
      {{1, 2, 3}, 3, {1, 2, 3, 0}, {1, 2, 3, 0}, true},          // no zeros: nothing changes
      {{1, 0, 2, 3}, 3, {1, 2, 3, 0, 0}, {1, 0, 2, 3, 0}, true},  // a gap inside
      {{0, 1, 2}, 2, {4, 5, 0}, {0, 4, 5}, true},                 // a gap in front
      {{1, 2, 0, 0}, 2, {7, 8, 9, 9}, {7, 8, 0, 0}, true},        // zeros beyond the length only clear
      {{1, 0, 2}, 3, {1, 2, 3, 0}, {1, 0, 2, 3}, false},          // lengths do not add up: 247
  };
  for (const Case& c : cases) {
    Array2<int> a = columns({c.before, c.before}, static_cast<int>(c.before.size()) + 1);
    // Only entry 2 is a member, so column 1 must stay as before.
    std::vector<int> members = {2};
    std::string log = trv_test::logged([&] {
      EXPECT_EQ(disperse3(c.list, static_cast<int>(c.list.size()), a, c.cur, members), c.ok);
    });
    EXPECT_EQ(col(a, 2, static_cast<int>(c.after.size())), c.after);
    EXPECT_EQ(col(a, 1, static_cast<int>(c.before.size())), c.before) << "non-members are not touched";
    EXPECT_EQ(trv_test::has_message(log, 247), !c.ok);
  }
}

TEST(Disperse, FeatureRowsMoveWithTheRows) {
  trv_test::fresh_status();
  Array2<int> a = columns({{1, 2, 0, 0}}, 4);
  // Four rows of three slots each; the first two slots of every row hold the values for positions
  // 1 and 2.
  std::vector<float> F = {10, 20, 0, 11, 21, 0, 12, 22, 0, 13, 23, 0};   // 4 rows, ld 3
  std::vector<int> members = {1}, list = {1, 0, 2};
  ASSERT_TRUE(disperse3(list, 3, a, 2, members, &F, 3));
  // The gap slot of each feature row is filled with -1, and the second value moves to the third
  // slot, just as in the position column.
  EXPECT_EQ(col(a, 1, 3), (std::vector<int>{1, 0, 2}));
  for (int row = 0; row < 4; ++row) {
    EXPECT_FLOAT_EQ(F[static_cast<size_t>(3 * row)], 10.0f + static_cast<float>(row));
    EXPECT_FLOAT_EQ(F[static_cast<size_t>(3 * row + 1)], -1.0f);
    EXPECT_FLOAT_EQ(F[static_cast<size_t>(3 * row + 2)], 20.0f + static_cast<float>(row));
  }
  // disperse4 applies the list 0 1 2 3 to a column of length 3: the new front gap turns 1 0 2 into
  // 0 1 0 2.
  ASSERT_TRUE(disperse4(std::vector<int>{0, 1, 2, 3}, 4, a, 3, members));
  EXPECT_EQ(col(a, 1, 4), (std::vector<int>{0, 1, 0, 2}));
}

TEST(GroupColumns, DropCountAndPresence) {
  Array2<int> a = columns({{1, 0, 0, 2, 0}, {0, 0, 1, 2, 0}, {5, 6, 7, 8, 9}}, 6);
  std::vector<int> members = {1, 2};
  std::vector<int> counts;
  group_position_counts(a, members, counts, 5);
  // Member residues are counted per position. Entry 1 holds 1 0 0 2 0 and entry 2 holds 0 0 1 2 0,
  // giving 1 0 1 2 0.
  EXPECT_EQ(counts, (std::vector<int>{1, 0, 1, 2, 0}));
  EXPECT_TRUE(position_has_residue(4, a, members));
  EXPECT_FALSE(position_has_residue(2, a, members));
  EXPECT_FALSE(position_has_residue(1, a, std::vector<int>{}));
  int n = 5;
  std::vector<int> map;
  // Positions 2 and 5 have no member residue and are dropped, leaving 3 positions.
  drop_group_gap_columns(a, n, members, &map);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(col(a, 1, 6), (std::vector<int>{1, 0, 2, 0, 0, 0}));
  EXPECT_EQ(col(a, 2, 6), (std::vector<int>{0, 1, 2, 0, 0, 0}));
  EXPECT_EQ(col(a, 3, 5), (std::vector<int>{5, 6, 7, 8, 9})) << "non-members are not touched";
  // map is indexed by old position, with slot 0 unused. Old positions 1, 3 and 4 go to 1, 2 and 3,
  // and dropped positions map to 0.
  EXPECT_EQ(map, (std::vector<int>{0, 1, 0, 2, 3, 0}));
}

TEST(MatrixScaling, MinMaxStandardiseAndAdd) {
  trv_test::fresh_status();
  // Truncated extremes 1 and 3: (v - 1) / 2 * 1000.
  std::vector<float> F = {1.5f, 3.9f, 2.0f, 1.0f};
  normalise_min_max(F, 2, 2, 3);
  // 1.5 gives (1.5 - 1) / 2 * 1000 = 250. Because 3.9 lies above the truncated maximum of 3, it
  // gives 1450.
  EXPECT_FLOAT_EQ(F[0], 250.0f);
  EXPECT_FLOAT_EQ(F[1], 1450.0f);
  EXPECT_FLOAT_EQ(F[2], 500.0f);
  EXPECT_FLOAT_EQ(F[3], 0.0f);
  // No range: zeros and a warning.
  std::vector<float> G = {2.2f, 2.9f, 2.5f, 2.0f};
  // Values from 2.0 to 2.9 truncate to 2 at both ends, so there is no range.
  const std::string log = trv_test::logged([&] { normalise_min_max(G, 2, 2, 4); });
  EXPECT_TRUE(trv_test::has_message(log, 780));
  EXPECT_EQ(G, std::vector<float>(4, 0.0f));
  // 780 is only a warning and leaves the error status at 0.
  EXPECT_EQ(trv_test::error_status(), 0);

  std::vector<float> S = {1, 2, 3, 4, 5, 6};
  // The checks below use the population standard deviation over all six values.
  standardise_matrix(S, 2, 3);
  double m = 0, v = 0;
  for (float x : S) m += x;
  m /= 6;
  for (float x : S) v += (x - m) * (x - m);
  EXPECT_NEAR(m, 0.0, 1e-6);
  EXPECT_NEAR(std::sqrt(v / 6), 1.0, 1e-5);
  std::vector<float> C(6, 7.0f);
  standardise_matrix(C, 3, 2);
  // A constant matrix has no spread and becomes all zeros.
  EXPECT_EQ(C, std::vector<float>(6, 0.0f));

  std::vector<float> D = {1, 1, 1, 1}, A = {1, 2, 3, 4};
  add_feature_matrix(-0.5f, A, D, 2, 2, false);
  // D gains -0.5 times A: 1 - 0.5 = 0.5, down to 1 - 2 = -1.
  EXPECT_EQ(D, (std::vector<float>{0.5f, 0.0f, -0.5f, -1.0f}));
}

TEST(ClassFeatures, AccessibilityAndSecondaryStructure) {
  struct C { float v; float cls; };
  // Below 15 is class 1, 15 up to 30 is class 2, and 30 or more is class 3. Values outside 0 to
  // 100 fall into the end classes.
  for (const C& c : std::vector<C>{{14.9f, 1}, {15.0f, 2}, {29.9f, 2}, {30.0f, 3}, {-5.0f, 1}, {120.0f, 3}})
    EXPECT_EQ(value_class3(c.v), c.cls) << c.v;
  // Group 1 = {1}, group 2 = {2, 3}; residues r at positions r, entry 3
  // gapped at position 2.
  Array2<int> a = columns({{1, 2}, {1, 2}, {1, 0}}, 2);
  Array2<float> acc;
  trv::realloc2(acc, 1, 2, 1, 3, 0, "test", "acc");
  acc(1, 1) = 10;  acc(2, 1) = 40;
  acc(1, 2) = 20;  acc(2, 2) = 50;
  acc(1, 3) = 35;
  Group g1{{1}, 2}, g2{{2, 3}, 2};
  std::vector<float> F;
  // Group 1 has classes 1 and 3 (10 and 40). Group 2 has 2 and 3 in entry 2, and class 3 in entry
  // 3 at position 1 only. F is stored with the group-1 position varying fastest.
  value_class_dissimilarity(F, g1, g2, 2, 2, a, acc);
  // (1,1): |1-2| and |1-3| -> 1.5; (1,2): |1-3| only -> 2; (2,1): |3-2|,|3-3| -> 0.5; (2,2): 0.
  EXPECT_EQ(F, (std::vector<float>{1.5f, 0.5f, 2.0f, 0.0f}));

  Array2<int> ss;
  trv::realloc2(ss, 1, 2, 1, 3, 0, "test", "ss");
  ss(1, 1) = 1;  ss(2, 1) = -2;   // strand, kink (coil)
  ss(1, 2) = 0;  ss(2, 2) = 2;    // coil, helix
  ss(1, 3) = 2;
  ss_class_dissimilarity(F, g1, g2, 2, 2, a, ss);
  // (1,1): strand/coil 2, strand/helix 1 -> 1.5; (2,1): coil/coil 0, coil/helix 1 -> 0.5;
  // (1,2): strand/helix 1; (2,2): coil/helix 1.
  EXPECT_EQ(F, (std::vector<float>{1.5f, 0.5f, 1.0f, 1.0f}));
}

TEST(ListHelpers, FindValueDefinedPositionsAndSaturatingScore) {
  const std::vector<int> list = {4, 7, 4, 9};
  // The result is the 1-based index of the first match from start through end, or 0. Here 9 sits
  // at index 4, past end 3, and a start past end finds nothing.
  EXPECT_EQ(find_value_from(4, list, 1, 4), 1);
  EXPECT_EQ(find_value_from(4, list, 2, 4), 3);
  EXPECT_EQ(find_value_from(9, list, 1, 3), 0);
  EXPECT_EQ(find_value_from(4, list, 5, 4), 0);
  std::vector<int> def;
  // -999 and 9999 mark undefined values and give 0. Every other position keeps its own number, 0.0
  // included.
  defined_position_list(std::vector<float>{1.0f, -999.0f, 9999.0f, 0.0f}, 4, def);
  EXPECT_EQ(def, (std::vector<int>{1, 0, 0, 4}));

  std::vector<float> S;
  const std::vector<float> x1 = {0.0f, -999.0f}, y1 = {0.0f, 0.0f}, z1 = {0.0f, 0.0f};
  const std::vector<float> x2 = {std::sqrt(0.2f), 3.0f}, y2 = {0.0f, 4.0f}, z2 = {0.0f, 0.0f};
  // S is stored with the first set's position varying fastest. With the last argument true, the
  // expected values follow 20 - 20/(5d² + 1): d² = 0.2 gives 10 and d² = 25 gives about 19.84. x =
  // -999 marks an undefined point, which scores 0.
  distance_position_score(S, x1, y1, z1, 2, x2, y2, z2, 2, true);
  EXPECT_NEAR(S[0], 10.0f, 1e-5);
  EXPECT_EQ(S[1], 0.0f);   // undefined average
  EXPECT_NEAR(S[2], 20.0f - 20.0f / (5.0f * 25.0f + 1.0f), 1e-4);
  distance_position_score(S, x1, y1, z1, 2, x2, y2, z2, 2, false);
  // With the last argument false the score is the plain distance, here 5.
  EXPECT_NEAR(S[2], 5.0f, 1e-6);
}

TEST(LogOdds, ProfileFrequenciesWorkedExample) {
  // Three columns with types A, A, C at one position.
  const std::vector<int> T = {1, 1, 2};
  std::vector<float> w, pw, r, f;
  // For the types A, A and C, r counts 2 distinct types. Each sequence is weighted 1/(r × its
  // type's count): 1/4 for each A and 1/2 for C. f then sums the weights per type.
  group_profile_frequencies(T, 3, 1, w, pw, r, f);
  EXPECT_NEAR(w[0], 0.25f, 1e-6);
  EXPECT_NEAR(w[1], 0.25f, 1e-6);
  EXPECT_NEAR(w[2], 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(r[0], 2.0f);
  EXPECT_NEAR(pw[0], 1.0f, 1e-6);
  EXPECT_NEAR(f[0], 0.5f, 1e-6);
  EXPECT_NEAR(f[1], 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(f[20], 0.0f);
  // Gaps and non-standard types neither count nor get weight.
  group_profile_frequencies(std::vector<int>{1, 0, 21, 1}, 4, 1, w, pw, r, f);
  EXPECT_NEAR(w[0], 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(w[1], 0.0f);
  EXPECT_FLOAT_EQ(w[2], 0.0f);
  EXPECT_NEAR(f[0], 1.0f, 1e-6);
}

TEST(Report, PairScoreAndMatrixWriter) {
  const std::vector<float> D = {1, 2, 3, 4, 5, 6};   // 2 x 3
  const std::vector<int> l1 = {1, 0, 2}, l2 = {1, 2, 3};
  // D is 2 x 3 with leading dimension 2, and pair k reads D(l1[k], l2[k]). So k = 3 gives element
  // (2, 3) = 6, a gap in l1 gives 0, and passing false gives 0 too.
  EXPECT_FLOAT_EQ(dp_pair_score(true, 1, l1, l2, D, 2), 1.0f);
  EXPECT_FLOAT_EQ(dp_pair_score(true, 2, l1, l2, D, 2), 0.0f);
  EXPECT_FLOAT_EQ(dp_pair_score(true, 3, l1, l2, D, 2), 6.0f);
  EXPECT_FLOAT_EQ(dp_pair_score(false, 3, l1, l2, D, 2), 0.0f);
  trv_test::fresh_status();
  Array2<float> m;
  trv::realloc2(m, 1, 2, 1, 2, 0, "test", "m");
  m(1, 1) = 0; m(1, 2) = 1.5f; m(2, 1) = 1.5f; m(2, 2) = 0;
  const std::vector<std::string> lab = {"abc", "longlabel12"};
  // Labels are cut to 10 characters, the header line starts with 18 blanks, and values are printed
  // with three decimals.
  const std::string log = trv_test::logged([&] { writ6mat(6, lab, 2, m); });
  const auto lines = trv_test::lines_of(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(18, ' ') + "abc" + "longlabel1");
  EXPECT_EQ(lines[1], "abc" + std::string(13, ' ') + "0.000" + std::string(5, ' ') + "1.500");
  EXPECT_EQ(lines[2], "longlabel1" + std::string(6, ' ') + "1.500" + std::string(5, ' ') + "0.000");
}

}  // namespace
