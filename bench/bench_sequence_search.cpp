// The database search (command 74: local, no randomisations, window off) for
// nine protease queries against the cleaned plast-example tursiops database,
// and ssearch36 -T 1 on the same files in the same run.  Skipped when the
// data or the tool are missing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "alignment/alignment_slot.h"
#include "alignment/alignment_state.h"
#include "bench_support.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/groups.h"
#include "data/residue_types.h"
#include "data/sequence_groups.h"
#include "libfiles/restyp_reader.h"
#include "sequences/sequence_db.h"
#include "sequences/sequence_search.h"
#include "shell/strings.h"
#include "shell/variables.h"

namespace {

std::string capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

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
  trv_bench::start_quiet_run();
  d.dir = "/tmp/trv_bench_seqsearch_" + std::to_string(getpid());
  std::system(("mkdir -p " + d.dir).c_str());
  // The log of the run, for a look after a failure.
  trv::unit_open(6, d.dir + "/bench.log", trv::UnitStatus::Replace, trv::UnitAccess::Sequential, true);
  const std::string raw = d.dir + "/raw.fa";
  if (std::system(("zcat /usr/share/doc/plast-example/db/tursiops.fa.gz > " + raw + " 2>/dev/null").c_str()) != 0)
    return d;
  trv::read_restyp_lib(11, std::string(TRV_BENCH_SOURCE_DIR) + "/lib/restyp.lib");
  // The current alignment first (allocating resets the database).
  trv::reset_capacities();
  trv::cap::MAXRES = 5000;
  trv::cap::MAXSEQ = 100;
  trv::allocate_all_data(0);
  trv::SequenceDbSource src;
  src.db_file = raw;
  src.format = "FASTA";
  src.clean = true;
  trv::read_sequence_db(11, 6, src);
  const int n = trv::num_strvals(trv::codep);
  if (n < 1000) return d;
  // The cleaned database as FASTA, for both programs.
  d.db = d.dir + "/db.fa";
  {
    std::ofstream out(d.db);
    for (int c = 1; c <= n; ++c) {
      out << '>' << trv::trim(trv::get_strval(trv::codep, c)) << '\n';
      std::string s;
      for (int i = 0; i < trv::sequence_db.nseqdb(c); ++i)
        s += trv::restyp_code(trv::sequence_db.seqdb(trv::sequence_db.iseqdb(c) + i));
      out << s << '\n';
    }
  }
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

void BM_SequenceSearchNineQueries(benchmark::State& state) {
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
  s.local = true;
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
      trv::sequence_search(11, 12, 13, 14, 6, slot, trv::PirReadOptions{}, seed, deleted, s, longest * 3 / 2,
                           trv::sequence_db, n, c);
    }
  }
}
BENCHMARK(BM_SequenceSearchNineQueries)->Unit(benchmark::kSecond)->Iterations(1);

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
