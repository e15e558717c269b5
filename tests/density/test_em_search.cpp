// Rotational and translational search, Monte Carlo acceptance, the solution
// list, file names.
#include <cmath>

#include "em_fixture.h"

using namespace trv::em;
using em_test::InDir;

namespace {

// A small L-shaped model about (10, 10, 10) on a 20^3 grid of step 1.
void small_model() {
  em_test::make_grid(20, 1.0f);
  em_test::add_model({{10, 10, 10, 12.011, 2}, {12, 10, 10, 14.007, 1.85}, {10, 13, 10, 15.999, 1.77},
                      {10, 10, 11, 12.011, 2}, {8, 9, 10, 32.06, 2}});
  em_test::make_store(3);
}

float to_rad(float degrees) { return degrees * 3.1415927f * 0.0055555557f; }

}  // namespace

TEST(EmSearch, EulerMatrixIsTheZxzConvention) {
  double a[3][3];
  euler_matrix(M_PI / 2, 0, 0, a);  // Rz(phi): (x, y, z) -> (y, -x, z)
  EXPECT_NEAR(a[0][1], 1.0, 1e-15);
  EXPECT_NEAR(a[1][0], -1.0, 1e-15);
  EXPECT_NEAR(a[2][2], 1.0, 1e-15);
  euler_matrix(0.3, 1.1, -0.7, a);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += a[r][k] * a[c][k];
      EXPECT_NEAR(dot, r == c ? 1.0 : 0.0, 1e-14);
    }
}

TEST(EmSearch, RotationTurnsAboutTheCentreOfMass) {
  trv_test::fresh_status();
  small_model();
  double sx, sy, sz;
  rotate_about_centre(1, 0, 0, 0, sx, sy, sz);
  EXPECT_EQ(model(1).work_xyz, model(1).xyz);
  rotate_about_centre(1, 0.4, 2.0, 1.3, sx, sy, sz);
  centre_of_mass_work(1);
  Vec3 c = model(1).centre;
  centre_of_mass(1);
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(c[d], model(1).centre[d], 1e-12);
  // Distances between atoms are kept.
  const auto& w = model(1).work_xyz;
  const auto& x = model(1).xyz;
  auto dist = [](const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  };
  EXPECT_NEAR(dist(w[1], w[4]), dist(x[1], x[4]), 1e-12);
}

// The mended angle grid: round 1 covers phi and psi once and teta over
// [0, pi]; later rounds c + k s for |k s| <= R.
TEST(EmSearch, RoundsOfThirtyDegreesAndOfATenthOfADegree) {
  trv_test::fresh_status();
  small_model();
  for (double& v : state().main_map) v = 1.0;  // every orientation scores alike: the first one stays
  int flag = 1;
  double score = 0;
  std::string log = trv_test::logged([&] { pdb2map(1.0f, to_rad(30), "dock.log", 1, 4.0f, score, flag, GAUSS); });
  EXPECT_EQ(state().round_orientations, (std::vector<long>{1008, 343, 125, 27}));
  EXPECT_EQ(state().best.phi, 0.0);  // identity first
  EXPECT_EQ(state().best.teta, 0.0);
  EXPECT_EQ(state().best.psi, 0.0);
  EXPECT_NE(log.find("rotate > Summary of search round 1 - increase in the score"), std::string::npos);
  EXPECT_NE(log.find("rotate > phi=  0.0->360.0  teta=  0.0->180.0  psi=  0.0->360.0"), std::string::npos) << log;
  EXPECT_NE(log.find("rotate > Step size: 30.00"), std::string::npos);
  EXPECT_NE(log.find("rotate > Search round 2 - no increase in the score"), std::string::npos);
  EXPECT_NE(log.find("rotate > " + std::string(62, '-')), std::string::npos);
  EXPECT_GT(score, 0.0);
  EXPECT_EQ(model(1).best_xyz, model(1).orient_xyz);

  // Ten degrees: 36 x 19 x 36, then 21 and 13 values per angle (the next step
  // would be 0.08 degrees).
  small_model();
  for (double& v : state().main_map) v = 1.0;
  trv_test::logged([&] { pdb2map(1.0f, to_rad(10), "dock.log", 1, 4.0f, score, flag, GAUSS); });
  EXPECT_EQ(state().round_orientations, (std::vector<long>{36 * 19 * 36, 21 * 21 * 21, 13 * 13 * 13}));

  // A tenth of a degree: no round; the unrotated placement is scored.
  small_model();
  for (double& v : state().main_map) v = 1.0;
  log = trv_test::logged([&] { pdb2map(1.0f, to_rad(0.1f), "dock.log", 1, 4.0f, score, flag, GAUSS); });
  EXPECT_TRUE(state().round_orientations.empty());
  EXPECT_EQ(model(1).orient_xyz, model(1).xyz);
  double start = 0;
  model(1).work_xyz = model(1).xyz;
  trv_test::logged([&] { ccf_pdb2map(1, start, 1.0f, 4.0f, 2, GAUSS); });
  EXPECT_EQ(score, start);
}

TEST(EmSearch, SolutionListInsertion) {
  trv_test::fresh_status();
  small_model();
  State& st = state();
  st.solution_scores[score_pos(1, 1)] = 1.0;  // s0 in slot 1
  st.solution_ranks[score_pos(1, 1)] = 1;
  int flag = 1;
  const double s[] = {2.0, 3.0, 4.0};
  for (int i = 0; i < 3; ++i) {
    for (auto& w : model(1).work_xyz) w[0] = s[i];  // marks the slot's coordinates
    store_solution(1, s[i], 1, flag);
  }
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(st.solution_scores[score_pos(1, 1)], 4.0);
  EXPECT_EQ(st.solution_scores[score_pos(1, 2)], 3.0);
  EXPECT_EQ(st.solution_scores[score_pos(1, 3)], 2.0);
  EXPECT_EQ(st.solution_ranks[score_pos(1, 1)], 1);
  EXPECT_EQ(st.solution_ranks[score_pos(1, 2)], 3);
  EXPECT_EQ(st.solution_ranks[score_pos(1, 3)], 2);
  EXPECT_EQ(st.solution_x[solution_atom_pos(1, 1, 1)], 4.0f);  // s3 reused slot 1
  EXPECT_EQ(st.solution_x[solution_atom_pos(1, 2, 1)], 2.0f);
  // A score between ranks 1 and 2 goes to rank 2 and reuses the slot of rank 3.
  store_solution(1, 3.5, 2, flag);
  EXPECT_EQ(st.solution_ranks[score_pos(1, 2)], 2);
  EXPECT_EQ(st.solution_ranks[score_pos(1, 3)], 3);
  EXPECT_EQ(st.solution_scores[score_pos(1, 2)], 3.5);
}

// Metropolis decisions with scripted draws.
TEST(EmSearch, MetropolisAcceptance) {
  trv_test::fresh_status();
  small_model();
  State& st = state();
  st.mc_temperature = 2.0;
  const double kt = static_cast<double>(1.9865f) * 2.0;
  struct Case {
    double s, b;
    float u;
    bool accepted;
    bool draws;
  };
  const Case cases[] = {
      {5.0, 4.0, 0.0f, true, false},             // higher: no draw
      {4.0, 4.0, 0.999f, true, true},            // equal: P = 1 beats every u
      {4.0 - kt, 4.0, 0.367f, true, true},       // P = 1/e = 0.3679
      {4.0 - kt, 4.0, 0.368f, false, true},
      {4.0 - 100 * kt, 4.0, 0.0001f, false, true},
  };
  for (const Case& c : cases) {
    st.scripted = {c.u};
    st.scripted_pos = 0;
    for (auto& v : model(1).orient_xyz) v = {1, 2, 3};
    for (auto& v : model(1).best_xyz) v = {0, 0, 0};
    double b = c.b;
    std::string log = trv_test::logged([&] { montecarlomin(c.s, 1, 1, b, 1, -1, 1); });
    EXPECT_EQ(b, c.accepted ? c.s : c.b) << c.s;
    EXPECT_EQ(model(1).best_xyz[0], (c.accepted ? Vec3{1, 2, 3} : Vec3{0, 0, 0})) << c.s;
    EXPECT_EQ(st.scripted_pos, c.draws ? 1u : 0u) << c.s;
    EXPECT_EQ(log.find("MC_min > step no.") != std::string::npos, c.draws);
    if (c.draws && c.accepted) {
      EXPECT_NE(log.find("(Monte Carlo)\nMC_min > " + std::string(40, '=')), std::string::npos);
    }
    if (!c.draws) {
      EXPECT_NE(log.find("MC_min > " + std::string(65, '-')), std::string::npos);
    }
    if (!c.accepted) {
      EXPECT_NE(log.find("MC_min > no increase in the score"), std::string::npos);
    }
    EXPECT_NE(log.find("MC_min > T =     2.0"), std::string::npos) << log;
  }
  EXPECT_EQ(st.temperature, 2.0);
}

// Random moves are one voxel along each axis, -1 or +1 with equal odds; the
// exhaustive round tries the 26 neighbours in order.
TEST(EmSearch, TranslationMoves) {
  trv_test::fresh_status();
  InDir dir("search_moves");
  small_model();
  State& st = state();
  for (double& v : st.main_map) v = 0.1;
  st.mc_temperature = 1.0;
  trv_test::write_file("dock.log", "");
  st.scripted = {0.49f, 0.5f, 0.01f};
  st.scripted_pos = 0;
  st.solution_scores[score_pos(1, 1)] = 1.0e9;  // nothing beats it: the move is tried and judged
  st.solution_ranks[score_pos(1, 1)] = 1;
  model(1).round_xyz = model(1).xyz;
  double score = 0, current = 0;
  int flag = 1;
  std::string log =
      trv_test::logged([&] { translate(1.0f, to_rad(60), "dock.log", 4.0f, score, 1, 1, 1, current, flag, GAUSS); });
  EXPECT_NE(log.find("TranRot> The translation vector in voxel units (x, y, z):   -1.0     1.0    -1.0"),
            std::string::npos)
      << log;
  // Rejected (the draws beyond the script come from the generator): back at the start.
  EXPECT_EQ(model(1).xyz, model(1).round_xyz);

  st.scripted.clear();
  log = trv_test::logged([&] { translate(1.0f, to_rad(60), "dock.log", 4.0f, score, 1, 2, 2, current, flag, GAUSS); });
  std::vector<std::string> moves;
  for (const std::string& line : trv_test::lines_of(log))
    if (line.rfind("TranRot> The translation vector in voxel units", 0) == 0) moves.push_back(line.substr(57));
  ASSERT_EQ(moves.size(), 26u);
  EXPECT_EQ(moves[0], "   -1.0    -1.0    -1.0");
  EXPECT_EQ(moves[1], "   -1.0    -1.0     0.0");
  EXPECT_EQ(moves[12], "    0.0     0.0    -1.0");
  EXPECT_EQ(moves[13], "    0.0     0.0     1.0");  // (0, 0, 0) skipped
  EXPECT_EQ(moves[25], "    1.0     1.0     1.0");
  const std::string dock = trv_test::read_file("dock.log");
  EXPECT_NE(dock.find("TranRot> Local exhaustive optimization for minimization step no.   2"), std::string::npos);
  EXPECT_NE(dock.find("TranRot> " + std::string(63, '-')), std::string::npos);
}

TEST(EmSearch, FileNamesGetTheDigitsTheyNeed) {
  EXPECT_EQ(solution_file_name(2, 10, 3), "best_prot2_10_3.pdb");
  EXPECT_EQ(solution_file_name(12, 1, 100), "best_prot12_1_100.pdb");
  EXPECT_EQ(score_file_name(1), "bestCC_prot1");
  EXPECT_EQ(score_file_name(12), "bestCC_prot12");
  EXPECT_EQ(start_file_name(7), "first_7.pdb");
  EXPECT_EQ(start_file_name(100), "first_100.pdb");
}

TEST(EmSearch, UncalledHelpers) {
  trv_test::fresh_status();
  small_model();
  em_test::add_model({{10, 10, 10, 12, 2, " CA "}, {11, 11, 11, 12, 2, " CB "}});
  em_test::add_model({{10, 10, 13, 12, 2, " CA "}, {50, 50, 50, 12, 2, " CB "}});
  float rms = 0;
  ca_rms_deviation(2, 3, rms);
  EXPECT_FLOAT_EQ(rms, 3.0f);
  ca_rms_deviation(2, 3, rms);  // no sums kept between calls
  EXPECT_FLOAT_EQ(rms, 3.0f);
  em_test::add_model({{1, 1, 1, 12, 2, " CB "}});
  ca_rms_deviation(4, 3, rms);
  EXPECT_EQ(rms, -999.0f);
  double ox = 5, oy = 0, oz = -100;
  fit_box_origin(1, ox, oy, oz, 1.0f);  // box 8..12 (x), 9..13 (y), 10..11 (z); edge 20
  EXPECT_EQ(ox, 5.0);
  EXPECT_EQ(oy, 0.0);
  EXPECT_EQ(oz, 11.0 - 20.0);
  float v[3];
  state().scripted = {0.25f, 0.5f, 1.0f};
  state().scripted_pos = 0;
  random_direction(v);
  EXPECT_NEAR(v[0], -1.0f, 1e-6);
  EXPECT_NEAR(v[1], 0.0f, 1e-6);
  EXPECT_NEAR(v[2], 0.0f, 1e-6);
}
