// Reading (counting and reading pass) and writing a PDB file of 10,000 atoms.
#include <benchmark/benchmark.h>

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
#include "libfiles/model_reader.h"
#include "libfiles/model_writers.h"
#include "libfiles/restyp_reader.h"
#include "top/top_vars.h"

namespace {

namespace fs = std::filesystem;

const fs::path LIB = fs::path(TRV_BENCH_SOURCE_DIR) / "lib";
constexpr int NATOMS = 10000;

std::string setup_once() {
  static std::string path;
  if (!path.empty()) return path;
  trv_bench::start_quiet_run();
  for (int k = 1; k <= 5; ++k) trv::ivar(trv::var::OUTPUT_CONTROL, k) = 0;  // messages off
  trv::ivar(trv::var::STOP_ON_ERROR) = 99;
  int n = 40;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(trv::var::ATOM_MODEL) = 1;
  trv::reset_capacities();
  trv::allocate_all_data(0);
  trv::read_restyp_lib(11, (LIB / "restyp.lib").string());
  // 10,000 atoms: 2,000 alanines of five atoms in chains of 200 residues.
  path = (fs::temp_directory_path() / "trv_bench_10k.pdb").string();
  std::ofstream out(path);
  const char* names[5] = {"N", "CA", "C", "O", "CB"};
  int serial = 0;
  for (int r = 0; r < NATOMS / 5; ++r) {
    const char chain = static_cast<char>('A' + r / 200);
    for (int k = 0; k < 5; ++k) {
      ++serial;
      out << trv_test::pdb_atom_line(
                 "ATOM", serial, std::string(" ") + names[k], ' ', "ALA", chain,
                 trv_test::pdb_residue_number(r % 200 + 1), 0.37f * static_cast<float>(r) + static_cast<float>(k),
                 1.5f * static_cast<float>(k) - 0.25f * static_cast<float>(r), 0.01f * static_cast<float>(serial),
                 10.0f + static_cast<float>(k), std::string(1, names[k][0]))
          << "\n";
    }
    if (r % 200 == 199) out << "TER\n";
  }
  out << "END\n";
  return path;
}


void BM_ReadPdb10k(benchmark::State& state) {
  const std::string path = setup_once();
  for (auto _ : state) {
    trv_bench::read_into_model(path, true);
    benchmark::DoNotOptimize(trv::model_atoms.natm);
  }
  if (trv::model_atoms.natm != NATOMS) state.SkipWithError("wrong atom count");
  state.SetItemsProcessed(state.iterations() * NATOMS);
}
BENCHMARK(BM_ReadPdb10k)->Unit(benchmark::kMillisecond);

void BM_WritePdb10k(benchmark::State& state) {
  const std::string path = setup_once();
  trv_bench::read_into_model(path, true);
  const trv::StructureView v = trv::structure_view(trv::model_atoms, trv::model_residues, trv::model_segments);
  std::vector<int> list(static_cast<size_t>(v.natm));
  for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int>(i + 1);
  const std::string out = (fs::temp_directory_path() / "trv_bench_10k_out.pdb").string();
  for (auto _ : state) trv::write_model(14, out, v, "PDB", " ", list, false);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_WritePdb10k)->Unit(benchmark::kMillisecond);

}  // namespace
