// The objective function with its gradient on chains A and C of 1GUZ
// (610 residues, heavy atoms), replicated 1, 2 and 4 times: bond, angle,
// cosine-dihedral and two-mode distance restraints and the dynamic soft
// sphere; the pair-list rebuild by the double loop and by the cell grid.
// Counters give ns per term (restraint or pair) and, for the energy, the
// cost of a numpy-vectorised evaluation of the same terms from the same
// term file (bench/energy_numpy.py), timed in the same run.
//
// BM_StatisticalPairs: the statistical pair term of the modelling road's
// last pass alone (lib/stat_pair.lib on the classes of lib/atom_classes.lib,
// cubic splines of the distance, pairs to 6 A; no bonded pair excluded, the
// models have no topology) on the same models: ns per pair of the energy and
// gradient.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_structures.h"
#include "commands/model_file_actions.h"
#include "data/allocators.h"
#include "data/atom_lookups.h"
#include "data/capacities.h"
#include "data/groups.h"
#include "energy/atom_selection.h"
#include "energy/objective.h"
#include "libfiles/atom_classes.h"
#include "libfiles/model_reader.h"
#include "libfiles/radii.h"
#include "libfiles/read_parameters.h"
#include "libfiles/restyp_reader.h"
#include "restraints/restraint_set.h"
#include "restraints/spline_setup.h"
#include "shell/variables.h"

namespace {

namespace fs = std::filesystem;
const fs::path SRC = fs::path(TRV_BENCH_SOURCE_DIR);

struct Built {
  int copies = 0;
  int nterms = 0;  // restraints
  double numpy_ns = -1.0;
  trv::EnergySetup es;
};

// The model replicated `copies` times, 80 A apart along x.
std::string replicated_pdb(int copies) {
  std::ifstream in(SRC / "tests/data/pdb/1guz_ac.pdb");
  std::vector<std::string> atoms;
  for (std::string l; std::getline(in, l);)
    if (l.rfind("ATOM", 0) == 0) atoms.push_back(l);
  const fs::path out = fs::temp_directory_path() / ("trv_bench_energy_" + std::to_string(copies) + ".pdb");
  std::ofstream o(out);
  const char chains[8] = {'A', 'C', 'E', 'G', 'I', 'K', 'M', 'O'};
  for (int c = 0; c < copies; ++c) {
    for (const std::string& l : atoms) {
      std::string r = l;
      r[21] = r[21] == 'A' ? chains[2 * c] : chains[2 * c + 1];
      char buf[9];
      std::snprintf(buf, sizeof buf, "%8.3f", std::stof(l.substr(30, 8)) + 80.0f * static_cast<float>(c));
      r.replace(30, 8, buf);
      o << r << "\n";
    }
  }
  o << "END\n";
  return out.string();
}

void add(std::vector<int> atoms, std::vector<float> p, int form, int n, int ft, int group) {
  trv::addone(trv::restraint_set, atoms, p, form, n, ft, group);
}

Built& setup(int copies) {
  static Built b;
  if (b.copies == copies) return b;
  trv_bench::start_structure_run();
  static bool radii = false;
  if (!radii) {
    radii = true;
    trv::rdvdw(11, (SRC / "lib/radii.lib").string(), trv::radii_library);
  }
  const std::string pdb = replicated_pdb(copies);
  trv_bench::read_model_file(pdb, true);
  trv::ModelAtoms& A = trv::model_atoms;
  const int natm = A.natm;
  for (int a = 1; a <= natm; ++a) A.iattyp(a) = 1 + a % 7;
  trv::select_all_atoms(natm, natm, trv::model_residues.nres, trv::atom_selection_sets);
  trv::RestraintSet& R = trv::restraint_set;
  R.ncsr = R.nselcsr = R.natmcsr = R.nprmcsr = 0;
  trv::size_restraint_arrays(0, 12 * natm);
  auto dist = [&](int i, int j) {
    return std::sqrt((A.x(i) - A.x(j)) * (A.x(i) - A.x(j)) + (A.y(i) - A.y(j)) * (A.y(i) - A.y(j)) +
                     (A.z(i) - A.z(j)) * (A.z(i) - A.z(j)));
  };
  std::ostringstream bonds, angles, cosines, mg;
  int nb = 0, na = 0, nc = 0, nm = 0;
  // Stereochemistry-like terms along the atom order of each residue.
  for (int i = 1; i + 1 <= natm; ++i) {
    if (A.iresatm(i) != A.iresatm(i + 1) || dist(i, i + 1) > 2.0f) continue;
    const float d = dist(i, i + 1) + 0.02f;
    add({i, i + 1}, {d, 0.02f}, trv::FORM_GAUSSIAN, 1, trv::FEAT_DISTANCE, trv::GRP_BOND);
    bonds << i << " " << i + 1 << " " << d << " 0.02\n", ++nb;
    if (i + 2 <= natm && A.iresatm(i) == A.iresatm(i + 2)) {
      add({i, i + 1, i + 2}, {1.9f, 0.05f}, trv::FORM_GAUSSIAN, 1, trv::FEAT_ANGLE, trv::GRP_ANGLE);
      angles << i << " " << i + 1 << " " << i + 2 << " 1.9 0.05\n", ++na;
    }
    if (i + 3 <= natm && A.iresatm(i) == A.iresatm(i + 3)) {
      add({i, i + 1, i + 2, i + 3}, {0.0f, 1.2f}, trv::FORM_COSINE, 3, trv::FEAT_DIHEDRAL, trv::GRP_DIHEDRAL);
      cosines << i << " " << i + 1 << " " << i + 2 << " " << i + 3 << " 0 1.2 3\n", ++nc;
    }
  }
  // Two-mode distance restraints between CA atoms within 10 A.
  std::vector<int> ca;
  for (int a = 1; a <= natm; ++a)
    if (A.atmnam(a).rfind("CA", 0) == 0) ca.push_back(a);
  for (size_t p = 0; p < ca.size(); ++p)
    for (size_t q = p + 2; q < ca.size(); ++q) {
      const float d = dist(ca[p], ca[q]);
      if (d >= 10.0f) continue;
      add({ca[p], ca[q]}, {0.6f, 0.4f, d - 0.3f, d + 1.0f, 0.5f, 0.8f}, trv::FORM_MULTI_GAUSSIAN, 2,
          trv::FEAT_DISTANCE, trv::GRP_HELIX_DISTANCE);
      mg << ca[p] << " " << ca[q] << " 0.6 0.4 " << d - 0.3f << " " << d + 1.0f << " 0.5 0.8\n", ++nm;
    }
  b.nterms = R.ncsr;
  trv::optimization_schedule.nsteps = 1;
  for (int g = 1; g <= trv::N_RESTRAINT_GROUPS; ++g) trv::optimization_schedule.factor[1][g] = 1.0f;
  trv::EnergySettings st;
  st.dynamic_pairs = st.dynamic_sphere = true;
  st.span_lo = 1;
  st.radii_factor = 0.82f;
  st.update_dynamic = 1e30f;
  trv::preppdf(st, {}, {}, b.es);
  double gs[35], esym;
  trv::objfunc(1, 0, gs, esym, b.es);  // builds the pair list
  // The same terms for numpy, with the pairs of the list.
  const fs::path tf = fs::temp_directory_path() / "trv_bench_energy_terms.txt";
  {
    std::ofstream o(tf);
    o << natm << "\n";
    for (int a = 1; a <= natm; ++a) o << A.x(a) << " " << A.y(a) << " " << A.z(a) << "\n";
    o << "bonds " << nb << "\n" << bonds.str() << "angles " << na << "\n" << angles.str();
    o << "cosines " << nc << "\n" << cosines.str() << "mgauss " << nm << "\n" << mg.str();
    const trv::DynamicPairList& L = trv::dynamic_pair_list;
    o << "pairs " << L.npairs << "\n";
    for (int k = 1; k <= L.npairs; ++k) {
      const int i = L.iapairs(1, k), j = L.iapairs(2, k);
      o << i << " " << j << " " << b.es.radius[A.iattyp(i) - 1] + b.es.radius[A.iattyp(j) - 1] << " "
        << b.es.sphere_stdv << "\n";
    }
  }
  b.numpy_ns = -1.0;
  if (FILE* f = popen(("/usr/bin/python3 " + (SRC / "bench/energy_numpy.py").string() + " " + tf.string() +
                       " 2>/dev/null").c_str(), "r")) {
    double ns = 0.0, e = 0.0;
    if (std::fscanf(f, "%lf %lf", &ns, &e) == 2) b.numpy_ns = ns;
    pclose(f);
  }
  b.copies = copies;
  return b;
}

void BM_EnergyAndGradient(benchmark::State& state) {
  Built& b = setup(static_cast<int>(state.range(0)));
  double gs[35], esym;
  for (auto _ : state) benchmark::DoNotOptimize(trv::objfunc(1, 0, gs, esym, b.es));
  const double terms = b.nterms + trv::dynamic_pair_list.npairs;
  state.counters["atoms"] = trv::model_atoms.natm;
  state.counters["restraints"] = b.nterms;
  state.counters["pairs"] = trv::dynamic_pair_list.npairs;
  state.counters["ns_per_term"] = benchmark::Counter(terms, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
  state.counters["numpy_ns_per_term"] = b.numpy_ns;
}
BENCHMARK(BM_EnergyAndGradient)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_PairListRebuild(benchmark::State& state) {
  Built& b = setup(static_cast<int>(state.range(0)));
  trv::EnergySetup es = b.es;
  es.pair_method = static_cast<int>(state.range(1));
  es.cutoff = 6.0f;
  trv::PairSearch s;
  s.x = trv::model_atoms.x.begin_ptr(), s.y = trv::model_atoms.y.begin_ptr(), s.z = trv::model_atoms.z.begin_ptr();
  s.natm = trv::model_atoms.natm;
  s.iresatm = trv::model_atoms.iresatm.begin_ptr();
  s.iatmr1 = trv::model_residues.iatmr1.begin_ptr();
  s.nres = trv::model_residues.nres;
  s.lo = 1, s.hi = 99999, s.cutoff = 6.0f;
  for (auto _ : state) trv::pairs(es.pair_method, s, trv::dynamic_pair_list, trv::model_atoms.natngh.begin_ptr());
  state.counters["pairs"] = trv::dynamic_pair_list.npairs;
  state.counters["ns_per_pair"] = benchmark::Counter(trv::dynamic_pair_list.npairs,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_PairListRebuild)->Args({1, 1})->Args({1, 2})->Args({2, 2})->Args({4, 2})->Unit(benchmark::kMicrosecond);

// The atom classes and the statistical pair library, as the start-up and
// READ_PARAMETERS read them (counting pass, arrays sized, storing pass).
void load_stat_pair_library() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string classes = (SRC / "lib/atom_classes.lib").string();
  trv::read_atom_classes(11, classes, true, trv::atom_class_library, trv::cap::MGRPATM, trv::cap::MATTMOD);
  trv::size_atom_class_arrays(0, 0, 0);
  trv::read_atom_classes(11, classes, false, trv::atom_class_library, trv::cap::MGRPATM, trv::cap::MATTMOD);
  const std::string lib = (SRC / "lib/stat_pair.lib").string();
  trv::AtomTypeRestraintSet& S = trv::atom_type_restraint_set;
  for (const bool counting : {true, false}) {
    if (!counting) {
      trv::size_atom_type_restraint_arrays(0, 0, 0, 0);
      S.nacsr = S.nindatt = S.npacsr = 0;
    }
    trv::read_parameters(11, lib, false, counting, trv::parameter_library, S, trv::atom_class_library,
                         trv::setup_spline_restraint);
  }
}

void BM_StatisticalPairs(benchmark::State& state) {
  setup(static_cast<int>(state.range(0)));
  load_stat_pair_library();
  trv::ModelAtoms& A = trv::model_atoms;
  const trv::ModelResidues& R = trv::model_residues;
  trv::assign_atom_classes(trv::cspan(R.resnam), trv::cspan(A.atmnam), A.natm, R.nres, trv::cspan(A.iresatm),
                           trv::span_of(A.iatta), 0, {}, trv::cspan(R.iatmr1));
  // The pair term alone: no static restraint selected while it is timed.
  trv::RestraintSet& rs = trv::restraint_set;
  const int selected = rs.nselcsr;
  rs.nselcsr = 0;
  trv::EnergySettings st;
  st.dynamic_pairs = st.dynamic_trevanix = true;
  st.contact_shell = 6.0f;
  st.span_lo = 1;
  st.update_dynamic = 1e30f;
  trv::EnergySetup es;
  trv::preppdf(st, {}, {}, es);
  double gs[35], esym;
  trv::objfunc(1, 0, gs, esym, es);  // builds the pair list
  for (auto _ : state) benchmark::DoNotOptimize(trv::objfunc(1, 0, gs, esym, es));
  rs.nselcsr = selected;
  state.counters["pairs"] = trv::dynamic_pair_list.npairs;
  state.counters["ns_per_pair"] = benchmark::Counter(trv::dynamic_pair_list.npairs,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_StatisticalPairs)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
