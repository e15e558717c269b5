// Main-chain curvature and residue neighbours: small chains with known
// answers, the capacity rule, side-chain mode in PDB and topology atom order,
// the neighbour file, and real proteins against brute-force numpy oracles.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "shell/strings.h"
#include "structure/curvature_neighbours.h"
#include "test_support.h"

using namespace trv;

namespace {

std::string oracle(const std::string& args) {
  return trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR "/tests/structure/structure_oracle.py " + args);
}

// A structure of residues given atom by atom.
struct Mol {
  std::vector<float> x, y, z;
  std::vector<std::string> names;
  std::vector<int> first, iresatm;
  void residue() { first.push_back(static_cast<int>(x.size()) + 1); }
  void atom(const char* name, double a, double b, double c) {
    x.push_back(static_cast<float>(a));
    y.push_back(static_cast<float>(b));
    z.push_back(static_cast<float>(c));
    names.push_back(fixed_len(name, 4));
    iresatm.push_back(static_cast<int>(first.size()));
  }
  int natm() const { return static_cast<int>(x.size()); }
  int nres() const { return static_cast<int>(first.size()); }
};

// C-alpha only chains: an extended zigzag along x, optionally turned by a
// right angle (continuing along y) after residue `turn`.
Mol ca_chain(int n, int turn = 0) {
  Mol m;
  for (int k = 0; k < n; ++k) {
    m.residue();
    const double side = (k % 2) ? 0.3 : -0.3;
    if (turn > 0 && k >= turn) m.atom("CA", 3.3 * turn + side, 3.3 * (k - turn), 0.0);
    else m.atom("CA", 3.3 * k, side, 0.0);
  }
  return m;
}

std::vector<float> curvature(const Mol& m) {
  std::vector<float> c(static_cast<size_t>(m.nres()), -1.0f);
  compute_curvature(c, m.nres(), m.x, m.y, m.z, m.first, m.names, m.natm());
  return c;
}

struct Neighbours {
  std::vector<int> counts, lists;
  int cap;
  std::vector<int> of(int i) const {
    return std::vector<int>(lists.begin() + cap * (i - 1), lists.begin() + cap * (i - 1) + counts[static_cast<size_t>(i - 1)]);
  }
};

Neighbours neighbours(const Mol& m, float cut, int side, int cap = NEIGHBOUR_CAPACITY) {
  Neighbours r;
  r.cap = cap;
  r.counts.assign(static_cast<size_t>(m.nres()), -1);
  r.lists.assign(static_cast<size_t>(cap * m.nres()), 0);
  neighs(m.x, m.y, m.z, m.nres(), m.natm(), m.first, m.names, cut, r.counts, r.lists, cap, side);
  return r;
}

}  // namespace

TEST(Curvature, ShortChainsStraightAndTurned) {
  trv_test::fresh_status();
  EXPECT_EQ(curvature(ca_chain(6)), std::vector<float>(6, 40.0f));
  std::vector<float> c = curvature(ca_chain(7));
  for (int i = 0; i < 7; ++i) {
    if (i == 3) EXPECT_LT(c[3], 10.0f);
    else EXPECT_EQ(c[static_cast<size_t>(i)], 40.0f);
  }
  // A straight chain: small everywhere; a right-angle turn: large at the turn.
  c = curvature(ca_chain(20));
  for (int i = 3; i < 17; ++i) EXPECT_LT(c[static_cast<size_t>(i)], 10.0f) << i + 1;
  c = curvature(ca_chain(20, 10));
  EXPECT_GT(c[9], 60.0f);
  EXPECT_LT(c[4], 10.0f);
  EXPECT_LT(c[15], 10.0f);
  // Residues without a C-alpha: a window of one point keeps 40.0.
  Mol m = ca_chain(9);
  for (int k : {0, 1, 2}) m.names[static_cast<size_t>(k)] = "CB  ";
  c = curvature(m);
  EXPECT_EQ(c[3], 40.0f);   // window 1..4 holds only residue 4
  EXPECT_NE(c[4], 40.0f);   // window 2..5 holds residues 4 and 5
  // Coincident C-alpha atoms (no axis) keep 40.0 instead of ending the run.
  Mol d = ca_chain(8);
  for (size_t k = 0; k < 4; ++k) {
    d.x[k] = 1.0f;
    d.y[k] = 2.0f;
    d.z[k] = 3.0f;
  }
  c = curvature(d);
  EXPECT_EQ(c[3], 40.0f);
}

TEST(Curvature, SecondVariantSmooths) {
  // A helical spiral: every angle well away from 0 and 180 degrees.
  Mol m;
  for (int k = 0; k < 9; ++k) {
    m.residue();
    const double t = k * 100.0 * 3.14159265358979 / 180.0;
    m.atom("CA", 2.3 * std::cos(t), 2.3 * std::sin(t), 1.5 * k);
  }
  std::vector<float> c(9);
  compute_curvature_ca(c, 9, m.x, m.y, m.z, m.iresatm, m.names, 9);
  std::vector<double> raw(9, 40.0);
  for (int j = 3; j <= 7; ++j) {
    const size_t p = static_cast<size_t>(j - 3), q = static_cast<size_t>(j - 1), r = static_cast<size_t>(j + 1);
    const double u[3] = {m.x[q] - m.x[p], m.y[q] - m.y[p], m.z[q] - m.z[p]};
    const double v[3] = {m.x[r] - m.x[q], m.y[r] - m.y[q], m.z[r] - m.z[q]};
    raw[q] = std::acos((u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
                       std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]))) *
             57.29578;
  }
  EXPECT_NEAR(c[0], 0.6666667 * (raw[0] + 0.5 * raw[1]), 1e-3);
  for (size_t k = 1; k < 8; ++k) EXPECT_NEAR(c[k], 0.5 * (0.5 * raw[k - 1] + raw[k] + 0.5 * raw[k + 1]), 1e-2) << k;
  EXPECT_NEAR(c[8], 0.6666667 * (raw[8] + 0.5 * raw[7]), 1e-3);
}

TEST(Neighbours, ContactsCapacityAndSideChains) {
  trv_test::fresh_status();
  // Residue 1 N CA C O CB; residue 2 the same with its CB 3 A from residue
  // 1's (their only contact); residue 3 meets residue 1 through main-chain
  // atoms only (N3 - C1 1.5 A; CB3 - C1 3.35 A).
  Mol m;
  auto res = [&](double dx, double dy, double cb) {
    m.residue();
    m.atom("N", dx, dy, 0);
    m.atom("CA", dx + 1.5, dy, 0);
    m.atom("C", dx + 3, dy, 0);
    m.atom("O", dx + 3, dy + 1.2 * cb, 0);
    m.atom("CB", dx + 1.5, dy - 1.5 * cb, 0);
  };
  res(0, 0, 1);
  res(0, -6, -1);
  res(4.5, 0, 1);
  Neighbours all = neighbours(m, 3.5f, 0);
  EXPECT_EQ(all.of(1), (std::vector<int>{2, 3}));
  EXPECT_EQ(all.of(2), (std::vector<int>{1}));
  EXPECT_EQ(all.of(3), (std::vector<int>{1}));
  std::string log = trv_test::logged([&] { all = neighbours(m, 3.5f, 1); });
  EXPECT_EQ(trv_test::count_message(log, 294), 1);
  EXPECT_EQ(all.of(1), (std::vector<int>{2}));
  EXPECT_EQ(all.of(3), (std::vector<int>{}));
  // Topology order (N CA CB ... C O, where the first four atoms are not the
  // main chain): the same answer.
  Mol t;
  auto tres = [&](double dx, double dy, double cb) {
    t.residue();
    t.atom("N", dx, dy, 0);
    t.atom("CA", dx + 1.5, dy, 0);
    t.atom("CB", dx + 1.5, dy - 1.5 * cb, 0);
    t.atom("C", dx + 3, dy, 0);
    t.atom("O", dx + 3, dy + 1.2 * cb, 0);
  };
  tres(0, 0, 1);
  tres(0, -6, -1);
  tres(4.5, 0, 1);
  trv_test::logged([&] { all = neighbours(t, 3.5f, 1); });
  EXPECT_EQ(all.of(1), (std::vector<int>{2}));
  EXPECT_EQ(all.of(3), (std::vector<int>{}));
  // A residue of four main-chain atoms has no atoms in side-chain mode.
  Mol g;
  g.residue();
  for (const char* n : {"N", "CA", "C", "O"}) g.atom(n, 0, 0, 0);
  g.residue();
  g.atom("CB", 1, 0, 0);
  trv_test::logged([&] { all = neighbours(g, 3.0f, 1); });
  EXPECT_EQ(all.counts, (std::vector<int>{0, 0}));
  // 52 residues of one atom around a centre: the centre's 51st neighbour
  // (capacity 50) gives 292 and replaces the 50th.
  Mol c;
  c.residue();
  c.atom("CA", 0, 0, 0);
  for (int k = 0; k < 52; ++k) {
    c.residue();
    const double a = k * 0.4, b = (k % 7) * 0.4;
    c.atom("CA", 3.0 * std::cos(a) * std::cos(b), 3.0 * std::sin(a) * std::cos(b), 3.0 * std::sin(b));
  }
  Neighbours cap;
  log = trv_test::logged([&] { cap = neighbours(c, 3.5f, 0); });
  EXPECT_EQ(cap.counts[0], 50);
  EXPECT_EQ(trv_test::count_message(log, 292), 2);
  EXPECT_TRUE(trv_test::log_starts_with_message(log.substr(trv_test::message_pos(log, 292)), 292, "neighs",
                                                Msg().I(1, 51).I(2, 50)));
  EXPECT_EQ(cap.lists[48], 50);
  EXPECT_EQ(cap.lists[49], 53);  // the 52nd and last neighbour
  // Symmetry.
  for (int i = 2; i <= 53; ++i) EXPECT_EQ(cap.of(i)[0], 1) << i;
}

TEST(Neighbours, FileLayout) {
  trv_test::fresh_status();
  const std::string path = trv_test::temp_dir("wrngh") + "/m.ngh";
  const std::vector<int> counts = {2, 0}, lists = {2, 7, 0, 0, 0, 0};
  trv_test::logged([&] {
    wrngh(14, path, counts, lists, std::vector<std::string>{"  10 ", "  11A"},
          std::vector<std::string>{"LYS ", "GLY "}, 2, 3, true, 6.0f);
  });
  const std::vector<std::string> l = trv_test::lines_of(trv_test::read_file(path));
  ASSERT_EQ(l.size(), 11u);
  EXPECT_EQ(l[0], "NEAREST NEIGHBOURS");
  EXPECT_EQ(l[4], "ONLY SDCH: YES");
  EXPECT_EQ(l[5], "CONT DIST:   6.00");
  EXPECT_EQ(l[6], "TOTAL RES:      2");
  EXPECT_EQ(l[7], "START " + std::string(44, '-'));
  EXPECT_EQ(l[8], "   1   10  LYS   2");
  EXPECT_EQ(l[9], "    2    7");
  EXPECT_EQ(l[10], "   2   11A GLY   0");
}

class FeaturesOfProteins : public coord_test::LoggedTest {};

TEST_F(FeaturesOfProteins, NeighboursAndCurvatureAgreeWithNumpy) {
  if (!coord_test::have_gemmi() || !trv_test::python_has("numpy")) GTEST_SKIP() << "gemmi or numpy not installed";
  for (const std::string& path : {trv_test::pdb_data_file("5eep.pdb"),
                                  std::string("/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent")}) {
    if (trv_test::read_file(path).empty()) continue;
    ASSERT_EQ(coord_test::read_model(path, "PDB", false, false, false), PDB_OK) << path;
    Mol m;
    const ModelAtoms& A = model_atoms;
    const ModelResidues& R = model_residues;
    m.x.assign(A.x.begin_ptr(), A.x.begin_ptr() + A.natm);
    m.y.assign(A.y.begin_ptr(), A.y.begin_ptr() + A.natm);
    m.z.assign(A.z.begin_ptr(), A.z.begin_ptr() + A.natm);
    m.names.assign(A.atmnam.begin_ptr(), A.atmnam.begin_ptr() + A.natm);
    m.iresatm.assign(A.iresatm.begin_ptr(), A.iresatm.begin_ptr() + A.natm);
    m.first.assign(R.iatmr1.begin_ptr(), R.iatmr1.begin_ptr() + R.nres);
    for (const char* mode : {"", " side"})
      for (float cut : {4.0f, 6.0f}) {
        const int side = mode[0] ? 1 : 0;
        Neighbours ours;
        trv_test::logged([&] { ours = neighbours(m, cut, side); });
        std::istringstream in(oracle("neighbours " + path + " " + std::to_string(cut) + mode));
        std::string line;
        int rows = 0;
        while (std::getline(in, line)) {
          std::istringstream w(line);
          int i = 0, c = 0;
          w >> i >> c;
          std::vector<int> want(static_cast<size_t>(c));
          for (int& v : want) w >> v;
          ASSERT_LE(i, m.nres());
          EXPECT_EQ(ours.of(i), want) << path << " cut " << cut << mode << " residue " << i;
          ++rows;
        }
        EXPECT_EQ(rows, m.nres()) << path;
      }
    std::vector<float> c = curvature(m);
    std::istringstream in(oracle("curvature " + path));
    int i = 0, rows = 0;
    float want = 0.0f;
    while (in >> i >> want) {
      EXPECT_NEAR(c[static_cast<size_t>(i - 1)], want, 0.1f) << path << " residue " << i;
      ++rows;
    }
    EXPECT_EQ(rows, m.nres()) << path;
  }
}
