// Reading and writing large PDB files the way READ_MODEL and WRITE_MODEL do
// (counting pass, sizing of the model arrays by what was counted, reading
// pass, writing): 10^4, 10^5 and 10^6 atoms, in residues of 8 atoms and of 1
// atom.  Time and memory should grow linearly with the atoms.  The counter
// "peak_MB" is the process's peak resident memory after the case (cases run
// from small to large, so each figure bounds that case).
//
//   bench_large_structures --benchmark_filter='8/1000000'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/support/pdb_text.h"
#include "bench_structures.h"
#include "bench_support.h"
#include "commands/model_file_actions.h"
#include "data/allocators.h"
#include "data/groups.h"
#include "data/model_segments.h"
#include "libfiles/model_reader.h"
#include "libfiles/model_writers.h"
#include "libfiles/restyp_reader.h"
#include "top/top_vars.h"

namespace {

namespace fs = std::filesystem;

const fs::path LIB = fs::path(TRV_BENCH_SOURCE_DIR) / "lib";

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  trv_bench::start_quiet_run();
  for (int k = 1; k <= 5; ++k) trv::ivar(trv::var::OUTPUT_CONTROL, k) = 0;  // messages off
  trv::ivar(trv::var::STOP_ON_ERROR) = 99;
  int n = 40;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(trv::var::ATOM_MODEL) = 1;
  trv::reset_capacities();
  trv::allocate_all_data(0);
  trv::read_restyp_lib(11, (LIB / "restyp.lib").string());
}

// A file of `atoms` atoms in residues of `per_residue` atoms (chains of 9,999
// residues), written once per size.
std::string pdb_file(int atoms, int per_residue) {
  const std::string path =
      (fs::temp_directory_path() / ("trv_bench_" + std::to_string(per_residue) + "_" + std::to_string(atoms) + ".pdb"))
          .string();
  if (fs::exists(path)) return path;
  std::ofstream out(path);
  const char* names[8] = {"N", "CA", "C", "O", "CB", "CG", "CD", "CE"};
  const char* residue = per_residue == 1 ? "GLY" : "LYS";
  for (int s = 1, r = 0; s <= atoms; ++r) {
    const char chain = static_cast<char>('A' + (r / 9999) % 26);
    for (int k = 0; k < per_residue && s <= atoms; ++k, ++s)
      out << trv_test::pdb_atom_line("ATOM", s % 100000, std::string(" ") + names[k], ' ', residue, chain,
                                     trv_test::pdb_residue_number(r % 9999 + 1), 0.5f * static_cast<float>(s % 1000),
                                     0.5f * static_cast<float>((s / 1000) % 1000),
                                     0.5f * static_cast<float>(s / 1000000), 10.0f, std::string(1, names[k][0]))
          << "\n";
  }
  out << "END\n";
  return path;
}

void BM_ReadWriteLarge(benchmark::State& state) {
  setup_once();
  const int per_residue = static_cast<int>(state.range(0));
  const int atoms = static_cast<int>(state.range(1));
  const std::string path = pdb_file(atoms, per_residue);
  const std::string out = path + ".out";
  for (auto _ : state) {
    trv_bench::read_into_model(path, true);
    const trv::StructureView v = trv::structure_view(trv::model_atoms, trv::model_residues, trv::model_segments);
    std::vector<int> list(static_cast<size_t>(std::max(v.natm, 0)));
    for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int>(i + 1);
    trv::write_model(14, out, v, "PDB", " ", list, false);
    benchmark::DoNotOptimize(trv::model_atoms.natm);
  }
  if (trv::model_atoms.natm != atoms) state.SkipWithError("wrong atom count");
  state.SetItemsProcessed(state.iterations() * atoms);
  state.counters["peak_MB"] = static_cast<double>(trv_bench::peak_rss_kb()) / 1024.0;
  fs::remove(out);
}
BENCHMARK(BM_ReadWriteLarge)
    ->Args({8, 10000})
    ->Args({1, 10000})
    ->Args({8, 100000})
    ->Args({1, 100000})
    ->Args({8, 1000000})
    ->Args({1, 1000000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
