// Density fitting: the rotational search (one fast score per orientation) and
// the model density map.
//
// pdb2map on ubiquitin (1UBQ, 602 atoms) and 1PPG (about 1,600 atoms, from
// the t-coffee examples when installed) at angular steps of 30, 15 and 10
// degrees on grids of 32, 64 and 128 points: the counter "ns_per_orient_atom"
// should stay constant over atoms and steps (one grid point per atom, no
// allocation) and nearly so over n.  convert2map: time per (atom x box point)
// plus n^3.
//
//   ./bench_density_search --benchmark_filter=Pdb2map
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "density/em_search.h"
#include "density/em_state.h"

namespace {

using namespace trv::em;

// The model file of protein 0 (1UBQ) or 1 (1PPG); "" when missing.
std::string protein_file(int which) {
  if (which == 0) return std::string(TRV_BENCH_SOURCE_DIR) + "/tests/data/pdb/1ubq.pdb";
  static std::string ppg;
  if (ppg.empty()) {
    const std::string gz = "/usr/share/doc/t-coffee/examples/1PPG.pdb.gz";
    const std::string out = "/tmp/trv_bench_1ppg.pdb";
    const std::string cmd = "test -f " + gz + " && gzip -dc " + gz + " > " + out;
    if (std::system(cmd.c_str()) == 0) ppg = out;
  }
  return ppg;
}

// The grid of n points (step 1 A) holding a smooth random map, and the model
// with its centre of mass at the grid centre.
bool set_up(int which, int n) {
  trv_bench::start_quiet_run();
  const std::string file = protein_file(which);
  if (file.empty()) return false;
  reset_state();
  State& st = state();
  st.n = n;
  st.grid_step = 1.0f;
  const size_t cells = static_cast<size_t>(n) * n * n;
  st.main_map.assign(cells, 0.0);
  st.occupancy_mask.assign(cells, 0);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 2.0);
  for (double& v : st.main_map) v = u(gen);
  const std::vector<std::string> files = {file};
  st.largest_atom_count = 0;
  read_pdb(st.largest_atom_count, 1, files);
  st.model_count = 1;
  st.solutions_kept = 3;
  st.solution_scores.assign(3, 0.0);
  st.solution_ranks.assign(3, 0);
  const size_t coords = 3 * static_cast<size_t>(st.largest_atom_count);
  st.solution_x.assign(coords, 0.0f);
  st.solution_y.assign(coords, 0.0f);
  st.solution_z.assign(coords, 0.0f);
  Model& md = model(1);
  const double half = 0.5 * (n + 1);
  for (auto& a : md.xyz)
    for (int d = 0; d < 3; ++d) a[d] += half - md.centre[d];
  centre_of_mass(1);
  md.work_xyz = md.xyz;
  return true;
}

void Pdb2map(benchmark::State& bs) {
  const int which = static_cast<int>(bs.range(0));
  const float degrees = static_cast<float>(bs.range(1));
  const int n = static_cast<int>(bs.range(2));
  if (!set_up(which, n)) {
    bs.SkipWithError("model file missing");
    return;
  }
  const float step = degrees * 3.1415927f * 0.0055555557f;
  double orientations = 0;
  for (auto _ : bs) {
    double score = 0;
    int flag = 1;
    pdb2map(1.0f, step, "", 1, 6.0f, score, flag, GAUSS);
    benchmark::DoNotOptimize(score);
    for (long k : state().round_orientations) orientations += static_cast<double>(k);
  }
  const double atoms = model(1).atom_count;
  bs.counters["atoms"] = atoms;
  bs.counters["orientations"] = orientations / static_cast<double>(bs.iterations());
  bs.counters["ns_per_orient_atom"] =
      benchmark::Counter(orientations * atoms * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Pdb2map)
    ->ArgsProduct({{0, 1}, {30, 15, 10}, {64}})
    ->ArgsProduct({{0}, {30}, {32, 128}})
    ->Unit(benchmark::kMillisecond);

void Convert2map(benchmark::State& bs) {
  const int which = static_cast<int>(bs.range(0));
  const int n = static_cast<int>(bs.range(1));
  const float q = static_cast<float>(bs.range(2));
  if (!set_up(which, n)) {
    bs.SkipWithError("model file missing");
    return;
  }
  for (auto _ : bs) {
    convert2map(1, 1.0f, q, "xplor", GAUSS);
    benchmark::DoNotOptimize(state().model_map.data());
  }
  const int h = box_half_width(GAUSS, 1.0f, q, n);
  bs.counters["atom_box_points"] = static_cast<double>(model(1).atom_count) * (2 * h + 1) * (2 * h + 1) * (2 * h + 1);
  bs.counters["grid_points"] = static_cast<double>(n) * n * n;
}
BENCHMARK(Convert2map)->ArgsProduct({{0, 1}, {64}, {6, 10}})->ArgsProduct({{0}, {32, 128}, {6}})->Unit(benchmark::kMillisecond);

}  // namespace
