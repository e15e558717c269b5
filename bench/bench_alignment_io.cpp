// Reading (counting and filling pass) and writing alignments of 50 entries
// of 1,250, 2,500 and 5,000 positions in PIR and FASTA form.  Memory:
// "rss_B_per_cell" is the growth of the peak resident size over the set-up
// (the run started, every group at its start-up size) in bytes per
// alignment cell; the sizes run in increasing order, so each case's peak is
// its own (both forms at one size before the next size).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "alignment/alignment_slot.h"
#include "alignment/read_alignment.h"
#include "alignment/write_alignment.h"
#include "bench_support.h"
#include "data/allocators.h"
#include "data/groups.h"
#include "libfiles/restyp_reader.h"
#include "top/top_vars.h"

namespace {

namespace fs = std::filesystem;

long baseline_rss_kb = 0;

const fs::path LIB = fs::path(TRV_BENCH_SOURCE_DIR) / "lib";
constexpr int NSEQ = 50;

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  trv_bench::start_quiet_run();
  for (int k = 1; k <= 5; ++k) trv::ivar(trv::var::OUTPUT_CONTROL, k) = 0;  // messages off
  trv::ivar(trv::var::STOP_ON_ERROR) = 99;
  trv::reset_capacities();
  trv::allocate_all_data(0);
  trv::read_restyp_lib(11, (LIB / "restyp.lib").string());
  baseline_rss_kb = trv_bench::peak_rss_kb();
}

// A generated alignment file: 50 entries, every tenth position a gap.
std::string make_file(int npos, bool fasta) {
  const std::string path =
      (fs::temp_directory_path() / ("trv_bench_aln_" + std::to_string(npos) + (fasta ? ".fasta" : ".ali"))).string();
  if (fs::exists(path)) return path;
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::ofstream out(path);
  for (int e = 0; e < NSEQ; ++e) {
    std::string t;
    for (int p = 0; p < npos; ++p) t.push_back((p + e) % 10 == 0 ? '-' : letters[static_cast<size_t>((p * 7 + e) % 20)]);
    if (fasta) {
      out << ">seq" << e << "\n";
    } else {
      out << "\n>P1;seq" << e << "\nsequence:seq" << e << ":     : :     : :::-1.00:-1.00\n";
    }
    for (size_t p = 0; p < t.size(); p += 75) {
      out << t.substr(p, 75);
      if (!fasta && p + 75 >= t.size()) out << '*';
      out << '\n';
    }
  }
  return path;
}

void read_and_write(benchmark::State& state, bool fasta) {
  setup_once();
  const int npos = static_cast<int>(state.range(0));
  const std::string in = make_file(npos, fasta);
  const std::string out = in + ".out";
  trv::cap::MAXRES = npos;
  trv::cap::MAXSEQ = NSEQ + 2;
  trv::amaxres(0);
  trv::amaxseq(0);
  trv::StrVar codes, files;
  int nseq = 0;
  auto s = trv::slot_view(trv::alignment_data, nseq, codes, files);
  const std::string_view format = fasta ? "FASTA" : "PIR";
  for (auto _ : state) {
    int eof = 0;
    trv::PirReadOptions opt;
    trv::resize_strvals(codes, 1, "bench");
    trv::set_strval(codes, 1, "all", "bench");
    opt.counting = true;
    trv::read_alignment(20, 13, in, s, trv::cap::MAXRES, trv::cap::MAXSEQ, false, false, format, opt, eof);
    trv::resize_strvals(codes, 1, "bench");
    trv::set_strval(codes, 1, "all", "bench");
    opt.counting = false;
    trv::read_alignment(20, 13, in, s, trv::cap::MAXRES, trv::cap::MAXSEQ, false, false, format, opt, eof);
    trv::write_alignment(14, 6, out, format, s, trv::PapAnnotations{}, true);
    benchmark::DoNotOptimize(s.naln);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(npos) * NSEQ);
  state.counters["rss_B_per_cell"] =
      static_cast<double>(trv_bench::peak_rss_kb() - baseline_rss_kb) * 1024.0 / (static_cast<double>(npos) * NSEQ);
}

void BM_PirReadWrite(benchmark::State& state) { read_and_write(state, false); }
void BM_FastaReadWrite(benchmark::State& state) { read_and_write(state, true); }

}  // namespace

// Both forms at each size before the next size, for the peak sizes.
BENCHMARK(BM_PirReadWrite)->Arg(1250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastaReadWrite)->Arg(1250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PirReadWrite)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastaReadWrite)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PirReadWrite)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastaReadWrite)->Arg(5000)->Unit(benchmark::kMillisecond);
