// Reducing the residue topology library to one topology model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/residue_types.h"
#include "libfiles/radii.h"
#include "libfiles/read_topology.h"
#include "shell/strings.h"
#include "test_support.h"
#include "topology/topology_model.h"

using namespace trv;
using trv_test::logged;

namespace {

// Every helper works on this one global library; read_lib() refills it, and reduce() changes it in
// place.
ResidueTopologyLibrary& L = residue_topology_library;

// Called at the start of each test, before read_lib(), so residue types and radii are read into a
// fresh status.
void setup() {
  trv_test::fresh_status(99);
  trv_test::read_residue_types();
  logged([] { rdvdw(11, trv_test::lib_file("radii.lib"), radii_library); });
}

std::string scratch(const std::string& name, const std::string& text) {
  const std::string path = trv_test::temp_dir("topology_" + name) + "/" + name;
  trv_test::write_file(path, text);
  return path;
}

// Reads the topology first and the model table after it into L, through unit 11, and discards the
// log.
void read_lib(const std::string& top, const std::string& models) {
  logged([&] {
    read_topology(11, top, false, L, residue_type_library.type_count, MRESTYP, MAPRES, MCNSRES, MATTYP);
    rdmodtop(11, models, L, MRESTYP, MAPRES, MAXMOD);
  });
}

// Reduces L in place to topology model m and returns the log; reductions stack on whatever an
// earlier call left.
std::string reduce(int m) {
  return logged([&] { make_topology_model(m, L, residue_type_library.type_count, MAPRES, MCNSRES, MAXMOD, MRESTYP); });
}

int entry(const char* n) { return restyp_from_name4(n); }

std::vector<std::string> atoms(int r) {
  std::vector<std::string> v;
  for (int a = 1; a <= L.rtf_natoms(r); ++a) v.push_back(std::string(trim(L.rtf_atom_name(a, r))));
  return v;
}

// Each item is its names joined with a trailing space, for example "-C N ". IC items also append
// their RTF_IC_VALUES numbers through std::to_string.
std::vector<std::string> items(int kind, int r) {
  std::vector<std::string> v;
  const RtfNameList& l = rtf_list(L, kind);
  for (int i = 1; i <= l.n(r); ++i) {
    std::string s;
    for (int k = 1; k <= l.tuple; ++k) s += std::string(trim(l.names(k, i, r))) + " ";
    if (kind == RTF_ICS)
      for (int j = 1; j <= RTF_IC_VALUES; ++j) s += std::to_string(L.rtf_ic_values(j, i, r)) + " ";
    v.push_back(s);
  }
  return v;
}

// ALA charges sum to S = 0.4 against a total of 0.0, the CTER patch sums to its total of -1.0, and
// GLY has only zero charges against a total of 1.0.
const char* const FIXTURE =
    "RESI ALA 0.0\nATOM N NH1 0.5\nATOM HN H 0.2\nATOM CA CT1 -0.3\nATOM C C 0.0\n"
    "BOND -C N  N HN  N CA  CA C\nIMPR N -C CA HN\n"
    "IC -C CA *N HN 1 2 3 4 5\nIC -C N CA C 6 7 8 9 10\n"
    "PRES CTER -1.0\nATOM C CC 0.3\nATOM OT1 OC -0.65\nATOM OT2 OC -0.65\nDELE ATOM O\n"
    "BOND C OT1 C OT2\nIMPR C CA OT2 OT1\nIMPR C CB OT2 OT1\n"
    "RESI GLY 1.0\nATOM N NH1 0.0\nATOM CA CT2 0.0\nATOM HA HB 0.0\n";
// Rows line up with each entry's atoms in order. Under model 2, the rows marked #### drop HN of
// ALA, OT2 of CTER, and N and HA of GLY.
const char* const MODELS =
    "RESI ALA\nATOM NH1 NH1\nATOM H ####\nATOM CT1 CT1\nATOM C C\n"
    "PRES CTER\nATOM CC CC\nATOM OC OC\nATOM OC ####\n"
    "RESI GLY\nATOM NH1 ####\nATOM CT2 CT2\nATOM HB ####\n";

}  // namespace

TEST(TopologyModel, ChargesListsAndIcValues) {
  setup();
  read_lib(scratch("t.rtf", FIXTURE), scratch("m.lib", MODELS));
  const std::string log = reduce(2);
  const int ala = entry("ALA"), cter = entry("CTER"), gly = entry("GLY");
  EXPECT_EQ(atoms(ala), (std::vector<std::string>{"N", "CA", "C"}));
  // 0.5 and -0.3 (S = 0.2, A = 0.8) with Q = 0 become 0.375 and -0.375.
  EXPECT_FLOAT_EQ(L.rtf_atom_charge(1, ala), 0.375f);
  EXPECT_FLOAT_EQ(L.rtf_atom_charge(2, ala), -0.375f);
  EXPECT_FLOAT_EQ(L.rtf_atom_charge(3, ala), 0.0f);
  // The bond to the previous residue survives by its bare name; HN's items go.
  EXPECT_EQ(items(RTF_BONDS, ala), (std::vector<std::string>{"-C N ", "N CA ", "CA C "}));
  EXPECT_TRUE(items(RTF_IMPROPERS, ala).empty());
  // The first IC names HN and goes; the one kept is -C N CA C, with values 6 to 10.
  ASSERT_EQ(items(RTF_ICS, ala).size(), 1u);
  EXPECT_FLOAT_EQ(L.rtf_ic_values(1, 1, ala), 6.0f);
  EXPECT_FLOAT_EQ(L.rtf_ic_values(5, 1, ala), 10.0f);
  // Model rows move with their atoms.
  EXPECT_EQ(L.topology_model_types(2, ala, 2), "CT1 ");
  EXPECT_EQ(L.topology_model_rows(ala), 3);
  // A patch keeps items naming atoms of entry 1 (CA), not others (CB).
  EXPECT_EQ(atoms(cter), (std::vector<std::string>{"C", "OT1"}));
  EXPECT_EQ(items(RTF_IMPROPERS, cter).size(), 0u);  // OT2 is gone in this model
  EXPECT_EQ(items(RTF_BONDS, cter), (std::vector<std::string>{"C OT1 "}));
  // Kept atoms all uncharged: charges stay although Q is 1; no message.
  EXPECT_EQ(atoms(gly), (std::vector<std::string>{"CA"}));
  EXPECT_FLOAT_EQ(L.rtf_atom_charge(1, gly), 0.0f);
  EXPECT_FALSE(trv_test::has_message(log, 520));
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{521}));
}

TEST(TopologyModel, PatchReferenceNamesAndWholeModel) {
  setup();
  read_lib(scratch("t.rtf", FIXTURE), scratch("m.lib", MODELS));
  // Model 1 leaves every atom: lists stay (the patch's CA item by entry 1).
  const std::string log = reduce(1);
  const int cter = entry("CTER"), ala = entry("ALA");
  EXPECT_EQ(items(RTF_IMPROPERS, cter), (std::vector<std::string>{"C CA OT2 OT1 "}));
  EXPECT_EQ(atoms(ala).size(), 4u);
  // Charges summing to Q already: unchanged.
  EXPECT_FLOAT_EQ(L.rtf_atom_charge(3, cter), -0.65f);
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{521}));
}

TEST(TopologyModel, ModelOutOfRangeAndForeignTables) {
  setup();
  read_lib(scratch("t.rtf", FIXTURE), scratch("m.lib", MODELS));
  // Model numbers 0, 12 and -5 are each rejected with 223, and ALA keeps its four atoms.
  for (int m : {0, 12, -5}) {
    const std::string log = reduce(m);
    EXPECT_TRUE(trv_test::has_message(log, 223)) << m;
    EXPECT_EQ(atoms(entry("ALA")).size(), 4u);
  }
  // A table with more rows than the entry has atoms: the entry stays whole.
  read_lib(scratch("t.rtf", FIXTURE),
           scratch("m2.lib", "RESI ALA\nATOM NH1 ####\nATOM H ####\nATOM CT1 ####\nATOM C ####\nATOM C ####\n"));
  const std::string log = reduce(2);
  EXPECT_TRUE(trv_test::has_message(log, 503));
  EXPECT_EQ(atoms(entry("ALA")).size(), 4u);
}

TEST(TopologyModel, SecondReductionRemovesTheRightAtoms) {
  setup();
  read_lib(trv_test::lib_file("topology_full.lib"), trv_test::lib_file("topology_models.lib"));
  reduce(3);  // heavy atoms
  reduce(6);  // N CA C
  const int thr = entry("THR");
  EXPECT_EQ(atoms(thr), (std::vector<std::string>{"N", "CA", "C"}));
  reduce(7);  // CA
  EXPECT_EQ(atoms(thr), (std::vector<std::string>{"CA"}));
}

// Reducing the full library under model 3 must give, entry by entry, the same atom names, types,
// lists and total charge as the heavy-atom library read directly.
TEST(TopologyModel, FullLibraryUnderModel3IsTheHeavyAtomLibrary) {
  setup();
  read_lib(trv_test::lib_file("topology_heavy_atoms.lib"), trv_test::lib_file("topology_models.lib"));
  struct Entry {
    std::vector<std::string> atoms, types, lists[RTF_NLISTS];
    double charge = 0.0;
  };
  auto take = [&] {
    // Indexed from 1; undefined entries stay empty and compare as empty on both sides.
    std::vector<Entry> v(static_cast<size_t>(L.rtf_nentries) + 1);
    for (int r = 1; r <= L.rtf_nentries; ++r) {
      if (!L.rtf_defined(r)) continue;
      Entry& e = v[static_cast<size_t>(r)];
      e.atoms = atoms(r);
      for (int a = 1; a <= L.rtf_natoms(r); ++a) {
        e.types.push_back(L.rtf_atom_type(a, r));
        e.charge += L.rtf_atom_charge(a, r);
      }
      for (int k = 1; k <= RTF_NLISTS; ++k) e.lists[k - 1] = items(k, r);
    }
    return v;
  };
  const std::vector<Entry> heavy = take();
  // This read replaces the heavy library in L, so its contents must be copied out by take() first.
  read_lib(trv_test::lib_file("topology_full.lib"), trv_test::lib_file("topology_models.lib"));
  const std::string log = reduce(3);
  EXPECT_FALSE(trv_test::has_message(log, 520)) << log;
  const std::vector<Entry> reduced = take();
  ASSERT_EQ(heavy.size(), reduced.size());
  int compared = 0;
  for (size_t r = 1; r < heavy.size(); ++r) {
    EXPECT_EQ(reduced[r].atoms, heavy[r].atoms) << r;
    EXPECT_EQ(reduced[r].types, heavy[r].types) << r;
    for (int k = 0; k < RTF_NLISTS; ++k) EXPECT_EQ(reduced[r].lists[k], heavy[r].lists[k]) << r << " list " << k + 1;
    EXPECT_NEAR(reduced[r].charge, heavy[r].charge, 1e-4) << r;
    // Counts only entries that have atoms in the heavy library; 32 are expected.
    compared += heavy[r].atoms.empty() ? 0 : 1;
  }
  EXPECT_EQ(compared, 32);
}
