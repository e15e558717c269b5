// Segment matching: the placement loop of one growth variant (next placement,
// its bounds test and its score, one table look-up per segment) for 1, 2 and
// 3 segments of length 10 on a block 2 of 20,000 positions, with widening
// shifts.  The second argument of each pair of runs gives about 100 times the
// placements of the first; the counter "placement" (time per placement)
// should stay within 1.5x.  Nothing is written.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "aligncmds/segment_matching.h"

namespace {

void BM_SegmentPlacements(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), w = static_cast<int>(state.range(1));
  constexpr int kL2 = 20000, kLen = 10;
  trv::SegmentSet s;
  s.m = m;
  s.l2 = kL2;
  for (int k = 0; k < m; ++k) {
    s.start.push_back(kL2 / 2 + 30 * k);
    s.len.push_back(kLen);
  }
  const std::vector<int> loops(static_cast<size_t>(m + 1), 0);
  std::vector<int> shifts;
  for (int k = 0; k < m; ++k) shifts.insert(shifts.end(), {-w, w});
  trv::segment_bounds(s, loops, shifts);
  // Pair means of random residues over the block-1 positions the segments use.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-4.0, 11.0);
  std::vector<int> column_of(kL2 + 2, -1);
  int ncol = 0;
  for (int k = 0; k < m; ++k)
    for (int i = 0; i < kLen; ++i) column_of[static_cast<size_t>(s.start[static_cast<size_t>(k)] + i)] = ncol++;
  std::vector<double> pair_mean(static_cast<size_t>(ncol) * kL2);
  for (double& v : pair_mean) v = u(rng);
  trv::segment_set_score(s, pair_mean, column_of);
  std::vector<int> starts(static_cast<size_t>(m));
  long long placements = 0;
  for (auto _ : state) {
    placements = 0;
    double best = -1e300;
    for (bool more = trv::place_segments(s, starts, true); more; more = trv::place_segments(s, starts, false)) {
      if (!trv::placement_in_table(s, starts)) continue;
      ++placements;
      const double sc = trv::sum_matrix_path(s, starts);
      if (sc > best) best = sc;
    }
    benchmark::DoNotOptimize(best);
  }
  state.counters["placements"] = static_cast<double>(placements);
  state.counters["placement"] = benchmark::Counter(static_cast<double>(placements),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_SegmentPlacements)
    ->Args({1, 50})
    ->Args({1, 5000})
    ->Args({2, 10})
    ->Args({2, 100})
    ->Args({3, 5})
    ->Args({3, 25});

}  // namespace
