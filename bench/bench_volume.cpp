// Brick volumes and cavities of real proteins (heavy atoms, radii by
// element).  `volume` on 1FX2 at bricks of 1.0, 0.5 and 0.25 A (one trial)
// should cost no more than the brick count grows (about 8x per halving);
// `volume_cavity` (long-range cut-off 8 A, bricks of 0.5 A, one trial) on
// 1UBQ (602 atoms), 1FX2 (about 1,100) and 2HHB (4,384) should cost about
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
const std::string FX2 = "/usr/share/EMBOSS/test/data/structure/pdb/1fx2.ent";
const std::string HHB = "/usr/share/EMBOSS/test/data/structure/2hhb.ent";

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

void BM_Volume1FX2(benchmark::State& state) {
  if (!fs::exists(FX2)) {
    state.SkipWithError(("missing " + FX2).c_str());
    return;
  }
  const trv_bench::HeavyAtoms s = trv_bench::load_heavy_atoms(FX2);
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
void BM_Cavity1FX2(benchmark::State& state) { cavity(state, FX2); }
void BM_Cavity2HHB(benchmark::State& state) { cavity(state, HHB); }

BENCHMARK(BM_Volume1FX2)->Arg(100)->Arg(50)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cavity1UBQ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cavity1FX2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cavity2HHB)->Unit(benchmark::kMillisecond);

}  // namespace
