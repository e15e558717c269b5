// The database search (command 74: local, no randomisations, window off; and
// with every setting at its default, global alignment) for nine protease queries against the cleaned plast-example tursiops database,
// and ssearch36 -T 1 on the same files in the same run.  Skipped when the
// data or the tool are missing.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "alignment/alignment_slot.h"
#include "alignment/alignment_state.h"
#include "bench_tursiops.h"
#include "data/groups.h"
#include "sequences/sequence_search.h"

namespace {

using trv_bench::capture;

struct Data {
  bool ok = false;
  std::string dir, db;
  std::vector<std::string> queries;  // files
};

const Data& data() {
  static Data d;
  static bool done = false;
  if (done) return d;
  done = true;
  const trv_bench::TursiopsDb t = trv_bench::load_tursiops("seqsearch");
  if (!t.ok) return d;
  d.dir = t.dir;
  d.db = t.db;
  // Nine queries without letters outside the twenty amino acids.
  const std::string text = capture("zcat /usr/share/doc/t-coffee/examples/proteases_large.fasta.gz 2>/dev/null");
  std::string code, seq;
  auto flush = [&] {
    if (!seq.empty() && seq.find_first_not_of("ACDEFGHIKLMNPQRSTVWY") == std::string::npos && d.queries.size() < 9) {
      const std::string f = d.dir + "/q" + std::to_string(d.queries.size() + 1) + ".fa";
      std::ofstream(f) << ">query\n" << seq << '\n';
      d.queries.push_back(f);
    }
    seq.clear();
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find('\n', pos);
    if (e == std::string::npos) e = text.size();
    const std::string line = text.substr(pos, e - pos);
    pos = e + 1;
    if (line.empty()) continue;
    if (line[0] == '>') flush();
    else
      for (char ch : line)
        if (ch >= 'A' && ch <= 'Z') seq += ch;
  }
  flush();
  d.ok = d.queries.size() == 9;
  return d;
}

// Search settings: local scores alone (the first benchmark), or every
// setting at its default (global alignment, 20 randomisations for the chains
// whose window z-score passes 5.0, band 99999).
void search_nine(benchmark::State& state, bool defaults) {
  const Data& d = data();
  if (!d.ok) {
    state.SkipWithError("plast-example or t-coffee examples missing");
    return;
  }
  trv::StrVar codes, files;
  int nseq = 0, deleted = 0;
  int32_t seed = 1357;
  const int n = trv::num_strvals(trv::codep);
  std::vector<std::string> c;
  for (int i = 1; i <= n; ++i) c.push_back(trv::get_strval(trv::codep, i));
  trv::SequenceSearchSettings s;
  s.gap_intro = -10;
  s.gap_ext = -1;
  s.local = !defaults;
  if (defaults) {
    s.randomizations = 20;
    s.window = true;
    s.randomize_threshold = 5.0f;
    s.diagonal = 99999;
  }
  s.listed = 20;
  s.cutoff1 = 4;
  s.cutoff2 = 5;
  const std::string matrix = std::string(TRV_BENCH_SOURCE_DIR) + "/lib/blosum62.mat";
  s.matrix_file = matrix;
  int longest = 0;
  for (int i = 1; i <= n; ++i) longest = std::max(longest, trv::sequence_db.nseqdb(i));
  for (auto _ : state) {
    for (const std::string& q : d.queries) {
      trv::resize_strvals(codes, 0, "bench");
      trv::set_strval(codes, 1, "query", "bench");
      trv::AlignmentSlot slot = trv::slot_view(trv::alignment_data, nseq, codes, files);
      s.target_file = q;
      trv::sequence_search(slot, trv::PirReadOptions{}, seed, deleted, s, longest * 3 / 2, trv::sequence_db, n, c);
    }
  }
}
void BM_SequenceSearchNineQueries(benchmark::State& state) { search_nine(state, false); }
BENCHMARK(BM_SequenceSearchNineQueries)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SequenceSearchNineQueriesDefaults(benchmark::State& state) { search_nine(state, true); }
BENCHMARK(BM_SequenceSearchNineQueriesDefaults)->Unit(benchmark::kSecond)->Iterations(1);

void BM_Ssearch36NineQueries(benchmark::State& state) {
  const Data& d = data();
  if (!d.ok || capture("command -v ssearch36").empty()) {
    state.SkipWithError("ssearch36 or the data missing");
    return;
  }
  for (auto _ : state) {
    for (const std::string& q : d.queries)
      std::system(("ssearch36 -T 1 -q -H -f -10 -g -1 -s BL62 -d 0 -b 20 " + q + " " + d.db + " > /dev/null 2>&1")
                      .c_str());
  }
}
BENCHMARK(BM_Ssearch36NineQueries)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
