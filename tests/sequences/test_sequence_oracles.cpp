// Comparisons with independent tools: Biopython's reading of FASTA databases
// and a plain `struct` reader of the binary database.  Each test skips when
// its data or tool is not installed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "seq_fixture.h"
#include "sequences/sequence_db.h"

using namespace trv;
using seq_test::db_codes;
using seq_test::db_letters;

namespace {

// Compressed database. The first test unpacks it with gzip into its own directory and reads that
// copy.
const char* kTursiops = "/usr/share/doc/plast-example/db/tursiops.fa.gz";
const char* kProteases = "/usr/share/doc/t-coffee/examples/proteases2_small.fasta";

// Command prefix for the Python oracle script, found under the source tree through TRV_SOURCE_DIR.
// Callers append a subcommand, "counts" or "binary", and its arguments.
std::string oracle() { return "/usr/bin/python3 " + std::string(TRV_SOURCE_DIR) + "/tests/sequences/db_oracle.py"; }

// A path counts as present when it reads back non-empty, or else when the shell's test -f
// succeeds, so an empty file that exists still passes.
bool exists(const char* p) { return !trv_test::read_file(p).empty() || std::system(("test -f " + std::string(p)).c_str()) == 0; }

// Fills a SequenceDbSource from the arguments, runs read_sequence_db(11, 6, ...) with its log
// captured, and returns the reader's status. The result is -1 if the lambda never set it, and the
// captured log is copied to *log only when a pointer is given.
int read_db(const std::string& file, std::string_view format, std::string_view chains, bool clean, int lo, int hi,
            std::string* log = nullptr) {
  SequenceDbSource s;
  s.db_file = file;
  s.format = format;
  s.chain_list = chains;
  s.clean = clean;
  s.min_length = lo;
  s.max_length = hi;
  int st = -1;
  const std::string l = trv_test::logged([&] { st = read_sequence_db(11, 6, s); });
  if (log) *log = l;
  return st;
}

// Summarises the loaded database as "count total longest": the number of codes in codep, the sum
// of nseqdb over codes 1..n (1-based), and longest_db_sequence(n). It is compared as a string with
// the oracle's line.
std::string own_counts() {
  const auto& D = sequence_db;
  const int n = num_strvals(codep);
  // Summed in long long so large databases cannot overflow the total.
  long long tot = 0;
  for (int i = 1; i <= n; ++i) tot += D.nseqdb(i);
  return std::to_string(n) + " " + std::to_string(tot) + " " + std::to_string(longest_db_sequence(n));
}

}  // namespace

TEST(SequenceOracles, DatabaseCountsEqualBiopythonAndReversedListsGiveTheEntriesReversed) {
  seq_test::fresh();
  if (!exists(kTursiops) || !trv_test::python_has("Bio.SeqIO")) GTEST_SKIP() << "plast-example or Biopython missing";
  seq_test::Dir d("tursiops");
  const std::string fa = d.path("tursiops.fa");
  ASSERT_EQ(std::system(("gzip -dc " + std::string(kTursiops) + " > " + fa).c_str()), 0);
  // Two length ranges, each with and without clean. The oracle prints one line per case in this
  // order, so want[k] pairs with cases[k].
  struct Case {
    bool clean;
    int lo, hi;
  } cases[] = {{true, 30, 5000}, {false, 30, 5000}, {true, 0, 999999}, {false, 0, 999999}};
  std::string args;
  // Each case becomes a triple "lo hi flag"; the first gives " 30 5000 1".
  for (const Case& c : cases) args += " " + std::to_string(c.lo) + " " + std::to_string(c.hi) + (c.clean ? " 1" : " 0");
  const auto want = trv_test::lines_of(trv_test::run_capture(oracle() + " counts " + fa + args));
  ASSERT_EQ(want.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    const Case& c = cases[k];
    ASSERT_EQ(read_db(fa, "FASTA", "all", c.clean, c.lo, c.hi), 0);
    EXPECT_EQ(own_counts(), want[k]) << c.clean << " " << c.lo << " " << c.hi;
  }
  // The whole database in file order, then through a reversed chain list:
  // the same entries in the list's order (bench/bench_sequence_db.cpp times
  // both reads).
  ASSERT_EQ(read_db(fa, "FASTA", "all", true, 0, 999999), 0);
  const auto codes = db_codes();
  const auto letters = db_letters();
  std::string list;
  // One code per line, last code first, so the read through this list should give rletters[i] ==
  // letters[n-1-i].
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) list += *it + "\n";
  const std::string lf = d.file("reverse.list", list);
  ASSERT_EQ(read_db(fa, "FASTA", lf, true, 0, 999999), 0);
  const auto rletters = db_letters();
  ASSERT_EQ(rletters.size(), letters.size());
  for (size_t i = 0; i < letters.size(); ++i) ASSERT_EQ(rletters[i], letters[letters.size() - 1 - i]) << i;
}

TEST(SequenceOracles, FileChainGivesIdenticalFilesAndTheStructReaderAgrees) {
  seq_test::fresh();
  if (!exists(kProteases) || !trv_test::python_has("Bio.SeqIO")) GTEST_SKIP() << "t-coffee examples or Biopython missing";
  seq_test::Dir d("chain");
  auto write = [&](const std::string& name, std::string_view format, std::string_view chains) {
    int st = -1;
    trv_test::logged([&] { st = write_sequence_db(14, 6, chains, d.path(name), format); });
    return st;
  };
  // The FASTA read puts the database in memory for the writes that follow; the file holds nine
  // entries.
  ASSERT_EQ(read_db(kProteases, "FASTA", "all", false, 0, 999999), 0);
  const auto letters = db_letters();
  ASSERT_EQ(letters.size(), 9u);
  // Round trip: write PIR and binary, reading each back, then write both again from the re-read
  // data. The second files and list must equal the first byte for byte, and the letters must still
  // match.
  ASSERT_EQ(write("a.pir", "PIR", d.path("a.list")), 0);
  ASSERT_EQ(read_db(d.path("a.pir"), "PIR", d.path("a.list"), false, 0, 999999), 0);
  ASSERT_EQ(write("a.bin", "BINARY", "all"), 0);
  ASSERT_EQ(read_db(d.path("a.bin"), "BINARY", "all", false, 0, 999999), 0);
  ASSERT_EQ(write("b.pir", "PIR", d.path("b.list")), 0);
  ASSERT_EQ(write("b.bin", "BINARY", "all"), 0);
  EXPECT_EQ(trv_test::read_file(d.path("a.pir")), trv_test::read_file(d.path("b.pir")));
  EXPECT_EQ(trv_test::read_file(d.path("a.bin")), trv_test::read_file(d.path("b.bin")));
  EXPECT_EQ(trv_test::read_file(d.path("a.list")), trv_test::read_file(d.path("b.list")));
  EXPECT_EQ(db_letters(), letters);
  // A plain struct reader of the binary file gives the codes and Biopython's letters.
  const auto lines = trv_test::lines_of(trv_test::run_capture(oracle() + " binary " + d.path("a.bin")));
  // Biopython parses the original FASTA on its own, printing "id sequence" per record; the struct
  // reader's lines for a.bin must match exactly.
  const auto bio = trv_test::lines_of(trv_test::run_capture(
      "/usr/bin/python3 -c \"from Bio import SeqIO\nfor r in SeqIO.parse('" + std::string(kProteases) +
      "', 'fasta'): print(r.id, str(r.seq))\""));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines, bio);
}
