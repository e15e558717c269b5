// The iterative profile search: one iteration for each of nine one-sequence
// profiles (the query.fa proteins of plast-example from 143 to 1,067
// residues, first nine in file order) over the cleaned tursiops.fa database,
// and phmmer --cpu 1 on the same files in the same run.
//
//   BM_profile_search_nine   the nine iterations (weight matrix, scores of
//                            every sequence, statistics, hits), per call;
//                            counter cpu_s: its processor time
//   BM_phmmer_nine           phmmer on the same nine queries (skipped
//                            without it); counters cpu_s: its processor
//                            time, ours_cpu_s: the mean of ours over the
//                            repetitions before, ratio: ours / phmmer's
//
// Run both in one process (ours first, as registered), with repetitions on
// a busy machine: --benchmark_repetitions=3.
//
// Both skip when plast-example is not installed.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/allocators.h"
#include "data/residue_types.h"
#include "data/sequence_groups.h"
#include "libfiles/restyp_reader.h"
#include "sequences/build_profile.h"
#include "sequences/sequence_db.h"

namespace {

const char* kDb = "/usr/share/doc/plast-example/db/tursiops.fa.gz";
const char* kQueries = "/usr/share/doc/plast-example/db/query.fa.gz";
const std::filesystem::path kLib = std::filesystem::path(TRV_BENCH_SOURCE_DIR) / "lib";

struct Data {
  bool ok = false;
  std::filesystem::path dir;
  std::vector<std::string> queries;  // letters
  // The unpacked files go with the run.
  ~Data() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

Data& data() {
  static Data d;
  static bool done = false;
  if (done) return d;
  done = true;
  if (!std::filesystem::exists(kDb) || !std::filesystem::exists(kQueries)) return d;
  d.dir = std::filesystem::temp_directory_path() / ("trv_bench_profile_" + std::to_string(::getpid()));
  std::filesystem::create_directories(d.dir);
  const std::string db = (d.dir / "tursiops.fa").string(), q = (d.dir / "query.fa").string();
  if (std::system(("gzip -dc " + std::string(kDb) + " > " + db).c_str()) != 0) return d;
  if (std::system(("gzip -dc " + std::string(kQueries) + " > " + q).c_str()) != 0) return d;
  // The first nine queries of 143 to 1,067 residues.
  std::ifstream in(q);
  std::string line, code, seq;
  std::vector<std::pair<std::string, std::string>> all;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      if (!code.empty()) all.emplace_back(code, seq);
      code = line.substr(1, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 1);
      seq.clear();
    } else {
      seq += line;
    }
  }
  if (!code.empty()) all.emplace_back(code, seq);
  std::ofstream q9(d.dir / "q9.fa");
  for (const auto& [c, s] : all)
    if (s.size() >= 143 && s.size() <= 1067 && d.queries.size() < 9) {
      d.queries.push_back(s);
      q9 << '>' << c << '\n' << s << '\n';
    }
  trv_bench::start_quiet_run();
  trv::read_restyp_lib(11, (kLib / "restyp.lib").string());
  trv::SequenceDbSource src;
  src.db_file = db;
  src.format = "FASTA";
  src.clean = true;
  src.min_length = 0;
  src.max_length = 999999;
  d.ok = trv::read_sequence_db(11, 6, src) == 0 && d.queries.size() == 9;
  return d;
}

// Our processor time of each repetition, for the ratio.
std::vector<double>& our_cpu() {
  static std::vector<double> v;
  return v;
}

// Makes the profile a single row of the query's letters.
void one_sequence_profile(const std::string& s) {
  auto& P = trv::search_profile;
  const int n = static_cast<int>(s.size());
  trv::cap::MPROFLEN = n;
  trv::cap::MAXPROFILE = 1;
  trv::amaxprofile(0, n, 1, P);
  P.nprofile = 1;
  P.npos_profile = n;
  for (int k = 1; k <= n; ++k) {
    const int t = trv::restyp_from_code(s[static_cast<size_t>(k - 1)]);
    P.profile(k, 1) = t >= 1 && t <= 20 ? t : trv::residue_type_library.gap_type;
  }
  P.iprofile(1) = 0;
}

void BM_profile_search_nine(benchmark::State& state) {
  Data& d = data();
  if (!d.ok) {
    state.SkipWithError("plast-example not installed");
    return;
  }
  const std::string matrix = (kLib / "blosum62.mat").string();
  trv::ProfileSearchSettings st;
  st.matrix_file = matrix;
  st.iterations = 1;
  const double before = trv_bench::cpu_seconds(RUSAGE_SELF);
  for (auto _ : state) {
    for (const std::string& q : d.queries) {
      one_sequence_profile(q);
      trv::build_profile(st);
    }
  }
  const double used = trv_bench::cpu_seconds(RUSAGE_SELF) - before;
  our_cpu().push_back(used);
  state.counters["residues"] = trv::sequence_db.nresdb;
  state.counters["cpu_s"] = used;
}
BENCHMARK(BM_profile_search_nine)->Unit(benchmark::kSecond)->Iterations(1);

void BM_phmmer_nine(benchmark::State& state) {
  Data& d = data();
  if (!d.ok || std::system("command -v phmmer > /dev/null 2>&1") != 0) {
    state.SkipWithError("phmmer or plast-example not installed");
    return;
  }
  const std::string cmd = "phmmer --cpu 1 -o /dev/null " + (d.dir / "q9.fa").string() + " " +
                          (d.dir / "tursiops.fa").string();
  // Its processor time too (user and system, as the children's rusage
  // reports it): on a shared machine the wall time alone says little.
  const double before = trv_bench::cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("phmmer failed");
  }
  const double used = trv_bench::cpu_seconds(RUSAGE_CHILDREN) - before;
  state.counters["cpu_s"] = used;
  const std::vector<double>& ours = our_cpu();
  if (!ours.empty() && used > 0.0) {
    double mean = 0.0;
    for (double v : ours) mean += v;
    mean /= static_cast<double>(ours.size());
    state.counters["ours_cpu_s"] = mean;
    state.counters["ratio"] = mean / used;
  }
}
BENCHMARK(BM_phmmer_nine)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
