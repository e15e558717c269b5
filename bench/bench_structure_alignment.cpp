// The structure and multiple alignment commands run by the program on the
// serine proteases of t-coffee-examples, each beside the independent tool on
// the same files in the same run (file reading included on both sides):
//   - code 75 with multiple starts on 1AE5A/1GVZA, and TMalign on the pair;
//   - code 80 on proteases_large.fasta (80 sequences), and clustalo
//     --threads=1 on it; code 80 on its first 20, 40 and 80 sequences, with
//     the processor time per added entry as a counter: the run less the same
//     run without the command, over the entries after the first;
//   - code 79 on the 16 structures from code 80's alignment, and TMalign
//     aligning each of them to the first.
// Every case also reports the processor time of the run and its children
// (counter cpu_ms), which a loaded machine disturbs less than the wall time.
// Skipped when the program, the data or a tool is missing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

const char* const kExamples = "/usr/share/doc/t-coffee/examples";
const std::vector<std::string> kStructures = {"1MZDA", "1SGFX", "4YM9A", "5FCRD", "4Q2KD", "5ABWA",
                                              "3G01B", "1AE5A", "2RDLB", "2EEKA", "1FY3A", "1AZZB",
                                              "1EUFA", "1GVZA", "1OP8F", "4KGAB"};

struct Setup {
  bool ok = false;
  std::string dir, trv, libs;
};

bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

const Setup& setup() {
  static Setup s;
  static bool done = false;
  if (done) return s;
  done = true;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return s;
  self[n] = 0;
  std::string bin(self);
  bin = bin.substr(0, bin.rfind('/'));
  s.trv = bin + "/trevanix";
  s.libs = bin + "/libs.lib";
  s.dir = "/tmp/trv_bench_structaln_" + std::to_string(getpid());
  if (!run("test -x " + s.trv + " && test -r " + s.libs + " && mkdir -p " + s.dir)) return s;
  for (const std::string& c : kStructures)
    if (!run("zcat " + std::string(kExamples) + "/" + c + ".pdb.gz > " + s.dir + "/" + c + ".pdb 2>/dev/null"))
      return s;
  if (!run("zcat " + std::string(kExamples) + "/proteases_large.fasta.gz > " + s.dir + "/large.fasta 2>/dev/null"))
    return s;
  // The first 20 and 40 sequences of the large set.
  for (int k : {20, 40})
    run("awk '/^>/{n++} n<=" + std::to_string(k) + "' " + s.dir + "/large.fasta > " + s.dir + "/large" +
        std::to_string(k) + ".fasta");
  run("cp " + s.dir + "/large.fasta " + s.dir + "/large80.fasta");
  // The 16 chain sequences as a FASTA file, aligned by code 80, written as structure entries.
  std::ofstream f(s.dir + "/seq16.top");
  f << "READ_ALIGNMENT FILE_NAME = '" << TRV_BENCH_SOURCE_DIR
    << "/tests/data/sequences/proteases16.fasta', ALIGNMENT_FORMAT = 'FASTA', ALIGN_CODES = 'all'\n"
       "ALIGN_MANY_SEQUENCES\nWRITE_ALIGNMENT FILE_NAME = 'seq16.ali', ALIGNMENT_FORMAT = 'PIR'\n";
  f.close();
  if (!run("cd " + s.dir + " && LIBS_LIB100=" + s.libs + " " + s.trv + " seq16.top > /dev/null 2>&1")) return s;
  if (!run("cd " + s.dir + " && sed 's/^sequence:\\([^:]*\\):.*/structureX:\\1:FIRST:@:LAST:@::::/' seq16.ali | "
           "awk '/^>P1;/{c=substr($0,5)} /^sequence:/{print \"structureX:\" c \":FIRST:@:LAST:@::::\"; next} {print}' "
           "> str16.ali"))
    return s;
  s.ok = true;
  return s;
}

// Runs the script `name` with `text`; returns the processor seconds of the
// runs (0 when skipped).
double run_script(benchmark::State& state, const std::string& name, const std::string& text) {
  const Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("program or t-coffee-examples missing");
    return 0.0;
  }
  {
    std::ofstream f(s.dir + "/" + name + ".top");
    f << text;
  }
  const std::string cmd = "cd " + s.dir + " && LIBS_LIB100=" + s.libs + " " + s.trv + " " + name + ".top > /dev/null 2>&1";
  const double c0 = trv_bench::children_cpu_seconds();
  for (auto _ : state)
    if (!run(cmd)) state.SkipWithError("the program failed");
  const double cpu = trv_bench::children_cpu_seconds() - c0;
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
  return cpu;
}

void run_tool(benchmark::State& state, const std::string& tool, const std::string& cmd) {
  const Setup& s = setup();
  if (!s.ok || !run("command -v " + tool + " > /dev/null 2>&1")) {
    state.SkipWithError((tool + " missing").c_str());
    return;
  }
  const double c0 = trv_bench::children_cpu_seconds();
  for (auto _ : state)
    if (!run("cd " + s.dir + " && (" + cmd + ") > /dev/null 2>&1")) state.SkipWithError("the tool failed");
  state.counters["cpu_ms"] = benchmark::Counter((trv_bench::children_cpu_seconds() - c0) * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_Code75_MultiStart(benchmark::State& state) {
  run_script(state, "code75",
             "ALIGN_STRUCTURES ALIGN_CODES = '1AE5A' '1GVZA', ATOM_FILES_DIRECTORY = '.', RESIDUE_CAPACITY = 800, "
             "MULTIPLE_STARTS = ON\n");
}

void BM_TMalign_Pair(benchmark::State& state) { run_tool(state, "TMalign", "TMalign 1AE5A.pdb 1GVZA.pdb"); }

void BM_Code80_Large(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string read = "READ_ALIGNMENT FILE_NAME = 'large" + std::to_string(n) +
                           ".fasta', ALIGNMENT_FORMAT = 'FASTA', ALIGN_CODES = 'all'\n";
  const Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("program or t-coffee-examples missing");
    return;
  }
  // The same run without the command, as often as the timed one.
  const std::string base = "cd " + s.dir + " && LIBS_LIB100=" + s.libs + " " + s.trv + " code80_read_" +
                           std::to_string(n) + ".top > /dev/null 2>&1";
  {
    std::ofstream f(s.dir + "/code80_read_" + std::to_string(n) + ".top");
    f << read;
  }
  const double cpu = run_script(state, "code80_" + std::to_string(n), read + "ALIGN_MANY_SEQUENCES\n");
  const double c0 = trv_bench::children_cpu_seconds();
  for (benchmark::IterationCount k = 0; k < state.iterations(); ++k) run(base);
  const double without = trv_bench::children_cpu_seconds() - c0;
  state.counters["per_added_entry_ms"] =
      1e3 * (cpu - without) / static_cast<double>(state.iterations()) / static_cast<double>(n - 1);
}

void BM_Clustalo_Large(benchmark::State& state) {
  run_tool(state, "clustalo", "clustalo -i large.fasta -o clustalo.fasta --threads=1 --force");
}

void BM_Code79_Sixteen(benchmark::State& state) {
  run_script(state, "code79",
             "READ_ALIGNMENT FILE_NAME = 'str16.ali', ALIGN_CODES = 'all', ATOM_FILES_DIRECTORY = '.'\n"
             "ALIGN_MANY_STRUCTURES\n");
}

void BM_TMalign_EachToFirst(benchmark::State& state) {
  std::string cmd = "true";
  for (size_t k = 1; k < kStructures.size(); ++k)
    cmd += " && TMalign " + kStructures[k] + ".pdb " + kStructures[0] + ".pdb";
  run_tool(state, "TMalign", cmd);
}

}  // namespace

BENCHMARK(BM_Code75_MultiStart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TMalign_Pair)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Code80_Large)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Clustalo_Large)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Code79_Sixteen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TMalign_EachToFirst)->Unit(benchmark::kMillisecond)->UseRealTime();
