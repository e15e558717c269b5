// The lane kernel against the routines it stands for: scores, identical and
// aligned pairs equal those of `align_lingp` (with `count_identical_types`) and
// of `align_lingp_sw` (with `pair_identity`) on a table of random cases, on
// every lane kind (16-bit, forced rescans, 32-bit, float); the global scores
// side by side against `align_lingp` in global mode.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "alignment/block_routines.h"
#include "alignment/dp_align.h"
#include "sequences/local_scan.h"
#include "sequences/seqfilter.h"
#include "test_support.h"

namespace {

using namespace trv;

// A 21 x 21 matrix: whole numbers (BLOSUM-like range) or with fractions.
std::vector<float> random_matrix(std::mt19937& rng, bool whole, float lo, float hi) {
  // Only the triangle a <= b is drawn and then mirrored, so M[a + 21 b] always equals M[b + 21 a].
  // The reference matrix at the foot of each test relies on that, since it indexes query by chain
  // in one fixed order.
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> M(21 * 21);
  for (int b = 0; b < 21; ++b)
    for (int a = 0; a <= b; ++a) {
      float v = d(rng);
      // Rounding happens only for `whole` cases, so that the integer lanes can hold every entry
      // exactly.
      if (whole) v = std::round(v);
      // Every diagonal entry is lifted to |v| + 4, so an identical pair always scores at least 4,
      // even when the range is centred on zero.
      if (a == b) v = std::abs(v) + 4.0f;
      M[a + 21 * b] = M[b + 21 * a] = v;
    }
  return M;
}

// Related sequences: copies of a parent with substitutions and indels, some
// types outside 1..21.
std::vector<std::vector<int8_t>> random_family(std::mt19937& rng, int count, int len, bool odd_types) {
  // Each copy draws its own rate `mut`. A residue is deleted when r < mut/4 and substituted when r
  // < mut/2. With mut = 60 that is about 15% deletions and 15% substitutions, plus a 3% chance of
  // an insertion after each kept residue.
  std::uniform_int_distribution<int> res(1, 20), u(0, 99);
  std::vector<int8_t> parent(static_cast<size_t>(len));
  for (auto& t : parent) t = static_cast<int8_t>(res(rng));
  std::vector<std::vector<int8_t>> out;
  for (int c = 0; c < count; ++c) {
    std::vector<int8_t> s;
    const int mut = u(rng);
    for (int8_t t : parent) {
      const int r = u(rng);
      if (r < mut / 4) continue;                                          // deletion
      if (r < mut / 2) s.push_back(static_cast<int8_t>(res(rng)));        // substitution
      else s.push_back(t);
      if (u(rng) < 3) s.push_back(static_cast<int8_t>(res(rng)));         // insertion
      // Only the residue just pushed is replaced, so s is never empty here. About 2% of residues
      // become type 26 or 0, outside 1..21.
      if (odd_types && u(rng) < 2) s.back() = static_cast<int8_t>(u(rng) < 50 ? 26 : 0);
    }
    // The count of 40 means c == 5 always exists. fam[0], the query, is never shortened or
    // emptied.
    if (c % 7 == 3) s.resize(s.size() / 3);  // some short chains
    if (c == 5) s.clear();                   // one empty chain
    out.push_back(s);
  }
  return out;
}

std::vector<int> as_int(const std::vector<int8_t>& s) { return std::vector<int>(s.begin(), s.end()); }
// Types outside 1..21 score as type 21, so 0 and 26 both read column 21. The reference matrix S is
// built through this same mapping.
int scored(int t) { return (t >= 1 && t <= 21) ? t : 21; }

// One lane configuration: the matrix range and whether it is rounded, the scoring parameters, and
// the lane width the kernel must choose. The fractional float case expects 33.
struct KernelCase {
  const char* what;
  bool whole;
  float lo, hi, offset, intro, ext, factor;
  int sat_limit;     // 0: the real limit
  int expect_bits;   // lane kind the case must take
  bool identity = true;  // false: the score alone (the narrowest lanes that fit)
};

class LocalScanLingp : public ::testing::TestWithParam<KernelCase> {};

// Each of three rounds draws a new matrix and a 40-member family. The first member is the query,
// and the other 39 are scanned in one call. Each chain is then rescored alone with the pair scorer
// and with align_lingp over a full score matrix. All three scores must match exactly.
TEST_P(LocalScanLingp, EqualsAlignLingp) {
  trv_test::fresh_status();
  const KernelCase kc = GetParam();
  std::mt19937 rng(1234);
  for (int round = 0; round < 3; ++round) {
    const std::vector<float> M = random_matrix(rng, kc.whole, kc.lo, kc.hi);
    auto fam = random_family(rng, 40, 60 + 30 * round, true);
    const std::vector<int> q = as_int(fam[0]);
    std::vector<LocalChain> chains;
    for (size_t c = 1; c < fam.size(); ++c) chains.push_back({fam[c].data(), static_cast<int>(fam[c].size())});
    LocalScanSettings s;
    s.matrix = M;
    s.offset = kc.offset;
    s.gap_intro = kc.intro;
    s.gap_ext = kc.ext;
    s.factor = kc.factor;
    s.identity = kc.identity;
    std::vector<LocalHit> hits(chains.size());
    // The limit is a global. It stays set through the pair scoring too, so pair_score can also
    // fall back, and it is reset at 713 so that later tests run with the real limit.
    local_scan_detail::test_saturation_limit = kc.sat_limit;
    local_scan(q, chains, s, hits);
    const int bits = local_scan_detail::last_lane_bits, rescans = local_scan_detail::last_rescans;
    // The single-pair scorer of the shuffled pairs on the same cases.
    PairScoring pairs;
    int longest = 0;
    for (const auto& c : fam) longest = std::max(longest, static_cast<int>(c.size()));
    // The pair scorer is prepared for lengths up to the query plus the longest chain in the
    // family.
    prepare_pair_scoring(s, static_cast<int>(q.size()) + longest, pairs);
    local_scan_detail::pair_fallbacks = 0;
    std::vector<LocalHit> single;
    for (size_t c = 1; c < fam.size(); ++c) single.push_back(pair_score(pairs, q, as_int(fam[c])));
    local_scan_detail::test_saturation_limit = 0;
    if (kc.sat_limit > 0 && pairs.striped) {
      EXPECT_GT(local_scan_detail::pair_fallbacks, 0);
    }
    EXPECT_EQ(bits, kc.expect_bits) << kc.what;
    if (kc.sat_limit > 0) {
      EXPECT_GT(rescans, 0);
    }
    for (size_t c = 0; c < chains.size(); ++c) {
      const std::vector<int> t = as_int(fam[c + 1]);
      const int m = static_cast<int>(q.size()), n = static_cast<int>(t.size());
      std::vector<float> S(static_cast<size_t>(m) * static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) {
        // S is m by n with column-major layout: S[i + m j] pairs query residue i with chain
        // residue j through the same 21 by 21 lookup the kernel uses.
        for (int i = 0; i < m; ++i) S[i + static_cast<size_t>(m) * j] = M[(scored(q[i]) - 1) + 21 * (scored(t[j]) - 1)];
      }
      float score = 0;
      std::vector<int> l1(m + n + 2), l2(m + n + 2);
      int len = 0, oh = 0;
      // The sixth argument is true here and false in GlobalScan, selecting local and global mode.
      const DpSettings d = dp_settings(kc.intro, kc.ext, m + n + 2, 99999, kc.factor, true, kc.offset);
      align_lingp(S, m, n, d, oh, score, l1, l2, len);
      const int nid = count_identical_types(l1, l2, q, t, len);
      // Scores are compared with exact equality, so the kernel's scaling and any rescans must
      // reproduce the float score bit for bit.
      EXPECT_EQ(hits[c].score, score) << kc.what << " chain " << c;
      EXPECT_EQ(single[c].score, score) << kc.what << " chain " << c << " alone";
      EXPECT_EQ(single[c].found, hits[c].found) << kc.what << " chain " << c << " alone";
      if (kc.identity) {
        EXPECT_EQ(hits[c].identical, nid) << kc.what << " chain " << c;
      }
      // `found` holds when -factor * score is positive. With factor -1 that means a positive
      // score; with factor 1 (the distance matrix cases) it means a negative one.
      EXPECT_EQ(hits[c].found, -kc.factor * score > 0.0f) << kc.what << " chain " << c;
    }
  }
}

// A sat_limit of 12 forces rescans into wider lanes. An offset of 0.5 with halves tests scaling to
// integers. The cases with identity false expect the narrowest lanes their values fit, down to 8
// bits.
INSTANTIATE_TEST_SUITE_P(
    Lanes, LocalScanLingp,
    ::testing::Values(KernelCase{"whole, 16-bit", true, -4, 4, 0, -10, -1, -1, 0, 16},
                      KernelCase{"whole, ties on gaps", true, -2, 2, 0, -1, -1, -1, 0, 16},
                      KernelCase{"whole, rescans", true, -4, 4, 0, -10, -1, -1, 12, 16},
                      KernelCase{"halves, 16-bit after scaling", true, -4, 4, 0.5f, -3.5f, -0.5f, -1, 0, 16},
                      KernelCase{"large values, 32-bit", true, -3000, 3000, 0, -4000, -500, -1, 0, 32},
                      KernelCase{"fractions, float", false, -4, 4, 0.1f, -3.3f, -0.7f, -1, 0, 33},
                      KernelCase{"distance matrix", true, 0, 8, -4, 10, 1, 1, 0, 16},
                      KernelCase{"score alone, 8-bit", true, -4, 4, 0, -10, -1, -1, 0, 8, false},
                      KernelCase{"score alone, rescans to 16 and 32 bits", true, -4, 4, 0, -10, -1, -1, 12, 8, false},
                      KernelCase{"score alone, halves", true, -4, 4, 0.5f, -3.5f, -0.5f, -1, 0, 8, false},
                      KernelCase{"score alone, 16-bit", true, -300, 300, 0, -400, -50, -1, 0, 16, false},
                      KernelCase{"score alone, 32-bit", true, -3000, 3000, 0, -4000, -500, -1, 0, 32, false},
                      KernelCase{"score alone, gap rule at work", true, -4, 4, 0, 2, -3, -1, 0, 16, false},
                      KernelCase{"score alone, distance matrix", true, 0, 8, -4, 10, 1, 1, 0, 8, false}),
    [](const ::testing::TestParamInfo<KernelCase>& param_info) { return "case" + std::to_string(param_info.index); });

// The global scores side by side against `align_lingp` in global mode:
// overhangs, 16-bit lanes (with chains beyond their reach in 32-bit lanes),
// 32-bit lanes, a distance matrix; values the integer lanes cannot take, an
// empty chain and the gap rule at work are refused.
struct GlobalCase {
  const char* what;
  float lo, hi, offset, intro, ext, factor;
  int overhang;
  int sat_limit;    // 0: the real limit
  int expect_bits;  // 16: some chains in 16-bit lanes; 32: none
  bool whole = true;
  bool accepted = true;
};

class GlobalScan : public ::testing::TestWithParam<GlobalCase> {};

TEST_P(GlobalScan, EqualsAlignLingpGlobal) {
  trv_test::fresh_status();
  const GlobalCase gc = GetParam();
  std::mt19937 rng(4321);
  // The check is made only after all rounds, at 824. When a low limit is set, at least one round
  // must finish in 16-bit lanes with rescans, so chains were split across both lane kinds.
  bool split = false;  // a round with chains in both kinds of lanes
  for (int round = 0; round < 3; ++round) {
    const std::vector<float> M = random_matrix(rng, gc.whole, gc.lo, gc.hi);
    auto fam = random_family(rng, 40, 50 + 40 * round, true);
    // Index 5 is the chain emptied by random_family. global_scan refuses an empty chain, as
    // checked at 838.
    fam.erase(fam.begin() + 5);  // the empty chain (tested below)
    const std::vector<int> q = as_int(fam[0]);
    std::vector<LocalChain> chains;
    for (size_t c = 1; c < fam.size(); ++c) chains.push_back({fam[c].data(), static_cast<int>(fam[c].size())});
    LocalScanSettings s;
    s.matrix = M;
    s.offset = gc.offset;
    s.gap_intro = gc.intro;
    s.gap_ext = gc.ext;
    s.factor = gc.factor;
    s.identity = false;
    std::vector<LocalHit> hits(chains.size());
    local_scan_detail::test_saturation_limit = gc.sat_limit;
    const bool ok = global_scan(q, chains, s, gc.overhang, hits);
    local_scan_detail::test_saturation_limit = 0;
    ASSERT_EQ(ok, gc.accepted) << gc.what;
    // A refused scan leaves nothing to compare, so the round is skipped. The ASSERT above has
    // already checked that the refusal was expected.
    if (!ok) continue;
    if (gc.sat_limit > 0) {
      split = split || (local_scan_detail::last_lane_bits == 16 && local_scan_detail::last_rescans > 0);
    } else {
      EXPECT_EQ(local_scan_detail::last_lane_bits, gc.expect_bits) << gc.what;
    }
    for (size_t c = 0; c < chains.size(); ++c) {
      const std::vector<int> t = as_int(fam[c + 1]);
      const int m = static_cast<int>(q.size()), n = static_cast<int>(t.size());
      std::vector<float> S(static_cast<size_t>(m) * static_cast<size_t>(n));
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) S[i + static_cast<size_t>(m) * j] = M[(scored(q[i]) - 1) + 21 * (scored(t[j]) - 1)];
      float score = 0;
      std::vector<int> l1(m + n + 2), l2(m + n + 2);
      int len = 0, oh = gc.overhang;
      DpSettings d = dp_settings(gc.intro, gc.ext, m + n + 2, 99999, gc.factor, false, gc.offset);
      // Only the score is compared, so no traceback is needed.
      d.traceback = false;
      align_lingp(S, m, n, d, oh, score, l1, l2, len);
      EXPECT_EQ(hits[c].score, score) << gc.what << " chain " << c << " (" << m << " x " << n << ")";
    }
  }
  if (gc.sat_limit > 0) {
    EXPECT_TRUE(split) << gc.what;
  }
  // An empty chain is the caller's to align.
  if (gc.accepted) {
    // The first chain is valid, but the empty second one makes the whole call return false. The
    // offset is left at its default here.
    const std::vector<float> M = random_matrix(rng, gc.whole, gc.lo, gc.hi);
    LocalScanSettings s;
    s.matrix = M;
    s.gap_intro = gc.intro;
    s.gap_ext = gc.ext;
    s.factor = gc.factor;
    const int8_t one[1] = {3};
    const LocalChain both[2] = {{one, 1}, {nullptr, 0}};
    std::vector<LocalHit> hits(2);
    EXPECT_FALSE(global_scan(std::vector<int>{1, 2, 3}, both, s, gc.overhang, hits));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, GlobalScan,
    ::testing::Values(GlobalCase{"16-bit", -4, 4, 0, -10, -1, -1, 0, 0, 16},
                      GlobalCase{"overhang 3", -4, 4, 0, -10, -1, -1, 3, 0, 16},
                      GlobalCase{"overhang beyond the lengths", -4, 4, 0, -10, -1, -1, 500, 0, 16},
                      GlobalCase{"halves after scaling", -4, 4, 0.5f, -3.5f, -0.5f, -1, 2, 0, 16},
                      GlobalCase{"long chains in 32-bit lanes", -4, 4, 0, -10, -1, -1, 0, 1000, 16},
                      GlobalCase{"32-bit", -3000, 3000, 0, -4000, -500, -1, 1, 0, 32},
                      GlobalCase{"distance matrix", 0, 8, -4, 10, 1, 1, 2, 0, 16},
                      GlobalCase{"fractions refused", -4, 4, 0.1f, -3.3f, -0.7f, -1, 0, 0, 0, false, false},
                      GlobalCase{"gap rule at work refused", -4, 4, 0, 2, -3, -1, 0, 0, 0, true, false}),
    [](const ::testing::TestParamInfo<GlobalCase>& param_info) { return "case" + std::to_string(param_info.index); });

// Four rounds each change one setting: round 1 sets the gap opening to -1, round 2 sets the
// saturation limit to 15, and round 3 sets the offset to -1. Since the kernel is asked for aligned
// pairs, its identical and aligned counts are checked against pair_identity on the reference
// alignment.
TEST(LocalScanSw, EqualsAlignLingpSw) {
  trv_test::fresh_status();
  std::mt19937 rng(99);
  for (int round = 0; round < 4; ++round) {
    const std::vector<float> Mf = random_matrix(rng, true, -4, 4);
    // The matrix was rounded, so the integer copy holds the same values as the float one given to
    // the kernel.
    const std::vector<int> M(Mf.begin(), Mf.end());
    auto fam = random_family(rng, 30, 50 + 40 * round, true);
    const std::vector<int> q = as_int(fam[0]);
    std::vector<LocalChain> chains;
    for (size_t c = 1; c < fam.size(); ++c) chains.push_back({fam[c].data(), static_cast<int>(fam[c].size())});
    LocalScanSettings s;
    s.rule = LocalRule::sw;
    s.matrix = Mf;
    const int u = round == 1 ? -1 : -10, v = -1, o = round == 3 ? -1 : 0;
    s.offset = static_cast<float>(o);
    s.gap_intro = static_cast<float>(u);
    s.gap_ext = static_cast<float>(v);
    s.aligned = true;
    std::vector<LocalHit> hits(chains.size());
    local_scan_detail::test_saturation_limit = round == 2 ? 15 : 0;
    local_scan(q, chains, s, hits);
    local_scan_detail::test_saturation_limit = 0;
    for (size_t c = 0; c < chains.size(); ++c) {
      const std::vector<int> t = as_int(fam[c + 1]);
      const int m = static_cast<int>(q.size()), n = static_cast<int>(t.size());
      std::vector<int> l1, l2;
      int len = 0;
      // The reference scorer takes the integer matrix with its width, offset and gap penalties,
      // and returns the best local score as an int. That int is compared after conversion to
      // float.
      const int best = align_lingp_sw({M, 21, o, u, v}, q, t, m, n, l1, l2, len, m + n, true);
      int nid = 0, nal = 0;
      float pct = 0;
      pair_identity(l1, l2, len, q, m, t, n, nid, nal, pct);
      EXPECT_EQ(hits[c].score, static_cast<float>(best)) << round << " chain " << c;
      EXPECT_EQ(hits[c].identical, nid) << round << " chain " << c;
      EXPECT_EQ(hits[c].aligned, nal) << round << " chain " << c;
    }
  }
}

}  // namespace
