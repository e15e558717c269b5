// Cavities behind narrow gaps: bridges between facing surface bricks, the
// border lists, the clusters of cavity bricks against a plain pair-table
// reference, the ".cav" file, and hollow shells with and without a hole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/stats.h"
#include "structure/volume_cavity.h"
#include "test_support.h"
#include "volume_fixture.h"

using namespace trv;
using volume_test::Atoms;
using volume_test::shell;

namespace {

class Cavity : public ::testing::Test {
 protected:
  void SetUp() override { trv_test::fresh_status(); }
};

// Volumes start at -1, which value_after returns when the log lacks the label.
struct CavityRun {
  int status = 0;
  std::string log;
  float cavity = -1.0f, protein = -1.0f;
};

// Reads only the first number after the last occurrence of the label.
float value_after(const std::string& log, const std::string& label) {
  const size_t p = log.rfind(label);
  if (p == std::string::npos) return -1.0f;
  std::istringstream in(log.substr(p + label.size()));
  float v = -1.0f;
  in >> v;
  return v;
}

// Takes the options by value and overwrites the radius factor, units, file and option words on its
// copy, so a caller can reuse one CavityOptions across runs; as in volume(), each atom gets its
// own type and radius, and every atom is a " C  " of one residue, SHL numbered 1.
CavityRun run_cavity(const Atoms& a, CavityOptions opt, const std::string& options = "", const std::string& file = "") {
  std::vector<int> type(static_cast<size_t>(a.n()));
  for (int i = 0; i < a.n(); ++i) type[static_cast<size_t>(i)] = i + 1;
  opt.radii_factor = 1.0f;
  opt.log_unit = 6;
  opt.out_unit = 14;
  opt.out_file = file;
  opt.options = options;
  std::vector<std::string> atom_name(static_cast<size_t>(a.n()), " C  "), res_name(1, "SHL"), res_num(1, "    1");
  std::vector<int> res_of(static_cast<size_t>(a.n()), 1);
  // The last field is the residue count: one residue, to which res_of maps every atom.
  CavityRecords rec{res_num.data(), res_name.data(), atom_name.data(), res_of.data(), 1};
  CavityRun r;
  trv_test::capture_log();
  r.status = volume_cavity(opt, a.x.data(), a.y.data(), a.z.data(), a.n(), type.data(), a.r.data(), a.n(), rec);
  r.log = trv_test::take_log();
  // These labels are padded to a wider column than the ones volume() prints, so the search strings
  // differ from the other file's.
  r.cavity = value_after(r.log, "Cavity volume, std.err. [A^3]          : ");
  r.protein = value_after(r.log, "Protein volume, std.err. [A^3]         : ");
  return r;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A hand-made grid of 6 (empty) bricks with its side flags and border lists.
struct HandGrid {
  std::vector<int8_t> v;
  CavityWork w;
  HandGrid(int ni, int nj, int nk, int natm, float g, float probe) {
    // Every brick starts empty (6), every side flag at zero, and each atom's border list empty;
    // w.grid points into v's buffer, so v must keep its size for the grid to stay valid.
    v.assign(static_cast<size_t>(ni) * nj * nk, 6);
    w.grid = BrickGrid{ni, nj, nk, v.data()};
    w.g = g;
    w.probe = probe;
    w.natm = natm;
    w.side.assign(v.size(), 0);
    w.border.assign(static_cast<size_t>(natm), {});
    // Every atom a short- and long-range neighbour of every other.
    w.short_start.assign(static_cast<size_t>(natm) + 1, 0);
    // Each atom's run holds all natm atoms, itself included, and short_start[a] is where atom a's
    // run ends, so atom a reads short_list[(a-1)*natm, a*natm); with two atoms the list is {1, 2,
    // 1, 2} and the starts are {0, 2, 4}.
    for (int a = 1; a <= natm; ++a) {
      for (int b = 1; b <= natm; ++b) w.short_list.push_back(b);
      w.short_start[static_cast<size_t>(a)] = a * natm;
    }
    w.long_start = w.short_start;
    w.long_list = w.short_list;
  }
  // -1 marks an occupied brick; the tests below also look for -2, which bridging writes.
  void occupy(int i, int j, int k) { w.grid.at(i, j, k) = -1; }
  int8_t at(int i, int j, int k) const { return w.grid.at(i, j, k); }
};

// The clustering exactly as a pair table and a recursive collection would do
// it, for small K.
struct ReferenceClusters {
  // Each cluster's members, as indices into the cavity brick list, in the order in which the
  // collection reached them.
  std::vector<std::vector<int>> ball;
};

// Depth-first: scans every brick t in index order, takes each unvisited brick paired with s and
// recurses from it at once, so members come in scan order; the recursion can go as deep as the
// number of bricks, which keeps this to small K.
void reference_collect(int s, const std::vector<std::vector<char>>& pair, std::vector<char>& visited,
                       std::vector<int>& members) {
  for (size_t t = 0; t < pair.size(); ++t)
    if (!visited[t] && pair[t][static_cast<size_t>(s)]) {
      visited[t] = 1;
      members.push_back(static_cast<int>(t));
      reference_collect(static_cast<int>(t), pair, visited, members);
    }
}

// Builds the full n by n table of centre distances no greater than distance, then starts a
// collection at each brick in turn; a brick already taken by an earlier cluster yields an empty
// collection, which max(1, min_size) drops even when min_size is 0, and a cluster below the size
// is dropped with its bricks still marked visited.
ReferenceClusters reference_clusters(const std::vector<Brick>& cavity, float g, float distance, int min_size) {
  const size_t n = cavity.size();
  std::vector<std::vector<char>> pair(n, std::vector<char>(n, 0));
  for (size_t l = 0; l < n; ++l)
    for (size_t s = 0; s < n; ++s) {
      float ax, ay, az, bx, by, bz;
      brick_centre(cavity[l].i, cavity[l].j, cavity[l].k, g, ax, ay, az);
      brick_centre(cavity[s].i, cavity[s].j, cavity[s].k, g, bx, by, bz);
      pair[l][s] = point_distance(ax, ay, az, bx, by, bz) <= distance;
    }
  ReferenceClusters out;
  std::vector<char> visited(n, 0);
  for (size_t f = 0; f < n; ++f) {
    std::vector<int> members;
    reference_collect(static_cast<int>(f), pair, visited, members);
    if (static_cast<int>(members.size()) >= std::max(1, min_size)) out.ball.push_back(members);
  }
  return out;
}

}  // namespace

// Bricks A at x 4 and B at x 8 have centres 4 A apart, under 5 A, so the three bricks at 5 to 7
// are bridged; B at x 9 lies 5 A away and is not bridged; B at 5 touches A and leaves no gap; open
// far sides or a closed near side of B also prevent the bridge.
TEST_F(Cavity, FacingSurfaceBricksAreBridgedAcrossANarrowGap) {
  // Bricks of edge 1 A along a row: atom 1 owns the surface brick A at
  // (4,5,5), atom 2 the surface brick B further along x; a probe of radius
  // 2.5 A bridges gaps whose centres are closer than 5 A.
  struct Case {
    int b_at;          // x index of B
    bool close_far;    // bricks behind A and B occupied (each opens only toward the other)
    bool close_b_near; // the brick in front of B occupied too
    int bridged;       // bricks set to -2
  };
  for (const Case& c : {Case{8, true, false, 3}, Case{9, true, false, 0}, Case{8, false, false, 0},
                        Case{8, true, true, 0}, Case{5, true, false, 0}}) {
    HandGrid h(14, 9, 9, 2, 1.0f, 2.5f);
    const Brick a{4, 5, 5}, b{c.b_at, 5, 5};
    h.occupy(a.i, a.j, a.k);
    h.occupy(b.i, b.j, b.k);
    if (c.close_far) {
      h.occupy(a.i - 1, a.j, a.k);
      h.occupy(b.i + 1, b.j, b.k);
    }
    if (c.close_b_near) h.occupy(b.i - 1, b.j, b.k);
    // B is flagged and listed for atom 2 before the search starts from atom 1's brick A, so that
    // the search can find B in the border lists.
    brick_side_flags(h.w, b);
    push_border(h.w, 2, b);
    brick_side_flags(h.w, a);
    push_border(h.w, 1, a);
    webknot(h.w, 1, a);
    int excluded = 0;
    for (int i = 1; i <= 14; ++i) excluded += h.at(i, 5, 5) == -2;
    EXPECT_EQ(excluded, c.bridged) << "B at " << c.b_at << " far " << c.close_far << " near " << c.close_b_near;
    if (c.bridged > 0) {
      for (int i = a.i + 1; i < b.i; ++i) EXPECT_EQ(h.at(i, 5, 5), -2) << i;
    }
  }
}

TEST_F(Cavity, ShellGapTestBridgesOnlyAroundTheProbeDiameter) {
  // Shell form: bridged only when 2p - g < r < 2p + g.
  for (const auto& [b_at, bridged] : std::vector<std::pair<int, bool>>{{8, true}, {7, false}, {9, false}, {6, false}}) {
    HandGrid h(16, 9, 9, 2, 1.0f, 2.0f);  // 2p = 4: a distance of 4 passes, 2, 3 and 5 do not
    h.w.shell = true;
    const Brick a{4, 5, 5}, b{b_at, 5, 5};
    for (const Brick& x : {a, b, Brick{3, 5, 5}, Brick{b_at + 1, 5, 5}}) h.occupy(x.i, x.j, x.k);
    brick_side_flags(h.w, b);
    push_border(h.w, 2, b);
    brick_side_flags(h.w, a);
    webknot(h.w, 1, a);
    // Only the first gap brick, at x 5, is checked; with B at 6 it is the whole gap, at a distance
    // of 2.
    EXPECT_EQ(h.at(5, 5, 5) == -2, bridged) << b_at;
  }
}

TEST_F(Cavity, FillGapLineWalksTheLongestAxisOnly) {
  HandGrid h(12, 12, 12, 1, 1.0f, 1.4f);
  std::vector<Brick> bridge;
  // The span is 5 bricks along x and 2 along y; x, the longer axis, sets five steps, each giving
  // one brick, the last on the end brick itself.
  fill_gap_line(h.w, Brick{3, 3, 3}, Brick{8, 5, 3}, bridge);
  ASSERT_EQ(bridge.size(), 5u);  // t = 1..5 along x, the last at the end brick itself
  EXPECT_EQ(bridge.front(), (Brick{4, 3, 3}));
  EXPECT_EQ(bridge.back(), (Brick{8, 5, 3}));
  bridge.clear();
  fill_gap_line(h.w, Brick{3, 3, 3}, Brick{3, 3, 3}, bridge);
  EXPECT_TRUE(bridge.empty());
  fill_gap_line(h.w, Brick{1, 3, 3}, Brick{6, 3, 3}, bridge);  // outer layer: nothing
  EXPECT_TRUE(bridge.empty());
}

TEST_F(Cavity, BorderListsKeepABrickOnceAndGiveItToTheNearerAtom) {
  HandGrid h(10, 10, 10, 2, 1.0f, 1.4f);
  const float x[2] = {4.0f, 6.0f}, y[2] = {4.5f, 4.5f}, z[2] = {4.5f, 4.5f};
  h.w.x = x;
  h.w.y = y;
  h.w.z = z;
  const Brick b{6, 5, 5};  // centre (5.5, 4.5, 4.5): 1.5 A from atom 1, 0.5 A from atom 2
  h.occupy(b.i, b.j, b.k);
  brick_side_flags(h.w, b);
  push_border(h.w, 1, b);
  push_border(h.w, 2, b);  // atom 1 is a short-range neighbour: not listed again
  EXPECT_EQ(h.w.border[0].size(), 1u);
  EXPECT_TRUE(h.w.border[1].empty());
  // Long-range only: listed twice until the tidying gives it to atom 2.
  h.w.short_list = {1, 2};
  h.w.short_start = {0, 1, 2};
  push_border(h.w, 2, b);
  EXPECT_EQ(h.w.border[1].size(), 1u);
  // Tidying keeps the entry of the nearer atom: atom 2 at 0.5 A wins over atom 1 at 1.5 A.
  tidy_border_lists(h.w, 2);
  EXPECT_TRUE(h.w.border[0].empty());
  ASSERT_EQ(h.w.border[1].size(), 1u);
  // Buried: once every neighbour is closed the brick leaves the list.
  for (int s = 0; s < 6; ++s) {
    static constexpr int d[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    h.occupy(b.i + d[s][0], b.j + d[s][1], b.k + d[s][2]);
  }
  // With all six face neighbours closed the brick is buried; tidying drops it from the list and
  // leaves it occupied (-1).
  tidy_border_lists(h.w, 2);
  EXPECT_TRUE(h.w.border[1].empty());
  EXPECT_EQ(h.at(b.i, b.j, b.k), -1);
}

TEST_F(Cavity, RefreshingOnlyNearbyFlagsChangesNothing) {
  // The atom pass on the holed shell with every border flag refreshed in
  // the bridge search, and with only the nearby ones: same grid, flags and lists.
  const Atoms a = shell(true);
  std::vector<float> x = a.x, y = a.y, z = a.z;
  // The shell is moved by -5 A on each axis before it is laid on the grid of 50 bricks of edge 0.7
  // A per axis.
  for (auto* c : {&x, &y, &z})
    for (float& v : *c) v -= 5.0f;
  std::vector<std::vector<int8_t>> grids;
  std::vector<std::vector<uint8_t>> flags;
  std::vector<size_t> listed;
  // The same pass runs twice on identical input, first refreshing every border flag and then only
  // the nearby ones; the grids, flags and totals of listed bricks must match.
  for (bool lazy : {false, true}) {
    CavityWork w;
    w.g = 0.7f;
    w.probe = 1.6f;
    w.natm = a.n();
    w.x = x.data();
    w.y = y.data();
    w.z = z.data();
    cavity_neighbour_lists(w, 4.0f, 6.0f);
    w.lazy_flags = lazy;
    std::vector<int8_t> v(static_cast<size_t>(50 * 50 * 50));
    w.grid = BrickGrid{50, 50, 50, v.data()};
    reset_cavity_trial(w);
    mark_cavity_bricks(w, a.r.data());
    grids.push_back(v);
    flags.push_back(w.side);
    size_t n = 0;
    for (const auto& l : w.border) n += l.size();
    listed.push_back(n);
  }
  EXPECT_EQ(grids[0], grids[1]);
  EXPECT_EQ(flags[0], flags[1]);
  EXPECT_EQ(listed[0], listed[1]);
  // At least one bridged (-2) brick must appear, so the comparison covers bridging and not just
  // plain marking.
  EXPECT_GT(std::count(grids[0].begin(), grids[0].end(), int8_t{-2}), 0);
}

TEST_F(Cavity, ClustersFollowThePairTableOrder) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coin(0, 99);
  std::vector<int8_t> v(static_cast<size_t>(14 * 14 * 14), -1);
  BrickGrid grid{14, 14, 14, v.data()};
  // With seed 7 about 12 % of the interior bricks become cavity (6), while the outer layer at
  // index 1 stays occupied.
  for (int i = 2; i <= 13; ++i)
    for (int j = 2; j <= 13; ++j)
      for (int k = 2; k <= 13; ++k)
        if (coin(rng) < 12) grid.at(i, j, k) = 6;
  for (const auto& [distance, min_size] : std::vector<std::pair<float, int>>{{1.0f, 1}, {1.5f, 2}, {2.2f, 5}}) {
    CavityClusters ours;
    cluster_cavity_bricks(grid, 1.0f, distance, min_size, ours);
    // The reference clusters ours.cavity, so both work on the same brick order and must agree on
    // the cluster lists, member order included; clustered must equal the total membership.
    const ReferenceClusters ref = reference_clusters(ours.cavity, 1.0f, distance, min_size);
    EXPECT_EQ(ours.ball, ref.ball) << distance;
    int64_t members = 0;
    for (const auto& b : ours.ball) members += static_cast<int64_t>(b.size());
    EXPECT_EQ(ours.clustered, members);
  }
}

TEST_F(Cavity, WaterPositionsAndClusterEdges) {
  // A 3 x 3 x 3 block of cavity bricks and one lone cavity brick.
  std::vector<int8_t> v(static_cast<size_t>(12 * 12 * 12), -1);
  BrickGrid grid{12, 12, 12, v.data()};
  for (int i = 3; i <= 5; ++i)
    for (int j = 3; j <= 5; ++j)
      for (int k = 3; k <= 5; ++k) grid.at(i, j, k) = 6;
  grid.at(9, 9, 9) = 6;
  struct Case {
    float distance;
    int min_size;
    size_t clusters;
    int64_t waters;
  };
  // Distance 1.0 (a = 1): only the block's centre has six fellow members at
  // one brick, the faces' centres five: 1 + 6 waters; the lone brick none.
  // Distance below half a brick (a = 0): every member is a water position,
  // and no brick links to another.  A size above the bricks: no cluster.
  for (const Case& c : {Case{1.0f, 1, 2, 7}, Case{0.4f, 1, 28, 28}, Case{1.0f, 29, 0, 0}}) {
    CavityClusters out;
    cluster_cavity_bricks(grid, 1.0f, c.distance, c.min_size, out);
    EXPECT_EQ(out.ball.size(), c.clusters) << c.distance << " " << c.min_size;
    EXPECT_EQ(out.waters, c.waters) << c.distance << " " << c.min_size;
  }
  // A grid without cavity bricks gives empty brick and cluster lists.
  std::vector<int8_t> none(64, -1);
  CavityClusters empty;
  cluster_cavity_bricks(BrickGrid{4, 4, 4, none.data()}, 1.0f, 1.0f, 1, empty);
  EXPECT_TRUE(empty.cavity.empty());
  EXPECT_TRUE(empty.ball.empty());
}

TEST_F(Cavity, ClosedShellHoldsOneCentredCluster) {
  const std::string dir = trv_test::temp_dir("cavity_shell");
  CavityOptions opt;
  opt.grid_unit = 0.5f;
  opt.nsteps = 1;
  // One step is one trial and so one MODEL; INNER-CAVITY writes the cluster members as ATOM
  // records of chain J, with the cluster in the residue number (columns 23-26) and the coordinates
  // in columns 31-54.
  const CavityRun closed = run_cavity(shell(false), opt, "INNER-CAVITY", dir + "/shell.cav");
  ASSERT_EQ(closed.status, 0) << closed.log;
  // The first trial's block: the largest cluster's members.
  const std::vector<std::string> lines = lines_of(trv_test::read_file(dir + "/shell.cav"));
  std::map<int, std::vector<std::array<double, 3>>> members;
  int models = 0;
  for (const std::string& l : lines) {
    if (l.rfind("MODEL", 0) == 0) ++models;
    if (models == 1 && l.size() >= 54 && l.rfind("ATOM", 0) == 0 && l[21] == 'J')
      members[std::stoi(l.substr(22, 4))].push_back(
          {std::stod(l.substr(30, 8)), std::stod(l.substr(38, 8)), std::stod(l.substr(46, 8))});
  }
  EXPECT_EQ(models, 1);
  ASSERT_FALSE(members.empty());
  const auto& largest =
      std::max_element(members.begin(), members.end(),
                       [](const auto& p, const auto& q) { return p.second.size() < q.second.size(); })
          ->second;
  double c[3] = {0, 0, 0};
  for (const auto& m : largest)
    for (int d = 0; d < 3; ++d) c[d] += m[static_cast<size_t>(d)] / static_cast<double>(largest.size());
  // The largest cluster must sit at the shell's centre, within 0.5 A of 20 on each axis.
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(c[d], 20.0, 0.5) << d;
  // A brick of edge 0.5 A holds 0.125 A^3, so 4000 members make 500 A^3; this must lie between 85
  // % and 101 % of the oracle's cavity.
  const double volume = static_cast<double>(largest.size()) * 0.125;
  if (trv_test::python_has("numpy")) {
    std::ofstream out(dir + "/shell.xyzr");
    const Atoms a = shell(false);
    for (int i = 0; i < a.n(); ++i)
      out << a.x[static_cast<size_t>(i)] - 20.0f << ' ' << a.y[static_cast<size_t>(i)] - 20.0f << ' '
          << a.z[static_cast<size_t>(i)] - 20.0f << ' ' << a.r[static_cast<size_t>(i)] << '\n';
    out.close();
    const std::string script = std::string(TRV_SOURCE_DIR) + "/tests/structure/volume_oracle.py";
    const double expected =
        std::stod(trv_test::run_capture("/usr/bin/python3 " + script + " cavity " + dir + "/shell.xyzr 0.2 12"));
    EXPECT_GE(volume, 0.85 * expected) << expected;
    EXPECT_LE(volume, 1.01 * expected) << expected;
  } else {
    EXPECT_GT(volume, 3500.0);
  }
}

TEST_F(Cavity, AGapNarrowerThanTheProbeKeepsTheCavity) {
  CavityOptions opt;
  opt.grid_unit = 0.5f;
  opt.nsteps = 1;
  const CavityRun closed = run_cavity(shell(false), opt);
  // opt is changed in place between runs: the closed shell uses the defaults, and the holed shell
  // uses cutoffs of 10 A with a probe of 3.0 A and then of 1.4 A.
  opt.short_cutoff = 10.0f;
  opt.long_cutoff = 10.0f;
  opt.probe_radius = 3.0f;
  const CavityRun big = run_cavity(shell(true), opt);
  opt.probe_radius = 1.4f;
  const CavityRun small = run_cavity(shell(true), opt);
  ASSERT_GT(closed.cavity, 3000.0f);
  // The large probe cannot pass the hole, so bridging keeps at least 70 % of the closed cavity;
  // the small probe passes, and less than 10 % remains.
  EXPECT_GE(big.cavity, 0.7f * closed.cavity);
  EXPECT_LT(small.cavity, 0.1f * closed.cavity);
}

TEST_F(Cavity, CavityFileHoldsEveryTrialInTheModelsFrame) {
  const std::string dir = trv_test::temp_dir("cavity_file");
  Atoms a;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      a.x.push_back(1.5f * static_cast<float>(i) - 3.2f);
      a.y.push_back(1.5f * static_cast<float>(j) + 7.1f);
      a.z.push_back(0.3f * static_cast<float>(i * j));
      a.r.push_back(1.6f);
    }
  CavityOptions opt;
  opt.grid_unit = 0.5f;
  opt.nsteps = 2;
  // A 5 by 5 sheet of 25 atoms and two steps give 8 trials, two cubed; each trial adds one MODEL,
  // one cross-section and 22 REMARK lines.
  const CavityRun r = run_cavity(a, opt, "SURF INNER-CAVITY CROSS-SECTIONS", dir + "/f.cav");
  ASSERT_EQ(r.status, 0) << r.log;
  const std::vector<std::string> lines = lines_of(trv_test::read_file(dir + "/f.cav"));
  int models = 0, remarks = 0, sections = 0, srf_first = 0;
  std::vector<int> atoms_per_model;
  for (const std::string& l : lines) {
    if (l.rfind("New cross-section:", 0) == 0) ++sections;
    if (l.rfind("MODEL    ", 0) == 0) {
      ++models;
      atoms_per_model.push_back(0);
      EXPECT_EQ(l, "MODEL             8");
    }
    if (l.rfind("REMARK: volume_c__> ", 0) == 0) ++remarks;
    // Input atoms are written as chain P records of residue SHL at their own coordinates; the 6e-4
    // tolerance covers rounding in the 8-wide coordinate columns.
    if (l.rfind("ATOM", 0) == 0 && l[21] == 'P') {
      const int serial = std::stoi(l.substr(6, 5));
      ASSERT_GE(serial, 1);
      ASSERT_LE(serial, a.n());
      const size_t s = static_cast<size_t>(serial - 1);
      EXPECT_NEAR(std::stod(l.substr(30, 8)), a.x[s], 6e-4);
      EXPECT_NEAR(std::stod(l.substr(38, 8)), a.y[s], 6e-4);
      EXPECT_NEAR(std::stod(l.substr(46, 8)), a.z[s], 6e-4);
      EXPECT_EQ(l.substr(17, 3), "SHL");
      ++atoms_per_model.back();
    }
    if (l.rfind("ATOM", 0) == 0 && l.substr(17, 3) == "SRF" && std::stoi(l.substr(6, 5)) == 1) ++srf_first;
  }
  EXPECT_EQ(models, 8);
  EXPECT_EQ(sections, 8);
  EXPECT_EQ(remarks, 8 * 22);
  EXPECT_EQ(srf_first, 8);  // serials start again in every trial
  for (int n : atoms_per_model) EXPECT_EQ(n, a.n());
  // Without option words no file and no clusters.
  const CavityRun quiet = run_cavity(a, opt, "", dir + "/none.cav");
  EXPECT_FALSE(std::ifstream(dir + "/none.cav").good());
  EXPECT_NE(quiet.log.find("Clustered Cavity volume, std.err. [A^3]:     0.0000    0.0000"), std::string::npos);
}

TEST_F(Cavity, BadSettingsComputeNothing) {
  Atoms a;
  a.x = {0.0f};
  a.y = {0.0f};
  a.z = {0.0f};
  a.r = {1.5f};
  struct Case {
    float g;
    int steps;
    int message;
  };
  // Zero steps and a negative grid unit fail with status 1 and message 940 before any volume_c__>
  // line is logged.
  for (const Case& c : {Case{0.5f, 0, 940}, Case{-0.5f, 1, 940}}) {
    CavityOptions opt;
    opt.grid_unit = c.g;
    opt.nsteps = c.steps;
    const CavityRun r = run_cavity(a, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(trv_test::has_message(r.log, c.message)) << r.log;
    EXPECT_EQ(r.log.find("volume_c__>"), std::string::npos);
  }
  CavityOptions opt;
  // A call with no atoms reports message 450.
  EXPECT_TRUE(trv_test::has_message(run_cavity(Atoms{}, opt).log, 450));
  Atoms unplaced = a;
  unplaced.x.push_back(-999.0f);
  unplaced.y.push_back(0.0f);
  unplaced.z.push_back(0.0f);
  unplaced.r.push_back(1.5f);
  // The atom at x = -999 raises message 941 without failing the run, and the protein volume equals
  // that of the single placed atom, so it adds nothing.
  const CavityRun r = run_cavity(unplaced, opt);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(trv_test::has_message(r.log, 941));
  EXPECT_EQ(r.protein, run_cavity(a, opt).protein);
  EXPECT_GT(r.protein, 0.0f);
}

namespace {

// Turns and shifts atoms by a random rotation (unit quaternion) and a random
// translation of up to 30 A.
Atoms moved(const Atoms& a, std::mt19937& rng) {
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> shift(-30.0, 30.0);
  double q[4];
  double len = 0;
  // Four normal samples scaled to unit length give a unit quaternion, which the matrix below turns
  // into the rotation.
  for (double& c : q) {
    c = normal(rng);
    len += c * c;
  }
  for (double& c : q) c /= std::sqrt(len);
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  // The shift on each axis is drawn uniformly from [-30, 30).
  const double t[3] = {shift(rng), shift(rng), shift(rng)};
  Atoms b = a;
  for (size_t i = 0; i < a.x.size(); ++i) {
    const double p[3] = {a.x[i], a.y[i], a.z[i]};
    double out[3];
    for (int d = 0; d < 3; ++d) out[d] = r[d][0] * p[0] + r[d][1] * p[1] + r[d][2] * p[2] + t[d];
    b.x[i] = static_cast<float>(out[0]);
    b.y[i] = static_cast<float>(out[1]);
    b.z[i] = static_cast<float>(out[2]);
  }
  return b;
}

}  // namespace

TEST_F(Cavity, VolumesDoNotDependOnWhereTheMoleculeSits) {
  std::mt19937 rng(2024);
  const Atoms closed = shell(false);
  // With orient off and on, three random placements must reproduce the unmoved cavity within 2 %
  // and the protein volume within 0.2 %.
  for (bool orient : {false, true}) {
    CavityOptions opt;
    opt.grid_unit = 0.5f;
    opt.nsteps = 1;
    opt.orient = orient;
    const CavityRun still = run_cavity(closed, opt);
    ASSERT_GT(still.cavity, 3000.0f);
    for (int turn = 0; turn < 3; ++turn) {
      const CavityRun r = run_cavity(moved(closed, rng), opt);
      EXPECT_NEAR(r.cavity, still.cavity, 0.02f * still.cavity) << "orient " << orient << " turn " << turn;
      EXPECT_NEAR(r.protein, still.protein, 0.002f * still.protein) << "orient " << orient << " turn " << turn;
    }
  }
}
