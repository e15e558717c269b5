// One optimisation with section 1 of the schedule library (variable target
// function, conjugate gradients step by step) of a randomised serine
// protease, 4Q2KD of the t-coffee examples (232 residues, heavy atoms), and
// of its first 116 residues.  Restraints: the native's own distances (pairs
// of atoms of one or two neighbouring residues under 3 A, CA-CA and N-O under
// 10 A, sd 0.1) and the dynamic soft sphere.  Counters: objective
// evaluations, pair-list rebuilds, the time spent outside the evaluations
// over the time inside them (target at most 0.25), and ns per atom and
// evaluation (linear in atoms when the two sizes agree within 20%).
//
// BM_MdLoop/S: 200 steps of molecular dynamics of one 8-residue stretch of
// the whole protease (the refinement of a loop), the others still; S 1 each
// step evaluates only the restraints on the moving atoms (as the optimiser
// does), S 0 all of them.  Counter: restraints visited per step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_structures.h"
#include "commands/model_file_actions.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/groups.h"
#include "energy/atom_selection.h"
#include "energy/cg_routines.h"
#include "energy/md.h"
#include "energy/objective.h"
#include "energy/schedule.h"
#include "libfiles/model_reader.h"
#include "libfiles/radii.h"
#include "libfiles/restyp_reader.h"
#include "restraints/restraint_set.h"
#include "shell/variables.h"

namespace {

namespace fs = std::filesystem;
const fs::path SRC = fs::path(TRV_BENCH_SOURCE_DIR);
const char* PROTEASE = "/usr/share/doc/t-coffee/examples/4Q2KD.pdb.gz";

struct Model {
  int nres = 0;
  std::vector<float> x, y, z;  // the randomised start
};

// The first `nres` residues of the protease as a plain PDB file; "" when the
// example is not installed.
std::string protease_pdb(int nres) {
  if (!fs::exists(PROTEASE)) return "";
  const fs::path out = fs::temp_directory_path() / ("trv_bench_optimize_" + std::to_string(nres) + ".pdb");
  const std::string cmd = std::string("gzip -dc ") + PROTEASE + " > " + out.string() + ".all";
  if (std::system(cmd.c_str()) != 0) return "";
  std::ifstream in(out.string() + ".all");
  std::ofstream o(out);
  int seen = 0;
  std::string last;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("ATOM", 0) != 0 || l.size() < 54 || (l.size() > 77 && l[77] == 'H')) continue;
    const std::string key = l.substr(22, 5);
    if (key != last) ++seen, last = key;
    if (seen > nres) break;
    o << l << "\n";
  }
  o << "END\n";
  return out.string();
}

bool setup(int nres, Model& m) {
  trv_bench::start_structure_run();
  static bool radii = false;
  if (!radii) {
    radii = true;
    trv::rdvdw(11, (SRC / "lib/radii.lib").string(), trv::radii_library);
  }
  const std::string pdb = protease_pdb(nres);
  if (pdb.empty()) return false;
  trv_bench::read_model_file(pdb, false);
  trv::ModelAtoms& A = trv::model_atoms;
  const int natm = A.natm;
  for (int a = 1; a <= natm; ++a) A.iattyp(a) = 1 + a % 7;
  trv::select_all_atoms(natm, natm, trv::model_residues.nres, trv::atom_selection_sets);
  trv::RestraintSet& R = trv::restraint_set;
  R.ncsr = R.nselcsr = R.natmcsr = R.nprmcsr = 0;
  trv::size_restraint_arrays(0, 40 * natm);
  auto dist = [&](int i, int j) {
    return std::sqrt((A.x(i) - A.x(j)) * (A.x(i) - A.x(j)) + (A.y(i) - A.y(j)) * (A.y(i) - A.y(j)) +
                     (A.z(i) - A.z(j)) * (A.z(i) - A.z(j)));
  };
  for (int i = 1; i <= natm; ++i)
    for (int j = i + 1; j <= natm; ++j) {
      const float d = dist(i, j);
      const std::string& a = A.atmnam(i);
      const std::string& b = A.atmnam(j);
      const bool local = std::abs(A.iresatm(i) - A.iresatm(j)) <= 1 && d < 3.0f;
      const bool ca = a.rfind("CA", 0) == 0 && b.rfind("CA", 0) == 0 && d < 10.0f;
      const bool no = ((a.rfind("N ", 0) == 0 && b.rfind("O ", 0) == 0) ||
                       (a.rfind("O ", 0) == 0 && b.rfind("N ", 0) == 0)) && d < 10.0f;
      if (local || ca || no)
        trv::addone(R, std::vector<int>{i, j}, std::vector<float>{d, 0.1f}, trv::FORM_GAUSSIAN, 1,
                    trv::FEAT_DISTANCE, local ? trv::GRP_BOND : 9);
    }
  trv::make_schedule(11, (SRC / "lib/schedule.lib").string(), 1, trv::optimization_schedule, 35,
                     trv::model_residues.nres, {});
  std::mt19937 g(7);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  m.nres = nres;
  m.x.resize(natm), m.y.resize(natm), m.z.resize(natm);
  for (int a = 1; a <= natm; ++a) {
    m.x[a - 1] = A.x(a) + u(g), m.y[a - 1] = A.y(a) + u(g), m.z[a - 1] = A.z(a) + u(g);
  }
  return true;
}

void BM_OptimizeSectionOne(benchmark::State& state) {
  Model m;
  if (!setup(static_cast<int>(state.range(0)), m)) {
    state.SkipWithError("4Q2KD of t-coffee-examples not installed");
    return;
  }
  trv::ModelAtoms& A = trv::model_atoms;
  const int natm = A.natm;
  double inside = 0.0, total = 0.0;
  long evaluations = 0, rebuilds = 0;
  for (auto _ : state) {
    for (int a = 1; a <= natm; ++a) A.x(a) = m.x[a - 1], A.y(a) = m.y[a - 1], A.z(a) = m.z[a - 1];
    const auto t0 = std::chrono::steady_clock::now();
    for (int step = 1; step <= trv::optimization_schedule.nsteps; ++step) {
      trv::EnergySettings st;
      st.dynamic_pairs = st.dynamic_sphere = true;
      st.schedule_step = step;
      st.n_schedule = trv::optimization_schedule.nsteps;
      st.span_lo = 0;
      st.span_hi = trv::optimization_schedule.span[static_cast<size_t>(step)][1];
      trv::EnergySetup& es = trv::energy_setup;
      trv::preppdf(st, {}, {}, es);
      double gs[35], esym = 0.0;
      trv::CgProblem p;
      p.n = trv::atom_selection_sets.nselatm[1];
      p.list = trv::atom_selection_sets.indats.column(1);
      p.x = A.x.begin_ptr(), p.y = A.y.begin_ptr(), p.z = A.z.begin_ptr();
      p.gx = A.dvx.begin_ptr(), p.gy = A.dvy.begin_ptr(), p.gz = A.dvz.begin_ptr();
      p.evaluate = [&](int dflag) {
        const auto e0 = std::chrono::steady_clock::now();
        const double v = trv::objfunc(dflag, 0, gs, esym, es);
        inside += std::chrono::duration<double>(std::chrono::steady_clock::now() - e0).count();
        return v;
      };
      p.error_raised = [] { return false; };
      trv::conmin(p, 200, 0.01f, trv::pair_counters, trv::shift_since_update);
      evaluations += trv::pair_counters[2] + 1;
      rebuilds += trv::pair_counters[4];
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["atoms"] = natm;
  state.counters["evaluations"] = static_cast<double>(evaluations) / n;
  state.counters["rebuilds"] = static_cast<double>(rebuilds) / n;
  state.counters["outside_over_inside"] = (total - inside) / inside;
  state.counters["ns_per_atom_evaluation"] = 1e9 * inside / (static_cast<double>(evaluations) * natm);
  // The restraints per atom grow with the protein (fewer surface atoms):
  // the cost per restraint and evaluation shows the linearity too.
  state.counters["restraints"] = trv::restraint_set.ncsr;
  state.counters["ns_per_restraint_evaluation"] =
      1e9 * inside / (static_cast<double>(evaluations) * trv::restraint_set.ncsr);
  state.counters["steps"] = trv::optimization_schedule.nsteps;
}

void BM_MdLoop(benchmark::State& state) {
  Model m;
  if (!setup(232, m)) {
    state.SkipWithError("4Q2KD of t-coffee-examples not installed");
    return;
  }
  trv::ModelAtoms& A = trv::model_atoms;
  const int natm = A.natm;
  std::vector<float> x0(A.x.begin_ptr(), A.x.begin_ptr() + natm), y0(A.y.begin_ptr(), A.y.begin_ptr() + natm),
      z0(A.z.begin_ptr(), A.z.begin_ptr() + natm);
  std::vector<int> loop;
  for (int a = 1; a <= natm; ++a)
    if (A.iresatm(a) >= 100 && A.iresatm(a) <= 107) loop.push_back(a);
  const bool subset = state.range(0) != 0;
  long visited = 0;
  for (auto _ : state) {
    std::copy(x0.begin(), x0.end(), A.x.begin_ptr());
    std::copy(y0.begin(), y0.end(), A.y.begin_ptr());
    std::copy(z0.begin(), z0.end(), A.z.begin_ptr());
    trv::EnergySettings st;
    st.dynamic_pairs = st.dynamic_sphere = true;
    st.span_lo = 0, st.span_hi = 99999;
    trv::EnergySetup& es = trv::energy_setup;
    trv::preppdf(st, {}, {}, es);
    double gs[35], esym = 0.0;
    trv::RestraintSubset moving;
    if (subset) moving = trv::moving_restraints(loop, es);
    visited = subset ? static_cast<long>(moving.entries.size()) : trv::restraint_set.nselcsr;
    trv::CgProblem p;
    p.n = static_cast<int>(loop.size());
    p.list = loop.data();
    p.x = A.x.begin_ptr(), p.y = A.y.begin_ptr(), p.z = A.z.begin_ptr();
    p.gx = A.dvx.begin_ptr(), p.gy = A.dvy.begin_ptr(), p.gz = A.dvz.begin_ptr();
    p.evaluate = [&](int dflag) {
      return subset ? trv::objfunc_subset(dflag, esym, es, moving) : trv::objfunc(dflag, 0, gs, esym, es);
    };
    p.error_raised = [] { return false; };
    trv::MdArrays a;
    a.vx = A.vx.begin_ptr(), a.vy = A.vy.begin_ptr(), a.vz = A.vz.begin_ptr();
    a.xmin = A.xmin.begin_ptr(), a.ymin = A.ymin.begin_ptr(), a.zmin = A.zmin.begin_ptr();
    trv::MdSettings ms;
    ms.steps = 200;
    int32_t seed = -12312;
    benchmark::DoNotOptimize(trv::md(p, a, ms, seed, trv::pair_counters, trv::shift_since_update));
  }
  state.counters["restraints_visited"] = static_cast<double>(visited);
  state.counters["restraints"] = trv::restraint_set.nselcsr;
}
BENCHMARK(BM_MdLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK(BM_OptimizeSectionOne)->Arg(116)->Arg(232)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
