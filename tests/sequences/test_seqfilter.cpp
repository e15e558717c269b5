// Clustering of the database sequences: the groups against a cell-by-cell
// transcription of the greedy (every pair aligned by `align_lingp_sw`, no
// bounds), the join test's single-precision limits, the files, the
// representative rule, the traceback and the small routines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/residue_types.h"
#include "sequences/sequence_matrix.h"
#include "sequences/seqfilter.h"
#include "shell/numbers.h"
#include "seq_memory_db.h"
#include "test_support.h"

namespace {

using namespace trv;
using seq_test::make_db;

// The 20 standard one-letter residue codes used to build random sequences.
const char* kLetters = "ACDEFGHIKLMNPQRSTVWY";

// Reads BLOSUM62 through read_matrix21 with its log captured and dropped. A failed read fails the
// test, but the (possibly empty) matrix is still returned.
std::vector<int> blosum_rounded() {
  std::vector<int> M;
  trv_test::capture_log();
  const bool ok = read_matrix21(11, trv_test::lib_file("blosum62.mat"), M, nullptr);
  trv_test::take_log();
  EXPECT_TRUE(ok);
  return M;
}

// The residue types of entry k, which are stored contiguously from iseqdb(k) for nseqdb(k)
// residues.
std::vector<int> types_of(const SequenceDb& db, int k) {
  std::vector<int> t;
  for (int i = 0; i < db.nseqdb(k); ++i) t.push_back(db.seqdb(db.iseqdb(k) + i));
  return t;
}

// The greedy with every pair aligned cell by cell (the first sequence of a
// group is its first member).
std::vector<std::vector<int>> reference_groups(const SequenceDb& db, int n, const std::vector<int>& M,
                                               const SeqfilterSettings& s) {
  std::vector<std::vector<int>> groups;
  // Indexed 1..n, each entry holds the founder of the group that took that sequence; 0 means the
  // sequence is still free.
  std::vector<int> assigned(n + 1, 0);
  for (int a = 1; a <= n; ++a) {
    if (assigned[a]) continue;
    groups.push_back({a});
    assigned[a] = a;
    const std::vector<int> ta = types_of(db, a);
    // An empty sequence founds its own group and never takes members.
    if (ta.empty()) continue;
    for (int b = a + 1; b <= n; ++b) {
      if (assigned[b]) continue;
      const std::vector<int> tb = types_of(db, b);
      // An empty candidate is never joined, so it later founds a group of its own.
      if (tb.empty()) continue;
      const int la = static_cast<int>(ta.size()), lb = static_cast<int>(tb.size());
      // Length test: the pair passes if the length difference is below length_bound, or if the
      // difference relative to the shorter length is below length_bound percent in float. With
      // lengths 100 and 112 and a bound of 10, 12 is not below 10 and 0.12 is not below 0.10, so
      // the pair is skipped.
      const int d = std::abs(la - lb), m0 = std::max(std::min(la, lb), 1);
      if (!(d < s.length_bound || static_cast<float>(d) / static_cast<float>(m0) < static_cast<float>(s.length_bound) * 0.01f))
        continue;
      std::vector<int> l1, l2;
      int len = 0, nid = 0, nal = 0;
      float p = 0;
      // The offset and gap penalties are rounded to integers, as the routine under test receives
      // them. The capacity la + lb covers any traceback.
      align_lingp_sw({M, 21, nearest_int(s.offset), nearest_int(s.gap_intro), nearest_int(s.gap_ext)}, ta, tb, la, lb,
                     l1, l2, len, la + lb, true);
      pair_identity(l1, l2, len, ta, la, tb, lb, nid, nal, p);
      // e counts the residues of the shorter sequence left out of the aligned pairs.
      const int e = std::abs(m0 - nal);
      // A sequence joins when its identity reaches the cut-off and the uncovered count e is within
      // coverage_bound, both absolutely and as a float fraction of the shorter length.
      if (p >= static_cast<float>(s.identity_cutoff) && e <= s.coverage_bound &&
          static_cast<float>(e) / static_cast<float>(std::max(m0, 1)) <= static_cast<float>(s.coverage_bound) * 0.01f) {
        groups.back().push_back(b);
        assigned[b] = a;
      }
    }
  }
  return groups;
}

// Families of related sequences in random order.
std::vector<std::string> random_database(std::mt19937& rng, int families, int per_family) {
  std::uniform_int_distribution<int> res(0, 19), u(0, 999), len(30, 160);
  std::vector<std::string> out;
  for (int f = 0; f < families; ++f) {
    std::string parent;
    const int L = len(rng);
    for (int i = 0; i < L; ++i) parent += kLetters[res(rng)];
    for (int c = 0; c < per_family; ++c) {
      // The mutation rate runs up to 149 per 1000 residues. A draw below rate/8 deletes the
      // residue, a draw below rate substitutes it, and a separate draw below rate/10 inserts a
      // random residue after it.
      const int rate = u(rng) % 150;  // substitutions per 1000
      std::string s;
      for (char ch : parent) {
        const int r = u(rng);
        if (r < rate / 8) continue;
        s += r < rate ? kLetters[res(rng)] : ch;
        if (u(rng) < rate / 10) s += kLetters[res(rng)];
      }
      // About one sequence in ten loses up to 11 leading residues.
      if (u(rng) < 100) s = s.substr(u(rng) % 12);
      out.push_back(s);
    }
  }
  // Shuffling scatters the families, so a group's members are not consecutive.
  std::shuffle(out.begin(), out.end(), rng);
  out.push_back("");  // an empty sequence
  return out;
}

TEST(Seqfilter, GroupsEqualTheCellByCellGreedy) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::vector<int> M = blosum_rounded();
  std::mt19937 rng(7);
  // 12 families of 9 give 108 sequences; with the empty one added, n is 109.
  const std::vector<std::string> seqs = random_database(rng, 12, 9);
  const SequenceDb db = make_db(seqs);
  const int n = static_cast<int>(seqs.size());
  struct Case {
    int cutoff, p1, p2;
    float u, v, o;
  };
  // The last case uses fractional penalties and a nonzero offset, so the rounding by nearest_int
  // takes part.
  for (const Case c : {Case{90, 10, 10, -10, -1, 0}, Case{70, 20, 15, -8, -2, 0}, Case{95, 5, 3, -10, -1, 0},
                       Case{60, 50, 40, -4.5f, -0.5f, -1}}) {
    SeqfilterSettings s;
    s.identity_cutoff = c.cutoff;
    s.length_bound = c.p1;
    s.coverage_bound = c.p2;
    s.gap_intro = c.u;
    s.gap_ext = c.v;
    s.offset = c.o;
    trv_test::capture_log();
    const auto got = seqfilter_groups(db, n, M, nearest_int(c.u), nearest_int(c.v), nearest_int(c.o), s, 6);
    trv_test::take_log();
    const auto want = reference_groups(db, n, M, s);
    // The groups must match in order as well as in membership.
    EXPECT_EQ(got, want) << "cut-off " << c.cutoff;
    // Every sequence is in exactly one group.
    std::vector<int> seen(n + 1, 0);
    for (const auto& g : got)
      for (int k : g) ++seen[k];
    for (int k = 1; k <= n; ++k) EXPECT_EQ(seen[k], 1) << k;
  }
}

TEST(Seqfilter, CoverageRatioIsComparedInSinglePrecision) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::vector<int> M = blosum_rounded();
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> res(0, 19);
  auto body = [&](int L) {
    std::string s;
    for (int i = 0; i < L; ++i) s += kLetters[res(rng)];
    return s;
  };
  SeqfilterSettings s;
  s.identity_cutoff = 90;
  s.length_bound = 100;
  s.coverage_bound = 10;
  s.gap_intro = -10;
  s.gap_ext = -1;
  // 100 residues of which 90 align: 10/100 is not within 10 x 0.01 in single precision.
  const std::string a100 = body(90);
  // 1000 residues of which 990 align: 10/1000 is.
  const std::string a1000 = body(990);
  // Within each pair the lengths are equal and the shared 90 or 990 residues are identical. The G
  // and W tails do not align, so only the coverage ratio decides: 1 and 2 stay apart, while 3 and
  // 4 join.
  const SequenceDb db = make_db({a100 + "GGGGGGGGGG", a100 + "WWWWWWWWWW", a1000 + "GGGGGGGGGG", a1000 + "WWWWWWWWWW"});
  trv_test::capture_log();
  const auto groups = seqfilter_groups(db, 4, M, -10, -1, 0, s, 6);
  trv_test::take_log();
  EXPECT_EQ(groups, (std::vector<std::vector<int>>{{1}, {2}, {3, 4}}));
}

TEST(Seqfilter, FilesAndRepresentatives) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::string dir = trv_test::temp_dir("seqfilter_files");
  const std::string a = "MKVLAAGIVALLLAAGCSSSKEETPKTEEVKTEAPAAEAPKAAE";
  const std::string b = "WYWHHPPRRNNCCQQWYWHHPPRRNNCCQQWYWHH";
  // The second list holds one value per entry; the sequences repeat a four times, then b, an empty
  // sequence and a 20-residue piece of a.
  const SequenceDb db = make_db({a, a, a, a, b, "", a.substr(0, 20)}, {-1.0f, 2.5f, 1.8f, 1.8f, 150.0f, 0.0f, 3.0f});
  const std::vector<std::string> codes = {"1abcA", "2abcA", "3abcA", "4abcA", "5xyzB", "empty", "short"};
  SeqfilterSettings s;
  s.identity_cutoff = 90;
  s.length_bound = 10;
  s.coverage_bound = 10;
  s.gap_intro = -10;
  s.gap_ext = -1;
  const std::string log = trv_test::logged([&] {
    seqfilter(11, 6, 14, 16, s, trv_test::lib_file("blosum62.mat"), db, 7, codes, dir + "/groups.list",
              dir + "/reps.list");
  });
  EXPECT_EQ(trv_test::error_status(), 0);
  // The four copies of a form one group named after 3abcA: neither the -1.0 of 1abcA nor the 2.5
  // of 2abcA wins, and of the two tied at 1.8 the earlier one is named. The 20-residue piece fails
  // the length test and stands alone.
  EXPECT_EQ(trv_test::read_file(dir + "/groups.list"),
            "3abcA : 1abcA 2abcA 3abcA 4abcA\n5xyzB : 5xyzB\nempty : empty\nshort : short\n");
  EXPECT_EQ(trv_test::read_file(dir + "/reps.list"), "3abcA\n5xyzB\nempty\nshort\n");
  // The progress line before the first group.
  EXPECT_NE(log.find(" PROGRESS: GROUPS =            0 NUM_CLUSTERED_SEQS =            0"), std::string::npos) << log;
}

TEST(Seqfilter, MissingMatrixWritesNothing) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::string dir = trv_test::temp_dir("seqfilter_nomatrix");
  const SequenceDb db = make_db({"ACDEFGHIK"});
  const std::vector<std::string> codes = {"one"};
  SeqfilterSettings s;
  s.identity_cutoff = 90;
  s.length_bound = 10;
  s.coverage_bound = 10;
  trv_test::logged([&] {
    // A matrix path that does not exist must raise the error status, and the two lists must hold
    // nothing.
    seqfilter(11, 6, 14, 16, s, dir + "/nothere.mat", db, 1, codes, dir + "/groups.list", dir + "/reps.list");
  });
  EXPECT_GE(trv_test::error_status(), 1);
  EXPECT_EQ(trv_test::read_file(dir + "/groups.list"), "");
  EXPECT_EQ(trv_test::read_file(dir + "/reps.list"), "");
}

TEST(Seqfilter, TracebackAndIdentity) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::vector<int> M = blosum_rounded();
  auto types = [](const std::string& s) {
    std::vector<int> t;
    for (char c : s) t.push_back(restyp_from_code(c));
    return t;
  };
  // A deletion of three residues in the second sequence.
  const std::vector<int> a = types("WCWHHWCMWYW"), b = types("WCWHWYW");
  std::vector<int> l1, l2;
  int len = 0;
  trv_test::capture_log();
  // Offset 0, gap penalties -2 and -1, over the 21-column rounded matrix.
  const RoundedScoring scores{M, 21, 0, -2, -1};
  // Capacity 18 is the sum of the two lengths.
  const int best = align_lingp_sw(scores, a, b, 11, 7, l1, l2, len, 18, true);
  trv_test::take_log();
  // W C W H = 11+9+11+8; gap of 4 (-6); W Y W = 11+7+11 ... the best path is checked by its pairs.
  EXPECT_GT(best, 0);
  int nid = 0, nal = 0;
  float p = 0;
  pair_identity(l1, l2, len, a, 11, b, 7, nid, nal, p);
  // All seven residues of the shorter sequence are aligned and identical, so the identity is 100%.
  EXPECT_EQ(nal, 7);
  EXPECT_EQ(nid, 7);
  EXPECT_FLOAT_EQ(p, 100.0f);
  EXPECT_EQ(l1.front(), 1);
  EXPECT_EQ(l2.back(), 7);
  int f1, f2, g1, g2;
  // The alignment runs from residue 1 to 11 of the first sequence and from 1 to 7 of the second.
  first_last_aligned_pair(l1, l2, len, f1, g1, f2, g2);
  EXPECT_EQ(std::vector<int>({f1, g1, f2, g2}), std::vector<int>({1, 11, 1, 7}));
  int first, last;
  first_last_nonzero(std::vector<int>{0, 0, 3, 0, 5, 0}, 6, first, last);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 5);
  // A capacity the alignment exceeds: message 252 and the error status.
  trv_test::capture_log();
  // A capacity of 5 is below the alignment length, so the routine logs message 252 and sets the
  // error status to 1.
  align_lingp_sw(scores, a, b, 11, 7, l1, l2, len, 5, true);
  const std::string log = trv_test::take_log();
  EXPECT_TRUE(trv_test::has_message(log, 252));
  EXPECT_EQ(trv_test::error_status(), 1);
}

TEST(Seqfilter, LongestCommonSubsequence) {
  auto t8 = [](const std::string& s) {
    std::vector<int8_t> t;
    // Letters map to codes 1 upwards, A being 1.
    for (char c : s) t.push_back(static_cast<int8_t>(c - 'A' + 1));
    return t;
  };
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> res(0, 5), len(0, 150);
  for (int k = 0; k < 60; ++k) {
    std::string a, b;
    for (int i = len(rng); i > 0; --i) a += static_cast<char>('A' + res(rng));
    for (int i = len(rng); i > 0; --i) b += static_cast<char>('A' + res(rng));
    // Textbook dynamic programming for the longest common subsequence, used as the reference.
    std::vector<std::vector<int>> L(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); ++i)
      for (size_t j = 1; j <= b.size(); ++j)
        L[i][j] = a[i - 1] == b[j - 1] ? L[i - 1][j - 1] + 1 : std::max(L[i - 1][j], L[i][j - 1]);
    EXPECT_EQ(longest_common_subsequence(t8(a), t8(b)), L[a.size()][b.size()]) << a << " " << b;
  }
}

// The band bound against the exact longest common subsequence kept to the
// band (dynamic programming): never below it (so the clustering never drops a
// pair that could join), never above the unrestricted one, and equal to it
// when the band holds every pair.  Lengths cross the 64-position words.
TEST(Seqfilter, BandCommonSubsequenceBound) {
  auto t8 = [](const std::string& s) {
    std::vector<int8_t> t;
    for (char c : s) t.push_back(static_cast<int8_t>(c - 'A' + 1));
    return t;
  };
  std::mt19937 rng(11);
  // A four-letter alphabet makes matches frequent. The offsets span -80..80, so a band may miss
  // the main diagonal.
  std::uniform_int_distribution<int> res(0, 3), len(0, 300), off(-80, 80);
  int narrow = 0;
  for (int k = 0; k < 120; ++k) {
    std::string a, b;
    for (int i = len(rng); i > 0; --i) a += static_cast<char>('A' + res(rng));
    for (int i = len(rng); i > 0; --i) b += static_cast<char>('A' + res(rng));
    int lo = off(rng), hi = off(rng);
    if (lo > hi) std::swap(lo, hi);
    // Every third case uses a band 40 diagonals wide (hi capped at 127).
    if (k % 3 == 0) hi = std::min(lo + 40, 127);  // narrow bands too
    const size_t na = a.size(), nb = b.size();
    std::vector<std::vector<int>> L(na + 1, std::vector<int>(nb + 1, 0)), F = L;
    for (size_t i = 1; i <= na; ++i)
      for (size_t j = 1; j <= nb; ++j) {
        const bool eq = a[i - 1] == b[j - 1];
        // di = i - j is the diagonal of the cell. L accepts a match step only on diagonals inside
        // [lo, hi], while F accepts every match.
        const int di = static_cast<int>(i) - static_cast<int>(j);
        F[i][j] = eq ? F[i - 1][j - 1] + 1 : std::max(F[i - 1][j], F[i][j - 1]);
        L[i][j] = std::max(L[i - 1][j], L[i][j - 1]);
        if (eq && di >= lo && di <= hi) L[i][j] = std::max(L[i][j], L[i - 1][j - 1] + 1);
      }
    const int got = band_common_subsequence_bound(t8(a), t8(b), lo, hi);
    EXPECT_GE(got, L[na][nb]) << a << " " << b << " " << lo << " " << hi;
    EXPECT_LE(got, F[na][nb]) << a << " " << b << " " << lo << " " << hi;
    // Sequences are at most 300 long, so the band -400..400 holds every diagonal and the bound
    // must equal the unrestricted result.
    EXPECT_EQ(band_common_subsequence_bound(t8(a), t8(b), -400, 400), F[na][nb]) << a << " " << b;
    // The one-register sweeps (bands up to 56 and up to 120 diagonals) are exact.
    const int exact = band_common_subsequence(t8(a), t8(b), lo, hi);
    // Bands with hi - lo up to 120 must give the exact banded value; wider bands must give -1.
    if (hi - lo <= 120) {
      EXPECT_EQ(exact, L[na][nb]) << a << " " << b << " " << lo << " " << hi;
      ++narrow;
    } else {
      EXPECT_EQ(exact, -1);
    }
  }
  // At least 21 of the 120 cases must have gone through the exact narrow-band path.
  EXPECT_GT(narrow, 20);
}

}  // namespace
