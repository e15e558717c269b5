// The cleaned plast-example tursiops database of the sequence benchmarks:
// read (cleaned) into the run's sequence database once, and written as FASTA
// for the programs they are compared with.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench_support.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/residue_types.h"
#include "data/sequence_groups.h"
#include "libfiles/restyp_reader.h"
#include "sequences/sequence_db.h"
#include "shell/strings.h"
#include "shell/variables.h"

namespace trv_bench {

// The output of a shell command.
inline std::string capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

struct TursiopsDb {
  bool ok = false;
  std::string dir;  // scratch directory of the run (the run's log is bench.log there)
  std::string db;   // the cleaned database as FASTA
};

// Reads the database (cleaned) into `sequence_db` and `codep`; `tag` names
// the scratch directory.  `ok` is false when the data are missing.
inline TursiopsDb load_tursiops(const std::string& tag) {
  TursiopsDb d;
  start_quiet_run();
  d.dir = "/tmp/trv_bench_" + tag + "_" + std::to_string(getpid());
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
  d.db = d.dir + "/db.fa";
  std::ofstream out(d.db);
  for (int c = 1; c <= n; ++c) {
    out << '>' << trv::trim(trv::get_strval(trv::codep, c)) << '\n';
    std::string s;
    for (int i = 0; i < trv::sequence_db.nseqdb(c); ++i)
      s += trv::restyp_code(trv::sequence_db.seqdb(trv::sequence_db.iseqdb(c) + i));
    out << s << '\n';
  }
  d.ok = true;
  return d;
}

}  // namespace trv_bench
