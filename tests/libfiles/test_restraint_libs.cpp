// Feature-table list, restraint vocabulary, atom equivalences, parameter sets,
// residue groups, atom classes and the unbound energy-table routines.
#include <gtest/gtest.h>

#include <vector>

#include "data/allocators.h"
#include "data/capacities.h"
#include "libfiles/atom_classes.h"
#include "libfiles/energy_tables.h"
#include "libfiles/restraint_libs.h"
#include "libfiles_fixture.h"
#include "shell/strings.h"

using namespace trv;
using namespace libfiles_test;
using trv_test::count_message;
using trv_test::logged;

TEST(KdtList, Entries) {
  fresh_run();
  const std::string text =
      "# comment\n1 ALPHA a.tab a.idx extra\n\n3 PSI only\n4 CHI1 /abs/t.lib ${TRV_X}/b.lib\n5 X - -\n";
  const std::string list = scratch("k1.lib", text);
  // The directory part keeps its trailing slash, so it can be joined straight onto a relative
  // name.
  const std::string dir = list.substr(0, list.rfind('/') + 1);
  logged([&] { rdkdtfil(11, list, kdt_file_list); });
  ASSERT_EQ(kdt_file_list.nentries, 5);
  // Relative names are found beside the list; the others stay as written.
  EXPECT_EQ(trim(kdt_file_list.names(1, 1)), dir + "a.tab");
  EXPECT_EQ(trim(kdt_file_list.names(2, 1)), dir + "a.idx");
  // The blank line still counts as entry 2, with both names empty, while the comment line counts
  // as no entry.
  EXPECT_EQ(trim(kdt_file_list.names(1, 2)), "");
  EXPECT_EQ(trim(kdt_file_list.names(1, 3)), dir + "only");
  EXPECT_EQ(trim(kdt_file_list.names(2, 3)), "");
  EXPECT_EQ(trim(kdt_file_list.names(1, 4)), "/abs/t.lib");
  // Only plain relative names get the directory prefix; an absolute path or one starting with a
  // variable reference is stored unchanged.
  EXPECT_EQ(trim(kdt_file_list.names(2, 4)), "${TRV_X}/b.lib");
  EXPECT_EQ(trim(kdt_file_list.names(1, 5)), "-");
  EXPECT_EQ(trim(kdt_file_list.names(2, 5)), "-");
  // Eleven entries are more than MAX_KDTFILES: the list is cut to that many and the overflow is
  // reported once.
  std::string many;
  for (int i = 0; i < 11; ++i) many += "x y a b\n";
  std::string log = logged([&] { rdkdtfil(11, scratch("k2.lib", many), kdt_file_list); });
  EXPECT_EQ(kdt_file_list.nentries, MAX_KDTFILES);
  EXPECT_EQ(count_message(log, 223), 1);
}

TEST(Feats, CountsAndNames) {
  fresh_run();
  // The first three lines give nmthcns, nfeats and nphycns, a heading line follows, and each name
  // line loses its leading number.
  const std::string text = "10\n12\n3\nheading\n   1 Bond lengths\n   2 Bond angles\n   3 Cosine dihedral angles\n";
  logged([&] { rdfeats(11, scratch("f1.lib", text), feature_library); });
  EXPECT_EQ(feature_library.nmthcns, 10);
  EXPECT_EQ(feature_library.nfeats, 12);
  ASSERT_EQ(feature_library.nphycns, 3);
  EXPECT_EQ(trim(feature_library.phycns_names(2)), "Bond angles");
  // The counts 11 and 36 each draw message 223, and since no name lines follow the heading, 261
  // reports the early end.
  std::string log = logged([&] { rdfeats(11, scratch("f2.lib", "11\n12\n36\nheading\n"), feature_library); });
  EXPECT_EQ(count_message(log, 223), 2);
  EXPECT_EQ(count_message(log, 261), 1);  // the names end early
}

TEST(AtomEquivalences, DashDropsAPair) {
  fresh_run();
  // Three types: pairs (1,2), (1,3), (2,3).
  const std::string text =
      "ALA  CYS     4\n  N    CA   -    CB\n  N    CA   SG   CB\n"
      "ALA  ASP     0\n\n\n"
      "CYS  ASP     2\n  SG   CB\n  CG   CB\n";
  // Each block names two residue types and a column count, then one atom line for each type. A
  // dash in either line drops that column, so ALA/CYS keeps N, CA and CB, giving 3 pairs.
  logged([&] { rdatmeqv(11, scratch("e1.lib", text), 3, 30, atom_equivalence_library); });
  const auto& L = atom_equivalence_library;
  EXPECT_EQ(L.neqv(1, 2), 3);
  EXPECT_EQ(L.neqv(2, 1), 3);
  // The middle index picks whose atom is returned: ALA's third kept atom and CYS's are both CB.
  EXPECT_EQ(L.eqv_atoms(3, 1, 2), "CB  ");
  EXPECT_EQ(L.eqv_atoms(3, 2, 1), "CB  ");
  // ALA/ASP is declared with zero columns, and a type is never paired with itself, so both counts
  // stay 0.
  EXPECT_EQ(L.neqv(1, 3), 0);
  EXPECT_EQ(L.eqv_atoms(1, 2, 3), "SG  ");
  EXPECT_EQ(L.eqv_atoms(1, 3, 2), "CG  ");
  EXPECT_EQ(L.neqv(1, 1), 0);
}

TEST(ParameterSets, Lines) {
  fresh_run();
  // A line gives nvars, ncoef and then the coefficients, and words past those are ignored; the
  // short line and the blank line still occupy sets 2 and 3.
  const std::string text = "# comment\n2 3 0.5 0.1 0.2 word 9\n2 3 0.5 0.1\n\n";
  std::string log = logged([&] { rdamod(11, scratch("p1.lib", text), numeric_parameter_sets); });
  ASSERT_EQ(numeric_parameter_sets.nsets, 3);
  EXPECT_EQ(numeric_parameter_sets.nvars(1), 2);
  EXPECT_EQ(numeric_parameter_sets.ncoef(1), 3);
  EXPECT_FLOAT_EQ(numeric_parameter_sets.coef(3, 1), 0.2f);
  // The short line and the blank line: 259 each.
  EXPECT_EQ(count_message(log, 259), 2);
  EXPECT_EQ(numeric_parameter_sets.ncoef(3), 0);
}

TEST(ResidueGroups, GroupsAndLines) {
  fresh_run();
  const std::string long_line(80, 'x');
  // Lines outside BEGIN_GROUP/END_GROUP are skipped, and the 80-character line is cut to 64 with
  // message 266.
  const std::string text = "text before\nBEGIN_GROUP one\nA V L\n" + long_line + "\nEND_GROUP\noutside\nBEGIN_GROUP two\nG P\n";
  std::string log = logged([&] { rdresgrp(11, scratch("g1.lib", text), residue_group_library); });
  ASSERT_EQ(residue_group_library.ngroups, 2);  // the unclosed group counts
  EXPECT_EQ(residue_group_library.nlines(1), 2);
  EXPECT_EQ(residue_group_library.lines(2, 1), std::string(64, 'x'));
  EXPECT_EQ(residue_group_library.nlines(2), 1);
  EXPECT_EQ(count_message(log, 266), 1);
  EXPECT_NE(log.find("Residue groups read:       2"), std::string::npos);
  std::string six;
  // Six groups are more than MRESGRP: the count stops at the limit with one 223.
  for (int g = 0; g < 6; ++g) six += "BEGIN_GROUP\nA\nEND_GROUP\n";
  log = logged([&] { rdresgrp(11, scratch("g2.lib", six), residue_group_library); });
  EXPECT_EQ(residue_group_library.ngroups, MRESGRP);
  EXPECT_EQ(count_message(log, 223), 1);
}

TEST(AtomClasses, CountAndStore) {
  fresh_run();
  // The two capacities are set and their arrays allocated before reading, since the store pass
  // writes into them.
  cap::MGRPATM = 3;
  cap::MATTMOD = 5;
  amgrpatm(0);
  amattmod(0);
  const std::string text =
      "ATOM  GLY CA\n"               // before any class: class 0
      "ATMGRP   CARBONYL_LONG\n"     // cut to 5 characters
      "ATOM  CYS SG\n"
      "ATMGRP EMPTY\n"
      "ATMGRP N\n"
      "ATOM  ABCD WXYZ   tail beyond column 30\n"
      "ATOM  LONGRES LONGATOM\n"
      "ignored line\n";
  const std::string f = scratch("a1.lib", text);
  // The counting pass finds 3 classes (CARBO, EMPTY, N) and 4 ATOM lines, including the one before
  // any class.
  logged([&] { read_atom_classes(11, f, true, atom_class_library, cap::MGRPATM, cap::MATTMOD); });
  EXPECT_EQ(atom_class_library.ngrpatm, 3);
  EXPECT_EQ(atom_class_library.nattmod, 4);
  logged([&] { read_atom_classes(11, f, false, atom_class_library, cap::MGRPATM, cap::MATTMOD); });
  const auto& L = atom_class_library;
  EXPECT_EQ(L.iatmgrp(1), 0);
  EXPECT_EQ(L.grpatm(1), "CARBO");
  // Entries are stored as "RES:ATOM", cut to nine characters, so LONGRES LONGATOM becomes
  // "LONGRES:L".
  EXPECT_EQ(L.attmod(2), "CYS:SG   ");
  EXPECT_EQ(L.iatmgrp(2), 1);
  EXPECT_EQ(L.iattmod(2), 3);  // EMPTY has no member: its first is N's first
  EXPECT_EQ(L.iattmod(3), 3);
  EXPECT_EQ(L.attmod(3), "ABCD:WXYZ");
  EXPECT_EQ(L.attmod(4), "LONGRES:L");
  // The file grows between the passes: 223, the extra line not stored.
  std::string log = logged([&] { read_atom_classes(11, scratch("a2.lib", text + "ATMGRP X\nATOM  A B\nATOM  C D\n"), false, atom_class_library, 3, 5); });
  EXPECT_EQ(count_message(log, 223), 2);
  EXPECT_EQ(atom_class_library.ngrpatm, 3);
  EXPECT_EQ(atom_class_library.nattmod, 5);
}

TEST(EnergyTables, MixingRules) {
  const std::vector<float> u = {2.0f, 1.0f}, v = {3.0f, 0.5f};
  std::vector<float> first(4, -1.0f), second(4, -1.0f);
  // Each table entry is the factor times the product of two parameters times 4.1868; for example
  // first[1] = 2·1·4.1868, and second[2] = 0.5·3·4.1868.
  mix_pair_products(1.0f, u, v, 2, first, second, 2);
  EXPECT_FLOAT_EQ(first[0], 4.0f * 4.1868f);
  EXPECT_FLOAT_EQ(first[1], 2.0f * 4.1868f);
  EXPECT_FLOAT_EQ(second[2], 1.5f * 4.1868f);
  const std::vector<float> r = {1.5f, 2.0f}, a = {1.0f, 2.5f}, n = {6.0f, 8.0f};
  std::vector<float> rep(4, -1.0f), disp(4, -1.0f);
  mix_pair_parameters(0.0f, r, a, n, rep, disp, 2, 2);
  EXPECT_EQ(rep[0], -1.0f);  // factor 0: untouched
  // The mixed tables are symmetric: the (1,2) and (2,1) entries are equal.
  mix_pair_parameters(1.0f, r, a, n, rep, disp, 2, 2);
  EXPECT_EQ(rep[1], rep[2]);
  EXPECT_EQ(disp[1], disp[2]);
  EXPECT_GT(disp[0], 0.0f);
}

TEST(EnergyTables, PseudoAtomNames) {
  fresh_run();
  std::vector<std::string> names(2);
  int count = 0;
  // The file announces 3 names, but the vector holds only 2: count stops at 2 with one 223, words
  // after a name are dropped, and names are padded to four characters.
  std::string log = logged([&] { rdpsdlib(11, scratch("n1.lib", "3\nPS1 extra\nPS2\nPS3\n"), names, count); });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(names[0], "PS1 ");
  EXPECT_EQ(count_message(log, 223), 1);
}
