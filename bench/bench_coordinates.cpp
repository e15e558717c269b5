// Building generated models of 300, 1,000 and 3,000 all-hydrogen residues
// from their internal coordinates, and transferring the coordinates of 300
// residues from 1 and 5 templates.  The time per atom should stay flat over
// the sizes, and the transfer should grow in proportion to the templates.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/alignment_groups.h"
#include "data/allocators.h"
#include "data/atom_types.h"
#include "data/model_groups.h"
#include "data/model_segments.h"
#include "data/residue_topology.h"
#include "data/residue_types.h"
#include "libfiles/radii.h"
#include "libfiles/read_parameters.h"
#include "libfiles/read_topology.h"
#include "libfiles/restyp_reader.h"
#include "restraints/spline_setup.h"
#include "shell/strings.h"
#include "top/top_vars.h"
#include "topology/build_coordinates.h"
#include "topology/patch_module.h"
#include "topology/transfer_xyz.h"

namespace {

namespace fs = std::filesystem;
using namespace trv;

const fs::path ROOT = fs::path(TRV_BENCH_SOURCE_DIR);
const std::string UBIQUITIN = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";

// Loads the libraries once per process, so every case after the first reuses them. The residue
// types are read before the topology, because read_topology takes residue_type_library.type_count.
void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  trv_bench::start_quiet_run();
  for (int k = 1; k <= 5; ++k) ivar(var::OUTPUT_CONTROL, k) = 0;
  ivar(var::STOP_ON_ERROR) = 99;
  int n = 40;
  new_intvar(vars::ints, n, 1);
  ivar(var::ATOM_MODEL) = 1;
  reset_capacities();
  allocate_all_data(0);
  read_restyp_lib(11, (ROOT / "lib" / "restyp.lib").string());
  rdvdw(11, (ROOT / "lib" / "radii.lib").string(), radii_library);
  // Stays 0 when the radii library has no type named UNDF. When several match, the last one wins.
  undefined_atom_type = 0;
  for (int t = 1; t <= radii_library.ntypes; ++t)
    if (trim(radii_library.names(t)) == "UNDF") undefined_atom_type = t;
  read_topology(11, (ROOT / "lib" / "topology_full.lib").string(), false, residue_topology_library,
                residue_type_library.type_count, MRESTYP, MAPRES, MCNSRES, MATTYP);
  const std::string prm = (ROOT / "lib" / "parameters.lib").string();
  AtomTypeRestraintSet& S = atom_type_restraint_set;
  // The first call runs with the fourth argument true, before the restraint arrays are sized. The
  // counts nacsr, nindatt and npacsr are then zeroed so the second call, with false, fills the
  // sized arrays from empty.
  read_parameters(11, prm, false, true, parameter_library, S, atom_class_library, setup_spline_restraint);
  size_atom_type_restraint_arrays(0, 0, 0, 0);
  S.nacsr = S.nindatt = S.npacsr = 0;
  read_parameters(11, prm, false, false, parameter_library, S, atom_class_library, setup_spline_restraint);
}

// A one-segment model of n residues (the ubiquitin sequence repeated).
void generate(int n) {
  std::vector<std::string> names;
  // The index wraps over the sequence, so any n past its length repeats it. For example, residue
  // 80 takes the fourth letter again.
  for (int i = 0; i < n; ++i) names.push_back(code_to_name4(UBIQUITIN[static_cast<size_t>(i) % UBIQUITIN.size()]));
  // Sized with ten residues of room beyond n.
  size_model_arrays(0, n + 10, 0, 1.0f);
  // Cleared before genseg so the generated segment carries no disulfide bonds from a previous
  // case.
  disulfide_list.nssb = 0;
  genseg(false, true, {}, 0, names, {}, residue_topology_library, 1);
  // Runs after genseg so the segment ends match the atoms it just added.
  refresh_segment_last_atoms();
}

void BM_BuildFromIcs(benchmark::State& state) {
  setup_once();
  generate(static_cast<int>(state.range(0)));
  const BuildInput in = model_build_input();
  int32_t seed = -5;
  build(true, seed, in);  // completes the table from the parameters once
  for (auto _ : state) build(true, seed, in);
  state.counters["atoms"] = model_atoms.natm;
  // With kIsRate and kInvert the value is the elapsed time divided by atoms times iterations, that
  // is seconds per atom per build. For example, 10,000 atoms built 100 times in 2 s give 2e-6 s.
  state.counters["ns_per_atom"] =
      benchmark::Counter(static_cast<double>(model_atoms.natm) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildFromIcs)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// The built 300-residue model as the atom file of every template.
void BM_TransferFromTemplates(benchmark::State& state) {
  setup_once();
  // Every case uses the same 300-residue model; only the number of templates changes.
  const int ntemplates = static_cast<int>(state.range(0)), nres = 300;
  generate(nres);
  int32_t seed = -5;
  build(true, seed, model_build_input());
  const fs::path dir = fs::temp_directory_path() / "trv_bench_transfer";
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "tmpl.pdb");
    char line[100];
    for (int a = 1; a <= model_atoms.natm; ++a) {
      const int r = model_atoms.iresatm(a);
      // The atom name gets a leading space and is cut to four characters. The residue name is cut
      // to three. Every atom is written in chain A.
      std::snprintf(line, sizeof line, "ATOM  %5d %-4.4s %3.3s A%4d    %8.3f%8.3f%8.3f  1.00 20.00\n", a,
                    (" " + std::string(trim(model_atoms.atmnam(a)))).c_str(),
                    std::string(trim(model_residues.resnam(r))).substr(0, 3).c_str(), r, model_atoms.x(a),
                    model_atoms.y(a), model_atoms.z(a));
      f << line;
    }
    f << "END\n";
  }
  std::vector<std::string> codes;
  for (int t = 1; t <= ntemplates; ++t) {
    const std::string code = "t" + std::to_string(t);
    // Each template code gets its own copy of the one built model, overwriting any file left from
    // an earlier case.
    fs::copy_file(dir / "tmpl.pdb", dir / (code + ".pdb"), fs::copy_options::overwrite_existing);
    codes.push_back(code);
  }
  // The model comes last in the codes, after all the templates.
  codes.push_back("model");
  // Sized to the templates, the model and one spare entry; amaxseq then resizes the alignment
  // arrays to it.
  cap::MAXSEQ = ntemplates + 2;
  amaxseq(0);
  AlignmentData& A = alignment_data;
  // Entries 1 to ntemplates are structures and the last is the model sequence. All entries share
  // one gap-free alignment, so position j maps to residue j both ways.
  for (int e = 1; e <= ntemplates + 1; ++e) {
    A.prottyp(e) = fixed_len(e <= ntemplates ? "structureX" : "sequence", ENTRY_TEXT_LEN);
    A.range(1, e) = "FIRST";
    A.range(2, e) = "LAST ";
    A.alnchn(1, e) = "@";
    A.alnchn(2, e) = "@";
    A.nresn(e) = nres;
    for (int j = 1; j <= nres; ++j) {
      A.irestypn(j, e) = model_residues.irestyp(j);
      A.ccaln(j, e) = restyp_code(model_residues.irestyp(j));
      A.ialn(j, e) = j;
      A.invaln(j, e) = j;
    }
  }
  // The alignment length equals the residue count because there are no gaps.
  A.naln = nres;
  const std::string dirs = dir.string();
  TransferSettings s;
  // Counts the model entry as well as the templates.
  s.n = ntemplates + 1;
  s.codes = codes;
  s.dirs = dirs;
  s.output_directory = dirs;
  transfer_xyz(s);  // loads the templates once
  for (auto _ : state) transfer_xyz(s);
  state.counters["atoms"] = model_atoms.natm;
}
BENCHMARK(BM_TransferFromTemplates)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
