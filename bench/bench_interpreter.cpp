// Cost of the interpreter's per-statement work: the name lookup done for every
// keyword, and a whole statement of three keyword pairs through `cmdexec`.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "top/executor.h"
#include "program/main_program.h"
#include "top/top_vars.h"

namespace {

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  trv_bench::start_quiet_run();
  trv::read_libraries();  // the shipped vocabulary
}

void BM_FindTopVar(benchmark::State& state) {
  setup();
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(trv::find_top_var("MAX_ITERATIONS", n));
}
BENCHMARK(BM_FindTopVar);

void BM_StatementWithThreePairs(benchmark::State& state) {
  setup();
  std::string text = "NO_OPERATION MAX_ITERATIONS = 300, FILE_NAME_ROOT = 'model', RMS_CUTOFFS = 3.5 3.5 60";
  text.resize(700, ' ');
  for (auto _ : state) trv::cmdexec(2, text);
}
BENCHMARK(BM_StatementWithThreePairs);

}  // namespace
