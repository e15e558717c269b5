// Atom accessibilities of real proteins (heavy atoms, 21 slices, probe 1.4):
// 1UBQ (602 atoms), 5EEP (about 1,060), 1CS4 (about 5,600).  The cost per atom
// should stay flat from the smallest to the largest.
//
// Each run also writes the same coordinates with the radii in the occupancy
// column to $TMPDIR/trv_bench_psa_<name>.pdb, so that
// tools/bench_accessibility.sh can time freesasa's Lee-Richards method (one
// thread, same radii and slices) beside this benchmark.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_structures.h"
#include "structure/accessibility.h"

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = fs::path(TRV_BENCH_SOURCE_DIR);

void run(benchmark::State& state, const std::string& path, const std::string& name) {
  if (!fs::exists(path)) {
    state.SkipWithError(("missing " + path).c_str());
    return;
  }
  const trv_bench::HeavyAtoms s =
      trv_bench::load_heavy_atoms(path, (fs::temp_directory_path() / ("trv_bench_psa_" + name + ".pdb")).string());
  const int n = static_cast<int>(s.x.size());
  std::vector<float> area(s.x.size());
  for (auto _ : state) {
    float step = 0.05f, probe = 1.4f;
    trv::cnctarea(step, probe, s.x, s.y, s.z, s.r, n, area);
    trv::contact_to_surface(area, n, s.r, probe);
    benchmark::DoNotOptimize(area.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["atoms"] = n;
}

void BM_Accessibility1UBQ(benchmark::State& state) {
  run(state, (ROOT / "tests" / "data" / "pdb" / "1ubq.pdb").string(), "1ubq");
}
void BM_Accessibility5EEP(benchmark::State& state) {
  run(state, (ROOT / "tests" / "data" / "pdb" / "5eep.pdb").string(), "5eep");
}
void BM_Accessibility1CS4(benchmark::State& state) {
  run(state, "/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent", "1cs4");
}
BENCHMARK(BM_Accessibility1UBQ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Accessibility5EEP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Accessibility1CS4)->Unit(benchmark::kMillisecond);

}  // namespace
