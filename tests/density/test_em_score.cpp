// Model density and score: every density function and filter against an
// independent numpy implementation of the formulas, the occupancy marks, and
// the GAUSS map against gemmi's electron-density calculation.
#include <cmath>
#include <sstream>

#include "em_fixture.h"

using namespace trv::em;
using em_test::InDir;
using em_test::TestAtom;

namespace {

// The same value is written into some map points and used as the filter threshold, so the filters
// meet values exactly at the threshold.
constexpr double THRESHOLD = 0.5;

// A 10^3 map of mixed values, some exactly at the threshold.
void fill_main(int n) {
  // The state is fixed and advanced by a multiply-add step, so the map is the same on every run.
  // Bits 8–23 give 0..65535, which scales to values from -1.0 to 2.0.
  State& st = state();
  uint32_t x = 12345;
  for (size_t c = 0; c < st.main_map.size(); ++c) {
    x = x * 1103515245u + 12345u;
    st.main_map[c] = -1.0 + 3.0 * ((x >> 8) & 0xffff) / 65535.0;
    // Indices 3, 10, 17, … are set exactly to the threshold.
    if (c % 7 == 3) st.main_map[c] = THRESHOLD;
  }
  (void)n;
}

// p is passed to make_grid, and p and q both go to the scoring and conversion calls. function and
// filter are the numeric codes the oracle also receives.
struct ScoreCase {
  std::string name;
  float p, q;
  int function, filter;
  std::vector<TestAtom> atoms;
};

std::vector<ScoreCase> cases() {
  // Atoms of the p = 2 grid (points at 2..20 A), one just outside (index 0).
  const std::vector<TestAtom> atoms = {{6.3, 7.9, 8.4, 12.011, 2.0},  {9.1, 10.0, 5.2, 14.007, 1.85},
                                       {12.7, 4.4, 14.9, 15.999, 1.77}, {3.0, 18.9, 17.1, 32.06, 2.0},
                                       {7.0, 7.0, 7.0, 1.008, 0.2245}, {0.9, 9.0, 9.0, 12.011, 2.0},
                                       {6.0, 16.0, 10.0, 20.0, 0.0}};
  // Atoms on the finer grid of SPHERE at p = 0.5 (points at 0.5..5 A).
  const std::vector<TestAtom> fine = {{2.1, 2.6, 2.4, 12.011, 2.0}, {3.4, 1.2, 4.1, 14.007, 1.85}};
  std::vector<ScoreCase> out;
  // Index 0 is empty so each name lines up with its numeric function code 1..5.
  const char* functions[] = {"", "sphere", "gauss", "hybrid", "gauss_norm", "trace"};
  for (int f = 1; f <= 5; ++f) out.push_back({std::string(functions[f]) + "_none", 2.0f, 6.0f, f, 0, atoms});
  const char* filters[] = {"none", "threshold", "threshold2", "square"};
  for (int k = 1; k <= 3; ++k) out.push_back({std::string("gauss_") + filters[k], 2.0f, 6.0f, GAUSS, k, atoms});
  out.push_back({"trace_threshold2", 2.0f, 6.0f, TRACE, 2, atoms});
  out.push_back({"hybrid_square", 2.0f, 6.0f, HYBRID, 3, atoms});
  out.push_back({"sphere_fine", 0.5f, 2.0f, SPHERE, 0, fine});
  out.push_back({"gauss_norm_fine", 0.5f, 2.0f, GAUSS_NORM, 1, fine});
  return out;
}

}  // namespace

TEST(EmScore, HalfWidths) {
  // With step 2 and resolution 6 the half width is 2, per the note about nint(1.5).
  EXPECT_EQ(box_half_width(GAUSS, 2.0f, 6.0f, 64), 2);  // nint(1.5), halves away from zero
  EXPECT_EQ(box_half_width(SPHERE, 0.5f, 2.0f, 64), 4);
  EXPECT_EQ(box_half_width(GAUSS_NORM, 0.5f, 2.0f, 64), 2);
  EXPECT_EQ(box_half_width(TRACE, 1.0f, 10.0f, 64), 0);
  // A resolution far beyond the grid (1e30) or a tiny step: the box is the grid.
  EXPECT_EQ(box_half_width(GAUSS, 1.0f, 1e30f, 64), 64);
  EXPECT_EQ(box_half_width(SPHERE, 1e-30f, 2.0f, 64), 64);
}

TEST(EmScore, TableOfCasesEqualsNumpy) {
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "numpy not available";
  trv_test::fresh_status();
  InDir dir("score_cases");
  const int n = 10;
  em_test::make_grid(n, 2.0f);
  fill_main(n);
  std::ostringstream in;
  in.precision(17);
  in << "map " << n << "\n";
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) in << state().main_map[grid_pos(i, j, k, n)] << "\n";
  const auto all = cases();
  for (const ScoreCase& c : all) {
    in << "case " << c.name << " " << c.p << " " << c.q << " " << c.function << " " << c.filter << " " << THRESHOLD
       << "\natoms " << c.atoms.size() << "\n";
    for (const TestAtom& a : c.atoms) in << a.x << " " << a.y << " " << a.z << " " << a.mass << " " << a.radius << "\n";
  }
  trv_test::write_file("cases.txt", in.str());
  std::istringstream out(trv_test::run_capture("/usr/bin/python3 " + em_test::oracle() + " score cases.txt"));
  const std::vector<double> target = state().main_map;
  for (const ScoreCase& c : all) {
    std::string name, tag;
    double fast = 0, full = 0;
    // For each case the oracle returns its name, the mode-1 and mode-2 scores, the tag "map", then
    // n³ values of the expected model map.
    out >> name >> fast >> full >> tag;
    ASSERT_EQ(name, c.name);
    ASSERT_EQ(tag, "map");
    std::vector<double> expected(static_cast<size_t>(n) * n * n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k) out >> expected[grid_pos(i, j, k, n)];

    em_test::make_grid(n, c.p);
    // The map saved before the loop is put back after make_grid, so every case scores the same
    // target.
    state().main_map = target;
    state().filter_code = c.filter;
    state().filter_threshold = THRESHOLD;
    em_test::add_model(c.atoms);
    double s1 = -1, s2 = -1;
    std::string log = trv_test::logged([&] {
      ccf_pdb2map(1, s1, c.p, c.q, 1, c.function);
      ccf_pdb2map(1, s2, c.p, c.q, 2, c.function);
      convert2map(1, c.p, c.q, "xplor", c.function);
    });
    EXPECT_NEAR(s1, fast, 1e-9 * std::fabs(fast)) << c.name;
    EXPECT_NEAR(s2, full, 1e-9 * std::fabs(full)) << c.name;
    // A zero score would mean the atoms never reached the map, so the match would not test
    // anything.
    EXPECT_NE(fast, 0.0) << c.name;
    EXPECT_NE(log.find("CCF    > global score="), std::string::npos);
    double scale = 0;
    for (double v : expected) scale = std::max(scale, std::fabs(v));
    // The map tolerance is relative to the largest expected magnitude, because single points can
    // be near zero.
    for (size_t v = 0; v < expected.size(); ++v)
      ASSERT_NEAR(state().model_map[v], expected[v], 1e-9 * scale) << c.name << " point " << v;
    if (c.function == TRACE) {
      EXPECT_EQ(s1, s2) << "the full TRACE score is the fast one: " << c.name;
    }
  }
}

TEST(EmScore, OccupancyMarksAndAtomsOutside) {
  trv_test::fresh_status();
  const int n = 5;
  em_test::make_grid(n, 1.0f);
  for (double& v : state().main_map) v = 1.0;
  // Nearest points (1, 1, 1), (5, 5, 5), and two outside (index 0 and n + 1).
  em_test::add_model({{1.4, 0.6, 1.0, 12, 2}, {5.4, 4.5, 5.0, 12, 2}, {0.4, 3, 3, 12, 2}, {5.5, 3, 3, 12, 2}});
  double score = -1;
  // Mode 3 marks occupied points and returns a score of 0.
  ccf_pdb2map(1, score, 1.0f, 2.0f, 3, GAUSS);
  EXPECT_EQ(score, 0.0);
  int marked = 0;
  for (int v : state().occupancy_mask) marked += v;
  EXPECT_EQ(marked, 2);
  EXPECT_EQ(state().occupancy_mask[grid_pos(1, 1, 1, n)], 1);
  EXPECT_EQ(state().occupancy_mask[grid_pos(5, 5, 5, n)], 1);  // 4.5 rounds away from zero
  ccf_pdb2map(1, score, 1.0f, 2.0f, 1, GAUSS);
  // Each of the two inside atoms contributes mass 12 times the map value 1.
  EXPECT_EQ(score, 24.0);  // two atoms inside, mass 12 each
  ccf_pdb2map(1, score, 1.0f, 2.0f, 4, GAUSS);
  EXPECT_EQ(score, 0.0);
  state().filter_code = -1;  // an unknown filter scores nothing
  ccf_pdb2map(1, score, 1.0f, 2.0f, 1, GAUSS);
  EXPECT_EQ(score, 0.0);
}

TEST(EmScore, MapWithoutSpreadIsWrittenAsZeros) {
  trv_test::fresh_status();
  em_test::make_grid(4, 1.0f);
  // With step 1, an atom at 40 is far beyond the 4-point grid, so nothing is spread and the map is
  // written as zeros.
  em_test::add_model({{40, 40, 40, 12, 2}});  // far outside the grid
  std::string log = trv_test::logged([] { convert2map(1, 1.0f, 2.0f, "xplor", GAUSS); });
  for (double v : state().model_map) ASSERT_EQ(v, 0.0);
  EXPECT_TRUE(trv_test::has_message(log, MSG_FLAT_MAP));
  // One atom with TRACE: mean 0 and unit deviation (n^3 - 1 divisor).
  em_test::make_grid(4, 1.0f);
  em_test::add_model({{2, 2, 2, 12, 2}});
  trv_test::logged([] { convert2map(1, 1.0f, 2.0f, "xplor", TRACE); });
  double sum = 0, ss = 0;
  for (double v : state().model_map) sum += v;
  for (double v : state().model_map) ss += v * v;
  EXPECT_NEAR(sum, 0.0, 1e-12);
  // 63 is 4³ - 1, the divisor for the unit deviation.
  EXPECT_NEAR(ss / 63.0, 1.0, 1e-12);
}

// The GAUSS map of a protein against gemmi's electron density blurred to the
// same width (B factors 0).
TEST(EmScore, GaussMapCorrelatesWithGemmi) {
  if (!trv_test::python_has("gemmi") || !trv_test::python_has("numpy")) GTEST_SKIP() << "gemmi or numpy missing";
  trv_test::fresh_status();
  InDir dir("score_gemmi");
  struct Protein {
    std::string name, file;
    int n;
    float p, q;
  };
  std::vector<Protein> proteins = {{"1UBQ", trv_test::pdb_data_file("1ubq.pdb"), 48, 1.0f, 6.0f}};
  const std::string ppg = "/usr/share/doc/t-coffee/examples/1PPG.pdb.gz";
  // 1PPG is added only when the example file is present on the system.
  if (trv_test::run_capture("test -f " + ppg + " && echo yes") == "yes\n") {
    trv_test::run_capture("gzip -dc " + ppg + " > 1ppg.pdb");
    proteins.push_back({"1PPG", dir.dir + "/1ppg.pdb", 40, 2.0f, 8.0f});
  }
  for (const Protein& pr : proteins) {
    em_test::make_grid(pr.n, pr.p);
    int largest = 0;
    const std::vector<std::string> files = {pr.file};
    trv_test::logged([&] { read_pdb(largest, 1, files); });
    Model& md = model(1);
    // The centre of mass to the grid centre; the moved atoms go to gemmi.
    const double half = 0.5 * (pr.n + 1) * pr.p;
    std::string text;
    for (int a = 0; a < md.atom_count; ++a) {
      for (int d = 0; d < 3; ++d) md.xyz[a][d] += half - md.centre[d];
      std::string rec = atom_record(1, a + 1, md.xyz[a][0], md.xyz[a][1], md.xyz[a][2]);
      text += rec + "\n";
    }
    md.work_xyz = md.xyz;
    trv_test::write_file("moved.pdb", text + "END\n");
    trv_test::logged([&] { convert2map(1, pr.p, pr.q, "xplor", GAUSS); });
    const std::string said =
        trv_test::run_capture("/usr/bin/python3 " + em_test::oracle() + " gemmi_map moved.pdb " +
                              std::to_string(pr.n) + " " + std::to_string(pr.p) + " " + std::to_string(pr.q) +
                              " gemmi.txt 2>&1");
    EXPECT_EQ(said, "") << pr.name;
    std::istringstream in(trv_test::read_file("gemmi.txt"));
    std::vector<double> g;
    double v;
    while (in >> v) g.push_back(v);
    ASSERT_EQ(g.size(), state().model_map.size()) << pr.name;
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    const double cnt = static_cast<double>(g.size());
    for (size_t c = 0; c < g.size(); ++c) {
      const double a = state().model_map[c], b = g[c];
      sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
    }
    // This is the Pearson correlation between the two maps, computed from the sums of values,
    // squares and products.
    const double r = (sab - sa * sb / cnt) / std::sqrt((saa - sa * sa / cnt) * (sbb - sb * sb / cnt));
    EXPECT_GE(r, 0.95) << pr.name;
    RecordProperty(pr.name + "_correlation", std::to_string(r));
    std::printf("%s: correlation with gemmi %.4f\n", pr.name.c_str(), r);
  }
}
