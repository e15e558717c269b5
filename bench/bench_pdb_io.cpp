// Reading (counting and reading pass) and writing a PDB file of 10,000 atoms,
// and the reading of 10^6 atoms the way READ_MODEL reads them.
//
// BM_ReadModel1M: counting and reading pass of a file of 10^6 atoms (lysines
// of eight atoms, chains of 9,999 residues, every number field filled) and
// the model's dihedral atom table, the work of READ_MODEL on such a file
// after start-up.  The number fields are read in one piece (a blank inside
// one refuses the record) and a record that ends inside x, y or z is
// refused; neither check costs anything measurable.  Whole runs of
// READ_MODEL on a file of this layout (the script "READ_MODEL FILE_NAME =
// 'big.pdb'", start-up included), each program against the main line before
// those checks (commit 478ab56), alternately, 40 pairs each on a shared 8-core machine,
// median processor seconds (user + system) and median of the pair ratios:
//
//   the checks, first form    1.868 s against 1.614 s    ratio 1.13
//   the checks, this build    1.531 s against 1.641 s    ratio 0.99
//
// and the instructions of one run on 10^5 atoms (callgrind): 878 million
// (478ab56), 1,038 million (first form), 787 million (this build).  The
// first form counted the words of each number field before its parse, and
// the dihedral table (which since leaves out a dihedral reaching into a
// water or a ligand) found the residue steps of each dihedral twice per
// residue; now the parse refuses a blank where it meets one, and the steps
// are found once per residue type.  BM_ReadModelBaseline of
// bench_commands (TRV_BASELINE naming the older program) repeats the whole
// runs side by side.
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
#include "data/model_segments.h"
#include "libfiles/model_reader.h"
#include "libfiles/model_writers.h"
#include "libfiles/resdih.h"
#include "libfiles/restyp_reader.h"
#include "structure/dihedrals.h"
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

// A file of 10^6 atoms, written once.
std::string file_1m() {
  setup_once();
  static std::string path;
  if (!path.empty()) return path;
  trv::rdrdih(11, (LIB / "resdih.lib").string(), 0, trv::residue_dihedral_library);
  path = (fs::temp_directory_path() / "trv_bench_read_1m.pdb").string();
  if (fs::exists(path)) return path;
  std::ofstream out(path);
  const char* names[8] = {"N", "CA", "C", "O", "CB", "CG", "CD", "CE"};
  for (int s = 1, r = 0; s <= 1000000; ++r)
    for (int k = 0; k < 8 && s <= 1000000; ++k, ++s)
      out << trv_test::pdb_atom_line(
                 "ATOM", s % 100000, std::string(" ") + names[k], ' ', "LYS", static_cast<char>('A' + (r / 9999) % 26),
                 trv_test::pdb_residue_number(r % 9999 + 1), 0.5f * static_cast<float>(s % 1000) + 0.123f,
                 0.5f * static_cast<float>((s / 1000) % 1000) - 7.651f, 3.217f, 10.0f + static_cast<float>(k),
                 std::string(1, names[k][0]))
          << "\n";
  out << "END\n";
  return path;
}

void BM_ReadModel1M(benchmark::State& state) {
  const std::string path = file_1m();
  for (auto _ : state) {
    trv_bench::read_into_model(path, true);
    trv::ModelAtoms& A = trv::model_atoms;
    trv::ModelResidues& R = trv::model_residues;
    trv::dihedral_atom_indices(R.nres, trv::cspan(R.irestyp), trv::cspan(A.atmnam), trv::cspan(A.iresatm),
                               trv::cspan(R.iatmr1), A.natm, trv::library_dihedral_atoms(), 0, {}, R.idihres,
                               trv::segment_breaks(trv::model_segments, R.nres));
    benchmark::DoNotOptimize(R.idihres.data.data());
  }
  if (trv::model_atoms.natm != 1000000) state.SkipWithError("wrong atom count");
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ReadModel1M)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
