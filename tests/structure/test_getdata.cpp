// The structure data of alignment entries and its cache, on a three-entry
// alignment (two structures, one sequence) filled directly: one read per
// file, re-reads of changed entries only, invalidation, rejected entries, a
// missing file tried again, the emptied alignment, and the all-in-one loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aligncmds/delete_alignment.h"
#include "data/allocators.h"
#include "data/residue_types.h"
#include "libfiles/radii.h"
#include "libfiles/sstruc.h"
#include "pdb_text.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "structure/getdata.h"
#include "test_support.h"

using namespace trv;

namespace {

class Getdata : public ::testing::Test {
 public:
  std::string dir;
  std::vector<std::string> codes = {"s1", "s2", "seq"};
  int naln = 0;

  void SetUp() override {
    trv_test::fresh_status(99);
    trv::ivar(trv::var::OUTPUT_CONTROL, 5) = 0;
    trv_test::read_residue_types();
    reset_capacities();
    cap::MAXATM = 200;
    cap::MAXRES = 40;
    cap::MAXSEQ = 4;
    allocate_all_data(0);
    use_structure_data(0);
    dir = trv_test::temp_dir("getdata_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    trv_test::write_file(dir + "/s1.pdb", trv_test::pdb_text(trv_test::pdb_chain(8, 'A')));
    trv_test::write_file(dir + "/s2.pdb", trv_test::pdb_text(trv_test::pdb_chain(6, 'B', 10)));
    AlignmentData& A = alignment_data;
    set_entry(1, "structureX", 8);
    set_entry(2, "structureX", 6);
    set_entry(3, "sequence", 5);
    A.naln = 8;
  }

  // Entry e: type, the residues of pdb_chain(n), the whole file.
  void set_entry(int e, const char* type, int n) {
    AlignmentData& A = alignment_data;
    A.prottyp(e) = fixed_len(type, ENTRY_TEXT_LEN);
    A.range(1, e) = "FIRST";
    A.range(2, e) = "LAST ";
    A.alnchn(1, e) = "@";
    A.alnchn(2, e) = "@";
    set_sequence(e, n, 0);
  }
  void set_sequence(int e, int n, int offset) {
    static const char* names[] = {"ALA", "GLY", "SER", "LEU", "LYS", "ASP", "PHE", "TRP"};
    AlignmentData& A = alignment_data;
    A.nresn(e) = n;
    for (int j = 1; j <= n; ++j) {
      const int t = restyp_from_alt_name(names[(j - 1 + offset) % 8]);
      A.irestypn(j, e) = t;
      A.ccaln(j, e) = restyp_code(t);
      A.ialn(j, e) = j;
    }
  }

  std::string load(bool empty = false, int severity = 1, bool water = false, bool hetero = true) {
    return trv_test::logged([&] { rdabrk(11, severity, empty, naln, 3, codes, dir, water, hetero, false); });
  }
  // Number of atom files opened in a log.
  static int opened(const std::string& log, const std::string& name) {
    int n = 0;
    for (const std::string& l : trv_test::lines_of(log))
      if (l.find("_224") != std::string::npos && l.find(name) != std::string::npos) ++n;
    return n;
  }
};

}  // namespace

TEST_F(Getdata, LoadsStructuresOnceAndSkipsSequences) {
  std::string log = load();
  const AlignedStructures& S = aligned_structures;
  EXPECT_TRUE(S.accepts(1));
  EXPECT_TRUE(S.accepts(2));
  EXPECT_FALSE(S.accepts(3));
  EXPECT_EQ(S.natmn(1), 32);
  EXPECT_EQ(S.natmn(2), 24);
  EXPECT_EQ(S.resnamn(3, 1), "SER ");
  EXPECT_EQ(S.atmnamn(2, 2), "CA  ");
  EXPECT_EQ(S.resnumn(1, 2), "  10 ");
  EXPECT_EQ(S.chainn(1, 2), "B");
  EXPECT_EQ(std::string(trim(alignment_data.atmfull(1))), dir + "/s1.pdb");
  EXPECT_EQ(opened(log, "s1.pdb"), 1);
  EXPECT_EQ(opened(log, "s2.pdb"), 1);
  // The same request again reads nothing.
  log = load();
  EXPECT_EQ(opened(log, ".pdb"), 0);
  EXPECT_TRUE(S.accepts(1));
  EXPECT_TRUE(S.accepts(2));
  // An entry type in capitals counts; "structureE" does not.
  alignment_data.prottyp(1) = fixed_len("STRUCTUREX", ENTRY_TEXT_LEN);
  alignment_data.prottyp(2) = fixed_len("structureE", ENTRY_TEXT_LEN);
  load();
  EXPECT_TRUE(S.accepts(1));
  EXPECT_FALSE(S.accepts(2));
}

TEST_F(Getdata, ChangedKeysReloadOneEntryAndItsFeatures) {
  load();
  getdata_curvature(3);
  AlignedStructures& S = aligned_structures;
  S.curvn(1, 1) = 123.0f;  // marks: untouched unless recomputed
  S.curvn(1, 2) = 123.0f;
  for (int k = 1; k <= 6; ++k) EXPECT_FALSE(getdata_changed(k, 1) && k == KIND_CURVATURE);
  struct Change {
    const char* what;
    void (*apply)(Getdata&);
  };
  const Change changes[] = {
      {"first residue id",
       [](Getdata& t) {
         alignment_data.range(1, 2) = "  11 ";
         t.set_sequence(2, 5, 1);
       }},
      {"chain", [](Getdata&) { alignment_data.alnchn(1, 2) = "B"; }},
      {"file",
       [](Getdata& t) {
         const std::string other = trv_test::temp_dir("getdata_other");
         trv_test::write_file(other + "/s2.pdb", trv_test::pdb_text(trv_test::pdb_chain(6, 'B', 10)) + "REMARK\n");
         t.dir = other + ":" + t.dir;
       }},
  };
  for (const Change& c : changes) {
    c.apply(*this);
    const std::string log = load();
    EXPECT_EQ(opened(log, "s1.pdb"), 0) << c.what;
    EXPECT_EQ(opened(log, "s2.pdb"), 1) << c.what;
    EXPECT_TRUE(S.accepts(2)) << c.what;
    EXPECT_FALSE(getdata_changed(KIND_CURVATURE, 1)) << c.what;
    EXPECT_TRUE(getdata_changed(KIND_CURVATURE, 2)) << c.what;
    getdata_curvature(3);
    EXPECT_EQ(S.curvn(1, 1), 123.0f) << c.what;
    EXPECT_EQ(S.curvn(1, 2), 40.0f) << c.what;
    S.curvn(1, 2) = 123.0f;
  }
  EXPECT_EQ(S.natmn(2), 20);
  EXPECT_EQ(S.resnumn(1, 2), "  11 ");
}

TEST_F(Getdata, DeletedAlignmentReloadsEverything) {
  load();
  getdata_dihedrals(3, 9, library_dihedral_atoms());
  EXPECT_FALSE(getdata_changed(KIND_DIHEDRALS, 2));
  int nseq = 3, deleted = 0;
  StrVar codes_var;
  trv_test::logged([&] {
    delete_alignment(codes_var, nseq, alignment_data.ialn, deleted, aligned_structures.memrange,
                     aligned_structures.memalnchn, aligned_structures.mematmfull, cap::MAXRES, cap::MAXSEQ, false);
  });
  for (int k = 1; k <= 6; ++k)
    for (int e = 1; e <= 3; ++e) EXPECT_TRUE(getdata_changed(k, e)) << k << " " << e;
  const std::string log = load();
  EXPECT_EQ(opened(log, "s1.pdb"), 1);
  EXPECT_EQ(opened(log, "s2.pdb"), 1);
}

TEST_F(Getdata, WrongSequenceAndMissingFileRejectOneEntry) {
  // Entry 2 claims five residues: 290, 288; entry 1 still loads.
  set_sequence(2, 5, 0);
  std::string log = load();
  EXPECT_TRUE(trv_test::has_message(log, 290));
  EXPECT_TRUE(trv_test::has_message(log, 288));
  EXPECT_TRUE(aligned_structures.accepts(1));
  EXPECT_FALSE(aligned_structures.accepts(2));
  // Six residues of other types: 291 and 288.
  set_sequence(2, 6, 3);
  log = load();
  EXPECT_TRUE(trv_test::has_message(log, 291));
  EXPECT_TRUE(trv_test::has_message(log, 288));
  EXPECT_FALSE(aligned_structures.accepts(2));
  EXPECT_EQ(opened(log, "s1.pdb"), 0);
  // The right sequence: the file is read again although its key is the same.
  set_sequence(2, 6, 0);
  log = load();
  EXPECT_EQ(opened(log, "s2.pdb"), 1);
  EXPECT_TRUE(aligned_structures.accepts(2));
  // A missing file: 217, 288; the next request tries it again.
  codes[1] = "s9";
  log = load();
  EXPECT_TRUE(trv_test::has_message(log, 217));
  EXPECT_TRUE(trv_test::has_message(log, 288));
  EXPECT_FALSE(aligned_structures.accepts(2));
  EXPECT_GE(trv_test::error_status(), 1);
  trv_test::write_file(dir + "/s9.pdb", trv_test::pdb_text(trv_test::pdb_chain(6, 'B', 10)));
  log = load();
  EXPECT_EQ(opened(log, "s9.pdb"), 1);
  EXPECT_TRUE(aligned_structures.accepts(2));
  // Severity 0 reports a missing file without raising the error status.
  trv_test::fresh_status(99);
  codes[1] = "s8";
  log = load(false, 0);
  EXPECT_TRUE(trv_test::has_message(log, 217));
  EXPECT_EQ(trv_test::error_status(), 0);
}

TEST_F(Getdata, CountMismatchNamesTheSwitchThatLeftRecordsOut) {
  // Entry 2: four residues, two waters and a zinc ion in file and alignment;
  // every switch that is off and leaves records of the file out is named,
  // with the number of residues it leaves out.
  std::vector<trv_test::PdbResidue> residues = trv_test::pdb_chain(4, 'B', 10);
  for (int k = 0; k < 3; ++k) {
    trv_test::PdbResidue r;
    r.name = k < 2 ? "HOH" : " ZN";
    r.number = 20 + k;
    r.chain = 'B';
    r.record = "HETATM";
    r.atoms = {k < 2 ? " O  " : "ZN  "};
    residues.push_back(r);
  }
  trv_test::write_file(dir + "/s2.pdb", trv_test::pdb_text(residues));
  set_sequence(2, 7, 0);
  AlignmentData& A = alignment_data;
  for (int j = 5; j <= 7; ++j) {
    A.irestypn(j, 2) = restyp_from_alt_name(j < 7 ? "HOH" : "ZN");
    A.ccaln(j, 2) = restyp_code(A.irestypn(j, 2));
  }
  const std::string water_left_out =
      format_message(880, "rdabrk", Msg().I(1, 2).I(2, 2).S(1, "water").S(2, "WATER_IO")) + "\n";
  const std::string hetero_left_out =
      format_message(880, "rdabrk", Msg().I(1, 2).I(2, 1).S(1, "HETATM").S(2, "HETATM_IO")) + "\n";
  struct Case {
    bool water, hetero;
    int aligned;                     // residues of the alignment entry
    std::vector<std::string> named;  // the 880 lines, in order
  };
  const Case cases[] = {
      // A count that differs for another reason names no switch.
      {true, true, 9, {}},
      {false, false, 7, {water_left_out, hetero_left_out}},
      {false, true, 7, {water_left_out}},
      {true, false, 7, {hetero_left_out}},
      {true, true, 7, {}},
  };
  for (const Case& c : cases) {
    A.nresn(2) = c.aligned;
    const std::string log = load(false, 1, c.water, c.hetero);
    const std::string what = std::string("water ") + (c.water ? "on" : "off") + ", hetero " +
                             (c.hetero ? "on" : "off") + ", " + std::to_string(c.aligned) + " aligned";
    std::vector<std::string> named;
    for (const std::string& l : trv_test::lines_of(log))
      if (l.find("_880") != std::string::npos) named.push_back(l + "\n");
    EXPECT_EQ(named, c.named) << what;
    const bool loaded = c.aligned == 7 && c.water && c.hetero;
    EXPECT_EQ(trv_test::has_message(log, 290), !loaded) << what;
    EXPECT_EQ(aligned_structures.accepts(2), loaded) << what;
  }
}

TEST_F(Getdata, EmptiedAlignmentBecomesGapFreeSequences) {
  AlignmentData& A = alignment_data;
  A.nresn(1) = A.nresn(2) = 0;
  naln = 99;
  load(true);
  EXPECT_EQ(naln, 8);
  EXPECT_EQ(A.nresn(1), 8);
  EXPECT_EQ(A.nresn(2), 6);
  EXPECT_TRUE(aligned_structures.accepts(1));
  EXPECT_TRUE(aligned_structures.accepts(2));
  for (int j = 1; j <= 6; ++j) {
    EXPECT_EQ(A.ialn(j, 2), j);
    EXPECT_EQ(A.invaln(j, 2), j);
  }
  EXPECT_EQ(A.caln(3, 1), 'S');
  EXPECT_EQ(A.ccaln(4, 2), 'L');
  EXPECT_EQ(A.irestypn(1, 1), restyp_from_code('A'));
}

TEST_F(Getdata, AllInOneLoaderReportsEachEntry) {
  // The atom-type list, so that the atoms get types with radii.
  trv_test::logged([] { rdvdw(11, trv_test::lib_file("radii.lib"), radii_library); });
  GetdataSettings s;
  s.codes = codes;
  s.dirs = dir;
  s.hetero = true;
  s.dihedral_atoms = library_dihedral_atoms();
  std::vector<float> radii(MATTYP, 1.7f);
  s.type_radii = radii;
  s.acc_column = 1;
  std::vector<int> kinds(13, 0);
  kinds[0] = kinds[2] = kinds[3] = kinds[12] = 1;
  int total = 5, count = 0;
  const std::string log = trv_test::logged([&] { count = getdata(kinds, 3, naln, s, total); });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(total, 7);
  const std::vector<int> nums = trv_test::message_numbers(log);
  ASSERT_GE(nums.size(), 4u);
  EXPECT_EQ(std::vector<int>(nums.end() - 4, nums.end()), (std::vector<int>{643, 643, 288, 289}));
  EXPECT_TRUE(trv_test::log_starts_with_message(log.substr(trv_test::message_pos(log, 289)), 289, "getdata",
                                                Msg().I(1, 3).I(2, 2)));
  // The features of kinds 2, 3 and 4 were computed.
  for (int k : {KIND_ATOMS, KIND_ACCESSIBILITY, KIND_NEIGHBOURS, KIND_DIHEDRALS}) EXPECT_FALSE(getdata_changed(k, 1));
  EXPECT_TRUE(getdata_changed(KIND_SSTRUC, 1));
  EXPECT_GT(aligned_structures.acc(1, 1), 0.0f);
  EXPECT_GT(aligned_structures.neigh(1, 1), 0);
  // Secondary structure of the straight test chains: nothing assigned.
  SstrucLibrary L;
  trv_test::logged([&] { rdsslib(11, trv_test::lib_file("sstruc.lib"), L); });
  aligned_structures.isstruc(1, 1) = 9;
  getdata_sstruc(3, L);
  EXPECT_EQ(aligned_structures.isstruc(1, 1), 0);
  // mkapsa with a zero count says so and still computes.
  getdata_memorise(KIND_ACCESSIBILITY, 1, false);
  aligned_structures.acc(1, 1) = -1.0f;
  const std::string log2 = trv_test::logged([&] { mkapsa(1, 3, 1.4f, 0.1f, radii, 1, 0); });
  EXPECT_TRUE(trv_test::has_message(log2, 293));
  EXPECT_GT(aligned_structures.acc(1, 1), 0.0f);
}

TEST_F(Getdata, ChainBreaksWhereCAndNAreApart) {
  load();
  AlignedStructures& S = aligned_structures;
  // Entry 1: eight residues N CA C O along x, the C of each residue 1.3 A
  // from the next N; residues 5 to 8 moved 5 A further on (a break after 4),
  // and the N of residue 7 renamed, so that residues 6 and 7 make no break
  // although they are far apart.
  for (int j = 1; j <= 8; ++j) {
    const float base = 4.0f * static_cast<float>(j) + (j >= 5 ? 5.0f : 0.0f) + (j >= 7 ? 9.0f : 0.0f);
    const float dx[4] = {0.0f, 1.4f, 2.7f, 2.7f};
    for (int k = 0; k < 4; ++k) {
      const int a = 4 * (j - 1) + k + 1;
      S.xn(a, 1) = base + dx[k];
      S.yn(a, 1) = k == 3 ? 1.2f : 0.0f;
      S.zn(a, 1) = 0.0f;
    }
  }
  S.atmnamn(4 * 6 + 1, 1) = fixed_len("NX", 4);
  const std::vector<char> b = entry_chain_breaks(1);
  ASSERT_EQ(b.size(), 9u);
  for (int j = 0; j <= 8; ++j) EXPECT_EQ(b[static_cast<size_t>(j)], j == 4 ? 1 : 0) << "after residue " << j;
  // A sequence entry has no structure and no breaks; nor has an entry
  // outside the alignment.
  EXPECT_TRUE(entry_chain_breaks(3).empty());
  EXPECT_TRUE(entry_chain_breaks(0).empty());
  EXPECT_TRUE(entry_chain_breaks(9).empty());
}
