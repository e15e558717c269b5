/*
 * Checks the profile-to-sequence alignment code against itself and against outside references. The
 * exact scorer align_lingp_prof5 is the yardstick: every ProfileScanner kernel this machine offers
 * must reproduce its score, one sequence at a time and in batches. The exact scorer and
 * align_lingp_prof4 must also match a Python script on random and border cases. Further tests do
 * these things: walk insert_hit_into_profile, clear_insert_marks and hit_identity through one
 * hand-worked profile; compare scaled weight matrices with a numpy script; check which scalings
 * scale_profile_matrix refuses; and check that aligning only the rows hit_rows reports gives the
 * full alignment. Each test starts with seq_test::fresh().
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/allocators.h"
#include "shell/alloc.h"
#include "seq_fixture.h"
#include "libfiles/score_matrix.h"
#include "sequences/build_profile.h"
#include "sequences/profile_align.h"
#include "sequences/profile_weights.h"

using namespace trv;

namespace {

// One alignment problem. It has npos profile positions, each a row of 21 weights in W at index
// k*21 + type, plus a sequence s of L residue types, gap open O, gap extend E and moff.
struct Case {
  int npos = 0, L = 0, O = -500, E = -50, moff = 0;
  std::vector<int16_t> W;
  std::vector<int> s;  // 0-based residues
};

// Draws a case whose sizes run from 0 up to the given maxima, so empty profiles and empty
// sequences both occur. Weights of types 0..19 fall in [wlo, whi], and entry 20 of every row stays
// 0. Each residue is type 21 with chance 1/26 and otherwise uniform over 1..20.
Case random_case(std::mt19937& g, int max_npos, int max_len, int wlo, int whi) {
  Case c;
  c.npos = std::uniform_int_distribution<int>(0, max_npos)(g);
  c.L = std::uniform_int_distribution<int>(0, max_len)(g);
  c.O = std::uniform_int_distribution<int>(-800, -1)(g);
  c.E = std::uniform_int_distribution<int>(-120, -1)(g);
  c.moff = std::uniform_int_distribution<int>(-200, 200)(g);
  std::uniform_int_distribution<int> w(wlo, whi), t(-1, 24);
  // W is sized and zeroed before filling; with npos 0 it stays empty.
  c.W.assign(static_cast<size_t>(c.npos) * 21, 0);
  for (int k = 0; k < c.npos; ++k)
    for (int a = 0; a < 20; ++a) c.W[static_cast<size_t>(k) * 21 + static_cast<size_t>(a)] = static_cast<int16_t>(w(g));
  for (int i = 0; i < c.L; ++i) c.s.push_back(t(g) == 24 ? 21 : std::uniform_int_distribution<int>(1, 20)(g));
  // A few types outside 1..21 (score as the gap type).
  if (c.L > 3) {
    // For L > 3, for example L = 10, residues 0 and 5 become types 0 and 22.
    c.s[0] = 0;
    c.s[static_cast<size_t>(c.L) / 2] = 22;
  }
  return c;
}

// Every kernel of the scanner, widest first (those this machine lacks are refused).
constexpr const char* kKernels[] = {"avx512", "avx2", "sse2", "scalar"};

// The reference score that every faster path in this file is held to.
int exact(const Case& c) { return align_lingp_prof5(c.W.data(), c.s.data(), c.npos, c.L, c.O, c.E, c.moff); }

}  // namespace

TEST(ProfileAlign, StripedKernelsEqualTheExactScore) {
  seq_test::fresh();
  std::mt19937 g(20261214);
  long long rescans = 0;
  int compared = 0;
  for (int n = 0; n < 400; ++n) {
    // Every fourth case with large column scores, so that scores pass the 16-bit limit.
    const bool big = n % 4 == 3;
    // Up to 90 positions and 400 residues. With weights up to 3000, eleven matched positions
    // already exceed 32767.
    Case c = random_case(g, 90, 400, big ? -100 : -300, big ? 3000 : 250);
    const int want = exact(c);
    // The scanner takes 8-bit residues, and the types drawn here (0..22) fit.
    std::vector<int8_t> s8(c.s.begin(), c.s.end());
    // One scanner per case holds the weights; select_kernel switches it between kernels, and
    // rescans() is read once after all of them ran.
    ProfileScanner sc(c.W.data(), c.npos, c.O, c.E, c.moff);
    for (const char* k : kKernels) {
      // A kernel this CPU lacks returns false and is skipped, so the set that runs depends on the
      // machine.
      if (!sc.select_kernel(k)) continue;
      ASSERT_EQ(sc.score(s8.data(), c.L), want) << "case " << n << " kernel " << k << " npos " << c.npos << " L " << c.L;
      ++compared;
    }
    rescans += sc.rescans();
  }
  // Over 400 cases, this demands more than two kernels per case on average.
  EXPECT_GT(compared, 800);
  EXPECT_GT(rescans, 10);  // the exact rescan was exercised
}

TEST(ProfileAlign, SequencesSideBySideEqualTheExactScore) {
  seq_test::fresh();
  std::mt19937 g(515);
  long long rescans = 0;
  int compared = 0;
  for (int n = 0; n < 24; ++n) {
    // One weight matrix and 70 sequences of 0 to 400 residues (some far
    // longer, some of one residue); every third set with large column
    // scores, so that some sequences pass the 16-bit limit.
    const bool big = n % 3 == 2;
    // Only the weights and gap parameters come from this draw; max_len 0 gives an empty sequence.
    Case c = random_case(g, 90, 0, big ? -100 : -300, big ? 1500 : 250);
    if (n == 0) c.npos = 1;  // one position
    // Forcing npos to 1 changes the size W needs, so it is resized; any new entries are 0.
    c.W.resize(static_cast<size_t>(c.npos) * 21, 0);
    std::vector<std::vector<int8_t>> seqs;
    std::vector<int> want;
    for (int j = 0; j < 70; ++j) {
      // Only the residues of r are used. j%23==5 (j = 5, 28, 51) allows up to 3000 residues and
      // j%11==3 (j = 3, 14, 25, ...) allows at most one; the others allow up to 400.
      Case r = random_case(g, 0, j % 23 == 5 ? 3000 : j % 11 == 3 ? 1 : 400, 0, 0);
      seqs.emplace_back(r.s.begin(), r.s.end());
      // Expected scores come one sequence at a time from the exact scorer, with the set's weights
      // and gaps.
      want.push_back(align_lingp_prof5(c.W.data(), r.s.data(), c.npos, r.L, c.O, c.E, c.moff));
    }
    std::vector<const int8_t*> ptr;
    std::vector<int> len;
    for (const auto& q : seqs) {
      ptr.push_back(q.data());
      len.push_back(static_cast<int>(q.size()));
    }
    ProfileScanner sc(c.W.data(), c.npos, c.O, c.E, c.moff);
    for (const char* k : kKernels) {
      if (!sc.select_kernel(k)) continue;
      // Filling with -1 makes any entry that score_many leaves unwritten fail the comparison.
      std::vector<int> got(seqs.size(), -1);
      sc.score_many(static_cast<int>(seqs.size()), ptr.data(), len.data(), got.data());
      for (size_t j = 0; j < seqs.size(); ++j)
        ASSERT_EQ(got[j], want[j]) << "set " << n << " kernel " << k << " sequence " << j << " L " << len[j];
      ++compared;
    }
    rescans += sc.rescans();
  }
  // compared counts kernel runs per set, so 24 sets need more than two kernels each on average.
  EXPECT_GT(compared, 48);
  EXPECT_GT(rescans, 10);  // the exact rescan was exercised
}

TEST(ProfileAlign, RecurrencesEqualThePythonReference) {
  seq_test::fresh();
  // The reference runs in the system Python; without it the test is skipped.
  if (!trv_test::python_has("sys")) GTEST_SKIP() << "no /usr/bin/python3";
  std::mt19937 g(7);
  std::vector<Case> cases;
  // Ties, borders and empty inputs.
  auto flat = [](int npos, int L, int value, int O, int E, int moff, int type) {
    Case c;
    c.npos = npos;
    c.L = L;
    c.O = O;
    c.E = E;
    c.moff = moff;
    c.W.assign(static_cast<size_t>(npos) * 21, static_cast<int16_t>(value));
    // Entry 20 of each position is 0, as in random_case.
    for (int k = 0; k < npos; ++k) c.W[static_cast<size_t>(k) * 21 + 20] = 0;
    c.s.assign(static_cast<size_t>(L), type);
    return c;
  };
  cases.push_back(flat(0, 5, 10, -10, -1, 0, 1));    // no profile positions
  cases.push_back(flat(5, 0, 10, -10, -1, 0, 1));    // empty sequence
  cases.push_back(flat(6, 6, 10, -10, -1, 0, 1));    // all diagonal ties
  cases.push_back(flat(4, 9, 10, -5, -5, 0, 1));     // gap and diagonal ties
  cases.push_back(flat(5, 5, -3, -1, -1, 0, 1));     // nothing positive
  cases.push_back(flat(5, 5, 0, -10, -1, 4, 21));    // gap-type residues score moff
  // 200 small random cases, of up to 25 positions and 35 residues.
  for (int n = 0; n < 200; ++n) cases.push_back(random_case(g, 25, 35, -120, 150));
  // Opening costs nothing or rewards (O >= 0, O + E < 0): the rule that a
  // gap does not open right after a gap in the same direction decides.
  cases.push_back(flat(4, 9, 10, 0, -5, 0, 1));
  for (int n = 0; n < 20; ++n) {
    Case c = random_case(g, 25, 35, -120, 150);
    // O in 0..60 and E in -120..-61 keep O + E negative.
    c.O = std::uniform_int_distribution<int>(0, 60)(g);
    c.E = std::uniform_int_distribution<int>(-120, -61)(g);
    cases.push_back(c);
  }
  // Script input: the case count, then for each case a header line, npos lines of 21 weights and
  // one line of residues.
  std::ostringstream in;
  in << cases.size() << "\n";
  for (const Case& c : cases) {
    in << c.npos << ' ' << c.L << ' ' << c.O << ' ' << c.E << ' ' << c.moff << "\n";
    for (int k = 0; k < c.npos; ++k) {
      for (int a = 0; a < 21; ++a) in << c.W[static_cast<size_t>(k) * 21 + static_cast<size_t>(a)] << ' ';
      in << "\n";
    }
    for (int v : c.s) in << v << ' ';
    in << "\n";
  }
  seq_test::Dir d("profref");
  const std::string file = d.file("cases.txt", in.str());
  int status = 0;
  const std::string out = trv_test::run_capture(
      "/usr/bin/python3 " + std::string(TRV_SOURCE_DIR) + "/tests/sequences/profile_reference.py " + file, &status);
  ASSERT_EQ(status, 0) << out;
  const auto lines = trv_test::lines_of(out);
  ASSERT_EQ(lines.size(), cases.size());
  int with_pairs = 0;
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    std::istringstream ref(lines[n]);
    int s5 = 0, s4 = 0, alen = 0;
    // Each output line holds the prof5 score, the prof4 score and the pair count, followed by that
    // many A B pairs.
    ref >> s5 >> s4 >> alen;
    EXPECT_EQ(exact(c), s5) << "case " << n;
    // align_lingp_prof4 takes the sequence 1-based, so s1[0] is padding.
    std::vector<int> s1(c.s.size() + 1, 0);
    for (size_t i = 0; i < c.s.size(); ++i) s1[i + 1] = c.s[i];
    HitPairs p;
    // Pairs are stored from index 1, and an alignment has at most npos + L pairs, hence this size.
    p.reset(c.npos + c.L + 1);
    std::string log;
    int score = 0;
    log = trv_test::logged([&] { score = align_lingp_prof4(c.W.data(), s1.data(), c.npos, c.L, c.O, c.E, c.moff, p, true); });
    EXPECT_EQ(score, s4) << "case " << n;
    ASSERT_EQ(p.alen, alen) << "case " << n;
    // An empty alignment must be reported with message 251.
    if (alen == 0) {
      EXPECT_TRUE(trv_test::has_message(log, 251)) << "case " << n << log;
    }
    for (int l = 1; l <= alen; ++l) {
      int a = 0, b = 0;
      ref >> a >> b;
      ASSERT_EQ(p.A[static_cast<size_t>(l)], a) << "case " << n << " pair " << l;
      ASSERT_EQ(p.B[static_cast<size_t>(l)], b) << "case " << n << " pair " << l;
    }
    // Counts cases with at least two pairs; more than 100 of the 227 cases must qualify.
    with_pairs += alen > 1 ? 1 : 0;
  }
  EXPECT_GT(with_pairs, 100);
}

TEST(ProfileAlign, HitsShareTheColumnsTheyOpenAndMarksBecomeGaps) {
  seq_test::fresh();
  // The library's gap type, which fills positions a hit does not reach.
  const int G = residue_type_library.gap_type;
  Array2<int> prof;
  // Rows index positions (1..12, room to grow) and columns index profile rows (1..3).
  realloc2(prof, 1, 12, 1, 3, 0, "test", "profile");
  for (int k = 1; k <= 4; ++k) prof(k, 1) = k;  // row 1: types 1 2 3 4
  // P counts the positions in use; insert_hit_into_profile updates it.
  int P = 4;
  // Index 0 is padding; residues 1..5 are types 5..9.
  const std::vector<int> s = {0, 5, 6, 7, 8, 9};  // 1-based hit residues
  // Hit 1: position 1 - residue 1, an inserted residue 2, position 2 - residue 3, position 3 - residue 4.
  HitPairs h;
  h.reset(12);
  h.alen = 4;
  // Each pair (A, B) is a profile position and a hit residue; A = 0 marks a residue with no
  // position.
  const int a1[] = {1, 0, 2, 3}, b1[] = {1, 2, 3, 4};
  for (int l = 0; l < 4; ++l) {
    h.A[static_cast<size_t>(l + 1)] = a1[l];
    h.B[static_cast<size_t>(l + 1)] = b1[l];
  }
  // Into row 2. The insertion opens a position after position 1, so P becomes 5 and row 1 gets -1
  // there. Row 2 reads s[1..4] = 5 6 7 8, and G fills the shifted last position.
  insert_hit_into_profile(prof, P, 2, s.data(), h);
  ASSERT_EQ(P, 5);
  EXPECT_EQ(std::vector<int>(prof.column(1), prof.column(1) + 5), (std::vector<int>{1, -1, 2, 3, 4}));
  EXPECT_EQ(std::vector<int>(prof.column(2), prof.column(2) + 5), (std::vector<int>{5, 6, 7, 8, G}));
  // Hit 2 inserts at the same place: the opened column serves.
  HitPairs h2;
  h2.reset(12);
  h2.alen = 3;
  // Pairs (1,2), (0,3), (2,4) insert residue 3 after position 1, just as hit 1 did.
  const int a2[] = {1, 0, 2}, b2[] = {2, 3, 4};
  for (int l = 0; l < 3; ++l) {
    h2.A[static_cast<size_t>(l + 1)] = a2[l];
    h2.B[static_cast<size_t>(l + 1)] = b2[l];
  }
  insert_hit_into_profile(prof, P, 3, s.data(), h2);
  EXPECT_EQ(P, 5);
  // Row 3 reads s[2] = 6, then s[3] = 7 in the opened column, then s[4] = 8, then G twice.
  EXPECT_EQ(std::vector<int>(prof.column(3), prof.column(3) + 5), (std::vector<int>{6, 7, 8, G, G}));
  // A hit without an insertion there gets a filler pair for the opened column.
  HitPairs h3;
  h3.reset(12);
  h3.alen = 2;
  h3.A[1] = 1;
  h3.B[1] = 1;
  h3.A[2] = 2;
  h3.B[2] = 2;
  // Works on a copy, so row 3 of prof keeps hit 2 for the identity check below.
  Array2<int> copy = prof;
  int P3 = P;
  insert_hit_into_profile(copy, P3, 3, s.data(), h3);
  EXPECT_EQ(P3, 5);
  // A filler pair (0, 0) becomes pair 2, between the pairs for positions 1 and 2, raising alen
  // from 2 to 3.
  ASSERT_EQ(h3.alen, 3);
  EXPECT_EQ(h3.A[2], 0);
  EXPECT_EQ(h3.B[2], 0);
  EXPECT_EQ(std::vector<int>(copy.column(3), copy.column(3) + 5), (std::vector<int>{5, G, 6, G, G}));
  // Row 1's -1 insert mark at position 2 must become G.
  clear_insert_marks(prof, 3, P, G);
  EXPECT_EQ(prof(2, 1), G);
  int ids = 0, eqv = 0;
  float pid = 0.0f;
  // Position 3 of row 3 held 8 from hit 2's pair (2,4). Row 1 holds 2 there, so setting 2 makes
  // one identity.
  prof(3, 3) = 2;  // one identity with row 1 at column 3
  hit_identity(prof, 3, P, h2, ids, eqv, pid);
  // eqv counts the two pairs that have a position; the expected pid 100/3 is one identity over
  // three.
  EXPECT_EQ(eqv, 2);
  EXPECT_EQ(ids, 1);
  EXPECT_FLOAT_EQ(pid, 100.0f / 3.0f);
  // With insert columns off the inserted residue leaves no trace.
  Array2<int> plain;
  realloc2(plain, 1, 4, 1, 2, 0, "test", "profile");
  // A 4-position profile: row 2 gets s[1] = 5, then 7 and 8 for positions 2 and 3, and G for
  // position 4. Residue 6 leaves nothing.
  add_hit_to_profile(plain, 2, 4, s.data(), h);
  EXPECT_EQ(std::vector<int>(plain.column(2), plain.column(2) + 4), (std::vector<int>{5, 7, 8, G}));
}

TEST(ProfileAlign, WeightMatricesEqualNumpyOfTheFormulas) {
  seq_test::fresh();
  // Skips when the system Python lacks numpy.
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "numpy missing";
  // BLOSUM62 scaled as the search scales it, default gaps, offset 0 and 1.5.
  const std::string matrix = std::string(TRV_SOURCE_DIR) + "/lib/blosum62.mat";
  ResidueScoreMatrix m;
  trv_test::logged([&] { rdrrwght(11, matrix, m); });
  // The 1-based scores of 21 types are copied into a 0-based 21x21 array, at row j-1 and column
  // a-1.
  float M[21 * 21];
  for (int j = 1; j <= 21; ++j)
    for (int a = 1; a <= 21; ++a) M[(j - 1) * 21 + (a - 1)] = m.score(j, a);
  std::mt19937 g(11);
  for (const float offset : {0.0f, 1.5f}) {
    ProfileScaling sc;
    // Open -10, extend -1, lambda 0.3466. sc receives the scaled O, E, moff, lambda and the matrix
    // R used below.
    ASSERT_TRUE(scale_profile_matrix(M, -10.0f, -1.0f, offset, 0.3466f, sc));
    // Random profiles: 1 to 12 rows over 1 to 40 positions, gaps, an
    // all-gap position, rows of other types (chain breaks, unknowns).
    std::vector<std::vector<int>> profiles;
    std::vector<std::pair<int, int>> shape;
    std::ostringstream in;
    in << matrix << " -10 -1 " << offset << " 0.3466\n" << 30 << "\n";
    for (int p = 0; p < 30; ++p) {
      const int n = std::uniform_int_distribution<int>(1, 12)(g);
      const int npos = std::uniform_int_distribution<int>(1, 40)(g);
      const int conserved = std::uniform_int_distribution<int>(0, 1)(g);
      std::vector<int> types(static_cast<size_t>(n * npos));  // types[k + npos r]
      std::uniform_int_distribution<int> t(1, 26), aa(1, 20);
      for (int k = 0; k < npos; ++k) {
        const int base = aa(g);
        for (int r = 0; r < n; ++r) {
          // t runs over 1..26. A first draw of at most 20 gives a random amino acid; otherwise a
          // second draw of at most 23 gives type 21; otherwise the type is 22 + draw % 4, that is
          // 22..25.
          int v = t(g) <= 20 ? aa(g) : t(g) <= 23 ? 21 : 22 + t(g) % 4;
          // In conserved profiles, a row takes the position's base type with chance 18/26.
          if (conserved && t(g) <= 18) v = base;
          // Every third profile has its middle position set to type 21 in all rows.
          if (k == npos / 2 && p % 3 == 0) v = 21;
          types[static_cast<size_t>(k + npos * r)] = v;
        }
      }
      in << n << ' ' << npos << "\n";
      for (int r = 0; r < n; ++r) {
        for (int k = 0; k < npos; ++k) in << types[static_cast<size_t>(k + npos * r)] << ' ';
        in << "\n";
      }
      profiles.push_back(types);
      shape.emplace_back(n, npos);
    }
    seq_test::Dir d("weightref");
    const std::string file = d.file("cases.txt", in.str());
    int status = 0;
    const std::string out = trv_test::run_capture(
        "/usr/bin/python3 " + std::string(TRV_SOURCE_DIR) + "/tests/sequences/weight_reference.py " + file, &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream ref(out);
    int O = 0, E = 0, moff = 0;
    double lambda = 0.0;
    // The script first prints its scaled O, E, moff and lambda, then npos x 20 weights for each
    // profile.
    ref >> O >> E >> moff >> lambda;
    EXPECT_EQ(sc.O, O);
    EXPECT_EQ(sc.E, E);
    EXPECT_EQ(sc.moff, moff);
    EXPECT_NEAR(sc.lambda, lambda, 1e-6 * lambda);
    int near_half = 0, checked = 0;
    for (size_t p = 0; p < profiles.size(); ++p) {
      const auto [n, npos] = shape[p];
      std::vector<int16_t> W;
      // Types are passed with stride npos, matching the layout types[k + npos r].
      weight_matrix(W, npos, n, sc.R, profiles[p].data(), static_cast<size_t>(npos), sc.moff, sc.lambda);
      for (int k = 0; k < npos; ++k)
        for (int j = 0; j < 20; ++j) {
          std::string v;
          ref >> v;
          ASSERT_FALSE(v.empty()) << "reference ended at profile " << p;
          // A trailing '?' marks a value the reference found close to a rounding half, and such a
          // value may differ by one. std::stoi stops before the '?'.
          const bool half = v.back() == '?';
          const int want = std::stoi(v);
          const int got = W[static_cast<size_t>(k) * 21 + static_cast<size_t>(j)];
          if (half) {
            ++near_half;
            EXPECT_LE(std::abs(got - want), 1) << "profile " << p << " position " << k + 1 << " type " << j + 1;
          } else {
            EXPECT_EQ(got, want) << "profile " << p << " position " << k + 1 << " type " << j + 1;
          }
          ++checked;
        }
    }
    EXPECT_LT(near_half * 20, checked);  // ties are the exception
  }
}

TEST(ProfileAlign, ScalingsOutsideTheDesignAreRefused) {
  seq_test::fresh();
  float M[21 * 21];
  for (int i = 0; i < 21 * 21; ++i) M[i] = static_cast<float>(i % 7 - 3);  // lo -3, hi 3
  float constant[21 * 21];
  std::fill(constant, constant + 21 * 21, 2.0f);
  // Each row gives the matrix, the four parameters and whether they must be accepted. For M, hi is
  // 3.
  struct Case {
    const float* m;
    float open, extend, offset, lambda;
    bool ok;
  } cases[] = {
      {M, -10.0f, -1.0f, 0.0f, 0.3466f, true},
      {constant, -10.0f, -1.0f, 0.0f, 0.3466f, false},  // hi = lo
      {M, -10.0f, 0.0f, 0.0f, 0.3466f, false},          // E = 0
      {M, -10.0f, 0.5f, 0.0f, 0.3466f, false},          // E > 0
      {M, 1.0f, -1.0f, 0.0f, 0.3466f, false},           // O + E = 0
      {M, 5.0f, -1.0f, 0.0f, 0.3466f, false},           // O + E > 0
      {M, -10.0f, -1.0f, 0.0f, 0.0f, false},            // lambda 0
      {M, -10.0f, -1.0f, 0.0f, -0.2f, false},           // lambda < 0
      {M, -10.0f, -1.0f, 0.0f, 29.4f, false},           // lambda (hi + offset) > 88
      {M, -10.0f, -1.0f, 26.0f, 3.1f, false},           // 3.1 x (3 + 26) = 89.9
      {M, -10.0f, -1.0f, 26.0f, 3.0f, true},            // 3 x 29 = 87
  };
  for (const Case& c : cases) {
    ProfileScaling s;
    bool ok = false;
    const std::string log =
        trv_test::logged([&] { ok = scale_profile_matrix(c.m, c.open, c.extend, c.offset, c.lambda, s); });
    EXPECT_EQ(ok, c.ok) << c.open << ' ' << c.extend << ' ' << c.offset << ' ' << c.lambda;
    // A refusal and message 686 must come together.
    EXPECT_EQ(trv_test::has_message(log, 686), !c.ok) << log;
  }
}

TEST(ProfileAlign, HitRowsCutTheAlignmentWithoutChangingIt) {
  seq_test::fresh();
  std::mt19937 g(4242);
  int stopped_early = 0, started_late = 0, compared = 0;
  for (int n = 0; n < 330; ++n) {
    // Every fifth case with large column scores (16-bit limit), every
    // seventh with flat scores (ties between many cells), the last 30 with
    // gap openings of 0 or more (the rule on gaps after gaps decides).
    const bool big = n % 5 == 4;
    // Up to 70 positions and 300 residues.
    Case c = random_case(g, 70, 300, big ? -100 : -300, big ? 3000 : 250);
    if (n % 7 == 6)
      for (int k = 0; k < c.npos; ++k)
        for (int a = 0; a < 20; ++a) c.W[static_cast<size_t>(k) * 21 + static_cast<size_t>(a)] = static_cast<int16_t>(a % 3 * 40);
    if (n >= 300) {
      c.O = std::uniform_int_distribution<int>(0, 60)(g);
      c.E = std::uniform_int_distribution<int>(-120, -61)(g);
    }
    // A 1-based copy for align_lingp_prof4 and align_hit_rows.
    std::vector<int> s1(c.s.size() + 1, 0);
    for (size_t i = 0; i < c.s.size(); ++i) s1[i + 1] = c.s[i];
    HitPairs full, cut;
    full.reset(c.npos + c.L + 1);
    int want = 0;
    trv_test::logged([&] { want = align_lingp_prof4(c.W.data(), s1.data(), c.npos, c.L, c.O, c.E, c.moff, full, true); });
    std::vector<int8_t> s8(c.s.begin(), c.s.end());
    ProfileScanner sc(c.W.data(), c.npos, c.O, c.E, c.moff);
    for (const char* k : kKernels) {
      if (!sc.select_kernel(k)) continue;
      // -7 is no valid row, so hit_rows must set first and last for every kernel.
      int first = -7, last = -7;
      const int best = sc.hit_rows(s8.data(), c.L, first, last);
      // Only a non-negative best is compared with the full score.
      if (best >= 0) {
        ASSERT_EQ(best, want) << "case " << n << " kernel " << k;
        ++compared;
      }
      ASSERT_GE(first, 1);
      ASSERT_LE(last, c.L);
      stopped_early += last < c.L ? 1 : 0;
      started_late += first > 1 ? 1 : 0;
      // With O >= 0, the rows must span the whole sequence.
      if (c.O >= 0) {
        ASSERT_EQ(first, 1) << "case " << n;
        ASSERT_EQ(last, c.L) << "case " << n;
      }
      cut.reset(c.npos + c.L + 1);
      int got = 0;
      // Aligning only rows first..last must give the full alignment's score and every one of its
      // pairs.
      trv_test::logged([&] { got = align_hit_rows(c.W.data(), s1.data(), c.npos, first, last, c.O, c.E, c.moff, cut); });
      ASSERT_EQ(got, want) << "case " << n << " kernel " << k << " rows " << first << ".." << last;
      ASSERT_EQ(cut.alen, full.alen) << "case " << n << " kernel " << k;
      for (int l = 1; l <= full.alen; ++l) {
        ASSERT_EQ(cut.A[static_cast<size_t>(l)], full.A[static_cast<size_t>(l)]) << "case " << n << " pair " << l;
        ASSERT_EQ(cut.B[static_cast<size_t>(l)], full.B[static_cast<size_t>(l)]) << "case " << n << " pair " << l;
      }
    }
  }
  // Over 330 cases; stopped_early and started_late show that both cut ends were exercised.
  EXPECT_GT(compared, 300);
  EXPECT_GT(stopped_early, 200);
  EXPECT_GT(started_late, 200);
}
