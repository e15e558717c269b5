// Secondary structure from C-alpha distances: ideal helices and strands with a
// small library of our own (matches, kinks, partner strands, short elements,
// structures without C-alpha atoms, a fragment too short), the file, and the
// shipped library against mkdssp on five proteins.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "libfiles/sstruc.h"
#include "shell/alloc.h"
#include "shell/strings.h"
#include "structure/sstruc.h"
#include "test_support.h"

using namespace trv;

namespace {

struct Chain {
  std::vector<float> x, y, z;
  void add(double a, double b, double c) {
    x.push_back(static_cast<float>(a));
    y.push_back(static_cast<float>(b));
    z.push_back(static_cast<float>(c));
  }
  int n() const { return static_cast<int>(x.size()); }
};

// C-alpha atoms of an ideal helix (radius 2.3, rise 1.5, 100 degrees a residue).
void add_helix(Chain& c, int n, int from = 0) {
  for (int k = from; k < from + n; ++k) {
    const double t = k * 100.0 * 3.14159265358979 / 180.0;
    c.add(2.3 * std::cos(t), 2.3 * std::sin(t), 1.5 * k);
  }
}
// A strand: zigzag along x at height z.
void add_strand(Chain& c, int n, double z, int from = 0) {
  for (int k = from; k < from + n; ++k) c.add(3.3 * k, (k % 2) ? 0.9 : -0.9, z);
}

double dist(const Chain& c, int i, int j) {
  const double dx = c.x[i] - c.x[j], dy = c.y[i] - c.y[j], dz = c.z[i] - c.z[j];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A library of a helix entry (code 2) and a strand entry (code 1), fragments
// of four, with their ideal distances measured on the chains above.
SstrucLibrary small_library(float t6_helix = 4.0f, int strand_length = 4) {
  SstrucLibrary L;
  realloc1(L.code, 1, 3, 0, "t", "c");
  realloc1(L.nres, 1, 3, 0, "t", "n");
  realloc2(L.thresholds, 1, 6, 1, 3, 0, "t", "t");
  realloc3(L.dist, 1, MRESSS, 1, MRESSS, 1, 3, 0, "t", "d");
  Chain h, s;
  add_helix(h, 4);
  add_strand(s, 4, 0.0);
  const float th[2][6] = {{0.3f, 0.7f, 0.9f, 2.0f, 0.0f, t6_helix}, {0.8f, 1.7f, 1.2f, 2.8f, 5.4f, 3.0f}};
  L.nentries = 2;
  for (int e = 1; e <= 2; ++e) {
    const Chain& c = e == 1 ? h : s;
    L.code(e) = e == 1 ? SS_HELIX : SS_STRAND;
    L.nres(e) = e == 1 ? 4 : strand_length;
    for (int k = 1; k <= 6; ++k) L.thresholds(k, e) = th[e - 1][k - 1];
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) L.dist(i, j, e) = static_cast<float>(dist(c, i - 1, j - 1));
  }
  return L;
}

struct Result {
  std::vector<int> codes, pos;
  std::vector<float> scores;
};

// One C-alpha atom per residue (or none when `with_ca` is false).
Result assign(const Chain& c, const SstrucLibrary& L, bool with_ca = true) {
  const int n = c.n();
  std::vector<int> iresatm(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) iresatm[static_cast<size_t>(i)] = i + 1;
  const std::vector<std::string> names(static_cast<size_t>(n), with_ca ? " CA " : " CB ");
  Result r;
  r.codes.assign(static_cast<size_t>(n), 7);
  r.pos.assign(static_cast<size_t>(n), 7);
  r.scores.assign(static_cast<size_t>(N_SS_SCORES * n * L.nentries), 0.0f);
  StructureView v;
  v.natm = n;
  v.nres = n;
  v.x = c.x;
  v.y = c.y;
  v.z = c.z;
  v.iresatm = iresatm;
  v.atmnam = names;
  compute_sstruc(v, L, r.codes, r.scores, n, SS_STRAND, r.pos);
  return r;
}

std::string oracle(const std::string& args) {
  return trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR "/tests/structure/structure_oracle.py " + args);
}

}  // namespace

TEST(Sstruc, IdealHelixAndUnmatchedEnds) {
  trv_test::fresh_status();
  const SstrucLibrary L = small_library();
  Chain c;
  add_helix(c, 20);
  Result r = assign(c, L);
  EXPECT_EQ(r.codes, std::vector<int>(20, SS_HELIX));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(r.pos[static_cast<size_t>(i)], i + 1);
  // Three extended residues before the helix: the first lies in no matching window.
  Chain d;
  add_strand(d, 3, -20.0, -3);
  add_helix(d, 20);
  r = assign(d, L);
  EXPECT_EQ(r.codes[0], 0);
  for (int i = 4; i < 23; ++i) EXPECT_EQ(r.codes[static_cast<size_t>(i)], SS_HELIX) << i + 1;
}

TEST(Sstruc, BentHelixGetsAKink) {
  trv_test::fresh_status();
  const SstrucLibrary L = small_library();
  Chain c;
  add_helix(c, 24);
  // Turn residues 13..24 by 90 degrees about an axis through C-alpha 12.
  const double oy = c.y[11], oz = c.z[11];
  for (size_t k = 12; k < 24; ++k) {
    const double dy = c.y[k] - oy, dz = c.z[k] - oz;
    c.y[k] = static_cast<float>(oy - dz);
    c.z[k] = static_cast<float>(oz + dy);
  }
  // Windows 10 and 11 span the bend (window 12 keeps every distance to its
  // first atom): f = 10, h = 11 + 4, and the kink goes to (10 + 15) / 2.
  const Result r = assign(c, L);
  for (int i = 1; i <= 24; ++i) {
    if (i == 12) EXPECT_EQ(r.codes[11], SS_KINK);
    else EXPECT_EQ(r.codes[static_cast<size_t>(i - 1)], SS_HELIX) << i;
  }
  EXPECT_TRUE(in_sstruc_element(r.codes, 12, 24, SS_HELIX));
  EXPECT_FALSE(in_sstruc_element(r.codes, 12, 24, SS_STRAND));
}

TEST(Sstruc, StrandsNeedPartners) {
  trv_test::fresh_status();
  const SstrucLibrary L = small_library();
  // Two strands 4.8 A apart (residues 1-6 and, running back, 7-12).
  Chain c;
  add_strand(c, 6, 0.0);
  for (int k = 5; k >= 0; --k) c.add(3.3 * k, (k % 2) ? 0.9 : -0.9, 4.8);
  // The turn residues 6 and 7 have no residue of the other strand within
  // 5.4 A more than two residues away and lose their code.
  Result r = assign(c, L);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(r.codes[static_cast<size_t>(i)], (i == 5 || i == 6) ? 0 : SS_STRAND) << i + 1;
  // Residue 1's nearest partner lies 4.8 A away, on the other strand.
  EXPECT_NEAR(r.scores[2 + N_SS_SCORES * (0 + 12 * 1)], 4.8f, 1e-4f);
  // A lone strand of four loses its code; residue 2 has no element residue
  // more than two away, so its P3b is 9.9e31 and prints as asterisks.
  Chain lone;
  add_strand(lone, 4, 0.0);
  r = assign(lone, L);
  EXPECT_EQ(r.codes, std::vector<int>(4, 0));
  EXPECT_EQ(r.scores[2 + N_SS_SCORES * (1 + 4 * 1)], 9.9e31f);
  trv_test::fresh_status();
  const std::string path = trv_test::temp_dir("wrss") + "/lone.ssm";
  const std::vector<std::string> num = {"   1 ", "   2 ", "   3 ", "   4 "}, nam(4, "ALA ");
  trv_test::logged([&] { wrss(14, path, r.codes, 4, num, nam, r.scores, 2, r.pos, 2, 1, 4); });
  const std::vector<std::string> l = trv_test::lines_of(trv_test::read_file(path));
  ASSERT_EQ(l.size(), 17u);
  EXPECT_EQ(l[0], "#       ... integer index");
  EXPECT_EQ(l[9], "            1 = strand; 2 = helix; -1 = terminus; -2 = kink");
  EXPECT_EQ(l[11], "   #  RES#  RES     P1b   P2b   P3b     P1a   P2a   SS");
  EXPECT_EQ(l[12], std::string(54, '-'));
  EXPECT_EQ(l[14].substr(0, 17), "   2    2  ALA   ");
  // P3b of a strand residue without a partner (9.9e31) widens its field.
  std::istringstream fields(l[14]);
  std::string index, number, name;
  double p1 = 0, p2 = 0, p3 = 0;
  fields >> index >> number >> name >> p1 >> p2 >> p3;
  EXPECT_EQ(l[14].find('*'), std::string::npos) << l[14];
  EXPECT_NEAR(p3, 9.9e31, 1e26) << l[14];
  EXPECT_EQ(l[14].substr(l[14].size() - 5), "    0");
}

// Every row of the file reads back as its nine fields: indices past 9,999
// and scores too wide for their columns widen them (a blank before each),
// rows whose values have room keep their columns.
TEST(Sstruc, FileRowsReadBackAsFields) {
  struct Case {
    const char* what;
    int n;
    float score;
    const char* first_row;  // "" when the columns move
  };
  const Case cases[] = {
      {"values with room", 3, 1.5f, "   1     1 ALA     1.50  1.50  1.50    1.50  1.50    2"},
      {"index past 9,999", 10001, 1.5f, "   1     1 ALA     1.50  1.50  1.50    1.50  1.50    2"},
      {"scores that fill their columns", 3, 123.45f, ""},
      {"scores wider than their columns", 3, -12345.5f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trv_test::fresh_status();
    const size_t n = static_cast<size_t>(c.n);
    std::vector<int> codes(n, SS_HELIX), pos(n);
    std::vector<std::string> num(n), nam(n, "ALA ");
    for (size_t i = 0; i < n; ++i) {
      pos[i] = static_cast<int>(i) + 1;
      num[i] = std::string(5 - std::to_string(i % 9999 + 1).size(), ' ') + std::to_string(i % 9999 + 1);
    }
    const std::vector<float> scores(static_cast<size_t>(N_SS_SCORES) * n * 2, c.score);
    const std::string path = trv_test::temp_dir("wrss_fields") + "/f.ssm";
    trv_test::logged([&] { wrss(14, path, codes, c.n, num, nam, scores, 2, pos, 2, 1, c.n); });
    const std::vector<std::string> l = trv_test::lines_of(trv_test::read_file(path));
    ASSERT_EQ(l.size(), 13u + n);
    if (*c.first_row) {
      EXPECT_EQ(l[13], c.first_row);
    }
    for (size_t i = 0; i < n; ++i) {
      const std::string& row = l[13 + i];
      ASSERT_EQ(row.find('*'), std::string::npos) << row;
      std::istringstream in(row);
      long index = 0;
      std::string number, name, rest;
      float v[5] = {};
      int code = 0;
      in >> index >> number >> name >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> code;
      ASSERT_FALSE(in.fail()) << row;
      ASSERT_FALSE(in >> rest) << row;
      EXPECT_EQ(index, static_cast<long>(i) + 1) << row;
      EXPECT_EQ(number, strip(num[i])) << row;
      for (float x : v) EXPECT_NEAR(x, c.score, 0.006f) << row;
      EXPECT_EQ(code, SS_HELIX) << row;
    }
  }
}

TEST(Sstruc, ShortElementsAndNoCalpha) {
  trv_test::fresh_status();
  // A helix of five residues is shorter than an element of six.
  const SstrucLibrary L = small_library(6.0f);
  Chain c;
  add_strand(c, 4, -30.0, -4);
  add_helix(c, 5);
  add_strand(c, 4, 30.0, 10);
  Result r = assign(c, L);
  EXPECT_EQ(r.codes, std::vector<int>(13, 0));
  // The same helix of eight is kept.
  Chain d;
  add_helix(d, 8);
  r = assign(d, L);
  EXPECT_EQ(r.codes, std::vector<int>(8, SS_HELIX));
  // Without C-alpha atoms everything is 0 and the file lines hold zeros.
  r = assign(d, L, false);
  EXPECT_EQ(r.codes, std::vector<int>(8, 0));
  EXPECT_EQ(r.pos, std::vector<int>(8, 0));
  const std::string path = trv_test::temp_dir("wrss0") + "/none.ssm";
  const std::vector<std::string> num(8, "   1 "), nam(8, "GLY ");
  trv_test::logged([&] { wrss(14, path, r.codes, 8, num, nam, r.scores, 2, r.pos, 2, 1, 8); });
  const std::vector<std::string> l = trv_test::lines_of(trv_test::read_file(path));
  ASSERT_EQ(l.size(), 21u);
  EXPECT_EQ(l[13], "   1    1  GLY     0.00  0.00  0.00    0.00  0.00    0");
}

TEST(Sstruc, FragmentTooShortIsSkipped) {
  trv_test::fresh_status();
  SstrucLibrary L = small_library(4.0f, 2);
  Chain c;
  add_helix(c, 10);
  Result r;
  const std::string log = trv_test::logged([&] { r = assign(c, L); });
  EXPECT_EQ(trv_test::count_message(log, MSG_SSTRUC_SHORT_ENTRY), 1);
  EXPECT_EQ(r.codes, std::vector<int>(10, SS_HELIX));
}

class SstrucOfProteins : public coord_test::LoggedTest {};

TEST_F(SstrucOfProteins, AgreesWithDssp) {
  // The oracle reads with gemmi and numpy and runs mkdssp; the thresholds are
  // those of all five proteins (freesasa and emboss-test ship four).
  const std::string lacks = trv_test::python_lacks({"gemmi", "numpy"});
  if (!lacks.empty()) GTEST_SKIP() << "Python module " << lacks << " not installed";
  if (trv_test::run_capture("command -v mkdssp").empty()) GTEST_SKIP() << "mkdssp (dssp) not installed";
  const std::vector<std::string> proteins = {
      trv_test::pdb_data_file("1ubq.pdb"), "/usr/share/freesasa/test-data/1a0q.pdb",
      "/usr/share/EMBOSS/test/data/structure/pdb/1fx2.ent", "/usr/share/EMBOSS/test/data/structure/2hhb.ent",
      "/usr/share/EMBOSS/test/data/structure/pdb/4at1.ent"};
  const std::string absent = trv_test::first_missing_file(proteins);
  if (!absent.empty()) GTEST_SKIP() << absent << " missing (freesasa or emboss-test not installed)";
  SstrucLibrary L;
  rdsslib(11, trv_test::lib_file("sstruc.lib"), L);
  int total = 0, agree = 0, nh = 0, h2 = 0, ne = 0, e1 = 0;
  for (const std::string& path : proteins) {
    ASSERT_EQ(coord_test::read_model(path, "PDB", false, false, false), PDB_OK) << path;
    const int n = model_residues.nres;
    std::vector<int> codes(static_cast<size_t>(n)), pos(static_cast<size_t>(n));
    std::vector<float> scores(static_cast<size_t>(N_SS_SCORES * n * L.nentries));
    StructureView v = structure_ref(model_atoms, model_residues).view();
    v.nres = n;
    compute_sstruc(v, L, codes, scores, n, SS_STRAND, pos);
    std::istringstream in(oracle("dssp " + path));
    int i = 0, rows = 0;
    std::string s;
    while (in >> i >> s) {
      ++rows;
      ASSERT_LE(i, n) << path;
      const int c = codes[static_cast<size_t>(i - 1)];
      const bool same = (s == "H") ? c == SS_HELIX : (s == "E") ? c == SS_STRAND : (c != SS_HELIX && c != SS_STRAND);
      ++total;
      if (same) ++agree;
      if (s == "H") {
        ++nh;
        if (c == SS_HELIX) ++h2;
      }
      if (s == "E") {
        ++ne;
        if (c == SS_STRAND) ++e1;
      }
    }
    EXPECT_EQ(rows, n) << path;
  }
  ASSERT_GT(total, 1000);
  EXPECT_GE(agree, 0.80 * total) << agree << " of " << total;
  EXPECT_GE(h2, 0.90 * nh) << h2 << " of " << nh;
  EXPECT_GE(e1, 0.75 * ne) << e1 << " of " << ne;
  std::printf("agreement %.3f, helix %.3f, strand %.3f\n", double(agree) / total, double(h2) / nh, double(e1) / ne);
}
