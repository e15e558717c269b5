// The profile-profile scan's own routines: column correlations and cell
// scores against a double-precision transcription, the alignment against the
// hit alignment of the profile search, the merged profile and its identity,
// the list reader and the statistics of entries without positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data/allocators.h"
#include "seq_fixture.h"
#include "sequences/profile_scan.h"

using namespace trv;

namespace {

// Builds npos rows of 21 weights each, row k starting at k*21; only the first 20 entries of a row
// are drawn uniformly from [lo, hi], and the 21st stays 0.
std::vector<int16_t> random_weights(std::mt19937& g, int npos, int lo, int hi) {
  std::vector<int16_t> W(static_cast<size_t>(npos) * 21, 0);
  std::uniform_int_distribution<int> d(lo, hi);
  for (int k = 0; k < npos; ++k)
    for (int a = 0; a < 20; ++a) W[static_cast<size_t>(k) * 21 + static_cast<size_t>(a)] = static_cast<int16_t>(d(g));
  return W;
}

// The cell scores written from their definition in double precision.
std::vector<double> reference_cells(int Pq, const std::vector<int16_t>& W1, int Pe, const std::vector<int16_t>& W2,
                                    int K) {
  // Pearson correlation over the first K entries of two weight rows. It returns 0 when either row
  // has no spread, so sxx*syy is 0 and no division by zero happens.
  auto corr = [K](const int16_t* x, const int16_t* y) {
    double mx = 0, my = 0;
    for (int a = 0; a < K; ++a) {
      mx += x[a];
      my += y[a];
    }
    mx /= K;
    my /= K;
    double sxy = 0, sxx = 0, syy = 0;
    for (int a = 0; a < K; ++a) {
      sxy += (x[a] - mx) * (y[a] - my);
      sxx += (x[a] - mx) * (x[a] - mx);
      syy += (y[a] - my) * (y[a] - my);
    }
    return sxx * syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
  };
  // Cells are stored with the query position varying fastest, at index j + Pq*k. This is the
  // layout that profile_cell_scores is expected to fill.
  std::vector<double> c(static_cast<size_t>(Pq) * static_cast<size_t>(Pe));
  for (int k = 0; k < Pe; ++k)
    for (int j = 0; j < Pq; ++j)
      c[static_cast<size_t>(j + Pq * k)] = corr(&W1[static_cast<size_t>(j) * 21], &W2[static_cast<size_t>(k) * 21]);
  // Standardises the correlations with their mean and their sample standard deviation (divisor n -
  // 1) and scales by 500. A correlation one deviation above the mean becomes 500.
  double m = 0;
  for (double v : c) m += v;
  m /= static_cast<double>(c.size());
  double ss = 0;
  for (double v : c) ss += (v - m) * (v - m);
  const double sd = std::sqrt(ss / static_cast<double>(c.size() - 1));
  for (double& v : c) v = 500.0 * (v - m) / sd;
  return c;
}

// Fills a SearchProfile from equal-length letter rows through the 1-based accessor
// profile(position, row). The width is taken from the first row, and an empty list gives 0
// positions.
SearchProfile make_profile(const std::vector<std::string>& rows) {
  SearchProfile p;
  const int npos = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  amaxprofile(0, npos, static_cast<int>(rows.size()), p);
  p.nprofile = static_cast<int>(rows.size());
  p.npos_profile = npos;
  for (int r = 1; r <= p.nprofile; ++r)
    for (int k = 1; k <= npos; ++k) p.profile(k, r) = restyp_from_code(rows[static_cast<size_t>(r - 1)][static_cast<size_t>(k - 1)]);
  return p;
}

// Turns one row of a profile back into letters, so a merged profile can be compared as plain
// strings.
std::string row_letters(const SearchProfile& p, int r) {
  std::string s;
  for (int k = 1; k <= p.npos_profile; ++k) s.push_back(restyp_code(p.profile(k, r)));
  return s;
}

}  // namespace

TEST(ProfileScan, ColumnCorrelationAndCellScoresFollowTheirDefinition) {
  seq_test::fresh();
  std::mt19937 g(31);
  // A column without spread correlates 0 with anything.
  std::vector<int16_t> flat(21, 7), other = random_weights(g, 1, -50, 50);
  // The means are taken over the first 20 entries, the same count K that is passed to the
  // correlation.
  EXPECT_EQ(weight_column_correlation(flat.data(), other.data(), weight_column_mean(20, flat.data()),
                                      weight_column_mean(20, other.data()), 20),
            0.0f);
  // With K = 4 the mean is the plain average of the first four weights.
  EXPECT_FLOAT_EQ(weight_column_mean(4, other.data()),
                  static_cast<float>(other[0] + other[1] + other[2] + other[3]) * 0.25f);
  // The cases are a single query position, rectangles taller or wider in either direction, K = 5
  // (only the first five residue columns correlate), and a 60x80 block.
  struct Case {
    int Pq, Pe, K;
  } cases[] = {{1, 7, 20}, {30, 45, 20}, {12, 3, 5}, {60, 80, 20}};
  for (const Case& c : cases) {
    const auto W1 = random_weights(g, c.Pq, -300, 300), W2 = random_weights(g, c.Pe, -300, 300);
    std::vector<int16_t> S;
    profile_cell_scores(c.Pq, W1.data(), c.Pe, W2.data(), c.K, S);
    const auto want = reference_cells(c.Pq, W1, c.Pe, W2, c.K);
    ASSERT_EQ(S.size(), want.size());
    // Each int16 cell may differ from the double reference by rounding plus a little
    // single-precision error (0.52 at most). Cells that differ from the rounded reference are
    // counted, and up to 1% of the cells plus one may differ; 60x80 = 4800 cells allows 49.
    int off_by_one = 0;
    for (size_t i = 0; i < S.size(); ++i) {
      const double d = std::fabs(S[i] - want[i]);
      ASSERT_LE(d, 0.51 + 0.01) << c.Pq << "x" << c.Pe << " cell " << i << ": " << S[i] << " vs " << want[i];
      off_by_one += std::fabs(S[i] - std::round(want[i])) > 0 ? 1 : 0;
    }
    EXPECT_LE(off_by_one, static_cast<int>(S.size()) / 100 + 1);
  }
  // One position against one position: no spread to standardise.
  const auto W1 = random_weights(g, 1, -300, 300), W2 = random_weights(g, 1, -300, 300);
  std::vector<int16_t> S;
  profile_cell_scores(1, W1.data(), 1, W2.data(), 20, S);
  EXPECT_EQ(S, std::vector<int16_t>{0});
}

TEST(ProfileScan, AlignmentIsTheHitAlignmentOnCellScores) {
  seq_test::fresh();
  std::mt19937 g(7);
  // Cells S(j, k) = W(j, s(k)): the scan's alignment must be the hit
  // alignment of the profile search, score and pairs.
  for (int n = 0; n < 60; ++n) {
    const int npos = std::uniform_int_distribution<int>(1, 40)(g), L = std::uniform_int_distribution<int>(1, 50)(g);
    const auto W = random_weights(g, npos, -40, 30);
    // Residue types are 1-based: s[0] stays 0 and s[1..L] are drawn from 1..20.
    std::vector<int> s(static_cast<size_t>(L) + 1, 0);
    for (int i = 1; i <= L; ++i) s[static_cast<size_t>(i)] = std::uniform_int_distribution<int>(1, 20)(g);
    // Each cell copies the query weight that prof4 would read for entry residue s(k), at index j-1
    // + npos*(k-1). Both routines therefore see identical scores.
    std::vector<int16_t> S(static_cast<size_t>(npos) * static_cast<size_t>(L));
    for (int k = 1; k <= L; ++k)
      for (int j = 1; j <= npos; ++j)
        S[static_cast<size_t>(j - 1 + npos * (k - 1))] =
            W[static_cast<size_t>(j - 1) * 21 + static_cast<size_t>(s[static_cast<size_t>(k)] - 1)];
    // Gap opening O and extension E are negative, and the match offset moff ranges over -10..10.
    const int O = -std::uniform_int_distribution<int>(1, 30)(g), E = -std::uniform_int_distribution<int>(1, 8)(g);
    const int moff = std::uniform_int_distribution<int>(-10, 10)(g);
    // The capacity npos + L holds the longest possible alignment, where every position is paired
    // with a gap.
    HitPairs a, b;
    a.reset(npos + L);
    b.reset(npos + L);
    int sa = 0, sb = 0;
    trv_test::logged([&] {
      sa = align_lingp_prof4(W.data(), s.data(), npos, L, O, E, moff, a, true);
      sb = align_lingp_ppscan(S.data(), npos, L, O, E, moff, b, true);
    });
    // The score, the alignment length and every 1-based pair must agree exactly.
    ASSERT_EQ(sa, sb) << n;
    ASSERT_EQ(a.alen, b.alen) << n;
    for (int l = 1; l <= a.alen; ++l) {
      ASSERT_EQ(a.A[static_cast<size_t>(l)], b.A[static_cast<size_t>(l)]) << n << " pair " << l;
      ASSERT_EQ(a.B[static_cast<size_t>(l)], b.B[static_cast<size_t>(l)]) << n << " pair " << l;
    }
  }
}

TEST(ProfileScan, PositiveMeanCellScoreRefusesTheAlignment) {
  seq_test::fresh();
  std::mt19937 g(11);
  const auto W1 = random_weights(g, 20, -300, 300), W2 = random_weights(g, 25, -300, 300);
  HitPairs p;
  p.reset(45);
  int sc = -1;
  // An offset of 5 is refused: both the score and the alignment length come back 0, and the log
  // carries _251.
  const std::string log = trv_test::logged([&] { sc = profile_profile_aln(20, W1.data(), 25, W2.data(), 20, -700, -70, 5, p, true); });
  EXPECT_EQ(sc, 0);
  EXPECT_EQ(p.alen, 0);
  EXPECT_NE(log.find("_251"), std::string::npos) << log;
  // A negative offset aligns (the standardised cells have mean 0).
  const std::string log2 = trv_test::logged([&] { sc = profile_profile_aln(20, W1.data(), 25, W2.data(), 20, -700, -70, -200, p, true); });
  EXPECT_EQ(log2.find("_251"), std::string::npos) << log2;
  EXPECT_GT(sc, 0);
  EXPECT_GT(p.alen, 0);
  // One position against one: every cell 0, so nothing is positive.
  const std::string log3 = trv_test::logged([&] { sc = profile_profile_aln(1, W1.data(), 1, W2.data(), 20, -700, -70, -200, p, true); });
  EXPECT_EQ(sc, 0);
  EXPECT_EQ(p.alen, 0);
  EXPECT_NE(log3.find("_251"), std::string::npos) << log3;
}

TEST(ProfileScan, MergedProfileKeepsTheQueryAndTheAlignedEntry) {
  seq_test::fresh();
  // The query has two rows of five positions, and the entry has two rows of seven.
  const SearchProfile q = make_profile({"ACDEF", "ACDEW"});
  const SearchProfile e = make_profile({"KCEYFLL", "KCEHFLV"});
  // Query 2-3-4-5 against entry 2-(gap)-3-4(inserted)-5: pairs (2,2) (3,0) (4,3) (0,4) (5,5).
  HitPairs h;
  h.reset(12);
  // A holds query positions and B holds entry positions; 0 marks the gap side of a pair.
  const int A[] = {2, 3, 4, 0, 5}, B[] = {2, 0, 3, 4, 5};
  h.alen = 5;
  for (int l = 1; l <= 5; ++l) {
    h.A[static_cast<size_t>(l)] = A[l - 1];
    h.B[static_cast<size_t>(l)] = B[l - 1];
  }
  SearchProfile out;
  // The merged profile has 2 query rows plus 2 entry rows. Its 6 columns are the 5 query positions
  // plus the inserted entry position 4. Entry positions outside the pairs (1, 6, 7) are dropped,
  // and unpaired columns are filled with gaps.
  merge_aligned_profiles(q, e, h, 0, out);
  ASSERT_EQ(out.nprofile, 4);
  ASSERT_EQ(out.npos_profile, 6);
  EXPECT_EQ(row_letters(out, 1), "ACDE-F");
  EXPECT_EQ(row_letters(out, 2), "ACDE-W");
  EXPECT_EQ(row_letters(out, 3), "-C-EYF");
  EXPECT_EQ(row_letters(out, 4), "-C-EHF");
  // The entry rows carry 2 and 5, the first and last entry positions in the pairs, while query row
  // 1 carries 0.
  EXPECT_EQ(out.i1res_profile(1), 0);
  EXPECT_EQ(out.i1res_profile(3), 2);
  EXPECT_EQ(out.i2res_profile(3), 5);
  EXPECT_EQ(out.j1res_profile(4), 2);
  EXPECT_EQ(out.j2res_profile(4), 5);
  int ident = 0, eqv = 0;
  float pct = 0.0f;
  aligned_identity(out, 2, h, 21, ident, eqv, pct);
  EXPECT_EQ(ident, 3);  // C, E, F
  EXPECT_EQ(eqv, 3);
  EXPECT_FLOAT_EQ(pct, 100.0f * 3.0f / 4.0f);
}

TEST(ProfileScan, ListRecordsCountBlankOnesAndAreCutAt120) {
  seq_test::fresh();
  seq_test::Dir d("ppscan_list");
  const std::string longname(130, 'x');
  // The list has three lines: a name, an empty line and a 130-character name.
  const std::string f = d.file("a.list", "one.prf\n\n" + longname + "\n");
  std::vector<std::string> names;
  trv_test::logged([&] { names = read_profile_list(f); });
  // The empty line stays as an empty record, and the long name is cut to 120 characters.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "one.prf");
  EXPECT_EQ(names[1], "");
  EXPECT_EQ(names[2], std::string(120, 'x'));
}

TEST(ProfileScan, EntriesWithoutPositionsStayOutOfTheFit) {
  seq_test::fresh();
  std::mt19937 g(5);
  std::vector<float> score;
  std::vector<int> length;
  // The scores grow as 30 ln L plus uniform noise of 0..60, so a length-dependent fit has
  // something to find.
  for (int i = 0; i < 400; ++i) {
    const int L = std::uniform_int_distribution<int>(50, 400)(g);
    length.push_back(L);
    score.push_back(static_cast<float>(30.0 * std::log(L) + std::uniform_int_distribution<int>(0, 60)(g)));
  }
  // Entry 17 has no positions and no score.
  length[17] = 0;
  score[17] = 0.0f;
  const int oc[5] = {0, 0, 0, 0, 0};
  std::vector<double> z, ev;
  const std::string log = trv_test::logged([&] { process_scores(oc, score, length, z, ev); });
  ASSERT_EQ(z.size(), 400u);
  // The entry without positions gets z = 0 and an E-value of 400, the number of entries, while the
  // fit reports 399 scores.
  EXPECT_EQ(z[17], 0.0);
  EXPECT_EQ(ev[17], 400.0);
  EXPECT_NE(z[3], 0.0);
  // A normal entry gets a nonzero z and an E-value below 399.
  EXPECT_LT(ev[3], 399.0);
  EXPECT_NE(log.find("_660"), std::string::npos) << log;
  EXPECT_NE(log.find("399 scores"), std::string::npos) << log;
  EXPECT_EQ(log.find("HISTOGRAM"), std::string::npos);  // output control 1 is 0
}
