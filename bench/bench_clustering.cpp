// The clustering of the whole cleaned plast-example tursiops database
// (command 120 at identity 90 %, length bound 10, coverage bound 10, BLOSUM62,
// gaps -10 -1), and cd-hit -c 0.9 -aS 0.9 -n 5 -T 1 on the same file in the
// same run.  Skipped when the data or the tool are missing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_tursiops.h"
#include "sequences/seqfilter.h"

namespace {

using trv_bench::capture;

const trv_bench::TursiopsDb& data() {
  static const trv_bench::TursiopsDb d = trv_bench::load_tursiops("clustering");
  return d;
}

void BM_ClusterWholeDatabase(benchmark::State& state) {
  const trv_bench::TursiopsDb& d = data();
  if (!d.ok) {
    state.SkipWithError("plast-example missing");
    return;
  }
  const int n = trv::num_strvals(trv::codep);
  std::vector<std::string> codes;
  for (int i = 1; i <= n; ++i) codes.push_back(trv::get_strval(trv::codep, i));
  trv::SeqfilterSettings s;
  s.gap_intro = -10;
  s.gap_ext = -1;
  s.identity_cutoff = 90;
  s.length_bound = 10;
  s.coverage_bound = 10;
  const std::string matrix = std::string(TRV_BENCH_SOURCE_DIR) + "/lib/blosum62.mat";
  for (auto _ : state)
    trv::seqfilter(11, 6, 12, 16, s, matrix, trv::sequence_db, n, codes, d.dir + "/groups.list", d.dir + "/reps.list");
  state.counters["sequences"] = n;
}
BENCHMARK(BM_ClusterWholeDatabase)->Unit(benchmark::kSecond)->Iterations(1);

void BM_CdHitWholeDatabase(benchmark::State& state) {
  const trv_bench::TursiopsDb& d = data();
  if (!d.ok || capture("command -v cd-hit").empty()) {
    state.SkipWithError("cd-hit or the data missing");
    return;
  }
  for (auto _ : state)
    std::system(("cd-hit -i " + d.db + " -o " + d.dir + "/cdhit -c 0.9 -aS 0.9 -n 5 -T 1 -M 0 > /dev/null 2>&1").c_str());
}
BENCHMARK(BM_CdHitWholeDatabase)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
