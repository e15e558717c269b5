// Restraint files at scale: 10^4, 10^5 and 10^6 restraints on the atoms of
// 1UBQ are written and read back in the program's own format and in the USER
// format (atom identifiers), then selected by residue span and compacted, by
// the routines the restraint commands call (the read is the command's
// counting pass, sizing and storing pass).  The counters give the CPU cost of
// each stage in ns per restraint; they should not grow with the number of
// restraints (identifiers are resolved once per distinct identifier, not by
// a scan of the model per restraint).
//
// The restraints are made in arrays of the room the read then asks for, so
// every size reads into memory already in use, as a second read of a file of
// that size does.  (A first touch of fresh memory costs what the system
// charges per page; the smaller cases would get theirs back from the heap on
// later iterations while the largest takes fresh pages each time, and the
// figures would compare the two rather than the read.)
//
//   bench_restraint_files --benchmark_filter='USER/1000000'
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_structures.h"
#include "data/allocators.h"
#include "data/model_groups.h"
#include "data/restraint_file_groups.h"
#include "data/restraint_groups.h"
#include "restraints/restraint_edit.h"
#include "restraints/restraint_files.h"
#include "restraints/restraint_select.h"
#include "restraints/restraint_set.h"

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = fs::path(TRV_BENCH_SOURCE_DIR);

void load_model_once() {
  static bool done = false;
  if (done) return;
  done = true;
  trv_bench::read_model_file((ROOT / "tests" / "data" / "pdb" / "1ubq.pdb").string(), false);
}

// The room the read command asks for a file of these counts: the
// restraints, three atoms and twenty parameters a restraint in the pools.
int read_room(long long restraints, long long atoms, long long params) {
  return static_cast<int>(std::max({restraints + 10, (atoms + 2) / 3 + 1, (params + 19) / 20 + 1}));
}

// Atoms and parameters of the four kinds fill_restraints makes in turn.
constexpr int KIND_ATOMS[4] = {2, 3, 4, 4};
constexpr int KIND_PARAMS[4] = {2, 2, 6, 2};

// n restraints of four kinds in turn: Gaussian distances between atoms far
// apart in the chain, Gaussian angles and two-component dihedrals on
// consecutive atoms, cosine dihedrals.  Every restraint is selected.
void fill_restraints(int n) {
  const int natm = trv::model_atoms.natm;
  trv::RestraintSet& R = trv::restraint_set;
  R.ncsr = R.nselcsr = R.natmcsr = R.nprmcsr = 0;
  long long atom_total = 0, params = 0;
  for (int i = 0; i < n; ++i) atom_total += KIND_ATOMS[i % 4], params += KIND_PARAMS[i % 4];
  trv::size_restraint_arrays(0, read_room(n, atom_total, params));
  R.ncsr = 0;
  for (int i = 0; i < n; ++i) {
    const int a = 1 + i % (natm - 4);
    const float v = 0.01f * static_cast<float>(i % 997);
    switch (i % 4) {
      case 0: {
        const int b = 1 + (a - 1 + 37 + (i / 4) % 200) % natm;
        const int atoms[2] = {a, b == a ? a % natm + 1 : b};
        const float p[2] = {3.5f + v, 0.25f + 0.001f * static_cast<float>(i % 89)};
        trv::addone(R, atoms, p, trv::FORM_GAUSSIAN, 1, trv::FEAT_DISTANCE, 9);
        break;
      }
      case 1: {
        const int atoms[3] = {a, a + 1, a + 2};
        const float p[2] = {1.9f + 0.1f * v, 0.05f};
        trv::addone(R, atoms, p, trv::FORM_GAUSSIAN, 1, trv::FEAT_ANGLE, 2);
        break;
      }
      case 2: {
        const int atoms[4] = {a, a + 1, a + 2, a + 3};
        const float p[6] = {0.6f, 0.4f, -1.1f + 0.1f * v, 2.3f, 0.3f, 0.35f};
        trv::addone(R, atoms, p, trv::FORM_MULTI_GAUSSIAN, 2, trv::FEAT_DIHEDRAL, 0);
        break;
      }
      default: {
        const int atoms[4] = {a, a + 1, a + 2, a + 3};
        const float p[2] = {0.0f, 1.5f + v};
        trv::addone(R, atoms, p, trv::FORM_COSINE, 3, trv::FEAT_DIHEDRAL, 3);
        break;
      }
    }
  }
}

// CPU time of this thread (the machine may be shared: wall time would
// measure the others too).
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One case: write, read (counting pass, sizing, storing pass), select by
// residue span 1..99999 (restraints within one residue go) and compact.
void restraint_file_case(benchmark::State& state, bool user, int n) {
  load_model_once();
  const trv::RestraintModelView m = trv::current_restraint_model();
  // The code tables of the shipped feature library (not read by this set-up).
  const trv::RestraintCodeLimits lim{10, 12, 35};
  const std::string file =
      (fs::temp_directory_path() / ("trv_bench_rsr_" + std::to_string(n) + (user ? "_user" : "_own") + ".rsr"))
          .string();
  std::vector<char> flag_store(static_cast<size_t>(m.natm), 1);
  const std::span<const bool> flags(reinterpret_cast<const bool*>(flag_store.data()), flag_store.size());
  const std::span<const int> iresatm = trv::cspan(trv::model_atoms.iresatm);
  double t_write = 0, t_read = 0, t_select = 0;
  int kept = 0;
  std::string fault;
  for (auto _ : state) {
    state.PauseTiming();
    fill_restraints(n);
    if (trv::restraint_set.ncsr != n) fault = "not made";
    trv::ExcludedPairs ex;
    trv::PseudoAtomList ps;
    state.ResumeTiming();

    double t0 = cpu_seconds();
    if (trv::write_restraints(14, file, trv::restraint_set, ex, ps, m, user ? "USER" : "") != 0) fault = "not written";
    t_write += cpu_seconds() - t0;

    t0 = cpu_seconds();
    trv::RestraintSet& R = trv::restraint_set;
    R.ncsr = R.nselcsr = R.natmcsr = R.nprmcsr = 0;
    trv::RestraintFileCounts counts;
    trv::rdcsrs(11, file, R, lim, ex, ps, m, false, true, &counts);
    // Sized as the read command sizes.
    R.ncsr = 0;
    trv::size_restraint_arrays(0, read_room(counts.restraints, counts.atoms, counts.params));
    R.ncsr = 0;
    if (trv::rdcsrs(11, file, R, lim, ex, ps, m, false, false) != 0) fault = "not read";
    if (fault.empty() && R.ncsr != n) fault = "read " + std::to_string(R.ncsr) + " of " + std::to_string(n);
    t_read += cpu_seconds() - t0;

    t0 = cpu_seconds();
    trv::pick_restraints(R, m.natm, {}, iresatm, m.natm, 1, 99999, 2, false, flags);
    trv::delete_restraints(R);
    kept = R.ncsr;
    t_select += cpu_seconds() - t0;
  }
  fs::remove(file);
  if (!fault.empty()) state.SkipWithError(fault.c_str());
  const double per = 1e9 / (static_cast<double>(state.iterations()) * n);
  state.counters["write_ns"] = t_write * per;
  state.counters["read_ns"] = t_read * per;
  state.counters["select_compact_ns"] = t_select * per;
  state.counters["kept"] = kept;
  state.SetItemsProcessed(state.iterations() * n);
}

// Registered per size so that every case runs about the same number of
// restraints (10^6), whatever its size.
const bool registered = [] {
  for (const bool user : {false, true})
    for (const int n : {10000, 100000, 1000000}) {
      const std::string name = std::string("BM_RestraintFile/") + (user ? "USER" : "own") + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(name.c_str(), [user, n](benchmark::State& s) { restraint_file_case(s, user, n); })
          ->Iterations(std::max(1, 1000000 / n))
          ->Unit(benchmark::kMillisecond);
    }
  return true;
}();

}  // namespace
