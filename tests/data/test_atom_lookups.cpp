#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/atom_lookups.h"
#include "data/residue_types.h"
#include "data/restraint_groups.h"
#include "libfiles/radii.h"
#include "lookups_fixture.h"
#include "shell/alloc.h"
#include "shell/strings.h"
#include "test_support.h"

using namespace trv;
using trv_test::count_message;
using trv_test::message_numbers;
using lookups_test::Model;
using lookups_test::set_atom_types;

namespace {

// The atom-class library: member keys and their classes.
void set_atom_classes(const std::vector<std::pair<std::string, int>>& members) {
  AtomClassLibrary& L = atom_class_library;
  const int n = static_cast<int>(members.size());
  reallocate(L.attmod, {1}, {std::max(n, 1)}, 0, "test", "attmod");
  reallocate(L.iatmgrp, {1}, {std::max(n, 1)}, 0, "test", "iatmgrp");
  for (int i = 1; i <= n; ++i) {
    L.attmod(i) = fixed_len(members[static_cast<size_t>(i - 1)].first, 9);
    L.iatmgrp(i) = members[static_cast<size_t>(i - 1)].second;
  }
  L.nattmod = n;
}

// Five residues of chain A: ALA GLY SER ALA GLY with their backbone atoms
// (glycine has no CB).
Model small_model() {
  Model m;
  m.add("ALA", "1", 'A', {"N", "CA", "C", "O", "CB"});
  m.add("GLY", "2", 'A', {"N", "CA", "C", "O"});
  m.add("SER", "3", 'A', {"N", "CA", "C", "O", "CB", "OG"});
  m.add("ALA", "4", 'A', {"N", "CA", "C", "O", "CB"});
  m.add("GLY", "5", 'A', {"N", "CA", "C", "O", "OXT"});
  return m;
}

}  // namespace

TEST(AtomLookups, ResidueAtomArithmetic) {
  // Residue 2 has no atoms (its first atom equals that of residue 3).
  const std::vector<int> first{1, 4, 4, 9};
  EXPECT_EQ(residue_last_atom(first, 4, 12, 1), 3);
  EXPECT_EQ(residue_last_atom(first, 4, 12, 4), 12);
  EXPECT_EQ(residue_atom_count(first, 1, 4, 12), 3);
  EXPECT_EQ(residue_atom_count(first, 2, 4, 12), 0);
  EXPECT_EQ(residue_atom_count(first, 4, 4, 12), 4);
  std::vector<int> out(3);
  last_atoms_of_residues(std::vector<int>{4, 1, 3}, 3, first, 4, 12, out);
  EXPECT_EQ(out, (std::vector<int>{12, 3, 8}));
  EXPECT_EQ(real_at_index(std::vector<float>{1.5f, 2.5f}, 2), 2.5f);
}

TEST(AtomLookups, AtomIndexInResidue) {
  const Model m = small_model();
  struct Case {
    const char* name;
    int res, want;
  } cases[] = {{"CA", 2, 7},   {" CA ", 2, 7}, {"C", 1, 3},  {"CB", 2, 0}, {"OXT", 5, 25},
               {"OG", 3, 15},  {"CA", 0, 0},   {"CA", 6, 0}, {"", 1, 0},   {"C A", 1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(atom_index_in_residue(c.name, c.res, m.atmnam, m.iatmr1, m.nres(), m.natm()), c.want)
        << c.name << " in " << c.res;
}

// The template atom of an ion or a water: its own name, else the residue's
// one atom, else its one atom that is no hydrogen, else of several such the
// one of the group atom's first letter; 0 when that is not one atom.
TEST(AtomLookups, OneAtomGroupTemplateAtom) {
  struct Case {
    const char* group;
    std::vector<std::string> names;
    int want;
  } cases[] = {
      {"O", {" O  "}, 1},                          // the water as the topology names it
      {"O", {" OW "}, 1},                          // GROMACS
      {"O", {" OH2"}, 1},                          // CHARMM
      {"ZN", {"ZN1 "}, 1},                         // an ion of another name
      {"HG", {"HG1 "}, 1},                         // one atom, whatever its name looks like
      {"O", {" H1 ", " OW ", " H2 "}, 2},          // hydrogens read
      {"O", {" OW ", " HW1", " HW2", " MW "}, 1},  // TIP4P: the oxygen beside the virtual site
      {"O", {" H1 ", " O  ", " H2 "}, 2},          // its own name
      {"ZN", {"ZN1 ", "ZN2 "}, 0},                 // two candidates
      {"O", {" OW ", " OX "}, 0},                  // two oxygens
      {"O", {" H1 ", " H2 "}, 0},                  // hydrogens only
      {"ZN", {}, 0},                               // no atom
  };
  for (const Case& c : cases)
    EXPECT_EQ(one_atom_group_template_atom(c.group, c.names), c.want) << c.group << " in " << c.names.size();
}

TEST(AtomLookups, BackboneNames) {
  for (const char* n : {"O", "OT1", " OT2", "C   ", "CA", "N"}) EXPECT_TRUE(is_backbone_atom_name(n)) << n;
  for (const char* n : {"CB", "OXT", "", "    ", "NZ", "OT"}) EXPECT_FALSE(is_backbone_atom_name(n)) << n;
}

TEST(AtomLookups, Atmparse2Table) {
  trv_test::fresh_status();
  struct Case {
    const char* spec;
    int n, shift;
    const char* name;
  } cases[] = {
      {"CA  ", 0, 0, "CA"},    {"-C  ", 0, -1, "C"},    {"+N  ", 0, 1, "N"},      {"#N  ", 0, 2, "N"},
      {"*CB ", 0, 0, "CB"},    {"2:SG", 2, 0, "SG"},    {"12:CA  ", 12, 0, "CA"}, {"2SG ", 0, 0, "2SG"},
      {"0:CA", 0, 0, "0:CA"},  {":CA ", 0, 0, ":CA"},   {"2:-C   ", 2, -1, "C"},  {"1:+N   ", 1, 1, "N"},
      {"2:  ", 2, 0, ""},
  };
  for (const Case& c : cases) {
    trv_test::capture_log();
    int n = -7, shift = -7;
    std::string name = "junk";
    atmparse2(c.spec, n, shift, name);
    EXPECT_TRUE(trv_test::take_log().empty()) << c.spec;
    EXPECT_EQ(n, c.n) << c.spec;
    EXPECT_EQ(shift, c.shift) << c.spec;
    EXPECT_EQ(std::string(trim(name)), c.name) << c.spec;
  }
  // A field shorter than 4 characters is reported, and parsed all the same.
  trv_test::capture_log();
  int n = 0, shift = 0;
  std::string name;
  atmparse2("-C", n, shift, name);
  EXPECT_EQ(message_numbers(trv_test::take_log()), std::vector<int>{247});
  EXPECT_EQ(shift, -1);
  EXPECT_EQ(name, "C");
}

TEST(AtomLookups, TopologyNamesAgainstResidueLists) {
  trv_test::fresh_status();
  const Model m = small_model();
  std::string name;
  EXPECT_EQ(atom_index_of_spec("-C  ", std::vector<int>{3}, 1, name), 2);
  EXPECT_EQ(name, "C  ");
  EXPECT_EQ(atom_index_of_spec("2:SG", std::vector<int>{1, 4}, 2, name), 4);
  EXPECT_EQ(atom_index_of_spec("1:#N", std::vector<int>{1, 4}, 2, name), 3);

  // The neighbour of the first (last) residue lies outside the model: no atom.
  EXPECT_EQ(atom_index_of_named_spec("-C  ", m.atmnam, m.natm(), m.iatmr1, std::vector<int>{1}, 1, m.nres()), 0);
  EXPECT_EQ(atom_index_of_named_spec("+N  ", m.atmnam, m.natm(), m.iatmr1, std::vector<int>{5}, 1, m.nres()), 0);
  EXPECT_EQ(atom_index_of_named_spec("+N  ", m.atmnam, m.natm(), m.iatmr1, std::vector<int>{4}, 1, m.nres()), 21);
  EXPECT_EQ(atom_index_of_named_spec("2:OG", m.atmnam, m.natm(), m.iatmr1, std::vector<int>{1, 3}, 2, m.nres()),
            15);
  EXPECT_EQ(find_spec_atom_in_list("-C  ", m.atmnam, m.natm(), m.iresatm, std::vector<int>{1}, 1, m.nres()), 0);
  EXPECT_EQ(find_spec_atom_in_list("*CB ", m.atmnam, m.natm(), m.iresatm, std::vector<int>{4}, 1, m.nres()), 20);

  // A residue number beyond the list: message 283 (list count, first residue)
  // and no residue.
  trv_test::capture_log();
  EXPECT_EQ(atom_index_of_spec("3:SG", std::vector<int>{7, 9}, 2, name), 0);
  EXPECT_EQ(atom_index_of_spec("CA  ", std::vector<int>{}, 0, name), 0);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), (std::vector<int>{283, 283}));
  EXPECT_EQ(log.rfind(format_message(283, "iresinda", Msg().I(1, 2).I(2, 7)) + "\n", 0), 0u) << log;
}

TEST(AtomLookups, FindSpecAtomDoesNotNeedContiguousResidues) {
  // Atoms of residues 1 and 2 interleaved; iatmr1 is meaningless here.
  const std::vector<std::string> names{"N   ", "N   ", "CA  ", "CA  ", "CB  "};
  const std::vector<int> iresatm{1, 2, 1, 2, 2};
  const std::vector<int> bogus_first{1, 1};
  EXPECT_EQ(find_spec_atom_in_list("CA  ", names, 5, iresatm, std::vector<int>{2}, 1, 2), 4);
  EXPECT_EQ(find_spec_atom_in_list("-CA ", names, 5, iresatm, std::vector<int>{2}, 1, 2), 3);
  EXPECT_EQ(find_spec_atom_in_list("CB  ", names, 5, iresatm, std::vector<int>{1}, 1, 2), 0);
  (void)bogus_first;
}

TEST(AtomLookups, Fndatms) {
  trv_test::fresh_status();
  const Model m = small_model();
  const std::vector<std::string> specs{"-C  ", "N   ", "CA  ", "+N  "};
  for (int mode : {0, 1}) {
    std::vector<int> out(4, -1);
    bool all = false;
    trv_test::capture_log();
    fndatms(m.atmnam, m.iresatm, m.iatmr1, m.natm(), m.nres(), specs, 4, out, std::vector<int>{3}, 1, all, mode);
    EXPECT_TRUE(trv_test::take_log().empty());
    EXPECT_EQ(out, (std::vector<int>{8, 10, 11, 16})) << mode;
    EXPECT_TRUE(all);
    // At the end of the model the next residue is missing.
    fndatms(m.atmnam, m.iresatm, m.iatmr1, m.natm(), m.nres(), specs, 4, out, std::vector<int>{5}, 1, all, mode);
    EXPECT_EQ(out, (std::vector<int>{18, 21, 22, 0})) << mode;
    EXPECT_FALSE(all);
  }
  // A specification beginning with a blank is reported and still looked up.
  std::vector<int> out(1);
  bool all = false;
  trv_test::capture_log();
  fndatms(m.atmnam, m.iresatm, m.iatmr1, m.natm(), m.nres(), std::vector<std::string>{" CA "}, 1, out,
          std::vector<int>{2}, 1, all, 0);
  EXPECT_EQ(message_numbers(trv_test::take_log()), std::vector<int>{247});
  EXPECT_EQ(out[0], 7);
  EXPECT_TRUE(all);
  fndatms(m.atmnam, m.iresatm, m.iatmr1, m.natm(), m.nres(), {}, 0, {}, {}, 0, all, 0);
  EXPECT_TRUE(all);
}

TEST(AtomLookups, Fndatmi) {
  trv_test::fresh_status();
  Model m = small_model();
  std::vector<int> out(5);

  // CB is missing from the glycines: a side-chain atom is not reported.
  trv_test::capture_log();
  fndatmi(m.nres(), m.natm(), m.atmnam, m.iatmr1, "CB", out);
  EXPECT_TRUE(trv_test::take_log().empty());
  EXPECT_EQ(out, (std::vector<int>{5, 0, 14, 20, 0}));

  // A residue without CA: message 285 once, with the residue count and the
  // number found.
  m.atmnam[10] = "XX  ";  // the CA of residue 3 (atom 11)
  trv_test::capture_log();
  fndatmi(m.nres(), m.natm(), m.atmnam, m.iatmr1, "CA", out);
  std::string log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), std::vector<int>{285});
  EXPECT_NE(log.find(format_message(285, "fndatmi", Msg().I(1, 5).I(2, 4).S(1, "CA"))), std::string::npos) << log;
  EXPECT_EQ(out, (std::vector<int>{2, 7, 0, 17, 22}));

  // A first atom outside the model: message 284 and 0 for that residue.
  m.iatmr1[4] = 40;
  trv_test::capture_log();
  fndatmi(m.nres(), m.natm(), m.atmnam, m.iatmr1, "N", out);
  log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), (std::vector<int>{284, 285}));
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[3], 16);
}

TEST(AtomLookups, AtomClasses) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  set_atom_classes({{"ALA:CA", 1}, {"ALA:CB", 2}, {"CYS:CA", 1}, {"CYS:SG", 3}, {"CSS:CA", 5},
                    {"CSS:SG", 4}, {"ALA:CA", 9}, {"ALA:N", 6}, {"CYS:N", 6}, {"CSS:N", 6}});
  trv_test::capture_log();
  EXPECT_EQ(iatmcls("ALA ", " CA "), 1);  // key ALA:CA; the first of two equal keys
  EXPECT_EQ(iatmcls("ALA", "CB"), 2);
  EXPECT_EQ(iatmcls("CSS", "SG  "), 4);
  EXPECT_EQ(iatmcls("ala", "CA"), 0);  // case matters
  EXPECT_EQ(iatmcls("ALA", "HB1"), 0);  // hydrogen: no message
  EXPECT_EQ(iatmcls("ALA", "1HB"), 0);
  EXPECT_EQ(iatmcls("HOH", "O"), 0);   // water is a non-standard residue: no message
  EXPECT_EQ(iatmcls("ALA", "XZ"), 0);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), (std::vector<int>{286, 286}));
  EXPECT_NE(log.find(format_message(286, "iatmcls", Msg().S(1, "ALA:XZ").S(2, "ALA"))), std::string::npos) << log;
}

TEST(AtomLookups, DisulfideBridgesTakeCssClasses) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  set_atom_classes({{"ALA:N", 6}, {"ALA:CA", 1}, {"CYS:N", 6}, {"CYS:CA", 1}, {"CYS:SG", 3}, {"CSS:N", 7},
                    {"CSS:CA", 5}, {"CSS:SG", 4}});
  Model m;
  m.add("CYS", "1", 'A', {"N", "CA", "SG"});
  m.add("ALA", "2", 'A', {"N", "CA"});
  m.add("CYS", "3", 'A', {"N", "CA", "SG"});
  m.add("CYS", "4", 'A', {"N", "CA", "SG"});
  std::vector<int> iatta(static_cast<size_t>(m.natm()), -1);
  const std::vector<std::array<int, 2>> bridges{{1, 3}};
  trv_test::capture_log();
  assign_atom_classes(m.resnam, m.atmnam, m.natm(), m.nres(), m.iresatm, iatta, 1, bridges, m.iatmr1);
  EXPECT_TRUE(trv_test::take_log().empty());
  EXPECT_EQ(iatta, (std::vector<int>{7, 5, 4, 6, 1, 7, 5, 4, 6, 1, 3}));
  // Without bridges every atom takes the class of its own residue, as iatmcls gives it.
  assign_atom_classes(m.resnam, m.atmnam, m.natm(), m.nres(), m.iresatm, iatta, 0, {}, m.iatmr1);
  for (int i = 1; i <= m.natm(); ++i)
    EXPECT_EQ(iatta[static_cast<size_t>(i - 1)],
              iatmcls(m.resnam[static_cast<size_t>(m.iresatm[static_cast<size_t>(i - 1)] - 1)],
                      m.atmnam[static_cast<size_t>(i - 1)]));
  // A missing member is reported once per atom, as iatmcls does.
  m.atmnam[1] = "CX  ";
  trv_test::capture_log();
  assign_atom_classes(m.resnam, m.atmnam, m.natm(), m.nres(), m.iresatm, iatta, 1, bridges, m.iatmr1);
  EXPECT_EQ(message_numbers(trv_test::take_log()), (std::vector<int>{286, 286}));  // CYS:CX, then CSS:CX
  EXPECT_EQ(iatta[1], 0);
}

TEST(AtomLookups, AtomTypeNames) {
  set_atom_types({"CT2", "N", "O", "UNDF"});
  undefined_atom_type = 4;
  const std::vector<int> iattyp{1, 3, 0, 5, 4};
  EXPECT_EQ(atom_type_name(1, 5, iattyp), "CT2 ");
  EXPECT_EQ(atom_type_name(2, 5, iattyp), "O   ");
  EXPECT_EQ(atom_type_name(3, 5, iattyp), "UNDF");  // type 0
  EXPECT_EQ(atom_type_name(4, 5, iattyp), "UNDF");  // beyond the list
  EXPECT_EQ(atom_type_name(0, 5, iattyp), "UNDF");
  EXPECT_EQ(atom_type_name(6, 5, iattyp), "UNDF");
  EXPECT_TRUE(index_has_defined_entry(1, iattyp, 5));
  EXPECT_FALSE(index_has_defined_entry(5, iattyp, 5));  // the undefined type
  EXPECT_FALSE(index_has_defined_entry(0, iattyp, 5));
  EXPECT_FALSE(index_has_defined_entry(3, iattyp, 2));
}
