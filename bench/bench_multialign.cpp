// The multiple alignment driver on the two families of the t-coffee examples
// (19 serine proteases, 23 TNF-receptor domains; argument 0 and 1), against
// the tools that do the same work, timed in the same run:
//
//   BM_talign_sequence   sequence-only (BLOSUM62, TREE), as the family test runs it
//                        (the entries read from their atom files);
//   BM_talign_sequence_fasta  the same on the FASTA file clustalo and muscle read;
//   BM_talign_structure  structure mode (feature 2, FIT, IMPROVE_ALIGNMENT) started
//                        from the sequence-only alignment;
//   BM_clustalo, BM_muscle  the CA sequences;
//   BM_tmalign_pairs     TM-align on every pair of the family.
//
// Times are the CPU time of the program run (and of the children it waits
// for), from wait4, reported as manual time; the programs are started
// directly, without a shell, so that the figures hold nothing of the
// harness.  The counter peak_kB is the largest resident set of the run.
// The sequence-only run should take no more CPU than clustalo, the structure
// mode no more than TM-align's pairs, and the driver's peak memory should
// follow the longest group (its sizing does not grow with MAXRES).
// The entries' chains are extracted by tests/multialign/families.py; the
// driver is taken from the build tree named by TRV_BUILD (default: build/).
// Skipped without python3, the examples or the tools.
#include <benchmark/benchmark.h>

#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path SRC = TRV_BENCH_SOURCE_DIR;
const fs::path BIN = std::getenv("TRV_BUILD") ? fs::path(std::getenv("TRV_BUILD")) : SRC / "build";
const char* const FAMILY[] = {"proteases", "tnfr"};

fs::path family_dir(int f) { return fs::temp_directory_path() / "trv_bench_multialign" / FAMILY[f]; }

// The family's atom files, FASTA file and entry codes (false when something
// is missing).
bool prepare(int f) {
  static int ready[2] = {-1, -1};
  if (ready[f] >= 0) return ready[f] == 1;
  ready[f] = 0;
  const fs::path dir = family_dir(f);
  fs::create_directories(dir);
  const std::string py = "import sys\n"
                         "sys.path.insert(0, '" + (SRC / "tests" / "multialign").string() + "')\n"
                         "import families as fa\n"
                         "codes = fa.PROTEASES if sys.argv[1] == 'proteases' else fa.tnf_codes()\n"
                         "seqs = fa.prepare(codes, sys.argv[2])\n"
                         "open(sys.argv[2] + '/family.fasta', 'w').write(''.join('>%s\\n%s\\n' % (c, seqs[c]) for c in codes))\n"
                         "open(sys.argv[2] + '/codes', 'w').write(' '.join(codes))\n";
  std::ofstream(dir / "prepare.py") << py;
  const std::string cmd = "/usr/bin/python3 " + (dir / "prepare.py").string() + " " + FAMILY[f] + " " +
                          dir.string() + " > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  ready[f] = 1;
  return true;
}

std::string codes_of(int f) {
  std::ifstream in(family_dir(f) / "codes");
  std::string s;
  std::getline(in, s);
  return s;
}

bool have(const char* tool) { return std::system(("command -v " + std::string(tool) + " > /dev/null 2>&1").c_str()) == 0; }

// Runs the program in the family's directory each iteration; manual time =
// its CPU time.  The counter peak_kB is its largest resident set.
// A program run: its arguments and the environment settings it needs.
struct Command {
  std::vector<std::string> argv;
  std::vector<std::string> settings;
};

void run(benchmark::State& state, int f, const Command& cmd) {
  long peak = 0;
  for (auto _ : state) {
    double cpu = 0.0;
    long kb = 0;
    if (trv_bench::run_program(family_dir(f), cmd.argv, cmd.settings, cpu, kb) != 0) {
      state.SkipWithError(("failed: " + cmd.argv.front()).c_str());
      return;
    }
    state.SetIterationTime(cpu);
    peak = std::max(peak, kb);
  }
  state.counters["peak_kB"] = static_cast<double>(peak);
  state.SetLabel(FAMILY[f]);
}

bool ready(benchmark::State& state, int f, const char* tool) {
  if (!prepare(f)) {
    state.SkipWithError("the t-coffee examples or python3 missing");
    return false;
  }
  if (tool && !have(tool)) {
    state.SkipWithError((std::string(tool) + " not installed").c_str());
    return false;
  }
  return true;
}

Command driver_run(int f, const std::string& name, const std::string& settings) {
  const fs::path dir = family_dir(f);
  std::ofstream(dir / (name + ".talign")) << "ATOM_FILES_DIRECTORY = " << dir.string() << "\nOUTPUT_CONTROL = 1 0 1 1 1\n"
                                          << settings << "OUTPUT_ALIGNMENT = " << name << ".ali\n";
  return {{(BIN / "talign_driver").string(), name + ".talign"}, {"LIBS_LIB100=" + (BIN / "libs.lib").string()}};
}

// The sequence-only options; the entries come from their atom files, or
// from the family's FASTA file.
std::string sequence_settings(int f, bool fasta = false) {
  const std::string entries = fasta ? "ALIGNMENT_FILE = family.fasta\nALIGNMENT_FORMAT = FASTA\nALIGN_CODES = "
                                    : "SETUP_CODES = ";
  return entries + codes_of(f) + "\nFEATURE_WEIGHTS = 1 0 0 0 0 0\nALIGN_WHAT = TREE\nRR_FILE = " +
         (SRC / "lib" / "blosum62.mat").string() + "\nKEEP_MATRIX_KIND = ON\nGAP_PENALTIES = -10 -5\n";
}

void BM_talign_sequence(benchmark::State& state) {
  const int f = static_cast<int>(state.range(0));
  if (!ready(state, f, nullptr)) return;
  run(state, f, driver_run(f, "seq", sequence_settings(f)));
}
BENCHMARK(BM_talign_sequence)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_talign_sequence_fasta(benchmark::State& state) {
  const int f = static_cast<int>(state.range(0));
  if (!ready(state, f, nullptr)) return;
  run(state, f, driver_run(f, "fseq", sequence_settings(f, true)));
}
BENCHMARK(BM_talign_sequence_fasta)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_talign_structure(benchmark::State& state) {
  const int f = static_cast<int>(state.range(0));
  if (!ready(state, f, nullptr)) return;
  // The starting alignment, outside the timing.
  const Command start = driver_run(f, "start", sequence_settings(f));
  double cpu = 0.0;
  long kb = 0;
  if (trv_bench::run_program(family_dir(f), start.argv, start.settings, cpu, kb) != 0) {
    state.SkipWithError("the sequence-only run failed");
    return;
  }
  run(state, f,
      driver_run(f, "str",
                 "ALIGNMENT_FILE = start.ali\nFEATURE_WEIGHTS = 0 1 0 0 0 0\nALIGN_WHAT = TREE\nFIT = ON\n"
                 "IMPROVE_ALIGNMENT = ON\nGAP_PENALTIES = 0 200\n"));
}
BENCHMARK(BM_talign_structure)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_clustalo(benchmark::State& state) {
  const int f = static_cast<int>(state.range(0));
  if (!ready(state, f, "clustalo")) return;
  run(state, f, {{"clustalo", "-i", "family.fasta", "-o", "family.clustalo", "--force", "--threads=1"}, {}});
}
BENCHMARK(BM_clustalo)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_muscle(benchmark::State& state) {
  const int f = static_cast<int>(state.range(0));
  if (!ready(state, f, "muscle")) return;
  run(state, f, {{"muscle", "-align", "family.fasta", "-output", "family.muscle", "-threads", "1"}, {}});
}
BENCHMARK(BM_muscle)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_tmalign_pairs(benchmark::State& state) {
  const int f = static_cast<int>(state.range(0));
  if (!ready(state, f, "TMalign")) return;
  // Every pair by a loop of the shell (whose own share is small beside the pairs).
  run(state, f,
      {{"sh", "-c",
        "set -- $(cat codes); for a; do shift; for b; do TMalign $a.pdb $b.pdb > /dev/null || exit 1; done; done"},
       {}});
}
BENCHMARK(BM_tmalign_pairs)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
