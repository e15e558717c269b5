// Atom accessibilities of real proteins (heavy atoms, 21 slices, probe 1.4):
// 1UBQ (602 atoms), 1FX2 (about 1,100), 2HHB (4,384).  The cost per atom
// should stay flat from the smallest to the largest.
//
// Each run also writes the same coordinates with the radii in the occupancy
// column to $TMPDIR/trv_bench_psa_<name>.pdb, so that
// tools/bench_accessibility.sh can time freesasa's Lee-Richards method (one
// thread, same radii and slices) beside this benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/allocators.h"
#include "data/groups.h"
#include "libfiles/model_reader.h"
#include "libfiles/restyp_reader.h"
#include "shell/strings.h"
#include "top/top_vars.h"
#include "structure/accessibility.h"

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = fs::path(__FILE__).parent_path().parent_path();

struct Structure {
  std::vector<float> x, y, z, r;
};

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  trv_bench::start_quiet_run();
  for (int k = 1; k <= 5; ++k) trv::ivar(6, k) = 0;
  trv::ivar(7) = 99;
  int n = 40;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(40) = 1;
  trv::reset_capacities();
  trv::allocate_all_data(0);
  trv::read_restyp_lib(11, (ROOT / "lib" / "restyp.lib").string());
}

// Heavy atoms of a file (no water, no hetero groups), radii by element.
Structure load(const std::string& path, const std::string& name) {
  setup_once();
  Structure s;
  const trv::ResidueRange range;
  trv::rdatm(11, path, trv::model_structure(), trv::cap::MAXATM, trv::cap::MAXRES, "PDB", false, false, false,
             nullptr, range, trv::MAXSEG, true);
  trv::size_model_arrays(0, 0, 0, 1.0f);
  trv::rdatm(11, path, trv::model_structure(), trv::cap::MAXATM, trv::cap::MAXRES, "PDB", false, false, false,
             nullptr, range, trv::MAXSEG, false);
  const trv::ModelAtoms& A = trv::model_atoms;
  std::ofstream out(fs::temp_directory_path() / ("trv_bench_psa_" + name + ".pdb"));
  for (int i = 1; i <= A.natm; ++i) {
    const char c = trv::strip(A.atmnam(i))[0];
    const float r = c == 'N' ? 1.64f : c == 'O' ? 1.42f : c == 'S' ? 1.77f : 1.88f;
    s.x.push_back(A.x(i));
    s.y.push_back(A.y(i));
    s.z.push_back(A.z(i));
    s.r.push_back(r);
    char buf[100];
    std::snprintf(buf, sizeof buf, "ATOM  %5d  %-3.3s ALA A%4d    %8.3f%8.3f%8.3f%6.2f%6.2f\n", i % 100000,
                  std::string(trv::strip(A.atmnam(i))).c_str(), A.iresatm(i) % 10000, A.x(i), A.y(i), A.z(i), r,
                  0.0f);
    out << buf;
  }
  out << "END\n";
  return s;
}

void run(benchmark::State& state, const std::string& path, const std::string& name) {
  if (!fs::exists(path)) {
    state.SkipWithError(("missing " + path).c_str());
    return;
  }
  const Structure s = load(path, name);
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
void BM_Accessibility1FX2(benchmark::State& state) {
  run(state, "/usr/share/EMBOSS/test/data/structure/pdb/1fx2.ent", "1fx2");
}
void BM_Accessibility2HHB(benchmark::State& state) {
  run(state, "/usr/share/EMBOSS/test/data/structure/2hhb.ent", "2hhb");
}
BENCHMARK(BM_Accessibility1UBQ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Accessibility1FX2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Accessibility2HHB)->Unit(benchmark::kMillisecond);

}  // namespace
