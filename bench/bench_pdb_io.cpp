// Reading (counting and reading pass) and writing a PDB file of 10,000 atoms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/allocators.h"
#include "data/groups.h"
#include "libfiles/model_reader.h"
#include "libfiles/model_writers.h"
#include "libfiles/restyp_reader.h"
#include "shell/messages.h"
#include "shell/top_vars.h"

namespace {

namespace fs = std::filesystem;

const fs::path LIB = fs::path(__FILE__).parent_path().parent_path() / "lib";
constexpr int NATOMS = 10000;

std::string setup_once() {
  static std::string path;
  if (!path.empty()) return path;
  trv::init_var_store();
  int n = 6;
  trv::new_intvar(trv::vars::ints, n, 5);
  for (int k = 1; k <= 5; ++k) trv::ivar(6, k) = 0;  // messages off
  n = 7;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(7) = 99;
  n = 8;
  trv::new_intvar(trv::vars::ints, n, 1);
  n = 40;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(40) = 1;
  trv::rdmsg(6, 11, (LIB / "messages.lib").string());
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
      char buf[96];
      ++serial;
      std::snprintf(buf, sizeof buf, "ATOM  %5d  %-3s ALA %c%4d    %8.3f%8.3f%8.3f  1.00%6.2f           %c\n", serial,
                    names[k], chain, r % 200 + 1, 0.37f * r + k, 1.5f * k - 0.25f * r, 0.01f * serial, 10.0f + k,
                    names[k][0]);
      out << buf;
    }
    if (r % 200 == 199) out << "TER\n";
  }
  out << "END\n";
  return path;
}

void read_into_model(const std::string& path) {
  const trv::ResidueRange range;
  trv::rdatm(11, path, trv::model_structure(), trv::cap::MAXATM, trv::cap::MAXRES, "PDB", false, true, false, nullptr,
             range, trv::MAXSEG, true);
  trv::size_model_arrays(0, 0, 0, 1.0f);
  trv::rdatm(11, path, trv::model_structure(), trv::cap::MAXATM, trv::cap::MAXRES, "PDB", false, true, false, nullptr,
             range, trv::MAXSEG, false);
}

void BM_ReadPdb10k(benchmark::State& state) {
  const std::string path = setup_once();
  for (auto _ : state) {
    read_into_model(path);
    benchmark::DoNotOptimize(trv::model_atoms.natm);
  }
  if (trv::model_atoms.natm != NATOMS) state.SkipWithError("wrong atom count");
  state.SetItemsProcessed(state.iterations() * NATOMS);
}
BENCHMARK(BM_ReadPdb10k)->Unit(benchmark::kMillisecond);

void BM_WritePdb10k(benchmark::State& state) {
  const std::string path = setup_once();
  read_into_model(path);
  trv::ModelAtoms& A = trv::model_atoms;
  trv::ModelResidues& R = trv::model_residues;
  trv::StructureView v;
  v.natm = A.natm;
  v.nres = R.nres;
  v.x = std::span<const float>(A.x.begin_ptr(), A.x.size());
  v.y = std::span<const float>(A.y.begin_ptr(), A.y.size());
  v.z = std::span<const float>(A.z.begin_ptr(), A.z.size());
  v.biso = std::span<const float>(A.biso.begin_ptr(), A.biso.size());
  v.atmnam = std::span<const std::string>(A.atmnam.begin_ptr(), A.atmnam.size());
  v.iresatm = std::span<const int>(A.iresatm.begin_ptr(), A.iresatm.size());
  v.resnam = std::span<const std::string>(R.resnam.begin_ptr(), R.resnam.size());
  v.resnum = std::span<const std::string>(R.resnum.begin_ptr(), R.resnum.size());
  v.chain = std::span<const std::string>(R.chain.begin_ptr(), R.chain.size());
  v.seg_last_atoms = std::span<const int>(trv::model_segments.last_atom.data() + 1, trv::MAXSEG);
  v.nseg = trv::model_segments.nsegm;
  std::vector<int> list(static_cast<size_t>(A.natm));
  for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int>(i + 1);
  const std::string out = (fs::temp_directory_path() / "trv_bench_10k_out.pdb").string();
  for (auto _ : state) trv::write_model(14, out, v, "PDB", " ", list, false);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_WritePdb10k)->Unit(benchmark::kMillisecond);

}  // namespace
