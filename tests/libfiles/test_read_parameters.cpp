// The force-field parameter library reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "data/allocators.h"
#include "data/capacities.h"
#include "data/restraint_groups.h"
#include "data/specs.h"
#include "libfiles/atom_classes.h"
#include "libfiles/lib_io.h"
#include "libfiles/radii.h"
#include "libfiles/read_parameters.h"
#include "libfiles_fixture.h"
#include "restraints/spline_setup.h"
#include "shell/strings.h"
#include "test_support.h"

using namespace trv;
using trv_test::logged;

namespace {

// Short aliases for the global libraries the reader fills; every test works on these shared
// objects, so each one starts with setup().
ParameterLibrary& P = parameter_library;
AtomTypeRestraintSet& S = atom_type_restraint_set;
AtomClassLibrary& C = atom_class_library;

// Reads the shipped radii so that atom type names resolve, then writes three atom classes. The
// class file is read in two passes, a counting pass and a filling pass, with the arrays sized in
// between.
void setup() {
  libfiles_test::fresh_run(99);
  logged([] { rdvdw(11, trv_test::lib_file("radii.lib"), radii_library); });
  const std::string f = libfiles_test::scratch("classes.lib", "ATMGRP CT1\nATOM  ALA  CA\nATMGRP OC\nATOM  ASP  OD1\n"
                                                              "ATMGRP NH1\nATOM  ALA  N\n");
  logged([&] {
    read_atom_classes(11, f, true, C, cap::MGRPATM, cap::MATTMOD);
    size_atom_class_arrays(0, 0, 0);
    read_atom_classes(11, f, false, C, cap::MGRPATM, cap::MATTMOD);
  });
}

// Both passes, as the reading command runs them.
std::string read_params(const std::string& path, bool keep) {
  return logged([&] {
    // The counting pass advances these totals. Restoring them lets the filling pass start from the
    // same counts, so kept entries are not counted twice.
    const int a = S.nacsr, b = S.nindatt, c = S.npacsr;
    read_parameters(11, path, keep, true, P, S, C, setup_spline_restraint);
    // Sizes the restraint arrays from the totals the counting pass reached.
    size_atom_type_restraint_arrays(0, 0, 0, 0);
    S.nacsr = a;
    S.nindatt = b;
    S.npacsr = c;
    read_parameters(11, path, keep, false, P, S, C, setup_spline_restraint);
  });
}

std::string read_text(const std::string& text, bool keep = false, const std::string& name = "p.prm") {
  return read_params(libfiles_test::scratch(name, text), keep);
}

int type(const char* t) { return atom_type_index(t); }
// Gives a class name's position in the class list read by setup(), searching only the first
// ngrpatm names.
int cls(const char* c) { return find_word_in_list(c, std::span<const std::string>(C.grpatm.begin_ptr(), static_cast<size_t>(C.ngrpatm))); }

// Rebuilds the counts line of message 232: ten blanks, then six counts eight wide each. Bonds,
// angles, dihedrals and impropers come first, and the last count is the number of MODE or TRV5
// entries.
std::string summary(int b, int a, int d, int i, int m, int t) {
  char s[80];
  std::snprintf(s, sizeof s, "%10s%8d%8d%8d%8d%8d%8d", "", b, a, d, i, m, t);
  return s;
}

}  // namespace

TEST(ReadParameters, SectionsAndFields) {
  setup();
  const std::string log = read_text(
      "* title\n"
      "! comment\n"
      "BONDS\n"
      "CT1  CT3    222.5   1.538 ! comment with words A B C\n"
      "CT1LONG X   1.0     2.0\n"
      "C    O     620.0\n"
      "THETAS\n"
      "CT1 CT1 C  52.0 108.0  8.0 2.2\n"
      "DIHEDRALS\n"
      "X CT1 NH1 X 0.0 1 0.00\n"
      "X CT1 NH1 X 0.2 3 180.0 -\n"
      "IMPROPER\n"
      "O X X C 120.0 0 0.0\n"
      "NONBONDED nbxmod 5 -\n"
      "  option line one -\n"
      "  option line two -\n"
      "  option line three\n"
      "CT1 0.0 -0.02 2.275 0.0 -0.01 1.9\n"
      "CT3 0.0 -0.08 2.06\n"
      "CT1LONG 0.0 -1.0 1.0\n"
      "HBOND\n"
      "anything here\n"
      "ENDX 1 2 3\n"
      "END\n"
      "BOND\nC C 1 1\n");
  // Three bonds are read: CT1 CT3, CT1LONG X and the short C O line. The BOND section after END is
  // never read.
  ASSERT_EQ(P.bond_count, 3);
  EXPECT_EQ(P.bond_types(1, 1), "CT1 ");
  EXPECT_FLOAT_EQ(P.bond_kb(1), 222.5f);
  EXPECT_FLOAT_EQ(P.bond_b0(1), 1.538f);
  EXPECT_EQ(P.bond_types(1, 2), "CT1L");  // cut to four characters
  EXPECT_FLOAT_EQ(P.bond_b0(3), 0.0f);    // a short line stores 0 for what it lacks
  ASSERT_EQ(P.angle_count, 1);
  EXPECT_FLOAT_EQ(P.angle_theta0(1), 108.0f);
  ASSERT_EQ(P.dihedral_count, 2);  // the data line ending in "-" is data
  EXPECT_EQ(P.dihedral_types(1, 1), "X   ");
  EXPECT_EQ(P.dihedral_n(2), 3);
  EXPECT_FLOAT_EQ(P.dihedral_delta(2), 180.0f);
  ASSERT_EQ(P.improper_count, 1);
  EXPECT_FLOAT_EQ(P.improper_kpsi(1), 120.0f);
  EXPECT_FLOAT_EQ(P.nonbond_eps(type("CT1")), -0.02f);
  EXPECT_FLOAT_EQ(P.nonbond_eps14(type("CT1")), -0.01f);
  EXPECT_FLOAT_EQ(P.nonbond_rmin2_14(type("CT1")), 1.9f);
  EXPECT_FLOAT_EQ(P.nonbond_rmin2(type("CT3")), 2.06f);
  EXPECT_FLOAT_EQ(P.nonbond_rmin2_14(type("CT3")), 2.06f);  // six fields: 1-4 copies
  // 234 for the short bond line, 231 for the long NONB name, 232 with the counts.
  EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{224, 224, 234, 231, 232}));
  // Message 234 quotes the short record after its section name.
  EXPECT_NE(log.find("BOND:C    O     620.0"), std::string::npos);
  EXPECT_NE(log.find("p.prm, line 6)"), std::string::npos);
  // The counts are 3 bonds, 1 angle, 2 dihedrals, 1 improper and no mode entries.
  EXPECT_NE(log.find(summary(3, 1, 2, 1, 0, 0)), std::string::npos) << log;
}

TEST(ReadParameters, EmptyFilesAndStrayLines) {
  setup();
  // An empty file and a file that opens with END both read no data.
  for (const char* text : {"", "END\nBOND\nC C 1 1\n"}) {
    const std::string log = read_text(text);
    EXPECT_EQ(P.bond_count, 0);
    EXPECT_NE(log.find(summary(0, 0, 0, 0, 0, 0)), std::string::npos) << log;
  }
  // A data line before any section: 233, then 822 naming the file and line 1
  // (no parameter library), in each pass; the read stops there.
  const std::string log = read_text("C C 1 1\nBOND\nC C 1 1\n");
  // The message comes once from each of the two passes.
  EXPECT_EQ(trv_test::count_message(log, 233), 2);
  EXPECT_EQ(trv_test::count_message(log, 822), 2);
  EXPECT_NE(log.find("line       1: a record before any section header"), std::string::npos) << log;
  EXPECT_EQ(P.bond_count, 0);
  // A missing file: 225, and 232 all the same.
  const std::string log2 = read_params(trv_test::temp_dir("libfiles_prm") + "/none.prm", false);
  EXPECT_TRUE(trv_test::has_message(log2, 225));
  EXPECT_TRUE(trv_test::has_message(log2, 232));
}

TEST(ReadParameters, KeepFlag) {
  setup();
  read_text("BOND\nC C 1 1\nNONB\nCT1 0 -0.1 2.0 0 -0.05 1.5\nCT3 0 -0.2 2.1\n");
  // With keep on, the second file's bond is appended after the first file's bond, and only the
  // non-bonded types it names are overwritten.
  read_text("BOND\nC O 2 2\nNONB\nCT3 0 -0.3 2.2\n", true, "q.prm");
  EXPECT_EQ(P.bond_count, 2);
  EXPECT_EQ(P.bond_types(2, 2), "O   ");
  EXPECT_FLOAT_EQ(P.nonbond_eps(type("CT1")), -0.1f);  // not named again: kept
  EXPECT_FLOAT_EQ(P.nonbond_eps(type("CT3")), -0.3f);
  // Keep off: everything cleared, 1-4 values included.
  read_text("BOND\nC O 2 2\n", false, "r.prm");
  EXPECT_EQ(P.bond_count, 1);
  EXPECT_FLOAT_EQ(P.nonbond_eps(type("CT1")), 0.0f);
  EXPECT_FLOAT_EQ(P.nonbond_eps14(type("CT1")), 0.0f);
  EXPECT_FLOAT_EQ(P.nonbond_rmin2_14(type("CT1")), 0.0f);
  // The same file read again with keep off gives 1 bond, not 2, because each such read clears
  // first.
  read_text("BOND\nC O 2 2\n", false, "r.prm");
  EXPECT_EQ(P.bond_count, 1);
}

TEST(ReadParameters, ModeEntriesAndClassTables) {
  setup();
  // After the leading word, the fifth and sixth integers declare the class count and the real
  // count. The totals add these declared counts even where a line holds fewer values.
  const std::string log = read_text(
      "MODE\n"
      "x 3 1 1 1 2 2 0 CT1 OC 1.0 2.0\n"
      "x 3 1 1 1 1 2 0 NH1 5.0 6.0\n"
      "x 3 1 1 1 1 1 0 CT1LONGER 7.0\n"  // no such class: 236, no table entry
      "x 3 1 1 1 0 1 0 9.0 1.0\n"        // no class at all
      "x 3 1 1 1 1 2 0 OC\n"             // short line: 234, missing reals 0
      "x 3 1 1 1 2 1 0 NH1 OC 8.0\n");
  ASSERT_EQ(S.nacsr, 6);
  EXPECT_EQ(S.nindatt, 2 + 1 + 1 + 0 + 1 + 2);
  EXPECT_EQ(S.npacsr, 2 + 2 + 1 + 1 + 2 + 1);
  // The first entry declares two classes.
  EXPECT_EQ(S.itacsr(5, 1), 2);
  // iatt(1) is where entry 1's classes start, so the second slot holds OC.
  EXPECT_EQ(S.indatt(S.iatt(1) + 1), cls("OC"));
  // The second real of entry 2 is 6.0.
  EXPECT_FLOAT_EQ(S.pacsr(S.ipacsr(2) + 1), 6.0f);
  // Entry 3's unknown class is stored as index 0.
  EXPECT_EQ(S.indatt(S.iatt(3)), 0);
  // The short fifth entry has its missing second real stored as 0.
  EXPECT_FLOAT_EQ(S.pacsr(S.ipacsr(5) + 1), 0.0f);
  // The pair table is filled in both orders and holds the number of the entry that names the pair.
  EXPECT_EQ(C.iarsr2(cls("CT1"), cls("OC")), 1);
  EXPECT_EQ(C.iarsr2(cls("OC"), cls("CT1")), 1);
  EXPECT_EQ(C.iarsr2(cls("NH1"), cls("OC")), 6);
  // The single-class table maps NH1 to entry 2 and OC to entry 5. CT1 stays 0 because no entry
  // names CT1 alone.
  EXPECT_EQ(C.iarsr(cls("NH1")), 2);
  EXPECT_EQ(C.iarsr(cls("OC")), 5);
  EXPECT_EQ(C.iarsr(cls("CT1")), 0);
  EXPECT_TRUE(trv_test::has_message(log, 236));
  EXPECT_TRUE(trv_test::has_message(log, 234));
  EXPECT_NE(log.find(summary(0, 0, 0, 0, 0, 6)), std::string::npos);
  // Keep off clears the class tables with the entries.
  read_text("BOND\nC C 1 1\n", false, "s.prm");
  EXPECT_EQ(S.nacsr, 0);
  EXPECT_EQ(C.iarsr(cls("NH1")), 0);
  EXPECT_EQ(C.iarsr2(cls("CT1"), cls("OC")), 0);
}

TEST(ReadParameters, SplineEntriesGetTheirSecondDerivatives) {
  setup();
  const std::vector<double> y = {3.0, 1.0, 0.5, 2.0, 4.0, 1.5, -1.0};
  const int n = static_cast<int>(y.size());
  std::ostringstream line;
  // Each line declares 6 + n reals. The six header reals come first: lower end -1.0, upper end 2.0
  // and step 0.5 give the knots -1, -0.5, ..., 2 for the seven values.
  line << "x 10 " << n << " 1 1 1 " << 6 + n << " 0 CT1 1.0 -1.0 2.0 0.5 0.0 0.0";
  for (double v : y) line << " " << v;
  // Three copies of the same entry: one under MODE before TRV5, one under TRV5, and one under MODE
  // after TRV5.
  const std::string log = read_text("MODE\n" + line.str() + "\nTRV5\n" + line.str() + "\nMODE\n" + line.str() + "\n");
  ASSERT_EQ(S.nacsr, 3) << log;
  EXPECT_EQ(S.itacsr(6, 1), 6 + n);      // before TRV5: as read
  EXPECT_EQ(S.itacsr(6, 2), 6 + 2 * n);  // completed
  EXPECT_EQ(S.itacsr(6, 3), 6 + 2 * n);  // the flag stays on
  // The first entry keeps 6 + n reals, while the other two each grow to 6 + 2n.
  EXPECT_EQ(S.npacsr, (6 + n) + 2 * (6 + 2 * n));
  const int p = S.ipacsr(2);
  // Natural spline through the values at x = -1, -0.5, ..., 2.
  std::vector<double> m(static_cast<size_t>(n));
  // The n second derivatives are stored right after the n values that follow the six header reals.
  for (int i = 0; i < n; ++i) m[static_cast<size_t>(i)] = S.pacsr(p + 6 + n + i);
  // A natural spline has exactly zero second derivative at both ends.
  EXPECT_EQ(m.front(), 0.0);
  EXPECT_EQ(m.back(), 0.0);
  if (!trv_test::python_has("scipy")) GTEST_SKIP() << "scipy not available";
  std::ostringstream cmd;
  // Builds the reference with scipy's natural CubicSpline on the same knots. It prints the second
  // derivatives at the knots, then the first derivatives at both ends.
  cmd << "/usr/bin/python3 -c 'import numpy as np; from scipy.interpolate import CubicSpline; "
         "y=np.array([";
  for (double v : y) cmd << v << ",";
  cmd << "]); s=CubicSpline(np.arange(len(y))*0.5-1.0, y, bc_type=\"natural\"); "
         "print(*s(np.arange(len(y))*0.5-1.0, 2)); print(s(-1.0, 1), s(2.0, 1))'";
  std::istringstream out(trv_test::run_capture(cmd.str()));
  for (int i = 0; i < n; ++i) {
    double ref = 0.0;
    ASSERT_TRUE(out >> ref);
    EXPECT_NEAR(m[static_cast<size_t>(i)], ref, 1e-5) << i;
  }
  double lo = 0.0, hi = 0.0;
  ASSERT_TRUE(out >> lo >> hi);
  // The fifth and sixth header reals receive the end slopes.
  EXPECT_NEAR(S.pacsr(p + 4), lo, 1e-5);
  EXPECT_NEAR(S.pacsr(p + 5), hi, 1e-5);
}

TEST(ReadParameters, ShippedLibraryCountsEqualItsDataLines) {
  setup();
  const std::string path = trv_test::lib_file("parameters.lib");
  const std::string log = read_params(path, false);
  // Reading the shipped library must raise no message of level 3 or higher.
  for (const auto& m : trv_test::logged_messages(log)) EXPECT_LT(message_table::level[m.number], 3) << log;
  // Data lines per section, counted here.
  int counts[6] = {0, 0, 0, 0, 0, 0};
  int section = -1;
  bool skip_options = false;
  for (const std::string& l : trv_test::lines_of(trv_test::read_file(path))) {
    // Text after '!' is dropped and the rest trimmed; blank lines and '*' title lines are skipped.
    const std::string t(trim(l.substr(0, l.find('!'))));
    if (t.empty() || l[0] == '*') continue;
    // Only a header line ending in '-' continues its options on the next lines; a data line ending
    // in '-' is data.
    if (skip_options) { skip_options = t.back() == '-'; continue; }
    // Headers are matched on their first four characters, so THETAS counts as an angle section and
    // END stops the count.
    const std::string w = t.substr(0, 4);
    if (w == "BOND") section = 0;
    else if (w == "ANGL" || w == "THET") section = 1;
    else if (w == "DIHE") section = 2;
    else if (w == "IMPR") section = 3;
    else if (w == "NONB") section = 4;
    else if (w == "END") break;
    else { ++counts[section]; continue; }
    skip_options = t.back() == '-';
  }
  EXPECT_EQ(P.bond_count, counts[0]);
  EXPECT_EQ(P.angle_count, counts[1]);
  EXPECT_EQ(P.dihedral_count, counts[2]);
  EXPECT_EQ(P.improper_count, counts[3]);
  // Non-bonded lines are not compared with a count, only required to number more than 70.
  EXPECT_GT(counts[4], 70);
  EXPECT_NE(log.find(summary(counts[0], counts[1], counts[2], counts[3], 0, 0)), std::string::npos) << log;
  // Every atom type but UNDF has non-bonded values.
  for (int t = 1; t <= radii_library.ntypes; ++t)
    if (trim(radii_library.names(t)) != "UNDF") {
      EXPECT_GT(P.nonbond_rmin2(t), 0.0f) << radii_library.names(t);
    }
}

// Records out of their sense: refused with message 822 naming the file and
// line; the libraries are kept as they were (the command reads them through
// read_or_keep).  The statistical pair library's records (TRV5 MODE) must
// hold every value they declare.
TEST(ReadParameters, RecordsOutOfSenseAreRefused) {
  struct Case {
    std::string name, text;
  };
  // A valid TRV5 entry for the pair CT1 OC: five declared values and 6 + 5 = 11 reals.
  const std::string spline = "x 10 5 1 31 2 11 0 CT1 OC 1.0 1.5 3.5 0.5 0.0 0.0 5 4 3 2 1\n";
  const std::vector<Case> cases = {
      {"negative bond length", "BOND\nC O 2 2\nCT1 O 300 -1.2\n"},
      {"negative bond force constant", "BOND\nC O 2 2\nCT1 O -300 1.2\n"},
      {"fewer values than declared", "TRV5\n" + spline + "x 10 5 1 31 2 11 0 CT1 NH1 1.0 1.5 3.5 0.5 0.0 0.0 5 4 3\n"},
      {"upper end below lower end",
       "TRV5\n" + spline + "x 10 5 1 31 2 11 0 CT1 NH1 1.0 3.5 1.5 0.5 0.0 0.0 5 4 3 2 1\n"},
      {"zero step", "TRV5\n" + spline + "x 10 5 1 31 2 11 0 CT1 NH1 1.0 1.5 3.5 0.0 0.0 0.0 5 4 3 2 1\n"},
      {"negative step", "TRV5\n" + spline + "x 10 5 1 31 2 11 0 CT1 NH1 1.0 1.5 3.5 -0.5 0.0 0.0 5 4 3 2 1\n"},
      // Angles beyond a half turn or below 0, phases beyond a full turn,
      // numbers beyond 99999, negative angle force constants.
      {"angle of 1e30", "ANGL\nC C O 50 120\nCT1 C O 50 1e30\n"},
      {"angle above 180", "ANGL\nC C O 50 120\nCT1 C O 50 180.5\n"},
      {"negative angle", "ANGL\nC C O 50 120\nCT1 C O 50 -10\n"},
      {"negative angle force constant", "ANGL\nC C O 50 120\nCT1 C O -50 120\n"},
      {"bond length of 1e30", "BOND\nC O 2 2\nCT1 O 300 1e30\n"},
      {"bond force constant of 1e30", "BOND\nC O 2 2\nCT1 O 1e30 1.2\n"},
      {"dihedral phase of 1e30", "DIHE\nX C C X 1 2 180\nX CT1 C X 1 2 1e30\n"},
      {"dihedral phase beyond a turn", "DIHE\nX C C X 1 2 180\nX CT1 C X 1 2 -361\n"},
      {"dihedral force constant of 1e30", "DIHE\nX C C X 1 2 180\nX CT1 C X -1e30 2 180\n"},
      {"improper value of 1e30", "IMPR\nO X X C 100 0 0\nO X X CT1 100 0 1e30\n"},
      {"improper force constant of 1e30", "IMPR\nO X X C 100 0 0\nO X X CT1 1e30 0 0\n"},
      {"non-bonded depth of 1e30", "NONB\nC 0.0 -0.11 2.0\nO 0.0 -1e30 1.7\n"},
      {"non-bonded radius of 1e30", "NONB\nC 0.0 -0.11 2.0\nO 0.0 -0.12 1e30 0.0 -0.1 1.6\n"},
  };
  // Each case starts from a library holding one bond and that single TRV5 entry.
  for (const Case& c : cases) {
    setup();
    read_text("BOND\nC C 1 1\nTRV5\n" + spline);
    ASSERT_EQ(S.nacsr, 1) << c.name;
    // Snapshot of the values the refused read must leave untouched.
    const int bonds = P.bond_count, pair = C.iarsr2(cls("CT1"), cls("OC"));
    const float x0 = S.pacsr(S.ipacsr(1) + 1);
    const std::string path = libfiles_test::scratch("bad.prm", c.text);
    // Clears the status so that only this read's failure is seen by read_or_keep.
    trv_test::fresh_status();
    std::string log;
    bool read = true;
    // Each library is wrapped in its own read_or_keep, and the result checked is the one for the
    // class library.
    read_or_keep(P, [&] { read_or_keep(S, [&] { read = read_or_keep(C, [&] { log = read_params(path, false); }); }); });
    EXPECT_FALSE(read) << c.name << log;
    EXPECT_TRUE(trv_test::has_message(log, 822)) << c.name << log;
    EXPECT_NE(log.find("bad.prm"), std::string::npos) << c.name << log;
    // In every case the offending record is the file's third line.
    EXPECT_NE(log.find("line       3"), std::string::npos) << c.name << log;
    EXPECT_EQ(P.bond_count, bonds) << c.name;
    EXPECT_EQ(S.nacsr, 1) << c.name;
    EXPECT_EQ(C.iarsr2(cls("CT1"), cls("OC")), pair) << c.name;
    // The CT1 NH1 pair of a refused entry must not reach the pair table.
    EXPECT_EQ(C.iarsr2(cls("CT1"), cls("NH1")), 0) << c.name;
    EXPECT_FLOAT_EQ(S.pacsr(S.ipacsr(1) + 1), x0) << c.name;
  }
}
