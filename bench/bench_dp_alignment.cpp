// The dynamic-programming core: affine-gap alignment (score and lists) of
// real protein sequences with BLOSUM62 and gaps 10/0.5, and the
// position-dependent gap alignment per jump.
//
//   BM_lingp_proteases   first sequence of proteases_large.fasta (t-coffee
//                        examples) against all 80, per call over the set
//   BM_lingp_random/N    two N-residue sequences (1,000 and 5,000)
//   BM_lingp_portable/N  the same in the portable vectors (the kernel of
//                        processors without 64-byte vectors)
//   BM_lingp_local/N/C   local alignment of the N-residue pair at the
//                        defaults of ALIGN_SEQUENCES (gaps 10/1): C = 1 on
//                        the distinct columns of the scores, as
//                        ALIGN_SEQUENCES gives them; C = 0 on the whole
//                        matrix.  BM_lingp_global/N/C the same, global.
//                        (The file builds against earlier versions too, to
//                        compare them side by side.)
//   BM_needle/...        EMBOSS needle on the same pairs, matrix and gaps:
//                        its own user time (of the child processes) for one
//                        call on the file less that of a one-pair call
//                        (start-up removed; the file holds the set several
//                        times, scaled back to one set); skipped without it
//   BM_vs_needle         printed last: ours (the median processor time of the
//                        repetitions), needle's (the median) and the ratio,
//                        per case, from this run
//   BM_vargp/N/G         align_vargp, N residues, maximal gap length G
//                        (0: unlimited); counters give the time per jump
//
// Memory: BM_lingp_random reports, in bytes per cell, the peak resident size
// of a fresh run of this program that builds the score matrix and aligns
// once, above its size before (the score matrix, 4 bytes a cell, included).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "alignment/dp_align.h"
#include "bench_support.h"
#include "data/residue_types.h"
#include "libfiles/restyp_reader.h"
#include "libfiles/score_matrix.h"

namespace {

const char* kProteases = "/usr/share/doc/t-coffee/examples/proteases_large.fasta.gz";
const char* kBlosum = "/usr/share/ncbi/data/BLOSUM62";
const std::filesystem::path kLib = std::filesystem::path(TRV_BENCH_SOURCE_DIR) / "lib";

trv::ResidueScoreMatrix& matrix() {
  static trv::ResidueScoreMatrix m;
  static bool done = false;
  if (!done) {
    done = true;
    trv_bench::start_quiet_run();
    trv::read_restyp_lib(11, (kLib / "restyp.lib").string());
    trv::rdrrwght(11, (kLib / "blosum62.mat").string(), m);
  }
  return m;
}

// Milliseconds per set of alignments of each case in this run: ours
// (processor time of this process) and needle's, one entry a repetition.
std::map<std::string, std::vector<double>>& ours_ms() {
  static std::map<std::string, std::vector<double>> m;
  return m;
}
std::map<std::string, std::vector<double>>& needle_ms() {
  static std::map<std::string, std::vector<double>> m;
  return m;
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t k = v.size() / 2;
  return v.size() % 2 ? v[k] : 0.5 * (v[k - 1] + v[k]);
}

std::vector<float> scores(const std::string& a, const std::string& b) {
  const trv::ResidueScoreMatrix& M = matrix();
  std::vector<int> ta(a.size()), tb(b.size());
  for (size_t i = 0; i < a.size(); ++i) ta[i] = trv::restyp_from_code(a[i]);
  for (size_t j = 0; j < b.size(); ++j) tb[j] = trv::restyp_from_code(b[j]);
  std::vector<float> S(a.size() * b.size());
  for (size_t j = 0; j < b.size(); ++j)
    for (size_t i = 0; i < a.size(); ++i) S[i + a.size() * j] = M.score(ta[i], tb[j]);
  return S;
}

std::vector<std::pair<std::string, std::string>> read_fasta_gz(const char* path) {
  std::vector<std::pair<std::string, std::string>> out;
  FILE* p = popen((std::string("gzip -dc ") + path + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[65536];
  while (fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '>') out.push_back({line.substr(1, line.find(' ') - 1), ""});
    else if (!out.empty())
      for (char c : line)
        if (c >= 'A' && c <= 'Z') out.back().second += c;
  }
  pclose(p);
  return out;
}

std::string random_protein(int n, unsigned seed) {
  static const char* aa = "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 g(seed);
  std::string s;
  for (int i = 0; i < n; ++i) s += aa[g() % 20];
  return s;
}

// Two related sequences: the second a mutated copy with indels.
std::pair<std::string, std::string> random_pair(int n) {
  std::string a = random_protein(n, 1), b;
  std::mt19937 g(2);
  static const char* aa = "ACDEFGHIKLMNPQRSTVWY";
  for (char c : a) {
    const unsigned r = static_cast<unsigned>(g() % 100);
    if (r < 3) continue;
    if (r < 6) b += aa[g() % 20];
    b += (r < 30) ? aa[g() % 20] : c;
  }
  return {a, b.substr(0, static_cast<size_t>(n))};
}

void align(const std::vector<float>& S, int m, int n, float& score, std::vector<int>& l1, std::vector<int>& l2) {
  int len = 0, oh = 0;
  const trv::DpSettings d = trv::dp_settings(-9.5f, -0.5f, m + n + 2, 99999, -1.0f, false, 0.0f);
  trv::align_lingp(S, m, n, d, oh, score, l1, l2, len);
}

void BM_lingp_proteases(benchmark::State& st) {
  const auto seqs = read_fasta_gz(kProteases);
  if (seqs.empty()) {
    st.SkipWithError("proteases_large.fasta not available");
    return;
  }
  std::vector<std::vector<float>> S;
  double cells = 0;
  for (const auto& s : seqs) {
    S.push_back(scores(seqs[0].second, s.second));
    cells += static_cast<double>(seqs[0].second.size() * s.second.size());
  }
  std::vector<int> l1, l2;
  float score = 0;
  const double t0 = process_cpu_seconds();
  for (auto _ : st)
    for (size_t k = 0; k < seqs.size(); ++k)
      align(S[k], static_cast<int>(seqs[0].second.size()), static_cast<int>(seqs[k].second.size()), score, l1, l2);
  ours_ms()["proteases"].push_back(1e3 * (process_cpu_seconds() - t0) / static_cast<double>(st.iterations()));
  st.counters["ns_per_cell"] =
      benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_lingp_proteases)->Unit(benchmark::kMillisecond);

// Memory probe: a fresh run of this program with TRV_DP_MEMORY_PROBE set and
// only BM_lingp_random/N selected builds the scores of the N-residue pair,
// aligns it once, prints the growth of its peak resident size in bytes a
// cell and ends.
double probe_bytes_per_cell(int n) {
  const auto pr = random_pair(n);
  const long before = trv_bench::peak_rss_kb();
  const std::vector<float> S = scores(pr.first, pr.second);
  const int m = static_cast<int>(pr.first.size()), nn = static_cast<int>(pr.second.size());
  std::vector<int> l1, l2;
  float score = 0;
  align(S, m, nn, score, l1, l2);
  const long after = trv_bench::peak_rss_kb();
  if (before < 0 || after < 0) return -1.0;
  return static_cast<double>(after - before) * 1024.0 / (static_cast<double>(m) * nn);
}

// Bytes a cell measured by a fresh run of this program; negative on failure.
double child_bytes_per_cell(int n) {
  const std::string cmd = "TRV_DP_MEMORY_PROBE=1 /proc/" + std::to_string(getpid()) +
                          "/exe --benchmark_filter='^BM_lingp_random/" + std::to_string(n) + "$' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1.0;
  // The one line that is a number alone (the report's table may come too).
  double v = -1.0;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char* end = nullptr;
    const double x = std::strtod(line, &end);
    if (end != line && (*end == '\n' || *end == 0)) v = x;
  }
  pclose(p);
  return v;
}

void BM_lingp_random(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  if (std::getenv("TRV_DP_MEMORY_PROBE")) {
    std::printf("%.4f\n", probe_bytes_per_cell(n));
    std::fflush(stdout);
    std::_Exit(0);
  }
  const auto pr = random_pair(n);
  const double bytes = child_bytes_per_cell(n);
  const std::vector<float> S = scores(pr.first, pr.second);
  const int m = static_cast<int>(pr.first.size()), nn = static_cast<int>(pr.second.size());
  std::vector<int> l1, l2;
  l1.reserve(static_cast<size_t>(m + nn + 2));
  l2.reserve(static_cast<size_t>(m + nn + 2));
  float score = 0;
  const double t0 = process_cpu_seconds();
  for (auto _ : st) align(S, m, nn, score, l1, l2);
  ours_ms()[std::to_string(n)].push_back(1e3 * (process_cpu_seconds() - t0) / static_cast<double>(st.iterations()));
  const double cells = static_cast<double>(m) * nn;
  st.counters["ns_per_cell"] =
      benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  st.counters["bytes_per_cell"] = bytes;
}
BENCHMARK(BM_lingp_random)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same pairs in the portable vectors that processors without 64-byte
// vectors use (the same as above on those).
void BM_lingp_portable(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const auto pr = random_pair(n);
  const std::vector<float> S = scores(pr.first, pr.second);
  const int m = static_cast<int>(pr.first.size()), nn = static_cast<int>(pr.second.size());
  std::vector<int> l1, l2;
  float score = 0;
  trv::dp_detail::column_kernel = 1;
  for (auto _ : st) align(S, m, nn, score, l1, l2);
  trv::dp_detail::column_kernel = 0;
  const double cells = static_cast<double>(m) * nn;
  st.counters["ns_per_cell"] =
      benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_lingp_portable)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The scores of a against each residue type of b (one column a type, in
// order of first use) and the column of each position of b.
void distinct_columns(const std::string& a, const std::string& b, std::vector<float>& S, std::vector<int>& src) {
  const trv::ResidueScoreMatrix& M = matrix();
  std::map<int, int> column;
  src.clear();
  S.clear();
  for (const char cb : b) {
    const int tb = trv::restyp_from_code(cb);
    auto it = column.find(tb);
    if (it == column.end()) {
      it = column.emplace(tb, static_cast<int>(column.size())).first;
      for (const char ca : a) S.push_back(M.score(trv::restyp_from_code(ca), tb));
    }
    src.push_back(it->second);
  }
}

void lingp_defaults(benchmark::State& st, bool local) {
  const int n = static_cast<int>(st.range(0));
  const bool columns = st.range(1) != 0;
  const auto pr = random_pair(n);
  std::vector<float> S;
  std::vector<int> src;
  if (columns) distinct_columns(pr.first, pr.second, S, src);
  else S = scores(pr.first, pr.second);
  const int m = static_cast<int>(pr.first.size()), nn = static_cast<int>(pr.second.size());
  std::vector<int> l1, l2;
  float score = 0;
  const trv::DpSettings d = trv::dp_settings(-10.0f, -1.0f, m + nn + 2, 99999, -1.0f, local, 0.0f);
  for (auto _ : st) {
    int len = 0, oh = 0;
    if (columns) trv::align_lingp_columns(S, src, m, nn, d, oh, score, l1, l2, len);
    else trv::align_lingp(S, m, nn, d, oh, score, l1, l2, len);
    benchmark::DoNotOptimize(score);
  }
  const double cells = static_cast<double>(m) * nn;
  st.counters["ns_per_cell"] =
      benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_lingp_local(benchmark::State& st) { lingp_defaults(st, true); }
void BM_lingp_global(benchmark::State& st) { lingp_defaults(st, false); }
BENCHMARK(BM_lingp_local)->Args({5000, 1})->Args({5000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lingp_global)->Args({5000, 1})->Args({5000, 0})->Unit(benchmark::kMillisecond);

// User time of one shell command (its processes) in seconds; negative when
// it failed.
double timed(const std::string& cmd) {
  const double t0 = trv_bench::children_cpu_seconds(false);
  const int rc = std::system(cmd.c_str());
  const double t1 = trv_bench::children_cpu_seconds(false);
  if (rc != 0) return -1.0;
  return t1 - t0;
}

void write_fasta(const std::string& path, const std::vector<std::pair<std::string, std::string>>& seqs) {
  std::ofstream o(path);
  for (const auto& s : seqs) o << '>' << s.first << '\n' << s.second << '\n';
}

// needle on a against every sequence of `b`, less a one-pair call.  The
// user time of the processes is counted in scheduler ticks: the file holds
// `b` `copies` times, and the difference is scaled back to what b.size() - 1
// alignments take.
void needle_case(benchmark::State& st, const std::string& name, const std::pair<std::string, std::string>& a,
                 const std::vector<std::pair<std::string, std::string>>& b, int copies) {
  if (std::system("command -v needle >/dev/null 2>&1") != 0 || std::system(("test -r " + std::string(kBlosum)).c_str()) != 0) {
    st.SkipWithError("needle or the ncbi-data BLOSUM62 not available");
    return;
  }
  const std::string dir = "/tmp/bench_dp_needle_" + std::to_string(getpid());
  std::system(("mkdir -p " + dir).c_str());
  write_fasta(dir + "/a.fa", {a});
  std::vector<std::pair<std::string, std::string>> bb;
  for (int c = 0; c < copies; ++c) bb.insert(bb.end(), b.begin(), b.end());
  write_fasta(dir + "/b.fa", bb);
  const double share = static_cast<double>(b.size() - 1) / static_cast<double>(bb.size() - 1);
  write_fasta(dir + "/b1.fa", {b.front()});
  const std::string base = "needle -auto -gapopen 10 -gapextend 0.5 -endweight Y -endopen 10 -endextend 0.5 -datafile " +
                           std::string(kBlosum) + " -asequence " + dir + "/a.fa -outfile /dev/null -bsequence ";
  for (auto _ : st) {
    const double all = timed(base + dir + "/b.fa");
    const double one = timed(base + dir + "/b1.fa");
    if (all < 0 || one < 0) {
      st.SkipWithError("needle failed");
      break;
    }
    st.SetIterationTime(std::max((all - one) * share, 1e-6));
    needle_ms()[name].push_back(1e3 * (all - one) * share);
  }
  std::system(("rm -rf " + dir).c_str());
}

void BM_needle_proteases(benchmark::State& st) {
  const auto seqs = read_fasta_gz(kProteases);
  if (seqs.empty()) {
    st.SkipWithError("proteases_large.fasta not available");
    return;
  }
  needle_case(st, "proteases", seqs[0], seqs, 4);
}
BENCHMARK(BM_needle_proteases)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_needle_random(benchmark::State& st) {
  const auto pr = random_pair(static_cast<int>(st.range(0)));
  // The pair twice, so that the difference to the one-pair call is one
  // alignment (in copies: 15 alignments of 1000, 1 of 5000).
  needle_case(st, std::to_string(st.range(0)), {"a", pr.first}, {{"b", pr.second}, {"b", pr.second}},
              st.range(0) <= 1000 ? 8 : 1);
}
BENCHMARK(BM_needle_random)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Ours against needle, per case measured in this run (medians): printed, and
// given as counters.
void BM_vs_needle(benchmark::State& st) {
  for (auto _ : st) {
  }
  std::printf("\n%-10s %12s %12s %8s\n", "case", "ours ms", "needle ms", "ratio");
  for (const char* name : {"proteases", "1000", "5000"}) {
    const auto o = ours_ms().find(name);
    const auto nd = needle_ms().find(name);
    if (o == ours_ms().end() || nd == needle_ms().end()) continue;
    const double a = median(o->second), b = median(nd->second);
    const double ratio = a > 0 ? b / a : 0.0;
    std::printf("%-10s %12.3f %12.3f %8.1f\n", name, a, b, ratio);
    st.counters[std::string("ratio_") + name] = ratio;
  }
  std::printf("\n");
  std::fflush(stdout);
}
BENCHMARK(BM_vs_needle)->Iterations(1)->Repetitions(1);

void BM_vargp(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const int g = st.range(1) > 0 ? static_cast<int>(st.range(1)) : 99999;
  const auto pr = random_pair(n);
  const int m = static_cast<int>(pr.first.size()), nn = static_cast<int>(pr.second.size());
  const std::vector<float> S = scores(pr.first, pr.second);
  std::vector<float> B(static_cast<size_t>((m + 2) * (m + 2)), 1.0f);
  std::vector<int> l1, l2;
  float score = 0;
  // Jumps: for every computed cell, the earlier cells within the gap length.
  double jumps = 0;
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= nn; ++j) jumps += static_cast<double>(std::min(i, g)) * std::min(j, g);
  for (auto _ : st) {
    int len = 0, oh = 0;
    trv::DpSettings d = trv::dp_settings(-9.5f, -0.5f, m + nn + 2, 99999, -1.0f, false, 0.0f);
    d.max_gap = g;
    trv::align_vargp(S, m, nn, B, d, oh, score, l1, l2, len);
  }
  st.counters["ns_per_jump"] =
      benchmark::Counter(jumps * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_vargp)->Args({100, 20})->Args({200, 20})->Args({400, 20})->Args({100, 0})->Args({200, 0})->Args({400, 0})->Unit(benchmark::kMillisecond);

}  // namespace
