// Whole commands as a user runs them, each beside the whole run of the
// program it is measured against, in the same run: processor time (user and
// system) of the program started afresh, start-up included, three
// repetitions each, medians printed at the end with the ratios.
//
//   BM_AlignSequences/N/Q ALIGN_SEQUENCES (BLOSUM62, gaps -9.5 -0.5, no
//                        overhang) on a pair of tursiops proteins (plast-example)
//                        of about N residues, from the database (Q 0) or its
//                        query file query.fa (Q 1, the same proteins as far as
//                        its long ones go): the first two of the file of
//                        1,000-1,200, 2,500-3,100 and 4,500-6,500 residues in
//                        the letters of BLOSUM62, their X residues left out
//                        (the program's unknown type scores X unlike the
//                        matrix file needle reads); EMBOSS needle on the same
//                        pair (gapopen 10, gapextend 0.5, end gaps charged,
//                        ncbi-data BLOSUM62).  Counter scores_equal: 1 when
//                        the two scores agree to 0.01.
//   BM_ReadWriteModel/E  READ_MODEL + WRITE_MODEL of about 10^6 atoms (PDB
//                        entry 3V2U (E 0) or 1FI8 (E 1) of t-coffee-examples,
//                        its ATOM records and first alternate locations, 70
//                        or 617 copies side by side); gemmi convert (Debian
//                        gemmi) on the same file, five repetitions.
//   BM_ReadModelBaseline/E  READ_MODEL alone on the same files, by this
//                        build's program and by the program named by
//                        TRV_BASELINE (another build of the project, an
//                        older commit's say), alternately, 15 repetitions:
//                        the summary's ratio is this build's median over the
//                        baseline's.  Skipped when TRV_BASELINE is not set.
//   BM_Cluster/C/N       CLUSTER_SEQUENCES at identity C (length bound 10,
//                        coverage 10, BLOSUM62, gaps -10 -1) on the first N
//                        sequences of the cleaned tursiops database (as
//                        READ_SEQUENCE_DATABASE cleans it), the database read
//                        by the same script; cd-hit -c C/100 -aS 0.9
//                        (-n 5 at 90, -n 4 at 70) -T 1 on the same file.
//                        The summary gives the exponent of each program from
//                        1,000 to 10,000 sequences.
//   BM_EmptyRun          the whole run of a script with no statement: the
//                        start-up alone (libraries, messages, vocabulary, the
//                        library data) and the end of the run; 30 runs, the
//                        median processor time as counter cpu_ms.  No peer.
//
// The program is the trevanix of the build tree named by TRV_BUILD (default:
// build/).  A case whose data or peer is missing is skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path SRC = TRV_BENCH_SOURCE_DIR;
const fs::path BIN = std::getenv("TRV_BUILD") ? fs::path(std::getenv("TRV_BUILD")) : SRC / "build";
const char* kTursiops = "/usr/share/doc/plast-example/db/tursiops.fa.gz";
const char* kQueries = "/usr/share/doc/plast-example/db/query.fa.gz";
const char* k1fi8 = "/usr/share/doc/t-coffee/examples/1FI8.pdb.gz";
const char* k3v2u = "/usr/share/doc/t-coffee/examples/3V2U.pdb.gz";
const char* kBlosum = "/usr/share/ncbi/data/BLOSUM62";

std::string trevanix() { return (BIN / "trevanix").string(); }

bool on_path(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

const fs::path& work_dir() {
  static const fs::path d = [] {
    const fs::path p = fs::temp_directory_path() / ("trv_bench_commands_" + std::to_string(getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Processor seconds of one run of argv in dir; negative when it failed.
double run_cpu(const fs::path& dir, const std::vector<std::string>& argv) {
  double cpu = 0.0;
  long kb = 0;
  const int st = trv_bench::run_program(dir, argv, {}, cpu, kb);
  return st == 0 ? cpu : -1.0;
}

// Medians of this run, per case and program.
std::map<std::string, std::map<std::string, std::vector<double>>>& times() {
  static std::map<std::string, std::map<std::string, std::vector<double>>> t;
  return t;
}
double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// Both programs, alternately, `reps` times; false when either failed.
bool time_pair(benchmark::State& st, const std::string& name, const fs::path& dir,
               const std::vector<std::string>& ours, const std::vector<std::string>& peer) {
  for (auto _ : st) {
    const double a = run_cpu(dir, ours);
    const double b = run_cpu(dir, peer);
    if (a < 0 || b < 0) {
      st.SkipWithError(a < 0 ? "trevanix failed" : "the peer failed");
      return false;
    }
    times()[name]["ours"].push_back(a);
    times()[name]["peer"].push_back(b);
    st.SetIterationTime(a);
  }
  st.counters["ours_s"] = median(times()[name]["ours"]);
  st.counters["peer_s"] = median(times()[name]["peer"]);
  return true;
}

// ---- Data ----------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> read_fasta_gz(const char* path) {
  std::vector<std::pair<std::string, std::string>> v;
  FILE* p = popen((std::string("gzip -dc ") + path + " 2>/dev/null").c_str(), "r");
  if (!p) return v;
  char buf[65536];
  std::string line;
  while (std::fgets(buf, sizeof buf, p)) {
    line = buf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty() && line[0] == '>') v.push_back({line.substr(1, line.find(' ') - 1), ""});
    else if (!v.empty()) v.back().second += line;
  }
  pclose(p);
  return v;
}
const std::vector<std::pair<std::string, std::string>>& tursiops() {
  static const std::vector<std::pair<std::string, std::string>> seqs = read_fasta_gz(kTursiops);
  return seqs;
}
const std::vector<std::pair<std::string, std::string>>& queries() {
  static const std::vector<std::pair<std::string, std::string>> seqs = read_fasta_gz(kQueries);
  return seqs;
}

// The first two proteins of lo..hi residues in the letters of BLOSUM62.
std::vector<std::pair<std::string, std::string>> long_pair(size_t lo, size_t hi, bool from_queries = false) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& s : from_queries ? queries() : tursiops()) {
    if (s.second.size() < lo || s.second.size() > hi) continue;
    if (s.second.find_first_not_of("ACDEFGHIKLMNPQRSTVWYX") != std::string::npos) continue;
    out.push_back(s);
    std::erase(out.back().second, 'X');
    if (out.size() == 2) break;
  }
  return out;
}

void write_fasta(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& seqs) {
  std::ofstream o(p);
  for (const auto& s : seqs) o << '>' << s.first << '\n' << s.second << '\n';
}

// ---- ALIGN_SEQUENCES against needle ------------------------------------

void BM_AlignSequences(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const bool q = st.range(1) != 0;  // the query proteins instead of the database's
  const auto pr = n <= 1000   ? long_pair(1000, 1200, q)
                  : n <= 2500 ? long_pair(2500, 3100, q)
                              : long_pair(4500, 6500, q);
  if (pr.size() < 2 || !on_path("needle") || !fs::exists(kBlosum) || !fs::exists(trevanix())) {
    st.SkipWithError("the data, needle, BLOSUM62 or trevanix missing");
    return;
  }
  const fs::path dir = work_dir() / ("align" + std::to_string(n) + (q ? "q" : ""));
  fs::create_directories(dir);
  write_fasta(dir / "pair.fa", pr);
  write_fasta(dir / "a.fa", {pr[0]});
  write_fasta(dir / "b.fa", {pr[1]});
  std::ofstream(dir / "align.top") << "READ_ALIGNMENT FILE_NAME = 'pair.fa', ALIGNMENT_FORMAT = 'FASTA', ALIGN_CODES = 'all'\n"
                                      "ALIGN_SEQUENCES RR_FILE = '$(LIB)blosum62.mat', GAP_PENALTIES_1D = -9.5 -0.5, "
                                      "OVERHANG = 0\n";
  const std::string name = "align " + std::to_string(pr[0].second.size()) + "x" + std::to_string(pr[1].second.size());
  if (!time_pair(st, name, dir, {trevanix(), "align.top"},
                 {"needle", "-auto", "-gapopen", "10", "-gapextend", "0.5", "-endweight", "Y", "-endopen", "10",
                  "-endextend", "0.5", "-datafile", kBlosum, "-asequence", "a.fa", "-bsequence", "b.fa", "-outfile",
                  "needle.out"}))
    return;
  std::smatch m1, m2;
  const std::string log = read_text(dir / "align.log"), nd = read_text(dir / "needle.out");
  const bool a = std::regex_search(log, m1, std::regex("Score +: +(-?[0-9.]+)"));
  const bool b = std::regex_search(nd, m2, std::regex("# Score: (-?[0-9.]+)"));
  const double s1 = a ? std::stod(m1[1]) : NAN, s2 = b ? std::stod(m2[1]) : NAN;
  st.counters["score"] = s1;
  st.counters["needle_score"] = s2;
  st.counters["scores_equal"] = std::fabs(s1 - s2) < 0.01 ? 1 : 0;
}
BENCHMARK(BM_AlignSequences)
    ->Args({1000, 0})
    ->Args({2500, 0})
    ->Args({5000, 0})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// ---- READ_MODEL + WRITE_MODEL against gemmi convert ----------------------

// An entry's ATOM records (first alternate locations), copied side by side
// (150 A apart, two copies a chain) to about 10^6 atoms: 3V2U (70 copies,
// 1,012,550 atoms) or 1FI8 (617 copies, 1,000,774 atoms).  Empty when the
// entry is missing.
fs::path big_structure(const char* entry, const std::string& tag, int copies) {
  const fs::path out = work_dir() / "rw" / ("big_" + tag + ".pdb");
  if (fs::exists(out)) return out;
  fs::create_directories(out.parent_path());
  FILE* p = popen((std::string("gzip -dc ") + entry + " 2>/dev/null").c_str(), "r");
  if (!p) return {};
  std::vector<std::string> atoms;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string l = buf;
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (l.rfind("ATOM  ", 0) == 0 && l.size() >= 54 && (l[16] == ' ' || l[16] == 'A')) atoms.push_back(l);
  }
  pclose(p);
  if (atoms.empty()) return {};
  const char* chains = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
  std::ofstream o(out);
  char xy[32];
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(copies))));
  for (int k = 0; k < copies; ++k) {
    for (std::string l : atoms) {
      l.resize(std::max<size_t>(l.size(), 80), ' ');
      l[16] = ' ';
      l[21] = chains[(k / 2) % 62];
      const double x = std::stod(l.substr(30, 8)) + 150.0 * (k % side), y = std::stod(l.substr(38, 8)) + 150.0 * (k / side);
      std::snprintf(xy, sizeof xy, "%8.3f%8.3f", x, y);
      l.replace(30, 16, xy);
      while (!l.empty() && l.back() == ' ') l.pop_back();
      o << l << '\n';
    }
    if (k % 2 == 1 || k == copies - 1) o << "TER\n";
  }
  o << "END\n";
  return out;
}

void BM_ReadWriteModel(benchmark::State& st) {
  const bool second = st.range(0) != 0;
  const fs::path big = second ? big_structure(k1fi8, "1fi8", 617) : big_structure(k3v2u, "3v2u", 70);
  if (big.empty() || !on_path("gemmi") || !fs::exists(trevanix())) {
    st.SkipWithError("the entry (t-coffee-examples), gemmi or trevanix missing");
    return;
  }
  const fs::path dir = big.parent_path();
  const std::string tag = second ? "1fi8" : "3v2u";
  std::ofstream(dir / ("rw_" + tag + ".top")) << "READ_MODEL FILE_NAME = '" << big.filename().string()
                                              << "'\nWRITE_MODEL FILE_NAME = 'out_" << tag << ".pdb'\n";
  time_pair(st, "read+write 10^6 atoms " + tag, dir, {trevanix(), "rw_" + tag + ".top"},
            {"gemmi", "convert", big.filename().string(), "gemmi_" + tag + ".pdb"});
}
BENCHMARK(BM_ReadWriteModel)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

// READ_MODEL alone against another build of the program (TRV_BASELINE).
void BM_ReadModelBaseline(benchmark::State& st) {
  const char* baseline = std::getenv("TRV_BASELINE");
  const bool second = st.range(0) != 0;
  const fs::path big = second ? big_structure(k1fi8, "1fi8", 617) : big_structure(k3v2u, "3v2u", 70);
  if (!baseline || !fs::exists(baseline) || big.empty() || !fs::exists(trevanix())) {
    st.SkipWithError("TRV_BASELINE unset or missing, or the entry (t-coffee-examples) or trevanix missing");
    return;
  }
  const fs::path dir = big.parent_path();
  const std::string tag = second ? "1fi8" : "3v2u";
  std::ofstream(dir / ("read_" + tag + ".top")) << "READ_MODEL FILE_NAME = '" << big.filename().string() << "'\n";
  time_pair(st, "READ_MODEL 10^6 " + tag + " vs base", dir, {trevanix(), "read_" + tag + ".top"},
            {baseline, "read_" + tag + ".top"});
}
BENCHMARK(BM_ReadModelBaseline)->Arg(0)->Arg(1)->Iterations(15)->UseManualTime()->Unit(benchmark::kSecond);

// ---- CLUSTER_SEQUENCES against cd-hit ----------------------------------

// The cleaned database (written by the program itself) and its first n
// sequences; empty when missing.
fs::path cluster_db(int n) {
  const fs::path dir = work_dir() / "cluster";
  const fs::path all = dir / "db.fa";
  if (!fs::exists(all)) {
    fs::create_directories(dir);
    if (std::system(("gzip -dc " + std::string(kTursiops) + " > " + (dir / "raw.fa").string() + " 2>/dev/null").c_str()) != 0)
      return {};
    std::ofstream(dir / "clean.top") << "READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'raw.fa', SEQ_DATABASE_FORMAT = 'FASTA', "
                                        "CHAINS_LIST = 'all'\nWRITE_SEQUENCE_DATABASE SEQ_DATABASE_FILE = 'db.fa', "
                                        "SEQ_DATABASE_FORMAT = 'FASTA'\n";
    if (run_cpu(dir, {trevanix(), "clean.top"}) < 0) return {};
  }
  const fs::path part = dir / ("db" + std::to_string(n) + ".fa");
  if (!fs::exists(part)) {
    std::ifstream in(all);
    std::ofstream out(part);
    std::string line;
    int k = 0;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '>' && ++k > n) break;
      out << line << '\n';
    }
    if (k < n) return {};
  }
  return part;
}

void BM_Cluster(benchmark::State& st) {
  const int c = static_cast<int>(st.range(0)), n = static_cast<int>(st.range(1));
  if (!on_path("cd-hit") || !fs::exists(trevanix())) {
    st.SkipWithError("cd-hit or trevanix missing");
    return;
  }
  const fs::path db = cluster_db(n);
  if (db.empty()) {
    st.SkipWithError("plast-example missing");
    return;
  }
  const fs::path dir = db.parent_path();
  const std::string tag = std::to_string(c) + "_" + std::to_string(n);
  std::ofstream(dir / ("c" + tag + ".top"))
      << "READ_SEQUENCE_DATABASE SEQ_DATABASE_FILE = '" << db.filename().string()
      << "', SEQ_DATABASE_FORMAT = 'FASTA', CHAINS_LIST = 'all'\n"
         "CLUSTER_SEQUENCES RR_FILE = '$(LIB)blosum62.mat', GAP_PENALTIES_1D = -10 -1, IDENTITY_CUTOFF = "
      << c << ", LENGTH_DIFFERENCE_MAX = 10, COVERAGE_BOUND = 10, SEQUENCE_GROUPS_FILE = 'g" << tag
      << ".list', REPRESENTATIVES_FILE = 'r" << tag << ".list'\n";
  char cut[16];
  std::snprintf(cut, sizeof cut, "%.2f", c / 100.0);
  time_pair(st, "cluster " + std::to_string(c) + "% " + std::to_string(n), dir, {trevanix(), "c" + tag + ".top"},
            {"cd-hit", "-i", db.filename().string(), "-o", "cdhit" + tag, "-c", cut, "-aS", "0.9", "-n",
             c >= 80 ? "5" : "4", "-T", "1", "-M", "0"});
}
BENCHMARK(BM_Cluster)
    ->ArgsProduct({{90, 70}, {1000, 2000, 5000, 10000}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// ---- Start-up -------------------------------------------------------------

void BM_EmptyRun(benchmark::State& st) {
  const fs::path dir = work_dir() / "empty";
  fs::create_directories(dir);
  std::ofstream(dir / "empty.top") << "\n";
  if (!fs::exists(trevanix())) {
    st.SkipWithError("trevanix missing");
    return;
  }
  std::vector<double> cpu;
  for (auto _ : st) {
    const double a = run_cpu(dir, {trevanix(), "empty.top"});
    if (a < 0) {
      st.SkipWithError("trevanix failed");
      return;
    }
    cpu.push_back(a);
    st.SetIterationTime(a);
  }
  st.counters["cpu_ms"] = 1000.0 * median(cpu);
}
BENCHMARK(BM_EmptyRun)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Summary --------------------------------------------------------------

void BM_Summary(benchmark::State& st) {
  for (auto _ : st) {
  }
  std::printf("\n%-28s %12s %12s %10s\n", "case", "ours s", "peer s", "ours/peer");
  for (const auto& [name, t] : times()) {
    const double a = median(t.at("ours")), b = median(t.at("peer"));
    std::printf("%-28s %12.3f %12.3f %10.2f\n", name.c_str(), a, b, b > 0 ? a / b : 0.0);
  }
  for (const int c : {90, 70}) {
    const std::string k1 = "cluster " + std::to_string(c) + "% 1000", k2 = "cluster " + std::to_string(c) + "% 10000";
    if (!times().count(k1) || !times().count(k2)) continue;
    for (const char* who : {"ours", "peer"}) {
      const double a = median(times()[k1][who]), b = median(times()[k2][who]);
      if (a > 0 && b > 0) std::printf("exponent %d%% %-5s %.2f\n", c, who, std::log(b / a) / std::log(10.0));
    }
  }
  std::printf("\n");
  std::fflush(stdout);
}
BENCHMARK(BM_Summary)->Iterations(1);

}  // namespace
