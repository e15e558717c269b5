// Recovery of a known placement: gemmi computes the map of ubiquitin placed
// off centre; the model, turned by a uniform random rotation about its centre
// of mass and moved by a whole number of voxels, is fitted back into it.
//
// The full acceptance run (three seeds, 10-degree steps, four exhaustive
// rounds) takes minutes: its tests are DISABLED_ here and run through the CTest
// entry "density_recovery_full" (label "long"), which CI does not run.
#include <chrono>
#include <sstream>

#include "density/emfit_driver.h"
#include "em_fixture.h"

using namespace trv::em;
using em_test::InDir;

namespace {

struct Recovery {
  double rmsd;
  double score;       // full score of the rank-1 solution
  double true_score;  // full score of the true placement
  double seconds;
};

std::vector<Vec3> read_xyz(const std::string& file) {
  std::vector<Vec3> out;
  for (const std::string& line : trv_test::lines_of(trv_test::read_file(file)))
    if (line.rfind("ATOM", 0) == 0)
      out.push_back({std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8))});
  return out;
}

// `start` holds the extra arguments of the oracle's set-up (rotation, shift).
Recovery recover(int seed, int rounds, float step_degrees, const std::string& search, const std::string& start = "") {
  InDir dir("recovery_" + std::to_string(seed) + "_" + std::to_string(rounds) + "_" + search);
  const std::string pdb = trv_test::pdb_data_file("1ubq.pdb");
  const std::string said =
      trv_test::run_capture("/usr/bin/python3 " + em_test::oracle() + " make_target " + pdb + " 56 1 6 " +
                            std::to_string(seed) + " target.xplor true.pdb start.pdb " + start + " 2>&1");
  EXPECT_EQ(said, "");
  FitSettings s;
  s.map_file = "target.xplor";
  s.grid_size = 56;
  s.model_count = 1;
  s.region = "SPECIFIC";
  s.search = search;
  s.rounds = rounds;
  s.grid_step = 1.0f;
  s.resolution = 6.0f;
  s.angular_step = step_degrees;
  s.temperature = 1.0f;
  s.solutions_kept = 3;
  s.docking_log = "dock.log";
  s.model_files = {"start.pdb"};
  s.density_function = "GAUSS";
  s.seed = seed;
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  std::string log = trv_test::logged([&] { status = em_test::ended_status([&] { run_fit(s); }); });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(status, -1) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
  Recovery r{};
  r.seconds = seconds;
  const std::string rms =
      trv_test::run_capture("/usr/bin/python3 " + em_test::oracle() + " rmsd best_prot1_1_1.pdb true.pdb 2>&1");
  r.rmsd = std::stod(rms);
  // Scores of the rank-1 solution and of the true placement.
  Model& md = model(1);
  const std::vector<Vec3> best = read_xyz("best_prot1_1_1.pdb"), truth = read_xyz("true.pdb");
  EXPECT_EQ(static_cast<int>(truth.size()), md.atom_count);
  md.work_xyz = best;
  trv_test::logged([&] { ccf_pdb2map(1, r.score, 1.0f, 6.0f, 2, GAUSS); });
  md.work_xyz = truth;
  trv_test::logged([&] { ccf_pdb2map(1, r.true_score, 1.0f, 6.0f, 2, GAUSS); });
  std::printf("seed %d: rank-1 RMSD %.3f A, score ratio %.4f, %.1f s\n", seed, r.rmsd, r.score / r.true_score,
              seconds);
  return r;
}

}  // namespace

// The CI cases, each a part of the full run: a random rotation found back by
// one rotational search in place at 10-degree steps; a shift of one voxel on
// each axis found back by one exhaustive translation round (30-degree steps).
TEST(EmRecovery, RotationOnly) {
  if (!trv_test::python_has("gemmi") || !trv_test::python_has("numpy")) GTEST_SKIP() << "gemmi or numpy missing";
  trv_test::fresh_status();
  const Recovery r = recover(3, 1, 10.0f, "NONE", "1 0,0,0");
  EXPECT_LE(r.rmsd, 1.0);
  EXPECT_GE(r.score, 0.98 * r.true_score);
}

TEST(EmRecovery, ShiftOnly) {
  if (!trv_test::python_has("gemmi") || !trv_test::python_has("numpy")) GTEST_SKIP() << "gemmi or numpy missing";
  trv_test::fresh_status();
  const Recovery r = recover(3, 1, 30.0f, "EXHAUSTIVE", "0 1,-1,1");
  EXPECT_LE(r.rmsd, 1.0);
  EXPECT_GE(r.score, 0.98 * r.true_score);
}

TEST(EmRecovery, DISABLED_ThreeSeedsFourRoundsTenDegrees) {
  if (!trv_test::python_has("gemmi") || !trv_test::python_has("numpy")) GTEST_SKIP() << "gemmi or numpy missing";
  trv_test::fresh_status();
  for (int seed : {1, 2, 3}) {
    const Recovery r = recover(seed, 4, 10.0f, "EXHAUSTIVE");
    EXPECT_LE(r.rmsd, 1.0) << "seed " << seed;
    EXPECT_GE(r.score, 0.98 * r.true_score) << "seed " << seed;
  }
}
