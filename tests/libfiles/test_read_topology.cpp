// The residue topology library: reader, topology-model file, writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/residue_types.h"
#include "data/specs.h"
#include "libfiles/lib_io.h"
#include "libfiles/radii.h"
#include "libfiles/read_topology.h"
#include "libfiles/write_topology.h"
#include "libfiles_fixture.h"
#include "shell/files.h"
#include "shell/strings.h"
#include "test_support.h"

using namespace trv;
using trv_test::logged;

namespace {

ResidueTopologyLibrary& L = residue_topology_library;

void setup() {
  libfiles_test::fresh_run(99);
  logged([] { rdvdw(11, trv_test::lib_file("radii.lib"), radii_library); });
}

int ntypes() { return residue_type_library.type_count; }

std::string read_lib(const std::string& path, bool append = false) {
  return logged([&] { read_topology(11, path, append, L, ntypes(), MRESTYP, MAPRES, MCNSRES, MATTYP); });
}

std::string read_text(const std::string& text, bool append = false, const std::string& name = "t.rtf") {
  return read_lib(libfiles_test::scratch(name, text), append);
}

int entry(const char* name) { return restyp_from_name4(name); }

std::string item(const RtfNameList& list, int i, int r) {
  std::string s;
  for (int k = 1; k <= list.tuple; ++k) s += std::string(trim(list.names(k, i, r))) + (k < list.tuple ? " " : "");
  return s;
}

// Levels of the messages of a log.
bool has_level_3_or_more(const std::string& log) {
  for (const auto& m : trv_test::logged_messages(log))
    if (message_table::level[m.number] >= 3) return true;
  return false;
}

}  // namespace

TEST(ReadTopology, RecordsAndKeywords) {
  setup();
  const std::string log = read_text(
      "* title\n"
      "! comment line\n"
      "MASS 999 CT1 12.011 ! the number is not read\n"
      "RESIDUE ALA 0.5\n"
      "GROUP\n"
      "ATOM N NH1 -0.47\n"
      "ATOM CA CT1 0.07\n"
      "ATOM C C 0.51\n"
      "ATOM O O -0.51\n"
      "BOND N CA CA C O\n"
      "THETA N CA C\n"
      "PHI -C N CA C\n"
      "IMPH N -C CA C\n"
      "BUILD N CA C O 1 2 3 4 5\n"
      "BILD -C N CA C 1.33 120.0 -60.0 110.0 1.52\n"
      "IC N CA C +N 0 0 140 0 0\n"
      "DONO N\n");
  const int ala = entry("ALA");
  ASSERT_GT(ala, 0);
  EXPECT_TRUE(L.rtf_defined(ala));
  EXPECT_FALSE(L.rtf_is_patch(ala));
  EXPECT_FLOAT_EQ(L.rtf_charge(ala), 0.5f);
  ASSERT_EQ(L.rtf_natoms(ala), 4);
  EXPECT_EQ(L.rtf_atom_name(2, ala), "CA  ");
  EXPECT_EQ(L.rtf_atom_type(2, ala), "CT1 ");
  EXPECT_FLOAT_EQ(L.rtf_atom_charge(4, ala), -0.51f);
  // The mass lands at the program's own index of CT1.
  EXPECT_FLOAT_EQ(L.rtf_mass(atom_type_index("CT1")), 12.011f);
  ASSERT_EQ(L.rtf_bonds.n(ala), 2);
  EXPECT_EQ(item(L.rtf_bonds, 2, ala), "CA C");
  EXPECT_EQ(L.rtf_angles.n(ala), 1);
  EXPECT_EQ(item(L.rtf_dihedrals, 1, ala), "-C N CA C");
  EXPECT_EQ(item(L.rtf_impropers, 1, ala), "N -C CA C");
  ASSERT_EQ(L.rtf_ic_atoms.n(ala), 2);
  EXPECT_EQ(item(L.rtf_ic_atoms, 1, ala), "-C N CA C");
  EXPECT_FLOAT_EQ(L.rtf_ic_values(3, 1, ala), -60.0f);
  EXPECT_FLOAT_EQ(L.rtf_ic_values(5, 1, ala), 1.52f);
  EXPECT_EQ(L.rtf_first_patch(ala), "NONE");
  // 244 with the word count of the five-name BOND record; 238 for BUILD.
  const auto numbers = trv_test::message_numbers(log);
  EXPECT_EQ(numbers, (std::vector<int>{224, 244, 238}));
  EXPECT_NE(log.find("6"), std::string::npos);
  EXPECT_NE(log.find("BUILD N"), std::string::npos);
  EXPECT_NE(log.find("t.rtf, line 14"), std::string::npos);
}

TEST(ReadTopology, AutoWords) {
  setup();
  struct Case {
    const char* line;
    bool angles, dihedrals;
  } cases[] = {{"AUTO ANGLES DIHEDRALS", true, true}, {"AUTO DIHE", false, true},  {"AUTO THETA", true, false},
               {"AUTO PHI ANGL", true, true},        {"AUTO NONE", false, false}, {"AUTO", false, false}};
  for (const Case& c : cases) {
    read_text(std::string("AUTO ANGL DIHE\n") + c.line + "\n");
    EXPECT_EQ(L.rtf_auto_angles, c.angles) << c.line;
    EXPECT_EQ(L.rtf_auto_dihedrals, c.dihedrals) << c.line;
  }
  // A fresh read clears the flags; an appended one keeps them.
  read_text("AUTO ANGL DIHE\n");
  read_text("RESI ALA 0\n", true, "u.rtf");
  EXPECT_TRUE(L.rtf_auto_angles);
  read_text("RESI ALA 0\n", false, "u.rtf");
  EXPECT_FALSE(L.rtf_auto_angles);
  EXPECT_FALSE(L.rtf_auto_dihedrals);
}

TEST(ReadTopology, EndDefaultsPatchesAndDeletions) {
  setup();
  read_text(
      "DEFA FIRS NTER LAST CTER\n"
      "RESI GLY 0\nATOM CA CT2 0\nPATC FIRS GLYP\n"
      "RESI ALA 0\nATOM CA CT1 0\n"
      "PRES DISU -0.36\nATOM 1:SG SM -0.08\nDELE ATOM 1:HG1\nDELE BOND 1:SG 1:HG1\nDELE ANGL A B C\n"
      "DELE DIHE A B C D\nDELE IMPR A B C D E\nDELE ATOM\nDELE FOO X\nDELE DONO X\n"
      "END\n"
      "RESI SER 0\nATOM CA CT1 0\n");
  const int gly = entry("GLY"), ala = entry("ALA"), disu = entry("DISU"), ser = entry("SER");
  EXPECT_EQ(L.rtf_first_patch(gly), "GLYP");
  EXPECT_EQ(L.rtf_last_patch(gly), "CTER");
  EXPECT_EQ(L.rtf_first_patch(ala), "NTER");
  EXPECT_TRUE(L.rtf_is_patch(disu));
  // The deleted atom keeps its residue prefix whole.
  ASSERT_EQ(L.rtf_ndeleted_atoms(disu), 2);
  EXPECT_EQ(std::string(trim(L.rtf_deleted_atom(1, disu))), "1:HG1");
  EXPECT_EQ(std::string(trim(L.rtf_deleted_atom(2, disu))), "");
  EXPECT_EQ(item(L.rtf_deleted_bonds, 1, disu), "1:SG 1:HG1");
  EXPECT_EQ(L.rtf_deleted_angles.n(disu), 1);
  EXPECT_EQ(L.rtf_deleted_dihedrals.n(disu), 1);
  EXPECT_EQ(L.rtf_deleted_impropers.n(disu), 1);
  EXPECT_FALSE(L.rtf_defined(ser));  // behind END

  // A fresh read clears every entry, the patch's deletion lists included.
  const std::string log = read_text("RESI SER 0\nATOM CA CT1 0\n", false, "v.rtf");
  EXPECT_FALSE(L.rtf_defined(disu));
  EXPECT_EQ(L.rtf_ndeleted_atoms(disu), 0);
  EXPECT_EQ(L.rtf_deleted_bonds.n(disu), 0);
  EXPECT_TRUE(L.rtf_defined(ser));
  EXPECT_EQ(L.rtf_first_patch(ser), "NONE");
  EXPECT_EQ(L.rtf_read_count, 1);
  // Appending: SER redefined (241) holds only the new file's atoms.
  const std::string log2 = read_text("RESI SER 0\nATOM CB CT2 0\nATOM OG OH1 0\n", true, "w.rtf");
  EXPECT_TRUE(trv_test::has_message(log2, 241));
  EXPECT_EQ(L.rtf_natoms(ser), 2);
  EXPECT_EQ(L.rtf_atom_name(1, ser), "CB  ");
  EXPECT_EQ(L.rtf_read_count, 2);
}

TEST(ReadTopology, BrokenRecordsAreReportedAndTheRestIsRead) {
  setup();
  const std::string log = read_text(
      "RESI XXXX 0\nATOM CA CT1 0\n"      // unknown residue: block ignored
      "RESI ALA 0\nATOM CA QQQ 0.1\n"     // unknown type: atom kept
      "MASS 1 QQQ 1.0\n"
      "FOO BAR\n"
      "ATOM CB CT3 -0.27\n",
      false, "broken.rtf");
  const int ala = entry("ALA");
  EXPECT_EQ(L.rtf_natoms(ala), 2);
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{224, 240, 231, 231, 238}));
  EXPECT_NE(log.find("broken.rtf, line 1)"), std::string::npos);
  EXPECT_NE(log.find("broken.rtf, line 4)"), std::string::npos);
  EXPECT_NE(log.find("broken.rtf, line 6)"), std::string::npos);
  EXPECT_EQ(trv_test::error_status(), 0);
}

TEST(ReadTopology, ListLimit) {
  setup();
  std::string text = "RESI ALA 0\n";
  for (int i = 0; i < 34; ++i) text += "BOND A B A B A B A B A B A B\n";  // 6 bonds a record
  const std::string log = read_text(text);
  EXPECT_EQ(L.rtf_bonds.n(entry("ALA")), MCNSRES);
  EXPECT_TRUE(trv_test::has_message(log, 223));
}

// The lists grow as entries need more items: every item read before a growth
// keeps its names (and an internal coordinate its values), in every entry,
// across an appended file too.
TEST(ReadTopology, ListsGrowAndKeepTheirItems) {
  setup();
  auto bonds = [](int from, int to) {
    std::string t;
    for (int i = from; i <= to; ++i) t += "BOND A" + std::to_string(i) + " B" + std::to_string(i) + "\n";
    return t;
  };
  std::string first = "RESI GLY 0\n" + bonds(1, 3) + "IC N CA C O 1.5 110.0 120.0 115.0 1.2\n";
  first += "RESI ALA 0\n" + bonds(1, 70);
  for (int i = 1; i <= 40; ++i) first += "IC A" + std::to_string(i) + " B C D 1.5 110.0 " + std::to_string(i) + ".0 115.0 1.2\n";
  const std::string log = read_text(first);
  EXPECT_FALSE(trv_test::has_message(log, 223));
  ASSERT_EQ(L.rtf_bonds.n(entry("ALA")), 70);
  EXPECT_EQ(item(L.rtf_bonds, 1, entry("ALA")), "A1 B1");
  EXPECT_EQ(item(L.rtf_bonds, 33, entry("ALA")), "A33 B33");
  EXPECT_EQ(item(L.rtf_bonds, 70, entry("ALA")), "A70 B70");
  EXPECT_EQ(item(L.rtf_bonds, 3, entry("GLY")), "A3 B3");
  ASSERT_EQ(L.rtf_ic_atoms.n(entry("ALA")), 40);
  EXPECT_EQ(item(L.rtf_ic_atoms, 40, entry("ALA")), "A40 B C D");
  EXPECT_FLOAT_EQ(L.rtf_ic_values(3, 1, entry("ALA")), 1.0f);
  EXPECT_FLOAT_EQ(L.rtf_ic_values(3, 40, entry("ALA")), 40.0f);
  EXPECT_FLOAT_EQ(L.rtf_ic_values(2, 1, entry("GLY")), 110.0f);

  // An appended file adds to the entries it names and grows the lists again.
  read_text("RESI SER 0\n" + bonds(1, 150), true, "t2.rtf");
  EXPECT_EQ(L.rtf_bonds.n(entry("SER")), 150);
  EXPECT_EQ(item(L.rtf_bonds, 150, entry("SER")), "A150 B150");
  EXPECT_EQ(item(L.rtf_bonds, 70, entry("ALA")), "A70 B70");
  EXPECT_EQ(item(L.rtf_ic_atoms, 1, entry("GLY")), "N CA C O");
}

TEST(ReadTopology, ModelsFile) {
  setup();
  read_text("RESI ALA 0\nATOM N NH1 0\nATOM CA CT1 0\nATOM CB CT3 0\n"
            "RESI GLY 0\nATOM N NH1 0\nATOM CA CT2 0\n");
  const int ala = entry("ALA"), gly = entry("GLY");
  const std::string f = libfiles_test::scratch("m.lib",
                                               "ATOM NH1 NH1\n"                       // before a residue: 502
                                               "RESI ALA\nATOM NH1 ####\nATOM CT1 CT1 CT1\n"  // one row short: 503
                                               "RESI XXXX\nATOM C\n"                  // unknown: 260, then 502
                                               "PRES GLY\nATOM NH1 NH1\nATOM CT2 ####\n");
  const std::string log = logged([&] { rdmodtop(11, f, L, MRESTYP, MAPRES, MAXMOD); });
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{224, 502, 503, 260, 502}));
  EXPECT_EQ(L.topology_model_count, 3);
  EXPECT_EQ(L.topology_model_types(1, ala, 2), "####");
  EXPECT_EQ(L.topology_model_types(2, ala, 3), "CT1 ");
  EXPECT_EQ(L.topology_model_types(3, ala, 2), "CT3 ");  // the missing row keeps the full types
  EXPECT_EQ(L.topology_model_types(1, ala, 3), "NH1 ");  // a short row keeps its other columns
  EXPECT_EQ(L.topology_model_types(2, gly, 2), "####");
  EXPECT_EQ(L.topology_model_rows(ala), 2);
  EXPECT_EQ(L.topology_model_rows(gly), 2);

  // A missing file: 225, no file made, every column the full topology.
  const std::string missing = trv_test::temp_dir("libfiles_models") + "/none.lib";
  const std::string log2 = logged([&] { rdmodtop(11, missing, L, MRESTYP, MAPRES, MAXMOD); });
  EXPECT_TRUE(trv_test::has_message(log2, 225));
  EXPECT_TRUE(trv_test::read_file(missing).empty());
  EXPECT_FALSE(filexs(missing));
  EXPECT_EQ(L.topology_model_count, 0);
  EXPECT_EQ(L.topology_model_types(2, gly, 2), "CT2 ");
}

TEST(ReadTopology, ShippedLibrariesReadCleanly) {
  setup();
  for (const char* name : {"topology_full.lib", "topology_heavy_atoms.lib"}) {
    const std::string log = read_lib(trv_test::lib_file(name));
    EXPECT_FALSE(has_level_3_or_more(log)) << name << "\n" << log;
    const std::string log2 = logged([&] { rdmodtop(11, trv_test::lib_file("topology_models.lib"), L, MRESTYP, MAPRES, MAXMOD); });
    if (std::string(name) == "topology_full.lib") {
      EXPECT_FALSE(has_level_3_or_more(log2)) << log2;
      EXPECT_EQ(L.topology_model_count, radii_library.nmodels);
    }
    int defined = 0;
    for (int r = 1; r <= L.rtf_nentries; ++r) defined += L.rtf_defined(r) ? 1 : 0;
    EXPECT_EQ(defined, 20 + 1 + 6 + 5) << name;
    EXPECT_TRUE(L.rtf_auto_angles && L.rtf_auto_dihedrals);
    const int ile = entry("ILE");
    EXPECT_EQ(L.rtf_first_patch(ile), "NTER");
    EXPECT_EQ(L.rtf_last_patch(entry("PRO")), "CTER");
    EXPECT_EQ(L.rtf_first_patch(entry("PRO")), "PROP");
  }
}

// ---- Writer --------------------------------------------------------------------

namespace {

std::vector<std::string> type_names() {
  std::vector<std::string> v;
  for (int i = 1; i <= radii_library.ntypes; ++i) v.push_back(radii_library.names(i));
  return v;
}

std::string write_lib(const std::string& path) {
  const std::vector<std::string> names = type_names();
  return logged([&] { write_topology_model(14, path, names, L, MAPRES, MCNSRES, MATTYP, "TEST 1.0"); });
}

// Every field of the library, one line each, for comparison.
std::string dump() {
  std::string s;
  s += "auto " + std::to_string(L.rtf_auto_angles) + std::to_string(L.rtf_auto_dihedrals) + "\n";
  for (int t = 1; t <= MATTYP; ++t)
    if (L.rtf_mass(t) != 0.0f) s += "mass " + std::to_string(t) + " " + std::to_string(L.rtf_mass(t)) + "\n";
  for (int r = 1; r <= L.rtf_nentries; ++r) {
    if (!L.rtf_defined(r)) continue;
    s += "entry " + std::to_string(r) + " " + L.rtf_name(r) + " " + std::to_string(L.rtf_is_patch(r)) + " " +
         std::to_string(L.rtf_charge(r)) + " " + L.rtf_first_patch(r) + " " + L.rtf_last_patch(r) + "\n";
    for (int a = 1; a <= L.rtf_natoms(r); ++a) {
      char q[32];
      std::snprintf(q, sizeof q, "%.9g", L.rtf_atom_charge(a, r));
      s += " atom " + L.rtf_atom_name(a, r) + L.rtf_atom_type(a, r) + q + "\n";
    }
    for (int a = 1; a <= L.rtf_ndeleted_atoms(r); ++a) s += " dele " + L.rtf_deleted_atom(a, r) + "\n";
    for (int k = 1; k <= RTF_NLISTS; ++k)
      for (int i = 1; i <= rtf_list(L, k).n(r); ++i) {
        s += " list" + std::to_string(k) + " " + item(rtf_list(L, k), i, r);
        if (k == RTF_ICS)
          for (int j = 1; j <= RTF_IC_VALUES; ++j) {
            char v[32];
            std::snprintf(v, sizeof v, " %.9g", L.rtf_ic_values(j, i, r));
            s += v;
          }
        s += "\n";
      }
  }
  return s;
}

}  // namespace

TEST(WriteTopology, ShippedLibraryReadsBackTheSame) {
  setup();
  read_lib(trv_test::lib_file("topology_full.lib"));
  const std::string first = dump();
  const std::string out = trv_test::temp_dir("libfiles_wtop") + "/full.toplib";
  write_lib(out);
  const std::string log = read_lib(out);
  EXPECT_FALSE(has_level_3_or_more(log)) << log;
  EXPECT_EQ(dump(), first);
}

TEST(WriteTopology, FixtureReadsBackTheSame) {
  setup();
  // No AUTO, residue deletion lists, a 6-character IC name, a mass of 0,
  // entry patches other than the defaults, seven bonds.  Every atom a bond or
  // IC names is the residue's own, so that both readings are accepted: a
  // refused second reading would leave the first library and compare equal.
  const std::string log = read_text(
      "MASS 1 CT1 12.011\nMASS 2 HA 0.0\n"
      "RESI ALA 0.25\nATOM N NH1 -0.47\nATOM CA CT1 0.07\nATOM C C 0.0\n"
      "ATOM A C 0.0\nATOM B C 0.0\nATOM D C 0.0\nATOM E C 0.0\nATOM F C 0.0\nATOM G C 0.0\nATOM H C 0.0\n"
      "ATOM I C 0.0\nATOM J C 0.0\nATOM K C 0.0\nATOM L C 0.0\nATOM M C 0.0\n"
      "DELE ATOM HN\nDELE BOND N HN\nDELE ANGL A B C\nDELE DIHE A B C D\nDELE IMPR A B C D\n"
      "BOND A B C D E F G H I J K L M N\n"
      "IC 10:CA1 N CA C 1.5 110.25 -60.125 111 1.52\n"
      "PATC FIRS XXXX LAST NONE\n"
      "PRES DISU -0.36\nATOM 1:SG SM -0.08\nDELE ATOM 2:HG1\n");
  EXPECT_FALSE(L.rtf_auto_angles || L.rtf_auto_dihedrals);
  const std::string first = dump();
  const std::string out = trv_test::temp_dir("libfiles_wtop2") + "/fixture.toplib";
  write_lib(out);
  const std::string text = trv_test::read_file(out);
  EXPECT_NE(text.find("AUTO NONE\n"), std::string::npos);
  EXPECT_EQ(text.find("MASS      2"), std::string::npos);  // mass 0: no record
  EXPECT_NE(text.find("10:CA1"), std::string::npos);
  // Seven bonds: six on the first record, one on the second.
  EXPECT_NE(text.find("BOND A B C D E F G H I J K L \nBOND M N \n"), std::string::npos);
  EXPECT_TRUE(text.rfind("* CHARMM 22 residue topology file created by TEST 1.0\n", 0) == 0);
  EXPECT_FALSE(has_level_3_or_more(log)) << log;
  const std::string again = read_lib(out);
  EXPECT_FALSE(has_level_3_or_more(again)) << again;
  EXPECT_EQ(dump(), first);
}

// Whatever the reader accepts, the writer writes so that it reads back: IC
// values, charges and masses up to 99999 in magnitude keep a blank before
// them.
TEST(WriteTopology, ExtremeValuesReadBack) {
  setup();
  const std::vector<std::string> values = {"99999 -99999 12345.6789 -1000.5 10000", "0 359.9999 -99999 99999 0.0001",
                                           "1.5 -0.0001 -9999.9999 180 99998.5"};
  for (const std::string& v : values) {
    const std::string log = read_text(
        "MASS 1 CT1 99999\nRESI ALA -99999\nATOM N NH1 -99999\nATOM CA CT1 12345.67891\nATOM C C 99999\n"
        "BOND N CA CA C\nIC -C N CA C " +
        v + "\nIC N CA C +N " + v + "\n");
    ASSERT_FALSE(trv_test::has_message(log, 822)) << v << log;
    const std::string first = dump();
    const std::string out = trv_test::temp_dir("libfiles_wtop_wide") + "/wide.toplib";
    write_lib(out);
    const std::string text = trv_test::read_file(out);
    EXPECT_EQ(text.find('*', text.find("MASS")), std::string::npos) << text;
    const std::string back = read_lib(out);
    EXPECT_FALSE(has_level_3_or_more(back)) << v << "\n" << text << back;
    EXPECT_EQ(dump(), first) << v << "\n" << text;
  }
}

// A record of a residue entry before the file's first RESI or PRES belongs
// to no entry: refused (822 naming the file and line), the library kept as
// it was, also when the file adds to the library.  After a RESI that names
// no residue type (240) the entry's records are skipped as before.
TEST(ReadTopology, EntryRecordsBeforeAnyResidueAreRefused) {
  const char* records[] = {"ATOM N NH1 -0.47\n", "BOND N CA\n",     "ANGL N CA C\n",
                           "DIHE N CA C O\n",    "IMPR N CA C O\n", "IC N CA C O 1.5 110 120 110 1.5\n",
                           "PATC FIRS NTER\n",   "DELE ATOM HN\n"};
  for (const char* rec : records) {
    for (bool append : {false, true}) {
      SCOPED_TRACE(std::string(rec) + (append ? " (adding)" : ""));
      setup();
      read_text("MASS 1 CT1 12.011\nRESI ALA 0\nATOM N NH1 -0.47\nATOM CA CT1 0.07\nATOM C C 0.51\n");
      const std::string before = dump();
      const std::string path =
          libfiles_test::scratch("early.rtf", std::string("* title\nMASS 1 CT1 12.011\nDEFA FIRS NONE LAST NONE\n") +
                                                  rec + "RESI GLY 0\nATOM N NH1 -0.47\nATOM CA CT1 0.07\n");
      trv_test::fresh_status();
      std::string log;
      const bool read = read_or_keep(L, [&] { log = read_lib(path, append); });
      EXPECT_FALSE(read) << log;
      EXPECT_TRUE(trv_test::has_message(log, 822)) << log;
      EXPECT_NE(log.find("early.rtf"), std::string::npos) << log;
      EXPECT_NE(log.find("line       4"), std::string::npos) << log;
      EXPECT_NE(log.find("comes before any RESI or PRES"), std::string::npos) << log;
      EXPECT_EQ(dump(), before);
    }
  }
  // Records after a RESI of no residue type are skipped after its 240.
  setup();
  const std::string log = read_text("RESI QQQQ 0\nATOM N NH1 -0.47\nRESI GLY 0\nATOM N NH1 -0.47\n");
  EXPECT_TRUE(trv_test::has_message(log, 240)) << log;
  EXPECT_FALSE(trv_test::has_message(log, 822)) << log;
  EXPECT_EQ(L.rtf_natoms(restyp_from_name4("GLY ")), 1);
}

// Records whose values are out of their sense, or that name an atom the
// residue does not have: refused with message 822 naming the file and line,
// and the library is kept as it was.
TEST(ReadTopology, RecordsOutOfSenseAreRefused) {
  struct Case {
    std::string name, bad;
  };
  const std::vector<Case> cases = {
      {"bond to an unknown atom", "BOND N CB\n"},
      {"angle with an unknown atom", "ANGL N CA XX\n"},
      {"dihedral with an unknown atom", "DIHE N CA C OXT\n"},
      {"improper with an unknown atom", "IMPR N CA C ZZ\n"},
      {"IC with an unknown atom", "IC N CA C CB 1.5 110 120 110 1.5\n"},
      {"IC with an unknown improper atom", "IC N C *CB CA 1.5 110 120 110 1.5\n"},
      {"negative first IC bond", "IC -C N CA C -1.5 110 120 110 1.5\n"},
      {"negative last IC bond", "IC -C N CA C 1.5 110 120 110 -0.1\n"},
      {"IC value beyond 99999", "IC -C N CA C 1.5 1e30 120 110 1.5\n"},
      {"IC value below -99999", "IC -C N CA C 1.5 110 -100000 110 1.5\n"},
      {"charge beyond 99999", "ATOM O O 1e6\n"},
      {"negative mass", "MASS 9 CT1 -12\n"},
      {"atom given twice", "ATOM CA CT1 0.07\n"},
      {"atom given twice, other type", "ATOM N CT1 0\n"},
  };
  for (const Case& c : cases) {
    setup();
    read_text(
        "MASS 1 CT1 12.011\nRESI ALA 0\nATOM N NH1 -0.47\nATOM CA CT1 0.07\nATOM C C 0.51\n"
        "BOND N CA CA C\nIC -C N CA C 1.3 120 180 110 1.5\n");
    const std::string before = dump();
    const std::string text = "RESI GLY 0\nATOM N NH1 -0.47\nATOM CA CT1 0.07\nATOM C C 0.51\nBOND N CA CA C\n" + c.bad +
                             "IC N CA C +N 1.4 110 120 110 1.3\nPATC FIRS NTER\n";
    const std::string path = libfiles_test::scratch("bad.rtf", text);
    trv_test::fresh_status();
    std::string log;
    const bool read = read_or_keep(L, [&] { log = read_lib(path, true); });
    EXPECT_FALSE(read) << c.name << log;
    const auto msgs = trv_test::logged_messages(log);
    ASSERT_FALSE(msgs.empty()) << c.name;
    EXPECT_TRUE(trv_test::has_message(log, 822)) << c.name << log;
    EXPECT_NE(log.find("bad.rtf"), std::string::npos) << c.name << log;
    EXPECT_NE(log.find("line       6"), std::string::npos) << c.name << log;
    EXPECT_EQ(dump(), before) << c.name;
  }
  // Names of neighbours, residue-numbered names of a patch and atoms a patch
  // does not define are not the residue's own atoms: accepted.
  setup();
  const std::string log = read_text(
      "RESI GLY 0\nATOM N NH1 -0.47\nATOM CA CT1 0.07\nATOM C C 0.51\nBOND -C N CA C C +N\n"
      "IC -C N *CA C 0 0 180 0 0\nPRES DISU 0\nATOM 1:SG SM 0\nBOND 1:SG 2:SG\nPRES NTER 1\nATOM N NH3 -0.3\n"
      "IC HT1 N CA C 0 0 180 0 0\n");
  EXPECT_FALSE(trv_test::has_message(log, 822)) << log;
}
