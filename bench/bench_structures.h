// Real proteins for the structure and energy benchmarks: the heavy atoms of a PDB file
// (no water, no hetero groups) with radii by element, read through the
// program's own reader after a quiet start-up.
#pragma once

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

namespace trv_bench {

struct HeavyAtoms {
  std::vector<float> x, y, z, r;
};

inline void start_structure_run() {
  static bool done = false;
  if (done) return;
  done = true;
  start_quiet_run();
  for (int k = 1; k <= 5; ++k) trv::ivar(trv::var::OUTPUT_CONTROL, k) = 0;
  trv::ivar(trv::var::STOP_ON_ERROR) = 99;
  int n = 40;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(trv::var::ATOM_MODEL) = 1;
  trv::reset_capacities();
  trv::allocate_all_data(0);
  const std::filesystem::path root = std::filesystem::path(TRV_BENCH_SOURCE_DIR);
  trv::read_restyp_lib(11, (root / "lib" / "restyp.lib").string());
}

// Reads a PDB file into the model as it is: one counting pass, the arrays
// sized, the reading pass.
inline void read_into_model(const std::string& path, bool hetero) {
  trv::ModelReadOptions o;
  o.hetero = hetero;
  for (const bool counting : {true, false}) {
    if (!counting) trv::size_model_arrays(0, 0, 0, 1.0f);
    o.maxatm = trv::cap::MAXATM;
    o.maxres = trv::cap::MAXRES;
    trv::StructureRef t = trv::structure_ref(trv::model_atoms, trv::model_residues);
    trv::rdatm(11, path, t, trv::model_segments, o, counting);
    trv::model_atoms.natm = t.natm;
    trv::model_residues.nres = t.nres;
  }
}

// The same in a fresh run.
inline void read_model_file(const std::string& path, bool hetero) {
  start_structure_run();
  read_into_model(path, hetero);
}

// Reads `path` into the model and returns its atoms with radii N 1.64,
// O 1.42, S 1.77, others 1.88 A.  With `copy` set, writes the same atoms with
// the radius in the occupancy column there (for timing other programs on
// exactly these atoms).
inline HeavyAtoms load_heavy_atoms(const std::string& path, const std::string& copy = "") {
  read_model_file(path, false);
  HeavyAtoms s;
  const trv::ModelAtoms& A = trv::model_atoms;
  std::ofstream out;
  if (!copy.empty()) out.open(copy);
  for (int i = 1; i <= A.natm; ++i) {
    const char c = trv::strip(A.atmnam(i))[0];
    const float r = c == 'N' ? 1.64f : c == 'O' ? 1.42f : c == 'S' ? 1.77f : 1.88f;
    s.x.push_back(A.x(i));
    s.y.push_back(A.y(i));
    s.z.push_back(A.z(i));
    s.r.push_back(r);
    if (!copy.empty()) {
      char buf[100];
      std::snprintf(buf, sizeof buf, "ATOM  %5d  %-3.3s ALA A%4d    %8.3f%8.3f%8.3f%6.2f%6.2f\n", i % 100000,
                    std::string(trv::strip(A.atmnam(i))).c_str(), A.iresatm(i) % 10000, A.x(i), A.y(i), A.z(i), r,
                    0.0f);
      out << buf;
    }
  }
  if (!copy.empty()) out << "END\n";
  return s;
}

}  // namespace trv_bench
