// Reading the cleaned plast-example tursiops database (some 10^4 FASTA
// entries) whole, in file order and through a chain list that names every
// entry in reverse order.  A list in another order than the file's must not
// cost much more than the plain read (the reader finds each listed code
// through an index, not by scanning the file again for it).  Skipped when the
// data are missing.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench_tursiops.h"

namespace {

struct Data {
  bool ok = false;
  std::string db, reversed_list;
};

const Data& data() {
  static Data d;
  static bool done = false;
  if (done) return d;
  done = true;
  const trv_bench::TursiopsDb t = trv_bench::load_tursiops("seqdb");
  if (!t.ok) return d;
  d.db = t.db;
  std::vector<std::string> codes;
  for (int c = 1; c <= trv::num_strvals(trv::codep); ++c) codes.emplace_back(trv::trim(trv::get_strval(trv::codep, c)));
  d.reversed_list = t.dir + "/reversed.list";
  std::ofstream out(d.reversed_list);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) out << *it << '\n';
  d.ok = true;
  return d;
}

void read_database(benchmark::State& state, bool reversed) {
  const Data& d = data();
  if (!d.ok) {
    state.SkipWithError("plast-example's tursiops database is missing");
    return;
  }
  trv::SequenceDbSource src;
  src.db_file = d.db;
  src.format = "FASTA";
  if (reversed)
    src.chain_list = d.reversed_list;
  else
    src.chain_list = "all";
  src.clean = true;
  src.min_length = 0;
  src.max_length = 999999;
  for (auto _ : state) benchmark::DoNotOptimize(trv::read_sequence_db(11, 6, src));
  state.counters["entries"] = static_cast<double>(trv::num_strvals(trv::codep));
}

void BM_ReadTursiopsFileOrder(benchmark::State& state) { read_database(state, false); }
void BM_ReadTursiopsReversedList(benchmark::State& state) { read_database(state, true); }

}  // namespace

BENCHMARK(BM_ReadTursiopsFileOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTursiopsReversedList)->Unit(benchmark::kMillisecond);
