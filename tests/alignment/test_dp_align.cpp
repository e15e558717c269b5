// The dynamic-programming core: hand-checked cases, tie rules, the suboptimal
// report, tracebacks, the integer and float paths, and a cell-by-cell
// reference transcription (dp_reference.py) on a table of random cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "alignment/dp_align.h"
#include "shell/units.h"
#include "test_support.h"

namespace {

using trv_test::fresh_status;

struct Case {
  bool vargp = false;
  int m = 0, n = 0;
  float intro = -3, ext = -1, diag = 0;
  int band = 99999;
  float factor = -1;
  int overhang = 0;
  bool local = false;
  float offset = 0;
  int nsub = 1;
  float subopt = 0;
  int maxgap = 99999;
  std::vector<float> S, B;
};

struct Result {
  float score = 0;
  std::vector<int> l1, l2;
  int length = 0;
  int overhang = 0;
  std::string log;
};

// The settings of a case with room for `capacity` list entries.
trv::DpSettings settings(const Case& c, int capacity, std::string_view out_dir) {
  trv::DpSettings d;
  d.gap_intro = c.intro;
  d.gap_ext = c.ext;
  d.gap_diag = c.diag;
  d.capacity = capacity;
  d.band_width = c.band;
  d.factor = c.factor;
  d.local = c.local;
  d.matrix_offset = c.offset;
  d.max_gap = c.maxgap;
  d.n_subopt = c.nsub;
  d.subopt_offset = c.subopt;
  d.out_dir = out_dir;
  return d;
}

Result run(const Case& c, int capacity = -1) {
  Result r;
  r.overhang = c.overhang;
  const int cap = capacity > 0 ? capacity : c.m + c.n + 2;
  static const std::string out_dir = trv_test::temp_dir("dp_out");
  r.log = trv_test::logged([&] {
    const trv::DpSettings d = settings(c, cap, out_dir);
    if (c.vargp)
      trv::align_vargp(c.S, c.m, c.n, c.B, d, r.overhang, r.score, r.l1, r.l2, r.length);
    else
      trv::align_lingp(c.S, c.m, c.n, d, r.overhang, r.score, r.l1, r.l2, r.length);
  });
  r.l1.resize(static_cast<size_t>(r.length));
  r.l2.resize(static_cast<size_t>(r.length));
  return r;
}

// Identity scores: match `a`, mismatch `b`, over two letter strings.
std::vector<float> id_matrix(const std::string& s1, const std::string& s2, float a, float b) {
  std::vector<float> S(s1.size() * s2.size());
  for (size_t j = 0; j < s2.size(); ++j)
    for (size_t i = 0; i < s1.size(); ++i) S[i + s1.size() * j] = s1[i] == s2[j] ? a : b;
  return S;
}

Case seq_case(const std::string& s1, const std::string& s2, float a = 5, float b = -2) {
  Case c;
  c.m = static_cast<int>(s1.size());
  c.n = static_cast<int>(s2.size());
  c.S = id_matrix(s1, s2, a, b);
  return c;
}

std::string pairs(const Result& r) {
  std::string s;
  for (int p = 0; p < r.length; ++p)
    s += std::to_string(r.l1[static_cast<size_t>(p)]) + ":" + std::to_string(r.l2[static_cast<size_t>(p)]) + " ";
  return s;
}

TEST(DpLingp, IdenticalSequencesAlignWithoutGaps) {
  fresh_status();
  Case c = seq_case("ACDEFGHIK", "ACDEFGHIK");
  c.offset = 0.5f;
  Result r = run(c);
  ASSERT_EQ(r.length, 9);
  for (int p = 0; p < 9; ++p) {
    EXPECT_EQ(r.l1[static_cast<size_t>(p)], p + 1);
    EXPECT_EQ(r.l2[static_cast<size_t>(p)], p + 1);
  }
  EXPECT_EQ(r.score, 9 * 5.0f + 9 * 0.5f);
}

TEST(DpLingp, GapCostsAndDistanceSense) {
  fresh_status();
  // One insertion of two residues: 6 matches, one gap of 2.
  Case c = seq_case("ACDEFG", "ACDWWEFG");
  Result r = run(c);
  EXPECT_EQ(r.score, 6 * 5.0f + (-3.0f) + 2 * (-1.0f));
  EXPECT_EQ(pairs(r), "1:1 2:2 3:3 0:4 0:5 4:6 5:7 6:8 ");
  // The same as distances (lower is better, positive gap costs).
  Case d = c;
  for (float& v : d.S) v = -v;
  d.intro = 3;
  d.ext = 1;
  d.factor = 1;
  Result rd = run(d);
  EXPECT_EQ(rd.score, -r.score);
  EXPECT_EQ(pairs(rd), pairs(r));
}

TEST(DpLingp, TieRules) {
  fresh_status();
  // m = 1, n = 1, score -4 for the pair; intro 0, ext -1: the pair costs -4,
  // two single gaps cost -2: the gaps win; with pair score -2 the tie takes
  // the gaps (vertical first in the path, i.e. listed after the horizontal).
  struct Row {
    float s;
    const char* want;
  } rows[] = {{-4, "0:1 1:0 "}, {-2, "0:1 1:0 "}, {-1.5f, "1:1 "}};
  for (const Row& row : rows) {
    Case c;
    c.m = c.n = 1;
    c.S = {row.s};
    c.intro = 0;
    c.ext = -1;
    Result r = run(c);
    EXPECT_EQ(pairs(r), row.want) << row.s;
  }
}

TEST(DpLingp, OverhangMakesEndGapsFree) {
  fresh_status();
  // Block 2 has 3 extra leading and 2 extra trailing residues.
  Case c = seq_case("DEFGH", "XYZDEFGHVW");
  c.overhang = 3;
  Result r = run(c);
  EXPECT_EQ(r.score, 25.0f);
  c.overhang = 1;
  r = run(c);
  // Leading gap of 3 beyond an overhang of 1: intro + 2 ext; trailing 2: intro + ext.
  EXPECT_EQ(r.score, 25.0f + (-3 - 2) + (-3 - 1));
  c.overhang = -4;
  r = run(c);
  EXPECT_EQ(r.overhang, 0);
  EXPECT_EQ(r.score, 25.0f + (-3 - 3) + (-3 - 2));
}

TEST(DpLingp, LocalListsEveryPositionAndResetsAtZero) {
  fresh_status();
  Case c = seq_case("WWWACDEFWWW", "YYACDEFYY");
  c.local = true;
  Result r = run(c);
  EXPECT_EQ(r.score, 25.0f);
  EXPECT_EQ(r.length, 11 + 9 - 5);
  int pairs_n = 0;
  for (int p = 0; p < r.length; ++p)
    if (r.l1[static_cast<size_t>(p)] > 0 && r.l2[static_cast<size_t>(p)] > 0) {
      ++pairs_n;
      EXPECT_EQ(r.l1[static_cast<size_t>(p)] - 3, r.l2[static_cast<size_t>(p)] - 2);
    }
  EXPECT_EQ(pairs_n, 5);
  // Nothing positive: message 251, score 0, no pair, every position listed.
  Case z = seq_case("AAA", "WWWW");
  z.local = true;
  z.overhang = 2;
  Result rz = run(z);
  EXPECT_TRUE(trv_test::has_message(rz.log, 251));
  EXPECT_TRUE(trv_test::has_message(rz.log, 250));
  EXPECT_EQ(rz.score, 0.0f);
  EXPECT_EQ(pairs(rz), "0:1 0:2 0:3 0:4 1:0 2:0 3:0 ");
}

TEST(DpLingp, BandAndNoPath) {
  fresh_status();
  // A narrow band keeps the main diagonal; a shifted match outside it is lost.
  Case c = seq_case("ACDEFGHIKL", "ACDEFGHIKL");
  c.band = 2;
  Result r = run(c);
  EXPECT_EQ(r.score, 50.0f);
  // A band too narrow for the end: an error, no alignment.
  Case e = seq_case("ACDEFGHIKLMNPQRST", "AC");
  e.band = 1;
  Result re = run(e);
  EXPECT_TRUE(trv_test::has_message(re.log, 250));
  EXPECT_EQ(re.length, 0);
  EXPECT_GE(trv_test::error_status(), 1);
}

// A band that cuts the best path is reported (910, the two scores), and the
// banded alignment stands; a band that keeps it says nothing.
TEST(DpLingp, BandThatCutsTheBestPathIsReported) {
  fresh_status();
  Case c = seq_case("PPPPPPPPPPPPACDEFGHIKL", "ACDEFGHIKL");
  c.intro = -1;
  c.ext = -0.5f;
  const Result whole = run(c);
  EXPECT_EQ(whole.score, 50.0f - 1.0f - 12 * 0.5f);
  EXPECT_FALSE(trv_test::has_message(whole.log, 910));
  c.band = 3;
  const Result r = run(c);
  EXPECT_LT(r.score, whole.score);
  EXPECT_NE(pairs(r), pairs(whole));
  EXPECT_TRUE(trv_test::has_message(r.log, 910)) << r.log;
  EXPECT_EQ(trv_test::error_status(), 0);
  // The same band on a pair whose best path lies on the diagonal.
  Case d = seq_case("ACDEFGHIKL", "ACDEFGHIKL");
  d.band = 2;
  const Result rd = run(d);
  EXPECT_EQ(rd.score, 50.0f);
  EXPECT_FALSE(trv_test::has_message(rd.log, 910));
}

TEST(DpLingp, NoAlignmentRequestedLeavesOutputs) {
  fresh_status();
  Case c = seq_case("ACD", "ACD");
  c.nsub = 0;
  c.overhang = -3;
  Result r;
  r.score = 7;
  r.length = 5;
  r.overhang = c.overhang;
  r.log = trv_test::logged([&] {
    trv::DpSettings d;
    d.gap_intro = -3;
    d.gap_ext = -1;
    d.capacity = 10;
    d.n_subopt = 0;
    trv::align_lingp(c.S, 3, 3, d, r.overhang, r.score, r.l1, r.l2, r.length);
  });
  EXPECT_TRUE(trv_test::has_message(r.log, 218));
  EXPECT_EQ(r.score, 7.0f);
  EXPECT_EQ(r.length, 5);
  EXPECT_EQ(r.overhang, -3);
}

TEST(DpLingp, CapacityIsMessage252) {
  fresh_status();
  Case c = seq_case("ACDEF", "ACDEF");
  Result r = run(c, 4);
  EXPECT_TRUE(trv_test::has_message(r.log, 252));
  EXPECT_EQ(r.length, 3);
  EXPECT_GE(trv_test::error_status(), 1);
}

TEST(DpLingp, SuboptimalPassesReportAndPenalise) {
  fresh_status();
  const std::string dir = trv_test::temp_dir("dp_subopt");
  Case c = seq_case("ACDEFGHIK", "ACDFGHWIK");
  c.nsub = 3;
  c.subopt = -2;
  Result r;
  r.overhang = 0;
  r.log = trv_test::logged([&] {
    trv::DpSettings d = settings(c, 40, dir);  // the case's band, sense, global, no offset
    d.n_subopt = 3;
    d.subopt_offset = -2;
    trv::align_lingp(c.S, c.m, c.n, d, r.overhang, r.score, r.l1, r.l2, r.length);
  });
  const auto lines = trv_test::lines_of(r.log);
  size_t h = 0;
  while (h < lines.size() && lines[h].find("oscore") == std::string::npos) ++h;
  ASSERT_LT(h + 4, lines.size() + 1);
  EXPECT_EQ(lines[h], "   i   i1   i2 naln neqv      oscore      score       sneqvN sneqv1");
  EXPECT_EQ(lines[h + 1], std::string(67, '-'));
  // Pass 1: nothing penalised yet.
  int k, i1, i2, naln, neqv, nz;
  float os, sc, sn;
  ASSERT_EQ(std::sscanf(lines[h + 2].c_str(), "%d %d %d %d %d %f %f %f %d", &k, &i1, &i2, &naln, &neqv, &os, &sc, &sn, &nz), 9);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(os, sc);
  EXPECT_EQ(sn, 0.0f);
  EXPECT_EQ(nz, 0);
  const std::string file = trv_test::read_file(dir + "/suboptimal_alignments.out");
  const auto fl = trv_test::lines_of(file);
  ASSERT_EQ(fl.size(), 9u);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(fl[static_cast<size_t>(3 * p)].rfind("ALIGNMENT: ", 0), 0u);
    EXPECT_EQ(fl[static_cast<size_t>(3 * p + 1)].rfind("SEQ1: ", 0), 0u);
    EXPECT_EQ(fl[static_cast<size_t>(3 * p + 2)].rfind("SEQ2: ", 0), 0u);
  }
}

// The suboptimal-alignment file goes through the checked writer: a file that
// cannot be written (here a link to a full device) is an error naming it.
TEST(DpLingp, SuboptimalFileThatCannotBeWrittenIsAnError) {
  fresh_status();
  const std::string dir = trv_test::temp_dir("dp_subopt_full");
  const std::string file = dir + "/suboptimal_alignments.out";
  std::remove(file.c_str());
  ASSERT_EQ(::symlink("/dev/full", file.c_str()), 0);
  Case c = seq_case("ACDEFGHIK", "ACDFGHWIK");
  Result r;
  r.overhang = 0;
  r.log = trv_test::logged([&] {
    trv::DpSettings d = settings(c, 40, dir);  // the case's band, sense, global, no offset
    d.n_subopt = 2;
    d.subopt_offset = -2;
    trv::align_lingp(c.S, c.m, c.n, d, r.overhang, r.score, r.l1, r.l2, r.length);
  });
  EXPECT_TRUE(trv_test::has_message(r.log, 228)) << r.log;
  EXPECT_NE(r.log.find(file), std::string::npos) << r.log;
  EXPECT_GE(trv_test::error_status(), 1);
  EXPECT_GE(r.length, 9);  // the alignment itself is still made
}

TEST(DpPntdp, PointerFormLengths) {
  fresh_status();
  // m = 3, n = 4; path from (3, 4): diagonal, horizontal 2, diagonal, ends.
  const int m = 3, n = 4;
  std::vector<int> ptr(m * n, 0);
  auto at = [&](int i, int j) -> int& { return ptr[static_cast<size_t>(i - 1 + m * (j - 1))]; };
  at(3, 4) = 0;
  at(2, 3) = -2;
  at(2, 1) = 0;
  std::vector<int> l1, l2;
  int len = 0;
  trv::pntdp(m, n, l1, l2, len, ptr, 3, 4, 20);
  ASSERT_EQ(len, 5);
  EXPECT_EQ(std::vector<int>(l1.begin(), l1.begin() + len), (std::vector<int>{1, 2, 0, 0, 3}));
  EXPECT_EQ(std::vector<int>(l2.begin(), l2.begin() + len), (std::vector<int>{0, 1, 2, 3, 4}));
  // A local start stops the path; leading positions of block 2 come first.
  at(2, 1) = trv::LOCAL_START;
  trv::pntdp(m, n, l1, l2, len, ptr, 3, 4, 20);
  EXPECT_EQ(std::vector<int>(l1.begin(), l1.begin() + len), (std::vector<int>{0, 1, 2, 0, 0, 3}));
  EXPECT_EQ(std::vector<int>(l2.begin(), l2.begin() + len), (std::vector<int>{1, 0, 0, 2, 3, 4}));
}

TEST(DpVargp, GapCostTable) {
  const int m = 5, n = 6;
  std::vector<float> B((m + 2) * (m + 2), 0.0f);
  B[1 + (m + 2) * 5] = 2.0f;  // B(1, 5)
  struct Row {
    int i, j, k, l, oh;
    float want;
  } rows[] = {
      {5, 3, 1, 1, 0, 4 * -1.0f + -3.0f * 2.0f - 0.5f * 1},  // 3 skipped in block 1, 1 in block 2
      {2, 2, 1, 1, 0, 0.0f},                                 // plain diagonal step
      {4, 1, 0, 0, 3, 0.0f},                                 // leading gap within the overhang
      {5, 1, 0, 0, 3, -1.0f},                                // one beyond it, no B term
      {1, 4, 0, 2, 0, 1 * -1.0f},                            // k = 0, l > 0: no B term
      {6, 7, 3, 3, 2, 1 * -1.0f + -3.0f * 0.0f},             // trailing: L1 = 2 - 2, L2 = 3 - 2
  };
  for (const Row& r : rows)
    EXPECT_EQ(trv::vargp_gap_cost(r.i, r.j, r.k, r.l, m, n, r.oh, -3.0f, -1.0f, 0.5f, B), r.want)
        << r.i << " " << r.j << " " << r.k << " " << r.l;
}

TEST(DpVargp, PlainGapsAndMessages) {
  fresh_status();
  // B = 0, no diagonal penalty, unlimited jumps: every gap costs length * ext.
  Case c = seq_case("ACDEFG", "ACDWWEFG");
  c.vargp = true;
  c.intro = -3;
  c.ext = -1;
  c.B.assign(8 * 8, 0.0f);
  Result r = run(c);
  EXPECT_EQ(r.score, 30.0f - 2.0f);
  EXPECT_EQ(pairs(r), "1:1 2:2 3:3 0:4 0:5 4:6 5:7 6:8 ");
  // Capacity: blocks too long give 223 and nothing.
  Result small = run(c, 6);
  EXPECT_TRUE(trv_test::has_message(small.log, 223));
  EXPECT_EQ(small.length, 0);
}

// The matrix offset is added to every pair score and summed along a path on
// the float path: an offset up to the bound of the lengths aligns (with an
// offset that large every residue that can be paired is), one float beyond
// it is refused (873) with an empty alignment, in both routines, global and
// local.  Beyond the bound the sums overflowed and such pairs were lost: two
// near-identical 76-residue sequences paired 35 residues at 1e37.
TEST(DpLingp, MatrixOffsetWithinTheBoundOfTheLengthsAligns) {
  const std::string ubq = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
  std::string mut = ubq;
  mut[30] = 'W';
  mut[60] = 'Y';
  struct Shape {
    const char* what;
    std::string s1, s2;
    bool vargp, local;
  } shapes[] = {{"76 x 76 global", ubq, mut, false, false},
                {"76 x 76 local", ubq, mut, false, true},
                {"50 x 152 global", ubq.substr(0, 50), mut + mut, false, false},
                {"76 x 76 position-dependent gaps", ubq, mut, true, false}};
  for (const Shape& sh : shapes) {
    SCOPED_TRACE(sh.what);
    Case c = seq_case(sh.s1, sh.s2, 5, -2);
    c.vargp = sh.vargp;
    c.local = sh.local;
    if (c.vargp) c.B.assign(static_cast<size_t>(c.m + 2) * static_cast<size_t>(c.m + 2), 0.0f);
    const double bound = trv::dp_detail::offset_bound(c.m, c.n);
    EXPECT_DOUBLE_EQ(bound, 3.4028234663852886e38 / (2.0 * (c.m + c.n + 2)));
    float at = static_cast<float>(bound);
    if (at > bound) at = std::nextafter(at, 0.0f);
    const float beyond = std::nextafter(at, INFINITY);
    const int paired = std::min(c.m, c.n);
    for (const float offset : {1.0e20f, at}) {
      SCOPED_TRACE(offset);
      fresh_status();
      c.offset = offset;
      const Result r = run(c);
      EXPECT_FALSE(trv_test::has_message(r.log, 873)) << r.log;
      EXPECT_EQ(trv_test::error_status(), 0);
      int pairs_made = 0;
      for (int p = 0; p < r.length; ++p)
        pairs_made += r.l1[static_cast<size_t>(p)] > 0 && r.l2[static_cast<size_t>(p)] > 0;
      EXPECT_EQ(pairs_made, paired);
      EXPECT_TRUE(std::isfinite(r.score)) << r.score;
    }
    for (const float offset : {beyond, -beyond, 1.0e37f, 3.4e38f, -3.4e38f}) {
      SCOPED_TRACE(offset);
      fresh_status();
      c.offset = offset;
      const Result r = run(c);
      EXPECT_TRUE(trv_test::has_message(r.log, 873)) << r.log;
      EXPECT_EQ(r.length, 0);
      EXPECT_EQ(trv_test::error_status(), 1);
    }
  }
  fresh_status();
}

// Real-valued scores and gap factors on larger blocks: the sliding-window rows
// choose the jumps the plain loop chooses (global and local, bands, windows).
TEST(DpVargp, RowsAgreeWithThePlainLoop) {
  fresh_status();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-3.0f, 5.0f), f(0.5f, 3.0f);
  struct Setting {
    int max_gap, band;
    bool local;
    int overhang;
  };
  const Setting settings[] = {{99999, 99999, false, 0}, {4, 99999, false, 2}, {99999, 8, false, 0},
                              {6, 99999, true, 0}, {99999, 99999, false, 99}};
  for (const Setting& st : settings) {
    const int m = 37, n = 45;
    std::vector<float> S(static_cast<size_t>(m * n)), B(static_cast<size_t>((m + 2) * (m + 2)));
    for (float& v : S) v = u(rng);
    for (float& v : B) v = f(rng);
    float score[2];
    std::vector<int> l1[2], l2[2];
    int len[2];
    for (int plain = 0; plain < 2; ++plain) {
      trv::dp_detail::force_plain_vargp = plain == 1;
      int oh = st.overhang;
      trv::DpSettings d;
      d.gap_intro = -4.3f;
      d.gap_ext = -0.7f;
      d.capacity = m + n + 2;
      d.band_width = st.band;
      d.local = st.local;
      d.max_gap = st.max_gap;
      trv::align_vargp(S, m, n, B, d, oh, score[plain], l1[plain], l2[plain], len[plain]);
    }
    trv::dp_detail::force_plain_vargp = false;
    EXPECT_EQ(score[0], score[1]) << st.max_gap << " " << st.band;
    ASSERT_EQ(len[0], len[1]);
    l1[0].resize(static_cast<size_t>(len[0]));
    l1[1].resize(static_cast<size_t>(len[1]));
    l2[0].resize(static_cast<size_t>(len[0]));
    l2[1].resize(static_cast<size_t>(len[1]));
    EXPECT_EQ(l1[0], l1[1]);
    EXPECT_EQ(l2[0], l2[1]);
  }
}

// ---- The reference transcription -----------------------------------------

std::string fmt_case(const Case& c) {
  std::ostringstream o;
  o.precision(9);
  o << (c.vargp ? "vargp" : "lingp") << ' ' << c.m << ' ' << c.n << ' ' << c.intro << ' ' << c.ext << ' ' << c.diag
    << ' ' << c.band << ' ' << c.factor << ' ' << c.overhang << ' ' << (c.local ? 1 : 0) << ' ' << c.offset << ' '
    << c.nsub << ' ' << c.subopt << ' ' << c.maxgap << '\n';
  for (float v : c.S) o << v << ' ';
  o << '\n';
  for (float v : c.B) o << v << ' ';
  o << '\n';
  return o.str();
}

std::vector<Case> random_cases(bool vargp, int count, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](auto const& v) { return v[rng() % v.size()]; };
  std::vector<Case> out;
  for (int t = 0; t < count; ++t) {
    Case c;
    c.vargp = vargp;
    c.m = 1 + static_cast<int>(rng() % (vargp ? 8 : 12));
    c.n = 1 + static_cast<int>(rng() % (vargp ? 8 : 12));
    const int kind = static_cast<int>(rng() % 4);  // 0 integers, 1 few values (ties), 2 halves, 3 decimals
    c.factor = (rng() % 4 == 0) ? 1.0f : -1.0f;
    c.S.resize(static_cast<size_t>(c.m * c.n));
    for (float& v : c.S) {
      if (kind == 0) v = static_cast<float>(static_cast<int>(rng() % 14) - 5);
      else if (kind == 1) v = static_cast<float>(rng() % 3);
      else if (kind == 2) v = static_cast<float>(static_cast<int>(rng() % 20) - 8) * 0.5f;
      else v = static_cast<float>(static_cast<int>(rng() % 200) - 80) * 0.1f;
      v *= -c.factor;
    }
    const std::vector<float> intros{0.0f, -1.0f, -2.0f, -3.0f, -2.5f, -4.0f};
    const std::vector<float> exts{0.0f, -0.5f, -1.0f, -2.0f};
    c.intro = pick(intros) * -c.factor;
    c.ext = pick(exts) * -c.factor;
    if (kind == 3) c.ext *= 1.1f;
    const std::vector<int> bands{99999, 99999, 1, 2, 3, 5};
    c.band = pick(bands);
    const std::vector<int> ohs{0, 0, 1, 2, -1, 30};
    c.overhang = pick(ohs);
    c.local = rng() % 4 == 0;
    const std::vector<float> offs{0.0f, 0.0f, -1.0f, 0.5f};
    c.offset = pick(offs);
    c.nsub = rng() % 3 == 0 ? 3 : 1;
    const std::vector<float> subs{0.0f, -2.0f, 1.5f};
    c.subopt = pick(subs) * -c.factor;
    if (vargp) {
      const std::vector<int> gaps{1, 2, 3, 99999};
      c.maxgap = pick(gaps);
      const std::vector<float> diags{0.0f, 0.5f, 1.0f};
      c.diag = pick(diags) * -c.factor;
      c.B.resize(static_cast<size_t>((c.m + 2) * (c.m + 2)));
      for (float& v : c.B) v = static_cast<float>(rng() % 4) * 0.5f;
    }
    out.push_back(c);
  }
  return out;
}

// Our result in the reference's output form.
std::vector<std::string> ours(const Case& c, bool force_float) {
  trv::dp_detail::force_float_path = force_float;
  Result r = run(c);
  trv::dp_detail::force_float_path = false;
  std::vector<std::string> out;
  if (r.length == 0 && trv_test::has_message(r.log, 250)) return {"nopath"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(r.score));
  out.push_back(std::string("score ") + buf);
  std::string a = "list1", b = "list2";
  for (int p = 0; p < r.length; ++p) {
    a += " " + std::to_string(r.l1[static_cast<size_t>(p)]);
    b += " " + std::to_string(r.l2[static_cast<size_t>(p)]);
  }
  out.push_back(a);
  out.push_back(b);
  // Suboptimal table rows of the log.
  for (const std::string& line : trv_test::lines_of(r.log)) {
    int k, i1, i2, naln, neqv, nz;
    float os, sc, sn;
    char tail;
    if (std::sscanf(line.c_str(), "%d %d %d %d %d %f %f %f %d %c", &k, &i1, &i2, &naln, &neqv, &os, &sc, &sn, &nz, &tail) == 9 &&
        line.size() == 67) {
      std::snprintf(buf, sizeof buf, "stat %d %d %d %d %d", k, i1, i2, naln, neqv);
      out.push_back(std::string(buf) + " " + std::to_string(nz) + "|" + std::to_string(os) + "|" + std::to_string(sn));
    }
  }
  return out;
}

// The reference's line in the same form (scores parsed and compared as floats).
std::string normal_ref(const std::string& line) {
  if (line.rfind("score ", 0) == 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(static_cast<float>(std::strtod(line.c_str() + 6, nullptr))));
    return std::string("score ") + buf;
  }
  if (line.rfind("stat ", 0) == 0) {
    int k, i1, i2, naln, neqv, nz;
    double os, sc, sn;
    std::sscanf(line.c_str(), "stat %d %d %d %d %d %lf %lf %lf %d", &k, &i1, &i2, &naln, &neqv, &os, &sc, &sn, &nz);
    // The log shows one decimal: compare the values as the log rounds them.
    char buf[128];
    std::snprintf(buf, sizeof buf, "stat %d %d %d %d %d", k, i1, i2, naln, neqv);
    const auto r1 = [](double v) { return static_cast<float>(std::round(v * 10.0) / 10.0) + 0.0f; };
    return std::string(buf) + " " + std::to_string(nz) + "|" + std::to_string(r1(os)) + "|" + std::to_string(r1(sn));
  }
  return line;
}

// The integer path reads the scores column by column and checks each one as
// it converts it; a score it cannot take (not a multiple of the scale, or
// over the bound of 16-bit lanes or of the path), even the last one, sends
// the call down another route.  Every row must give the float path's
// result, and the stripes'.
TEST(DpLingp, ColumnSweepAgreesAndFallsBack) {
  fresh_status();
  struct Row {
    const char* what;
    int m, n;
    float intro, ext;
    int band;
    bool local;
    float last;   // the score of cell (m, n); 0 keeps the random one
    int path;     // 1 integer, 2 float
    float times = 1;  // every score multiplied
  } rows[] = {
      {"whole numbers", 37, 29, -3, -1, 99999, false, 0, 1},
      {"halves, whole gaps", 29, 37, -3, -1, 99999, false, 0.5f, 1},
      {"local", 40, 17, -2, -1, 99999, true, 0, 1},
      {"band", 33, 41, -2.5f, -0.5f, 4, false, 0, 1},
      {"gap-opening bonus", 25, 31, 1, -1, 99999, false, 0, 1},
      {"last score a third", 23, 24, -3, -1, 99999, false, 1.0f / 3.0f, 2},
      {"last score over the 16-bit bound", 23, 24, -3, -1, 99999, false, 3000, 1},
      {"path sums past 16 bits", 30, 30, -3, -1, 99999, false, 0, 1, 300},
      {"local path sums past 16 bits", 30, 30, -3, -1, 99999, true, 0, 1, 300},
      {"last score over the bound", 23, 24, -3, -1, 99999, false, 1e6f, 2},
  };
  std::mt19937 rng(5);
  for (const Row& row : rows) {
    Case c{.m = row.m, .n = row.n, .intro = row.intro, .ext = row.ext, .band = row.band, .local = row.local,
           .S = {}, .B = {}};
    c.S.resize(static_cast<size_t>(c.m * c.n));
    for (float& v : c.S) v = static_cast<float>(static_cast<int>(rng() % 11) - 4);
    // Related blocks: a strong diagonal with an offset, so the path has gaps.
    for (int i = 1; i <= c.m; ++i)
      if (i + 3 <= c.n) c.S[static_cast<size_t>(i - 1 + c.m * (i + 2))] += 6.0f;
    for (float& v : c.S) v *= row.times;
    if (row.last != 0) c.S.back() = row.last;
    const std::vector<std::string> got = ours(c, false);
    EXPECT_EQ(trv::dp_detail::last_lingp_path, row.path) << row.what;
    EXPECT_EQ(got, ours(c, true)) << row.what;
    trv::dp_detail::stripe_rows = 5;
    EXPECT_EQ(got, ours(c, false)) << row.what;
    trv::dp_detail::stripe_rows = 0;
    // A path was found ("nopath" is one line), and it is not empty.
    ASSERT_GT(got.size(), 2u) << row.what;
    EXPECT_NE(got[1], "list1") << row.what;
  }
}

// A score a column sweep cannot take (beyond its limit, past 16 or 32 bits,
// infinite, NaN), at the top, in the middle or at the end of a column: each
// sweep refuses it (its check folded into the conversion) and another path
// aligns, as the float path does when forced, in every kernel: differences
// in 64-byte and portable vectors, whole values, local, banded.  Past the
// 16-bit lanes but within the 32-bit limit the integer path still aligns;
// beyond that limit the float path does.
TEST(DpLingp, ColumnSweepsRefuseScoresBeyondTheirLimit) {
  fresh_status();
  struct Sweep {
    const char* what;
    bool local;
    int band, kernel;
  } sweeps[] = {{"differences", false, 99999, 0},
                {"portable differences", false, 99999, 1},
                {"whole values", false, 99999, 2},
                {"local", true, 99999, 0},
                {"band", false, 4, 0}};
  const struct {
    float v;
    int path;
  } values[] = {{1e6f, 2},  {-1e6f, 2},    {40000.5f, 1},  {70000.0f, 1}, {3e9f, 2},
                {-3e9f, 2}, {INFINITY, 2}, {-INFINITY, 2}, {NAN, 2}};
  std::mt19937 rng(11);
  for (const Sweep& sw : sweeps) {
    for (const auto& [v, expected_path] : values) {
      for (const int at : {0, 17, -1}) {
        SCOPED_TRACE(std::string(sw.what) + " " + std::to_string(v) + " at " + std::to_string(at));
        Case c{.m = 40, .n = 35, .intro = -3, .ext = -1, .band = sw.band, .local = sw.local, .S = {}, .B = {}};
        c.S.resize(static_cast<size_t>(c.m * c.n));
        for (float& x : c.S) x = static_cast<float>(static_cast<int>(rng() % 11) - 4);
        for (int i = 1; i <= c.m && i + 2 <= c.n; ++i) c.S[static_cast<size_t>(i - 1 + c.m * (i + 1))] += 6.0f;
        c.S[at < 0 ? c.S.size() - 1 : static_cast<size_t>(at + c.m * 20)] = v;
        trv::dp_detail::column_kernel = sw.kernel;
        const std::vector<std::string> got = ours(c, false);
        const int path = trv::dp_detail::last_lingp_path;
        trv::dp_detail::column_kernel = 0;
        EXPECT_EQ(path, expected_path);
        const std::vector<std::string> want = ours(c, true);
        EXPECT_EQ(got, want);
        // The same scores as distinct columns (each column its own): their
        // range is read ahead, and the sweeps that know it holds no such
        // score go without the clamp.
        std::vector<int> src(static_cast<size_t>(c.n));
        for (int j = 0; j < c.n; ++j) src[static_cast<size_t>(j)] = j;
        Result r;
        trv::dp_detail::column_kernel = sw.kernel;
        r.log = trv_test::logged([&] {
          trv::align_lingp_columns(c.S, src, c.m, c.n, settings(c, c.m + c.n + 2, trv_test::temp_dir("dp_out")),
                                   r.overhang, r.score, r.l1, r.l2, r.length);
        });
        EXPECT_EQ(trv::dp_detail::last_lingp_path, expected_path);
        trv::dp_detail::column_kernel = 0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(r.score));
        ASSERT_GE(want.size(), 3u);
        EXPECT_EQ(std::string("score ") + buf, want[0]);
        r.l1.resize(static_cast<size_t>(r.length));
        r.l2.resize(static_cast<size_t>(r.length));
        std::string l1 = "list1", l2 = "list2";
        for (int p = 0; p < r.length; ++p) {
          l1 += " " + std::to_string(r.l1[static_cast<size_t>(p)]);
          l2 += " " + std::to_string(r.l2[static_cast<size_t>(p)]);
        }
        EXPECT_EQ(l1, want[1]);
        EXPECT_EQ(l2, want[2]);
      }
    }
  }
  fresh_status();
}

// A global alignment without a band runs on 16-bit differences between
// neighbouring cells, in 64-byte vectors where the processor has them, else
// in portable ones; any length fits.  Each row must give the same score and
// lists in both, in whole values (16 or 32 bits) and on the float path;
// shapes cover vectors cut short at the end of a column and of the matrix.
TEST(DpLingp, DifferenceSweepsAgreeWithWholeValues) {
  fresh_status();
  struct Row {
    const char* what;
    int m, n;
    float intro, ext;
    int overhang;
    float factor;    // -1 similarities, 1 distances
    float times;     // every score multiplied
    float offset;
    float last;      // the score of cell (m, n) (0: as drawn)
    int diff_runs;   // 1: the differences hold the row; 0: it falls back
  } rows[] = {
      {"one cell", 1, 1, -3, -1, 0, -1, 1, 0, 0, 1},
      {"one row", 1, 40, -3, -1, 0, -1, 1, 0, 0, 1},
      {"one column", 40, 1, -3, -1, 0, -1, 1, 0, 0, 1},
      {"a vector and one", 33, 31, -3, -1, 0, -1, 1, 0, 0, 1},
      {"whole vectors", 64, 32, -3, -1, 0, -1, 1, 0, 0, 1},
      {"half a vector short", 47, 15, -3, -1, 0, -1, 1, 0, 0, 1},
      {"halves, gaps 9.5/0.5", 97, 250, -9, -0.5f, 0, -1, 0.5f, 0, 0, 1},
      {"offset", 70, 61, -4, -1, 0, -1, 1, -0.5f, 0, 1},
      {"overhang", 65, 90, -3, -1, 7, -1, 1, 0, 0, 1},
      {"free end gaps", 80, 50, -3, -1, 200, -1, 1, 0, 0, 1},
      {"distances", 77, 66, 3, 1, 0, 1, 1, 0, 0, 1},
      {"long pair", 3000, 2800, -9, -0.5f, 0, -1, 1, 0, 0, 1},
      {"last score at the limit", 50, 45, -3, -1, 0, -1, 1, 0, 436, 1},
      {"last score over the limit", 50, 45, -3, -1, 0, -1, 1, 0, 437, 0},
      {"costly gaps", 40, 40, -900, -1, 0, -1, 1, 0, 0, 0},
  };
  // Scores of a random substitution table (strong identities) on a
  // sequence and a mutated copy with insertions and deletions.
  std::mt19937 rng(11);
  float table[20][20];
  for (int a = 0; a < 20; ++a)
    for (int b = 0; b <= a; ++b) table[a][b] = table[b][a] = a == b ? static_cast<float>(4 + rng() % 8) : static_cast<float>(static_cast<int>(rng() % 8) - 4);
  const bool wide = trv::dp_detail::wide_vectors();
  for (const Row& row : rows) {
    std::vector<int> s1(static_cast<size_t>(row.m)), s2;
    for (int& a : s1) a = static_cast<int>(rng() % 20);
    for (size_t k = 0; s2.size() < static_cast<size_t>(row.n); k = (k + 1) % s1.size()) {
      const unsigned r = static_cast<unsigned>(rng() % 100);
      if (r < 5) continue;
      if (r < 10) s2.push_back(static_cast<int>(rng() % 20));
      s2.push_back(r < 35 ? static_cast<int>(rng() % 20) : s1[k]);
    }
    s2.resize(static_cast<size_t>(row.n));
    std::vector<float> S(static_cast<size_t>(row.m) * static_cast<size_t>(row.n));
    for (int j = 0; j < row.n; ++j)
      for (int i = 0; i < row.m; ++i)
        S[static_cast<size_t>(i + row.m * j)] = -row.factor * row.times * table[s1[static_cast<size_t>(i)]][s2[static_cast<size_t>(j)]];
    if (row.last != 0) S.back() = row.last;
    const Case c{.m = row.m, .n = row.n, .intro = row.intro, .ext = row.ext, .factor = row.factor,
                 .overhang = row.overhang, .offset = row.offset, .S = S, .B = {}};
    std::vector<std::vector<std::string>> got;
    for (int kernel : {0, 1, 2}) {
      trv::dp_detail::column_kernel = kernel;
      got.push_back(ours(c, false));
      trv::dp_detail::column_kernel = 0;
      EXPECT_EQ(trv::dp_detail::last_lingp_path, 1) << row.what;
      const int want = kernel == 2 || !row.diff_runs ? 3 : kernel == 0 && wide ? 2 : 1;
      EXPECT_EQ(trv::dp_detail::last_column_kernel, want) << row.what << ", kernel " << kernel;
    }
    EXPECT_EQ(got[0], got[2]) << row.what << (wide ? ": 64-byte vectors" : ": portable vectors");
    EXPECT_EQ(got[1], got[2]) << row.what << ": portable vectors";
    EXPECT_EQ(got[2], ours(c, true)) << row.what << ": float path";
    ASSERT_GT(got[2].size(), 2u) << row.what;
    EXPECT_NE(got[2][1], "list1") << row.what;
  }
  if (!wide) std::printf("no 64-byte vectors on this processor: the portable ones were compared\n");
}

// Scores given as distinct columns and a column map give what the whole
// matrix gives, on every route (column sweeps, whole-value and float paths,
// suboptimal series, bands): random cases whose columns repeat.
TEST(DpLingp, DistinctColumnsAgreeWithTheWholeMatrix) {
  fresh_status();
  std::mt19937 rng(5);
  int compared = 0;
  for (Case c : random_cases(false, 200, 23u)) {
    // K distinct columns and a map of the n columns onto them.
    const int K = 1 + static_cast<int>(rng() % 3);
    std::vector<int> src(static_cast<size_t>(c.n));
    for (int& k : src) k = static_cast<int>(rng() % static_cast<unsigned>(K));
    std::vector<float> cols(static_cast<size_t>(c.m * K));
    for (size_t k = 0; k < cols.size(); ++k) cols[k] = c.S[k % c.S.size()];
    for (int j = 0; j < c.n; ++j)
      for (int i = 0; i < c.m; ++i)
        c.S[static_cast<size_t>(i + c.m * j)] = cols[static_cast<size_t>(i + c.m * src[static_cast<size_t>(j)])];
    for (const bool force_float : {false, true}) {
      trv::dp_detail::force_float_path = force_float;
      const Result want = run(c);
      Result got;
      got.overhang = c.overhang;
      got.log = trv_test::logged([&] {
        trv::align_lingp_columns(cols, src, c.m, c.n, settings(c, c.m + c.n + 2, trv_test::temp_dir("dp_out")),
                                 got.overhang, got.score, got.l1, got.l2, got.length);
      });
      trv::dp_detail::force_float_path = false;
      got.l1.resize(static_cast<size_t>(got.length));
      got.l2.resize(static_cast<size_t>(got.length));
      EXPECT_EQ(got.score, want.score) << fmt_case(c);
      EXPECT_EQ(pairs(got), pairs(want)) << fmt_case(c);
      EXPECT_EQ(got.overhang, want.overhang);
      EXPECT_EQ(trv_test::lines_of(got.log), trv_test::lines_of(want.log)) << fmt_case(c);
      ++compared;
    }
  }
  EXPECT_EQ(compared, 400);
}

class DpReference : public ::testing::TestWithParam<bool> {};

TEST_P(DpReference, MatchesTranscriptionOnRandomCases) {
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "python3 with numpy not available";
  fresh_status();
  const bool vargp = GetParam();
  const std::vector<Case> cases = random_cases(vargp, vargp ? 120 : 300, vargp ? 11u : 7u);
  const std::string dir = trv_test::temp_dir(vargp ? "dp_ref_vargp" : "dp_ref_lingp");
  std::string text;
  for (const Case& c : cases) text += fmt_case(c);
  trv_test::write_file(dir + "/cases.txt", text);
  int st = 0;
  const std::string ref = trv_test::run_capture(
      "/usr/bin/python3 " TRV_SOURCE_DIR "/tests/alignment/dp_reference.py " + dir + "/cases.txt", &st);
  ASSERT_EQ(st, 0) << ref;
  std::vector<std::vector<std::string>> want;
  for (const std::string& line : trv_test::lines_of(ref)) {
    if (line.rfind("case ", 0) == 0) want.emplace_back();
    else if (line != "end" && !want.empty()) want.back().push_back(normal_ref(line));
  }
  ASSERT_EQ(want.size(), cases.size());
  int int_cases = 0;
  for (size_t t = 0; t < cases.size(); ++t) {
    const std::vector<std::string> got = ours(cases[t], false);
    if (trv::dp_detail::last_lingp_path == 1 && !vargp) ++int_cases;
    EXPECT_EQ(got, want[t]) << "case " << t + 1 << ": " << fmt_case(cases[t]);
    if (vargp) {
      // The sliding-window rows against the plain loop over every jump.
      trv::dp_detail::force_plain_vargp = true;
      EXPECT_EQ(ours(cases[t], false), got) << "plain loop, case " << t + 1;
      trv::dp_detail::force_plain_vargp = false;
    }
    if (!vargp) {
      EXPECT_EQ(ours(cases[t], true), got) << "float path, case " << t + 1;
      // The column sweep in portable vectors (64-byte ones above, where the
      // processor has them).
      trv::dp_detail::column_kernel = 1;
      EXPECT_EQ(ours(cases[t], false), got) << "portable vectors, case " << t + 1;
      trv::dp_detail::column_kernel = 0;
      // Stripes of 1 to 3 rows: the rows handed from stripe to stripe.
      trv::dp_detail::stripe_rows = 1 + static_cast<int>(t % 3);
      EXPECT_EQ(ours(cases[t], t % 2 == 0), got) << "stripes of " << trv::dp_detail::stripe_rows << ", case " << t + 1;
      trv::dp_detail::stripe_rows = 0;
    }
  }
  if (!vargp) {
    EXPECT_GT(int_cases, 50);
  }
}

INSTANTIATE_TEST_SUITE_P(Routines, DpReference, ::testing::Values(false, true));

}  // namespace
