// Block routines of the alignment core: gap dispersion, the framework of
// aligned positions, identities, sequence weights and profiles; on the
// t-coffee protease alignment against numpy (skipped without it).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "aln_fixture.h"
#include "alignment/block_routines.h"
#include "alignment/matrix_files.h"
#include "alignment/read_alignment.h"
#include "shell/alloc.h"
#include "shell/files.h"

using namespace trv;
using aln_test::Slot;

namespace {

template <class T>
Array2<T> matrix(const std::vector<std::vector<T>>& cols, int rows) {
  Array2<T> a;
  realloc2(a, 1, rows, 1, static_cast<int>(cols.size()), 0, "test", "m");
  for (size_t c = 0; c < cols.size(); ++c)
    for (size_t r = 0; r < cols[c].size(); ++r) a(static_cast<int>(r) + 1, static_cast<int>(c) + 1) = cols[c][r];
  return a;
}

template <class T>
std::vector<T> column_of(const Array2<T>& a, int c, int n) {
  return std::vector<T>(a.column(c), a.column(c) + n);
}

}  // namespace

// A zero row (disperse) or a -1 row (disperse2) goes in at each gap of the
// list; rows the list does not take follow; a result longer than the matrix
// is 223 with nothing changed; a length other than the list's is 247.
TEST(Disperse, GapRowsGoInWhereTheListHasGaps) {
  trv_test::fresh_status();
  struct Case {
    std::vector<int> list;
    int block_len, rows;
    std::vector<int> after;  // column 1
    int new_len;
    int message;  // 0, 223 or 247
  };
  const std::vector<Case> cases = {
      {{1, 0, 2, 3, 0}, 3, 6, {11, 0, 12, 13, 0}, 5, 0},
      {{0, 0, 1}, 1, 4, {0, 0, 11}, 3, 0},
      {{1, 2, 3}, 3, 3, {11, 12, 13}, 3, 0},
      // One row more than the list places: it follows, and 247 says so.
      {{1, 0}, 2, 4, {11, 0, 12}, 3, 247},
      // Two gaps into a matrix of four rows holding three: 223, unchanged.
      {{1, 0, 2, 0, 3}, 3, 4, {11, 12, 13}, 3, 223},
  };
  for (const Case& c : cases) {
    std::vector<int> init(static_cast<size_t>(c.rows), 0), initf(static_cast<size_t>(c.rows), 0);
    for (int r = 0; r < c.block_len; ++r) init[static_cast<size_t>(r)] = 11 + r;
    Array2<int> m = matrix<int>({init, init}, c.rows);
    std::vector<float> f(static_cast<size_t>(c.rows), 0.0f);
    for (int r = 0; r < c.block_len; ++r) f[static_cast<size_t>(r)] = 11.0f + static_cast<float>(r);
    Array2<float> mf = matrix<float>({f}, c.rows);
    int len = c.block_len, lenf = c.block_len;
    const std::string log = trv_test::logged([&] {
      disperse(c.list, m, static_cast<int>(c.list.size()), 2, len);
      disperse2(c.list, mf, static_cast<int>(c.list.size()), 1, lenf);
    });
    SCOPED_TRACE(::testing::PrintToString(c.list));
    EXPECT_EQ(len, c.new_len);
    EXPECT_EQ(lenf, c.new_len);
    EXPECT_EQ(column_of(m, 1, c.new_len), c.after);
    EXPECT_EQ(column_of(m, 2, c.new_len), c.after);
    for (int r = 0; r < c.new_len; ++r) {
      const int want = c.after[static_cast<size_t>(r)];
      const bool inserted = c.message != 223 && c.list.size() > static_cast<size_t>(r) && c.list[static_cast<size_t>(r)] == 0;
      EXPECT_EQ(mf(r + 1, 1), inserted ? -1.0f : static_cast<float>(want)) << r;
    }
    for (int msg : {223, 247}) EXPECT_EQ(trv_test::has_message(log, msg), msg == c.message) << msg << "\n" << log;
  }
}

// The framework: one point per position the test accepts, at the mean of the
// entries' atoms there; a point no entry defines takes the mean of its
// defined neighbours, or the one neighbour it has (326); none at all: 325.
TEST(Framework, PointsAreMeansAndGapsAreFilledFromNeighbours) {
  trv_test::fresh_status();
  // Entries 1 and 2, framework in entry 3; five positions.  Position 3 is a
  // gap in both; position 4 has residues whose atoms are not selected (0).
  Array2<int> ialn = matrix<int>({{1, 2, 0, 3, 4}, {1, 2, 0, 3, 4}, {0, 0, 0, 0, 0}}, 6);
  Array2<int> invaln = matrix<int>({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, 6);
  Array2<int> atom_of = matrix<int>({{1, 2, 0, 4, 0, 0}, {1, 2, 0, 4, 0, 0}, {0, 0, 0, 0, 0, 0}}, 6);
  Array<int> nresn;
  realloc1(nresn, 1, 3, 0, "test", "nresn");
  Array2<float> x = matrix<float>({{0, 2, 0, 8, 0, 0}, {2, 4, 0, 10, 0, 0}, {0, 0, 0, 0, 0, 0}}, 6);
  Array2<float> y = matrix<float>({{1, 1, 0, 1, 0, 0}, {3, 3, 0, 3, 0, 0}, {0, 0, 0, 0, 0, 0}}, 6);
  Array2<float> z = matrix<float>({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, 6);
  // Every position with a residue in some entry: 1, 2, 4, 5.
  std::string log = trv_test::logged([&] { mkfrw(x, y, z, 3, ialn, invaln, 5, nresn, atom_of, 2, column_has_residue); });
  ASSERT_EQ(nresn(3), 4);
  EXPECT_EQ(column_of(ialn, 3, 5), (std::vector<int>{1, 2, 0, 3, 4}));
  EXPECT_EQ(column_of(invaln, 3, 4), (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(column_of(x, 3, 4), (std::vector<float>{1, 3, 6, 9}));  // point 3 between its neighbours
  EXPECT_EQ(column_of(y, 3, 4), (std::vector<float>{2, 2, 2, 2}));
  EXPECT_TRUE(trv_test::has_message(log, 326));
  EXPECT_FALSE(trv_test::has_message(log, 325));
  // Residue 3 selected, residue 4 not: the last point takes its one neighbour.
  atom_of(3, 1) = atom_of(3, 2) = 3;
  atom_of(4, 1) = atom_of(4, 2) = 0;
  x(3, 1) = 6, x(3, 2) = 8, y(3, 1) = y(3, 2) = 2;
  log = trv_test::logged([&] { mkfrw(x, y, z, 3, ialn, invaln, 5, nresn, atom_of, 2, column_has_residue); });
  EXPECT_EQ(column_of(x, 3, 4), (std::vector<float>{1, 3, 7, 7}));
  EXPECT_TRUE(trv_test::has_message(log, 326));
  // Positions where every entry has a residue only.
  ialn = matrix<int>({{1, 2, 0, 4, 5}, {1, 0, 3, 4, 5}, {0, 0, 0, 0, 0}}, 6);
  trv_test::logged([&] { mkfrw(x, y, z, 3, ialn, invaln, 5, nresn, atom_of, 2, column_all_residues); });
  EXPECT_EQ(nresn(3), 3);
  EXPECT_EQ(column_of(invaln, 3, 3), (std::vector<int>{1, 4, 5}));
  // No atom anywhere: 325, the point at the origin; an entry beyond the arrays: 223.
  atom_of = matrix<int>({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, 6);
  log = trv_test::logged([&] { mkfrw(x, y, z, 3, ialn, invaln, 5, nresn, atom_of, 2, column_all_residues); });
  EXPECT_TRUE(trv_test::has_message(log, 325));
  EXPECT_EQ(column_of(x, 3, 3), (std::vector<float>{0, 0, 0}));
  log = trv_test::logged([&] { mkfrw(x, y, z, 4, ialn, invaln, 5, nresn, atom_of, 2, column_all_residues); });
  EXPECT_TRUE(trv_test::has_message(log, 223));
}

// The small cases: identities skip gaps; 6 of 8 residues are 75 %; two
// identical sequences weigh 0.5 each, one entry 1.0; no smoothing gives the
// background.
TEST(BlockStatistics, SmallCases) {
  aln_test::fresh_alignment(20, 4);
  Slot sl;
  aln_test::set_codes(sl.codes, {"a", "b"});
  aln_test::put_texts(sl, {"AC-D", "AC-E"});
  EXPECT_EQ(count_identical_residues(std::span<const char>(alignment_data.caln.column(1), 4),
                                     std::span<const char>(alignment_data.caln.column(2), 4)),
            2);
  aln_test::put_texts(sl, {"ACDEFGHIKL", "ACDEFGVV--"});
  Array2<int> t = matrix<int>({{0, 0}, {0, 0}}, 2);
  identity_count_table(alignment_data.caln, alignment_data.naln, 2, t);
  EXPECT_EQ(t(1, 1), 10);
  EXPECT_EQ(t(2, 2), 8);
  EXPECT_EQ(t(1, 2), 6);
  EXPECT_EQ(t(2, 1), 75);
  aln_test::put_texts(sl, {"ACDEFGHIKL", "----------"});
  identity_count_table(alignment_data.caln, alignment_data.naln, 2, t);
  EXPECT_EQ(t(2, 1), 0);

  aln_test::put_texts(sl, {"ACDEF", "ACDEF"});
  auto view = sl.view();
  index_alignment(view, 2, alignment_data.naln);
  std::vector<float> w(2, -1.0f);
  sequence_weights(alignment_data.irestypn, alignment_data.ialn, 1, 2, 5, w, 20);
  EXPECT_FLOAT_EQ(w[0], 0.5f);
  EXPECT_FLOAT_EQ(w[1], 0.5f);
  sequence_weights(alignment_data.irestypn, alignment_data.ialn, 2, 2, 5, w, 20);
  EXPECT_FLOAT_EQ(w[0], 1.0f);
  float w1 = -1.0f, w2 = -1.0f;
  profile_smoothing(0.0f, 20, 7, w1, w2);
  EXPECT_EQ(w1, 0.0f);
  EXPECT_EQ(w2, 1.0f);
  Array2<float> prof = matrix<float>(std::vector<std::vector<float>>(21, std::vector<float>(5, 9.0f)), 5);
  seq_profile(alignment_data.irestypn, alignment_data.ialn, 1, 2, 5, std::vector<float>{0.5f, 0.5f}, 0.0f, prof, true);
  for (int p = 1; p <= 5; ++p)
    for (int k = 1; k <= 20; ++k) EXPECT_NEAR(prof(p, k), 0.0f, 1e-6) << p << " " << k;
}

// The protease alignment: identity tables, weights and log-odds profile equal
// numpy's evaluation of their definitions; the labelled matrix file parses
// (width 10) into the same symmetric matrix.
TEST(BlockStatistics, ProteaseAlignmentAgreesWithNumpy) {
  const std::string gz = "/usr/share/doc/t-coffee/examples/proteases_small.fasta_aln.gz";
  if (!filexs(gz)) GTEST_SKIP() << "t-coffee examples absent";
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "numpy absent";
  const std::string dir = trv_test::temp_dir("block_oracle");
  const std::string path = dir + "/p.fasta";
  int st = 0;
  trv_test::run_capture("gzip -dc '" + gz + "' > '" + path + "'", &st);
  ASSERT_EQ(st, 0);

  aln_test::fresh_alignment(600, 25);
  Slot sl;
  aln_test::set_codes(sl.codes, {"all"});
  auto s = sl.view();
  int eof = 0;
  read_alignment(20, 13, path, s, cap::MAXRES, cap::MAXSEQ, false, false, "FASTA", PirReadOptions{}, eof);
  const int n = sl.nseq, naln = alignment_data.naln;
  ASSERT_EQ(n, 19);

  std::vector<int> nres(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i)
    nres[static_cast<size_t>(i - 1)] =
        count_residue_letters(std::span<const char>(alignment_data.caln.column(i), static_cast<size_t>(naln)));
  Array2<float> frac = matrix<float>(std::vector<std::vector<float>>(static_cast<size_t>(n), std::vector<float>(static_cast<size_t>(n))), n);
  identity_fraction_matrix(alignment_data.caln, naln, n, nres, frac);
  Array2<int> table = matrix<int>(std::vector<std::vector<int>>(static_cast<size_t>(n), std::vector<int>(static_cast<size_t>(n))), n);
  identity_count_table(alignment_data.caln, naln, n, table);
  std::vector<float> w(static_cast<size_t>(n));
  sequence_weights(alignment_data.irestypn, alignment_data.ialn, 1, n, naln, w, 20);
  Array2<float> prof = matrix<float>(std::vector<std::vector<float>>(21, std::vector<float>(static_cast<size_t>(naln))), naln);
  const float a = 0.3f;
  trv_test::logged([&] { seq_profile(alignment_data.irestypn, alignment_data.ialn, 1, n, naln, w, a, prof, true); });
  std::vector<std::string> labels;
  for (int i = 1; i <= n; ++i) labels.emplace_back(strip(get_strval(sl.codes, i)));
  const std::string mat = dir + "/ident.mat";
  Array2<float> copy = frac;
  ASSERT_EQ(writ5mat(31, mat, labels, n, copy), 0);

  const std::string out = trv_test::run_capture("/usr/bin/python3 " + std::string(TRV_SOURCE_DIR) +
                                                    "/tests/alignment/block_oracle.py '" + path + "' 0.3 '" + mat + "'",
                                                &st);
  ASSERT_EQ(st, 0) << out;
  int nf = 0, nt = 0, nw = 0, np = 0, nm = 0;
  bool symmetric = false;
  std::istringstream in(out);
  std::string kind;
  while (in >> kind) {
    int i = 0, j = 0;
    double v = 0.0;
    if (kind == "W") {
      in >> i >> v;
      EXPECT_NEAR(w[static_cast<size_t>(i - 1)], v, 1e-6 + 1e-5 * v) << "weight " << i;
      ++nw;
    } else if (kind == "S") {
      in >> i;
      symmetric = i == 1;
    } else {
      in >> i >> j >> v;
      if (kind == "F") {
        EXPECT_NEAR(frac(i, j), v, 1e-6) << i << " " << j;
        ++nf;
      } else if (kind == "T") {
        EXPECT_EQ(table(i, j), static_cast<int>(v)) << i << " " << j;
        ++nt;
      } else if (kind == "P") {
        EXPECT_NEAR(prof(i, j), v, 2e-5) << "position " << i << " type " << j;
        ++np;
      } else if (kind == "M") {
        EXPECT_NEAR(v, i == j ? 1.0 : frac(std::min(i, j), std::max(i, j)), 6e-5) << i << " " << j;
        ++nm;
      }
    }
  }
  EXPECT_EQ(nf, n * (n - 1) / 2);
  EXPECT_EQ(nt, n * n);
  EXPECT_EQ(nw, n);
  EXPECT_EQ(np, naln * 20);
  EXPECT_EQ(nm, n * n);
  EXPECT_TRUE(symmetric);
}
