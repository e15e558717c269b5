// The structure comparison (code 36) on 8, 16 and 32 perturbed copies of
// 1FI8 (t-coffee-examples): every atom moved by up to 0.5 A, each copy
// rotated and moved, a gap-free alignment.  The statement runs in-process
// with the fit on, FIT_ATOMS CA, the short report; the structures stay cached
// after the first run, so the time is that of the comparison.  The counter
// "pair" is the time per compared pair, which should stay flat as the number
// of copies grows (the work per pair is fixed).  Skipped when the examples
// package is missing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "program/main_program.h"
#include "top/executor.h"

namespace {

const std::string kDir = "/tmp/trv_bench_compare_" + std::to_string(getpid());

// Writes n copies of 1FI8 and their alignment; false when the data are missing.
bool write_copies(int n) {
  static std::vector<std::string> lines;
  if (lines.empty()) {
    if (std::system(("mkdir -p " + kDir + " && zcat /usr/share/doc/t-coffee/examples/1FI8.pdb.gz > " + kDir +
                     "/1fi8.pdb 2>/dev/null")
                        .c_str()) != 0)
      return false;
    std::ifstream f(kDir + "/1fi8.pdb");
    for (std::string l; std::getline(f, l);)
      if (l.rfind("ATOM", 0) == 0) lines.push_back(l);
    if (lines.empty()) return false;
  }
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::string seq, last;
  for (const std::string& l : lines) {
    if (l.substr(22, 5) == last) continue;
    last = l.substr(22, 5);
    static const std::string names = "ALA CYS ASP GLU PHE GLY HIS ILE LYS LEU MET ASN PRO GLN ARG SER THR VAL TRP TYR";
    static const std::string codes = "ACDEFGHIKLMNPQRSTVWY";
    const size_t k = names.find(l.substr(17, 3));
    seq += k == std::string::npos ? 'X' : codes[k / 4];
  }
  std::ofstream ali(kDir + "/copies" + std::to_string(n) + ".ali");
  for (int c = 1; c <= n; ++c) {
    const std::string code = "c" + std::to_string(c);
    const double a = 0.3 * c, ca = std::cos(a), sa = std::sin(a);
    std::ofstream out(kDir + "/" + code + ".pdb");
    for (std::string l : lines) {
      const double x = std::atof(l.substr(30, 8).c_str()) + u(rng), y = std::atof(l.substr(38, 8).c_str()) + u(rng),
                   z = std::atof(l.substr(46, 8).c_str()) + u(rng);
      char xyz[32];
      std::snprintf(xyz, sizeof xyz, "%8.3f%8.3f%8.3f", ca * x - sa * y + c, sa * x + ca * y, z - c);
      l.replace(30, 24, xyz);
      out << l << '\n';
    }
    out << "END\n";
    ali << ">P1;" << code << "\nstructureX:" << code << ":FIRST:@:END:@::::\n" << seq << "*\n\n";
  }
  return true;
}

void BM_CompareCopies(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  static bool started = false;
  if (!started) {
    started = true;
    trv_bench::start_quiet_run();
    trv::read_libraries();
  }
  if (!write_copies(n)) {
    state.SkipWithError("t-coffee-examples missing");
    return;
  }
  trv::cmdexec(44, "READ_ALIGNMENT FILE_NAME = '" + kDir + "/copies" + std::to_string(n) +
                       ".ali', ALIGN_CODES = 'all', ATOM_FILES_DIRECTORY = '" + kDir + "'");
  const std::string compare =
      "COMPARE_STRUCTURES FIT = on, FIT_ATOMS = 'CA', OUTPUT = 'SHORT', WRITE_PLOT_DATA = off";
  trv::cmdexec(36, compare);  // loads and caches the structures
  for (auto _ : state) trv::cmdexec(36, compare);
  state.counters["pair"] = benchmark::Counter(n * (n - 1) / 2.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompareCopies)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
