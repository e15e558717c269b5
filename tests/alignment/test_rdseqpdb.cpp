/*
 * Tests rdseqpdb, which collects one-letter residue codes, five-character residue numbers and
 * chain ids from a PDB atom file over a residue range. The local read helper calls it on unit 21,
 * either with room for maxres residues or in counting mode when maxres is 0, captures the log, and
 * trims the three outputs to the count returned. mixed_file writes a two-model file with an
 * insertion code, a residue present only as an alternate location, a selenomethionine, water and a
 * heme. Against it the tests check ranges, the water and hetero switches, capacity overflow,
 * missing files and compressed files; a last test compares counts with Biopython on data files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/rdseqpdb.h"
#include "pdb_text.h"
#include "shell/files.h"
#include "test_support.h"

using namespace trv;
using trv_test::pdb_chain;
using trv_test::PdbResidue;

namespace {

// The outputs of one call; sequence() joins the one-letter codes, so {"A", "P", "G", "S"} gives
// "APGS".
struct Read {
  int status = -1;
  int nres = -1;
  std::vector<std::string> codes, numbers, chains;
  std::string sequence() const {
    std::string s;
    for (const std::string& c : codes) s += c;
    return s;
  }
};

// rdseqpdb on unit 21 with room for `maxres` residues (counting when maxres is 0).
Read read(const std::string& file, ResidueRange range, bool water = false, bool hetero = false,
          bool hydrogen = false, int maxres = 1000) {
  Read r;
  const bool counting = maxres == 0;
  // Counting mode passes empty vectors; storing mode gives each output maxres slots.
  std::vector<std::string> codes(counting ? 0 : static_cast<size_t>(maxres)), numbers(codes.size()),
      chains(codes.size());
  trv_test::capture_log();
  // The options are, in order, the range, the water, hetero and hydrogen switches, and the
  // counting flag; the return value must equal the status output.
  const int st =
      rdseqpdb(21, file, {range, water, hetero, hydrogen, counting}, maxres, r.nres, codes, numbers, chains, r.status);
  trv_test::take_log();
  EXPECT_EQ(st, r.status);
  // Outputs are kept only after a successful storing read, so in counting mode or on failure only
  // status and nres are filled.
  if (!counting && r.nres >= 0 && r.status == 0) {
    codes.resize(static_cast<size_t>(r.nres));
    numbers.resize(codes.size());
    chains.resize(codes.size());
    r.codes = codes;
    r.numbers = numbers;
    r.chains = chains;
  }
  return r;
}

// Chain A (1-5 and residue 6 present only in alternate location B), chain B
// (10, 10A, 11-20, water, a selenomethionine, a heme), then a second model.
std::string mixed_file(const std::string& dir) {
  std::vector<PdbResidue> res = pdb_chain(5, 'A', 1);
  // Residue 6 appears only under alternate location B, and none of the expected counts includes
  // it: 18 is 5 from A, 12 from B and the MSE.
  PdbResidue alt;
  alt.name = "VAL";
  alt.number = 6;
  alt.altloc = 'B';
  res.push_back(alt);
  std::vector<PdbResidue> b = pdb_chain(11, 'B', 10);
  PdbResidue ins;
  ins.name = "PRO";
  ins.number = 10;
  ins.icode = 'A';
  ins.chain = 'B';
  // Inserted after the first residue so that 10A follows 10 in file order.
  b.insert(b.begin() + 1, ins);
  res.insert(res.end(), b.begin(), b.end());
  PdbResidue mse;
  mse.name = "MSE";
  mse.number = 21;
  mse.chain = 'B';
  mse.record = "HETATM";
  // Written as HETATM, yet the MSE is counted without the hetero switch (18 includes it, and the
  // sequence shows M).
  mse.atoms = {" N  ", " CA ", "SE  "};
  res.push_back(mse);
  for (int w : {301, 302}) {
    PdbResidue h;
    h.name = "HOH";
    h.number = w;
    h.chain = 'B';
    h.record = "HETATM";
    h.atoms = {" O  "};
    res.push_back(h);
  }
  PdbResidue hem;
  hem.name = "HEM";
  hem.number = 400;
  hem.chain = 'B';
  hem.record = "HETATM";
  hem.atoms = {"FE  ", " NA "};
  res.push_back(hem);
  // Chain C exists only in model 2; a range naming chain C finds nothing.
  std::string text = "MODEL        1\n" + trv_test::pdb_text(res) + "ENDMDL\nMODEL        2\n" +
                     trv_test::pdb_text(pdb_chain(30, 'C', 1)) + "ENDMDL\nEND\n";
  const std::string path = dir + "/mixed.pdb";
  trv_test::write_file(path, text);
  return path;
}

}  // namespace

TEST(Rdseqpdb, RangesOfAMixedFile) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::string f = mixed_file(trv_test::temp_dir("rdseqpdb_mixed"));
  struct Case {
    ResidueRange range;
    bool water, hetero;
    int want;
  } cases[] = {
      {{"FIRST", "END", '@', ' '}, false, false, 18},   // A 1-5, B 10, 10A, 11-20, MSE 21
      {{"FIRST", "END", '@', ' '}, true, false, 20},
      {{"FIRST", "END", '@', ' '}, true, true, 21},
      {{"FIRST", "LAST", 'A', 'A'}, false, false, 5},
      {{"FIRST", "LAST", 'B', 'B'}, false, false, 13},  // chain B is not the first chain
      {{"FIRST", "LAST", 'B', '@'}, false, false, 13},
      {{"FIRST", "LAST", '@', '@'}, false, false, 5},
      {{"10", "20", 'B', 'B'}, false, false, 12},
      {{"10A", "12", 'B', 'B'}, false, false, 3},
      {{"3", "11", 'A', 'B'}, false, false, 6},         // across the chains: 3, 4, 5, 10, 10A, 11
      {{"3", "99", '@', '@'}, false, false, 16},
      {{"42", "END", 'A', ' '}, false, false, 0},
      {{"FIRST", "END", 'C', ' '}, false, false, 0},   // chain C lies in the second model
  };
  // Each range is read twice, storing and counting, and both must give the same count.
  for (const Case& c : cases) {
    const Read r = read(f, c.range, c.water, c.hetero);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.nres, c.want) << c.range.id1 << c.range.chain1 << " " << c.range.id2 << c.range.chain2 << " "
                              << c.water << c.hetero;
    const Read n = read(f, c.range, c.water, c.hetero, false, 0);
    EXPECT_EQ(n.nres, c.want) << "counting";
  }
}

TEST(Rdseqpdb, StoresCodesNumbersAndChains) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::string f = mixed_file(trv_test::temp_dir("rdseqpdb_store"));
  Read r = read(f, {"10", "12", 'B', 'B'});
  ASSERT_EQ(r.nres, 4);
  EXPECT_EQ(r.sequence(), "APGS");
  // The insertion code takes the fifth character of the residue number.
  EXPECT_EQ(r.numbers, (std::vector<std::string>{"  10 ", "  10A", "  11 ", "  12 "}));
  EXPECT_EQ(r.chains, (std::vector<std::string>{"B", "B", "B", "B"}));
  // Selenomethionine counts as methionine without the hetero-atom switch.
  r = read(f, {"20", "END", 'B', ' '});
  EXPECT_EQ(r.sequence(), "SM");
}

TEST(Rdseqpdb, CapacityMissingFilesAndCompressedFiles) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::string dir = trv_test::temp_dir("rdseqpdb_files");
  const std::string f = mixed_file(dir);

  Read r = read(dir + "/none.pdb", {"FIRST", "END", '@', ' '});
  // A missing file gives status 1 and no residues, but it does not raise the error status.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.nres, 0);
  EXPECT_EQ(trv_test::error_status(), 0);

  // More residues than room: message 223 naming MAXRES, status 3, error status 1.
  std::vector<std::string> codes(3), numbers(3), chains(3);
  int nres = 0, status = 0;
  trv_test::capture_log();
  // The file holds 18 residues and there is room for 3; the first three codes are still stored, so
  // codes[2] is set.
  rdseqpdb(21, f, {{"FIRST", "END", '@', ' '}, false, false, false, false}, 3, nres, codes, numbers, chains, status);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(status, 3);
  EXPECT_EQ(trv_test::count_message(log, 223), 1);
  EXPECT_NE(log.find(format_message(223, "rdseqpdb", Msg().I(1, 4).I(2, 3).S(1, "MAXRES"))), std::string::npos);
  EXPECT_EQ(trv_test::error_status(), 1);
  EXPECT_EQ(codes[2], "S");

  // A compressed file is read through its decompressed copy, which goes away.
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "gzip not available";
  const std::string z = dir + "/packed.pdb";
  // Only packed.pdb.Z exists, and the reader is handed the name without .Z; afterwards the
  // uncompressed packed.pdb is gone.
  ASSERT_EQ(std::system(("gzip -c " + f + " > " + z + ".Z").c_str()), 0);
  r = read(z, {"FIRST", "END", '@', ' '});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.nres, 18);
  EXPECT_FALSE(filexs(z));
  EXPECT_TRUE(filexs(z + ".Z"));
}

// Residue counts of real entries against Biopython's parser.
TEST(Rdseqpdb, CountsAgreeWithBiopython) {
  if (!trv_test::python_has("Bio.PDB")) GTEST_SKIP() << "Biopython not available";
  trv_test::fresh_status();
  trv_test::read_residue_types();
  for (const std::string name : {"1guz_ac.pdb", "1ubq.pdb"}) {
    const std::string path = trv_test::pdb_data_file(name);
    // The script counts standard residues (id flag ' ') and waters (flag 'W') of the first model,
    // then standard residues for each chain.
    const std::string py =
        "from Bio.PDB import PDBParser\n"
        "m = PDBParser(QUIET=True).get_structure('x', '" + path + "')[0]\n"
        "print(sum(1 for c in m for r in c if r.id[0] == ' '), sum(1 for c in m for r in c if r.id[0] == 'W'))\n"
        "for c in m: print(c.id, sum(1 for r in c if r.id[0] == ' '))\n";
    const std::string script = trv_test::temp_dir("rdseqpdb_bio") + "/count.py";
    trv_test::write_file(script, py);
    const std::string out = trv_test::run_capture("/usr/bin/python3 " + script);
    std::istringstream in(out);
    int atoms = -1, waters = -1;
    in >> atoms >> waters;
    ASSERT_GT(atoms, 0) << out;
    EXPECT_EQ(read(path, {"FIRST", "END", '@', ' '}).nres, atoms) << name;
    EXPECT_EQ(read(path, {"FIRST", "END", '@', ' '}, true).nres, atoms + waters) << name;
    std::string chain;
    int count = 0;
    while (in >> chain >> count) {
      // A chain's residues are read with FIRST to LAST and its id on both ends.
      ResidueRange range{"FIRST", "LAST", chain[0], chain[0]};
      EXPECT_EQ(read(path, range).nres, count) << name << " chain " << chain;
    }
  }
}
