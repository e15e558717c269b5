// Brick volumes and cavities of real proteins (heavy atoms, radii by
// element).  `volume` on 5EEP at bricks of 1.0, 0.5 and 0.25 A (one trial)
// should cost no more than the brick count grows (about 8x per halving);
// `volume_cavity` (long-range cut-off 8 A, bricks of 0.5 A, one trial) on
// 1UBQ (602 atoms), 5EEP (about 1,060) and 1CS4 (about 5,600) should cost about
// the same per atom, and reports the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "bench_structures.h"
#include "structure/volume.h"
#include "structure/volume_cavity.h"

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = fs::path(TRV_BENCH_SOURCE_DIR);
const std::string UBQ = (ROOT / "tests" / "data" / "pdb" / "1ubq.pdb").string();
const std::string EEP = (ROOT / "tests" / "data" / "pdb" / "5eep.pdb").string();
const std::string CS4 = "/usr/share/EMBOSS/test/data/structure/pdb/1cs4.ent";

// One atom type per atom: type i carries atom i's radius.
std::vector<int> own_types(size_t n) {
  std::vector<int> t(n);
  std::iota(t.begin(), t.end(), 1);
  return t;
}

double peak_megabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_Volume5EEP(benchmark::State& state) {
  if (!fs::exists(EEP)) {
    state.SkipWithError(("missing " + EEP).c_str());
    return;
  }
  const trv_bench::HeavyAtoms s = trv_bench::load_heavy_atoms(EEP);
  const int n = static_cast<int>(s.x.size());
  const std::vector<int> types = own_types(s.x.size());
  const float g = static_cast<float>(state.range(0)) / 100.0f;
  trv::VolumeSettings settings;
  settings.section_unit = 14;
  settings.grid_unit = g;
  settings.nsteps = 1;
  for (auto _ : state)
    benchmark::DoNotOptimize(trv::volume(settings, s.x.data(), s.y.data(), s.z.data(), n, types.data(), s.r.data(), n));
  state.counters["atoms"] = n;
  state.counters["grid_unit"] = g;
}

void cavity(benchmark::State& state, const std::string& path) {
  if (!fs::exists(path)) {
    state.SkipWithError(("missing " + path).c_str());
    return;
  }
  const trv_bench::HeavyAtoms s = trv_bench::load_heavy_atoms(path);
  const int n = static_cast<int>(s.x.size());
  const std::vector<int> types = own_types(s.x.size());
  trv::CavityOptions opt;
  opt.grid_unit = 0.5f;
  opt.nsteps = 1;
  opt.radii_factor = 1.0f;
  opt.long_cutoff = 8.0f;
  opt.out_unit = 14;
  const trv::CavityRecords none;
  for (auto _ : state)
    benchmark::DoNotOptimize(trv::volume_cavity(opt, s.x.data(), s.y.data(), s.z.data(), n, types.data(),
                                                s.r.data(), n, none));
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["atoms"] = n;
  state.counters["peak_MB"] = peak_megabytes();
}

void BM_Cavity1UBQ(benchmark::State& state) { cavity(state, UBQ); }
void BM_Cavity5EEP(benchmark::State& state) { cavity(state, EEP); }
void BM_Cavity1CS4(benchmark::State& state) { cavity(state, CS4); }

BENCHMARK(BM_Volume5EEP)->Arg(100)->Arg(50)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cavity1UBQ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cavity5EEP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cavity1CS4)->Unit(benchmark::kMillisecond);

}  // namespace
