// The alignment readers and writers against independent readers: Biopython,
// EMBOSS seqret, clustalo and gemmi.  Each test skips when its tool is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "aln_fixture.h"
#include "alignment/read_alignment.h"
#include "alignment/write_alignment.h"
#include "shell/files.h"

using namespace trv;
using aln_test::Slot;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// TRV_SOURCE_DIR comes from the build. The script is run by python3 with a mode word ("bio",
// "seqret", "clustalo" or "polymer") followed by its arguments.
const std::string kOracle = std::string(TRV_SOURCE_DIR) + "/tests/alignment/aln_oracle.py";

// The shell's command -v returns status 0 only when the program is found on the PATH.
bool have(const std::string& program) {
  int st = 0;
  trv_test::run_capture("command -v " + program + " >/dev/null 2>&1", &st);
  return st == 0;
}

// Each output line is parsed as code, a tab, then the text; lines without a tab are skipped. A
// failing status is a non-fatal check, so whatever output came back is still parsed.
Entries oracle(const std::string& args) {
  int st = 0;
  const std::string out = trv_test::run_capture("/usr/bin/python3 " + kOracle + " " + args, &st);
  EXPECT_EQ(st, 0) << args;
  Entries e;
  for (const std::string& line : trv_test::lines_of(out)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const size_t tab2 = line.find('\t', tab + 1);
    // When there is no second tab, a substr length of npos takes the rest of the line.
    e.emplace_back(line.substr(0, tab), line.substr(tab + 1, tab2 == std::string::npos ? tab2 : tab2 - tab - 1));
  }
  return e;
}

// Reads every entry of a file; the codes and texts of the slot.
Entries read_all(Slot& sl, const std::string& path, std::string_view format, std::string* log = nullptr) {
  // read_alignment replaces the slot's codes and nseq with the entries it read. The loop below
  // then walks those entries.
  aln_test::set_codes(sl.codes, {"all"});
  auto s = sl.view();
  int eof = 0;
  const std::string l = trv_test::logged([&] {
    read_alignment(20, 13, path, s, cap::MAXRES, cap::MAXSEQ, false, false, format, PirReadOptions{}, eof);
  });
  if (log) *log = l;
  Entries e;
  for (int i = 1; i <= sl.nseq; ++i)
    e.emplace_back(std::string(strip(get_strval(sl.codes, i))), aln_test::text(i));
  return e;
}

// Texts without trailing gaps (the slot pads shorter entries to its length).
Entries rstrip_gaps(Entries e) {
  // Only '-' is removed. For an all-gap text, npos plus 1 wraps to 0 and the whole text is erased.
  for (auto& [c, t] : e) t.erase(t.find_last_not_of('-') + 1);
  return e;
}

// The first difference of two entry lists, for failure messages.
std::string first_difference(const Entries& a, const Entries& b) {
  // Returns an empty string when the lists agree, so a passing check prints nothing extra.
  if (a.size() != b.size()) return "counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) return a[k].first + " " + a[k].second + "\n" + b[k].first + " " + b[k].second;
  return "";
}

std::string gunzip_to(const std::string& gz, const std::string& dir, const std::string& name) {
  const std::string out = dir + "/" + name;
  int st = 0;
  trv_test::run_capture("gzip -dc '" + gz + "' > '" + out + "'", &st);
  // An empty path on failure. The case loop's filexs check then skips that case.
  return st == 0 ? out : "";
}

}  // namespace

TEST(AlignmentOracles, ReadingAgreesWithBiopythonAndSeqret) {
  // Both readers are needed here, since each file is compared against both.
  if (!trv_test::python_has("Bio.SeqIO") || !have("seqret")) GTEST_SKIP() << "Biopython or seqret missing";
  const std::string tc = "/usr/share/doc/t-coffee/examples/";
  const std::string dir = trv_test::temp_dir("aln_oracle");
  struct Case {
    std::string path, format, bio_format;
  };
  std::vector<Case> cases = {{"/usr/share/EMBOSS/test/pir/pir1.seq", "PIR", "pir"},
                             {"/usr/share/EMBOSS/test/data/globins.fasta", "FASTA", "fasta"}};
  // The two files of emboss-test are always read; t-coffee-examples' add cases.
  const std::string absent = trv_test::first_missing_file({cases[0].path, cases[1].path});
  if (!absent.empty()) GTEST_SKIP() << absent << " missing (emboss-test not installed)";
  if (filexs(tc + "proteases_small.fasta_aln.gz"))
    cases.push_back({gunzip_to(tc + "proteases_small.fasta_aln.gz", dir, "p.fasta_aln"), "FASTA", "fasta"});
  if (filexs(tc + "proteases_small.pir_seq.gz"))
    cases.push_back({gunzip_to(tc + "proteases_small.pir_seq.gz", dir, "p.pir_seq"), "PIR", "pir"});
  for (const Case& c : cases) {
    if (!filexs(c.path)) continue;
    // Room for 2000 positions and 60 entries, reset for each file.
    aln_test::fresh_alignment(2000, 60);
    Slot sl;
    const Entries ours = rstrip_gaps(read_all(sl, c.path, c.format));
    ASSERT_FALSE(ours.empty()) << c.path;
    const Entries bio = rstrip_gaps(oracle("bio " + c.bio_format + " " + c.path));
    EXPECT_TRUE(ours == bio) << c.path << "\n" << first_difference(ours, bio);
    // seqret writes the gap letter "." as "-", and takes "db|accession|name" codes by their name.
    Entries dashed = ours;
    for (auto& [code, t] : dashed) {
      std::replace(t.begin(), t.end(), '.', '-');
      // Only the part after the last '|' is kept. A code with no '|' stays whole, since npos plus
      // 1 wraps to 0.
      if (c.format == "FASTA") code.erase(0, code.find_last_of('|') + 1);
    }
    const Entries emboss = rstrip_gaps(oracle("seqret " + c.bio_format + " " + c.path));
    EXPECT_TRUE(dashed == emboss) << c.path << "\n" << first_difference(dashed, emboss);
  }
}

// Empty and blank lines inside FASTA entries (text pasted from a page or a
// mail): every residue is read, as Biopython and seqret read them.  Each
// reader present is compared; the test skips when neither is.
TEST(AlignmentOracles, FastaEmptyLinesReadAsOtherReadersReadThem) {
  std::vector<std::string> tools;
  if (trv_test::python_has("Bio.SeqIO")) tools.push_back("bio");
  if (have("seqret")) tools.push_back("seqret");
  if (tools.empty()) GTEST_SKIP() << "neither Biopython nor seqret present";
  const std::string ubq = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
  const std::string other =
      "SQPWHVAVYRFNKYQCGGVLLDRNWVLTAAHCYNDKYQVWLGKDDQHRLVSKAIPHPDFNEDDYSNDLMLLRLSKPADITDVVKPITLPTEEPKLGSTCLASGTCVN"
      "LKLLPNEDCDKAHEMKVTDAMLCAGEMGSYTCEHDSG";
  const std::string path = trv_test::temp_dir("aln_oracle_e") + "/e.fasta";
  // The first sequence is split by one empty line. The second is split by a line of blanks and
  // then by two empty lines.
  trv_test::write_file(path, ">1ubq ubiquitin\n" + ubq.substr(0, 40) + "\n\n" + ubq.substr(40) + "\n>1sgf\n" +
                                 other.substr(0, 70) + "\n   \n" + other.substr(70, 50) + "\n\n\n" + other.substr(120) +
                                 "\n");
  aln_test::fresh_alignment(2000, 20);
  Slot sl;
  const Entries ours = rstrip_gaps(read_all(sl, path, "FASTA"));
  // A fatal check: the reader must join the pieces itself before any tool's reading is compared.
  ASSERT_EQ(ours, (Entries{{"1ubq", ubq}, {"1sgf", other}}));
  for (const std::string& t : tools) {
    SCOPED_TRACE(t);
    const Entries theirs = rstrip_gaps(oracle(t + " fasta " + path));
    EXPECT_TRUE(ours == theirs) << first_difference(ours, theirs);
  }
}

TEST(AlignmentOracles, WrittenFilesReadBackByOtherReaders) {
  if (!trv_test::python_has("Bio.SeqIO") || !have("seqret")) GTEST_SKIP() << "Biopython or seqret missing";
  const std::string globins = "/usr/share/EMBOSS/test/data/globins.fasta";
  if (!trv_test::first_missing_file({globins}).empty())
    GTEST_SKIP() << globins << " missing (emboss-test not installed)";
  const std::string dir = trv_test::temp_dir("aln_oracle_w");
  aln_test::fresh_alignment(2000, 20);
  Slot sl;
  // The reference list for all four read-backs. The file holds seven entries.
  const Entries in = rstrip_gaps(read_all(sl, globins, "FASTA"));
  ASSERT_EQ(in.size(), 7u);
  auto s = sl.view();
  const std::string pir = dir + "/g.ali", fasta = dir + "/g.fasta";
  trv_test::logged([&] {
    write_alignment(14, 6, pir, "PIR", s, PapAnnotations{}, true);
    write_alignment(14, 6, fasta, "FASTA", s, PapAnnotations{}, true);
  });
  // Each written file must read back, by both tools, as exactly the entries that were read in.
  EXPECT_TRUE(rstrip_gaps(oracle("bio pir " + pir)) == in);
  EXPECT_TRUE(rstrip_gaps(oracle("seqret pir " + pir)) == in);
  EXPECT_TRUE(rstrip_gaps(oracle("bio fasta " + fasta)) == in);
  EXPECT_TRUE(rstrip_gaps(oracle("seqret fasta " + fasta)) == in);
  // clustalo aligns what it reads: a small alignment keeps it quick.
  if (!have("clustalo")) GTEST_SKIP() << "clustalo missing";
  // Replaces the globins with a three-entry alignment of naln 11. set_codes then renames the
  // generated codes e1 to e3.
  aln_test::put_texts(sl, {"MKV--LIAGHW", "-KVAALIEG--", "MRVLLIDG---"});
  aln_test::set_codes(sl.codes, {"one", "two", "three"});
  auto s2 = sl.view();
  trv_test::logged([&] { write_alignment(14, 6, fasta, "FASTA", s2, PapAnnotations{}, true); });
  // The expected texts are the written rows with their gaps removed.
  const Entries residues = {{"one", "MKVLIAGHW"}, {"two", "KVAALIEG"}, {"three", "MRVLLIDG"}};
  EXPECT_EQ(oracle("clustalo " + fasta), residues);
}

TEST(AlignmentOracles, StructureEntriesTakeGemmisPolymerSequence) {
  if (!trv_test::python_has("gemmi")) GTEST_SKIP() << "gemmi missing";
  const std::string dir = trv_test::temp_dir("aln_oracle_s");
  const std::string pdb = trv_test::pdb_data_file("1guz_ac.pdb");
  std::vector<std::string> files = {pdb};
  const std::string ext = "/usr/share/doc/t-coffee/examples/1EUFA.pdb.gz";
  if (filexs(ext)) files.push_back(gunzip_to(ext, dir, "1eufa.pdb"));
  for (const std::string& f : files) {
    // Each line holds a chain id and its polymer sequence.
    const Entries chains = oracle("polymer " + f);
    ASSERT_FALSE(chains.empty()) << f;
    std::string ali;
    for (const auto& [chain, seq] : chains) {
      // One entry from "*" over the chain, one with its letters and an open range.
      ali += ">P1;star" + chain + "\nstructureX:" + f + ":FIRST:" + chain + ":LAST:" + chain + ":::-1:-1\n*\n";
      // The "open" entry has '.' as its start and end and the chain's letters 3 to 32. The reader
      // must find that run and record the residue ids at its ends.
      ali += ">P1;open" + chain + "\nstructureX:" + f + ":.:" + chain + ":.:.:::-1:-1\n" + seq.substr(2, 30) + "*\n";
    }
    trv_test::write_file(dir + "/s.ali", ali);
    aln_test::fresh_alignment(600, 10);
    Slot sl;
    std::string log;
    const Entries ours = rstrip_gaps(read_all(sl, dir + "/s.ali", "PIR", &log));
    ASSERT_EQ(ours.size(), 2 * chains.size()) << log;
    for (size_t k = 0; k < chains.size(); ++k) {
      // The file alternates star and open entries per chain, so chain k's entries are slot entries
      // 2k+1 and 2k+2.
      const int star = static_cast<int>(2 * k) + 1, open = star + 1;
      EXPECT_EQ(ours[2 * k].second, chains[k].second) << f << " chain " << chains[k].first;
      // The open range: the residue ids of the matched run (the third to the 32nd residue).
      int st = 0;
      // The helper is asked again for the same run, zero-based 2 to 31. Its line reads chain,
      // sequence, first id and last id, separated by tabs.
      const std::string ids = trv_test::run_capture(
          "/usr/bin/python3 " + kOracle + " polymer " + f + " " + chains[k].first + " 2 31", &st);
      std::istringstream in(ids);
      std::string chain, seq, id1, id2;
      std::getline(in, chain, '\t');
      std::getline(in, seq, '\t');
      std::getline(in, id1, '\t');
      std::getline(in, id2);
      EXPECT_EQ(trim(alignment_data.range(1, open)), id1) << f;
      EXPECT_EQ(trim(alignment_data.range(2, open)), id2) << f;
      // The open entry's chain is the one named in its header line.
      EXPECT_EQ(alignment_data.alnchn(1, open), chains[k].first);
      EXPECT_EQ(alignment_data.nresn(star), static_cast<int>(chains[k].second.size()));
    }
    // Letters the file does not hold: 648.
    trv_test::write_file(dir + "/absent.ali", ">P1;absent\nstructureX:" + f + ":.:@:.:.:::-1:-1\nWWWWWWWWWW*\n");
    read_all(sl, dir + "/absent.ali", "PIR", &log);
    EXPECT_TRUE(trv_test::has_message(log, 648)) << log;
  }
}
