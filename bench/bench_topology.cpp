// All-hydrogen model topologies generated from sequences of 300, 1,000 and
// 3,000 residues in one segment and in ten: the time per atom should stay flat
// across the sizes (counter "ns_per_atom").
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "data/allocators.h"
#include "data/model_groups.h"
#include "data/model_segments.h"
#include "data/residue_topology.h"
#include "data/residue_types.h"
#include "libfiles/read_topology.h"
#include "shell/variables.h"
#include "topology/patch_module.h"

namespace {

// Start-up, the residue libraries and the full topology library are read once per process, however
// many cases run.
void load_once() {
  static bool done = false;
  if (done) return;
  done = true;
  trv_bench::start_quiet_run();
  trv::read_libraries();
  trv::read_topology(11, std::string(TRV_BENCH_SOURCE_DIR) + "/lib/topology_full.lib", false,
                     trv::residue_topology_library, trv::residue_type_library.type_count, trv::MRESTYP,
                     trv::MAPRES, trv::MCNSRES, trv::MATTYP);
  // Atom model 1 (all atoms) sizes the atom arrays; warnings stay quiet.
  trv::ivar(trv::var::ATOM_MODEL) = 1;
  trv::ivar(trv::var::OUTPUT_CONTROL, 3) = 0;
  trv::ivar(trv::var::OUTPUT_CONTROL, 2) = 0;
}

void BM_GenerateTopology(benchmark::State& state) {
  load_once();
  const int nres = static_cast<int>(state.range(0));
  const int nseg = static_cast<int>(state.range(1));
  const std::string codes = "ACDEFGHIKLMNPQRSTVWY";
  std::vector<std::vector<std::string>> segments(static_cast<size_t>(nseg));
  // Codes step by 7 through the 20 letters, and since 7 and 20 share no factor, every 20
  // consecutive residues use each letter once (A, I, R, ...); r * nseg / nres splits them into
  // equal runs, 30 per segment for 300 residues in ten.
  for (int r = 0; r < nres; ++r)
    segments[static_cast<size_t>(r * nseg / nres)].push_back(
        trv::code_to_name4(codes[static_cast<size_t>((r * 7) % 20)]));
  // Sized before the loop, so the timing leaves this call out.
  trv::size_model_arrays(0, nres + 10, 0, 1.0f);
  for (auto _ : state) {
    // The first argument is false only for segment 0.
    for (int s = 0; s < nseg; ++s)
      trv::genseg(s > 0, true, {}, 0, segments[static_cast<size_t>(s)], {}, trv::residue_topology_library, 1);
    trv::refresh_segment_last_atoms();
    benchmark::DoNotOptimize(trv::model_topology.ndih);
  }
  // natm as the last iteration left it.
  const double atoms = trv::model_atoms.natm;
  state.counters["atoms"] = atoms;
  // Atoms times iterations times 1e-9, divided by the elapsed seconds, is atoms per nanosecond;
  // inverted, it is nanoseconds per atom: 30,000 atoms, 100 iterations and 0.3 s give 100.
  state.counters["ns_per_atom"] =
      benchmark::Counter(atoms * static_cast<double>(state.iterations()) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_GenerateTopology)
    ->Args({300, 1})
    ->Args({1000, 1})
    ->Args({3000, 1})
    ->Args({300, 10})
    ->Args({1000, 10})
    ->Args({3000, 10})
    ->Unit(benchmark::kMillisecond);

}  // namespace
