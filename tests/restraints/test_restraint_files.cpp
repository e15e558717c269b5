/*
 * Tests that restraint files written by wrcsrs2 and write_restraints read back through rdcsrs,
 * both in the own numeric format and in the USER format, where atoms are named by identifiers
 * resolved against a model read from 1ubq.pdb. Every test works on the global restraint_set
 * together with the fixture's excluded pairs and pseudo atoms. The Files fixture clears that state
 * and makes a temporary directory before each test. Its read helper runs rdcsrs twice, first
 * counting and then storing, restoring ncsr between the passes. Other tests cover the wide number
 * format, bad input that must leave the state unchanged, format detection and pseudo atom lookup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/restraint_file_groups.h"
#include "restraints/restraint_files.h"
#include "restraints/splines.h"
#include "rsr_fixture.h"
#include "test_support.h"

using namespace trv;
using rsr_test::atoms_of;
using rsr_test::params_of;
using rsr_test::record_of;
using rsr_test::selection;
using trv_test::message_numbers;

namespace {

// Limits passed to every rdcsrs call; the bad-file cases with 11, 13 and 36 in the first, third
// and fourth code fields are each rejected against them.
const RestraintCodeLimits LIM{10, 12, 35};

// A model view of `n` atoms without residues (enough for atom-index checks).
RestraintModelView bare_model(int n) {
  // Only natm is set, so atom indices are checked against the count while USER identifiers cannot
  // be resolved.
  RestraintModelView v;
  v.natm = n;
  return v;
}

// SetUp does not reset ex or ps, so tests that reuse the fixture clear them explicitly.
struct Files : ::testing::Test {
  std::string dir;
  ExcludedPairs ex;
  PseudoAtomList ps;
  void SetUp() override {
    rsr_test::fresh_restraints(2000);
    dir = trv_test::temp_dir("restraint_files");
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // Returns the status of the storing pass, and the log of both passes through log when it is
  // given.
  int read(const std::string& file, bool append, int natm, std::string* log = nullptr) {
    int st = 0;
    const std::string l = trv_test::logged([&] {
      // Counting pass, then the storing pass, as the read command does.
      const int before = restraint_set.ncsr;
      rdcsrs(11, file, restraint_set, LIM, ex, ps, bare_model(natm), append, true);
      // The counting pass advances ncsr by the file's restraints, as CountingPassMeasuresRoom
      // shows, so it is wound back before the storing pass.
      restraint_set.ncsr = before;
      st = rdcsrs(11, file, restraint_set, LIM, ex, ps, bare_model(natm), append, false);
    });
    if (log) *log = l;
    return st;
  }
};

// Every form on a fitting feature type.
void add_fixture() {
  RestraintSet& R = restraint_set;
  // addone returns the new record index k, whose spare field is then overwritten.
  auto add = [&](std::vector<int> a, std::vector<float> p, int form, int n, int feat, int grp, int spare = 0) {
    const int k = addone(R, a, p, form, n, feat, grp);
    R.itcsr(REC_SPARE, k) = spare;
  };
  // Group numbers are arbitrary but land in the written lines; for example, group 8 on the
  // Gaussian shows up in GaussianLineIsExact.
  add({12, 57}, {1.5f, 0.1f}, FORM_LOWER_BOUND, 1, FEAT_DISTANCE, 1);
  add({3, 4, 5}, {1.9106f, 0.05f}, FORM_UPPER_BOUND, 1, FEAT_ANGLE, 2);
  add({12, 57}, {5.4f, 0.2f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 8);
  add({1, 2, 3, 4}, {0.3f, 0.7f, -1.2f, 2.5f, 0.3f, 0.4f}, FORM_MULTI_GAUSSIAN, 2, FEAT_DIHEDRAL, 0);
  add({7, 30}, {3.1f, 3.5f}, FORM_LENNARD_JONES, 1, FEAT_DISTANCE, 6);
  add({7, 30}, {-0.5f, 0.25f}, FORM_COULOMB, 1, FEAT_DISTANCE, 7);
  // Two periodicities of one dihedral.
  add({5, 6, 7, 8}, {0.0f, 1.5f}, FORM_COSINE, 2, FEAT_DIHEDRAL, 3);
  add({5, 6, 7, 8}, {3.1416f, 0.25f}, FORM_COSINE, 3, FEAT_DIHEDRAL, 3);
  add({9, 10}, {}, FORM_NONE, 1, FEAT_DISTANCE, 9);
  // Eight atoms (two dihedrals) and twelve values for two modes; this is record 10, the one the
  // round trip checks with spare field BINORMAL_SPARE.
  add({1, 2, 3, 4, 2, 3, 4, 5}, {0.6f, 0.4f, -1.1f, -0.7f, -2.0f, 2.3f, 0.2f, 0.3f, 0.25f, 0.35f, 0.1f, -0.2f},
      FORM_BINORMAL, 2, FEAT_DIHEDRAL_PAIR, GRP_PHI_PSI_BINORMAL, BINORMAL_SPARE);
  // Values that need the general form.
  add({20, 21}, {12345.678f, 0.5f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 9);
  add({22}, {-1000.0f, 2.0f}, FORM_GAUSSIAN, 1, FEAT_X, 9);
  // A 40-point spline whose values are exact in four decimals.
  std::vector<float> sp(86, 0.0f);
  // Layout is six header values, 40 table values at 6..45 and 40 coefficients at 46..85, giving 86
  // = 2*40+6; sp[2] is 1 + 39*0.25 = 10.75 and sp[3] is the step 0.25.
  sp[0] = 1.0f;
  sp[1] = 1.0f;
  sp[2] = 1.0f + 39 * 0.25f;
  sp[3] = 0.25f;
  // Values (i-20)^2/16 run from 25 at i=0 down to 0 at i=20; sixteenths are exact in four
  // decimals, so the written text loses nothing.
  for (int i = 0; i < 40; ++i) sp[6 + static_cast<size_t>(i)] = static_cast<float>((i - 20) * (i - 20)) / 16.0f;
  const int k = addone(R, std::vector<int>{11, 12}, sp, FORM_SPLINE, 40, FEAT_DISTANCE, 9);
  std::span<float> p(&R.pcsr(R.ipcsr(k)), 86);
  // Coefficients for the table are computed in place into the last 40 values of the record's own
  // parameter storage.
  natural_spline_coefficients(0.25f, p.subspan(6, 40), p.subspan(46, 40));
  spline_end_slopes(p);
}

// Appends entry npsd+1 and stores its atoms at the end of indpsd; for example, a first call with
// three atoms sets ipsdatm[1]=1 and indpsd[1..3], and a second call starts at 4.
void add_pseudo(PseudoAtomList& ps, int num, int kind, std::vector<int> atoms) {
  const int i = ++ps.npsd;
  ps.ipsdnum[i] = num;
  ps.ipsdtyp[i] = kind;
  ps.npsdatm[i] = static_cast<int>(atoms.size());
  ps.ipsdatm[i] = ps.nindpsd + 1;
  for (int a : atoms) ps.indpsd[++ps.nindpsd] = a;
}

}  // namespace

TEST_F(Files, GaussianLineIsExact) {
  const std::vector<int> a{12, 57};
  const std::vector<float> p{5.4f, 0.2f};
  addone(restraint_set, a, p, FORM_GAUSSIAN, 1, FEAT_DISTANCE, GRP_HBOND);
  const std::string line = restraint_line(restraint_set, 1, false, {});
  // Fields are form 3, modality 1, feature 1, group 8, two atoms, two values and spare 0, then
  // atom indices, then the values with four decimals.
  EXPECT_EQ(line, "R    3   1   1   8   2   2   0    12    57       5.4000    0.2000");
  // 65 = 33 + 12 for two atoms + 20 for two values, the same widths the spline line checks later.
  EXPECT_EQ(line.size(), 65u);
}

TEST_F(Files, WideFormatThreshold) {
  struct Case { float v; bool wide; };
  // A single value is enough to switch the format; the thresholds sit between 9999.999 and 10000
  // above and between -999.9999 and -1000 below.
  for (const Case c : {Case{9999.999f, false}, Case{-999.9999f, false}, Case{10000.0f, true}, Case{-1000.0f, true},
                       Case{0.0f, false}})
    EXPECT_EQ(params_need_wide_format(std::vector<float>{c.v}), c.wide) << c.v;
  const std::vector<float> p{10000.0f, 0.5f};
  addone(restraint_set, std::vector<int>{1, 2}, p, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 1);
  const std::string line = restraint_line(restraint_set, 1, false, {});
  // The wide form widens every value, so two values take 30 characters instead of 20.
  EXPECT_EQ(line.size(), 33u + 12u + 30u);
  EXPECT_EQ(line.substr(43), "        .1000E+05      .5000    ");
}

TEST_F(Files, OwnFormatRoundTripIsByteIdentical) {
  add_fixture();
  ex.nexcl = 1;
  ex.iexcl[1] = {17, 40};
  add_pseudo(ps, 61, 1, {1, 2, 3});
  add_pseudo(ps, 62, 5, {4, 5, 6});
  const int n0 = restraint_set.ncsr;
  // The spline is the last record added by add_fixture, so index n0.
  const std::vector<int> rec_spline = record_of(n0);
  std::vector<std::vector<int>> atoms;
  for (int k = 1; k <= n0; ++k) atoms.push_back(atoms_of(k));
  const std::string f1 = path("a.rsr"), f2 = path("b.rsr");
  ASSERT_EQ(wrcsrs2(14, f1, restraint_set, ex, ps), 0);
  const std::string text = trv_test::read_file(f1);
  // The spline is written with its first 46 values.
  const std::vector<std::string> lines = trv_test::lines_of(text);
  // One header line, one line per restraint, one excluded pair line and one line per pseudo atom.
  ASSERT_EQ(lines.size(), 1u + n0 + 1 + 2);
  EXPECT_EQ(lines[0], "TREVANIX5 VERSION: TREVANIX FORMAT");
  // The spline line keeps 46 values (six header values and the table); 460 is 46 ten-character
  // values.
  EXPECT_EQ(lines[static_cast<size_t>(n0)].substr(0, 30), "R   10  40   1   9   2  46   0");
  EXPECT_EQ(lines[static_cast<size_t>(n0)].size(), 33u + 12u + 460u);
  // lines[10] is record 10, the binormal one: form 9, modality 2, feature 4, group 25, 8 atoms, 12
  // values, spare 4.
  EXPECT_EQ(lines[10].substr(0, 30), "R    9   2   4  25   8  12   4");
  EXPECT_EQ(lines[static_cast<size_t>(n0) + 1], "E     17    40");
  // Pseudo atom line is the number, kind, atom count and then the atoms.
  EXPECT_EQ(lines[static_cast<size_t>(n0) + 2], "P     61     1     3     1     2     3");

  ExcludedPairs ex0 = ex;
  ex = ExcludedPairs{};
  ps = PseudoAtomList{};
  std::string log;
  // natm 0 is used here, and atom indices of this file still pass.
  ASSERT_EQ(read(f1, false, 0, &log), 0);
  EXPECT_EQ(restraint_set.ncsr, n0);
  EXPECT_EQ(restraint_set.nselcsr, n0);
  EXPECT_EQ(ex.nexcl, 1);
  EXPECT_EQ(ex.iexcl[1], ex0.iexcl[1]);
  EXPECT_EQ(ps.npsd, 2);
  EXPECT_EQ(ps.ipsdtyp[2], 5);
  // Reading back the 46 written values restores the whole 86-value record and an identical integer
  // record.
  EXPECT_EQ(record_of(n0), rec_spline);
  EXPECT_EQ(params_of(n0).size(), 86u);
  for (int k = 1; k <= n0; ++k) EXPECT_EQ(atoms_of(k), atoms[static_cast<size_t>(k - 1)]) << k;
  EXPECT_EQ(record_of(10)[REC_SPARE - 1], BINORMAL_SPARE);
  EXPECT_TRUE(trv_test::has_message(log, 307));
  EXPECT_TRUE(trv_test::has_message(log, 304));
  ASSERT_EQ(wrcsrs2(14, f2, restraint_set, ex, ps), 0);
  // Writing what was read gives the same bytes, so no value drifts across a round trip.
  EXPECT_EQ(trv_test::read_file(f2), text);
}

TEST_F(Files, SplineCompletedWithOrWithoutHeader) {
  add_fixture();
  const int n0 = restraint_set.ncsr;
  const std::vector<float> full = params_of(n0);
  const std::string f = path("s.rsr");
  ASSERT_EQ(wrcsrs2(14, f, restraint_set, ex, ps), 0);
  std::string text = trv_test::read_file(f);
  // Dropping the header line shows that the file is still read as the own format and the spline is
  // still completed.
  text = text.substr(text.find('\n') + 1);  // no header line
  trv_test::write_file(f, text);
  ASSERT_EQ(read(f, false, 0), 0);
  const std::vector<float> got = params_of(n0);
  ASSERT_EQ(got.size(), 86u);
  // Recomputed coefficients need only agree within 1e-4, not bit for bit.
  for (size_t i = 0; i < 86; ++i) EXPECT_NEAR(got[i], full[i], 1e-4f) << i;
  // The parameter total must include the full 86 values of the completed spline, not the 46 that
  // were read.
  EXPECT_EQ(restraint_set.nprmcsr, [] {
    int s = 0;
    for (int k = 1; k <= restraint_set.ncsr; ++k) s += restraint_set.itcsr(REC_NPARAMS, k);
    return s;
  }());
}

TEST_F(Files, AppendAndReplace) {
  for (int k = 0; k < 10; ++k)
    addone(restraint_set, std::vector<int>{k + 1, k + 2}, std::vector<float>{1.0f + static_cast<float>(k), 0.5f}, 3, 1,
           1, 1);
  const std::string f = path("ten.rsr");
  ASSERT_EQ(wrcsrs2(14, f, restraint_set, ex, ps), 0);
  // Clears the set by resetting its counters, without calling fresh_restraints.
  restraint_set.ncsr = restraint_set.nselcsr = restraint_set.natmcsr = restraint_set.nprmcsr = 0;
  for (int k = 0; k < 100; ++k)
    addone(restraint_set, std::vector<int>{1, 2}, std::vector<float>{9.0f, 0.5f}, 3, 1, 1, 2);
  restraint_set.nselcsr = 50;  // half selected
  std::string log;
  ASSERT_EQ(read(f, true, 0, &log), 0);
  EXPECT_EQ(restraint_set.ncsr, 110);
  // Appended restraints join the selection; 50 kept plus 10 new gives 60.
  EXPECT_EQ(restraint_set.nselcsr, 60);
  // Selection entry 51 is the first appended restraint, which is record 101 after the 100 already
  // present.
  EXPECT_EQ(restraint_set.indcsr(51), 101);
  // The last restraint written was k=9, with atoms {10, 11}.
  EXPECT_EQ(atoms_of(110), (std::vector<int>{10, 11}));
  const auto msgs = trv_test::logged_messages(log);
  ASSERT_FALSE(msgs.empty());
  EXPECT_NE(log.find("10 restraints"), std::string::npos) << log;
  ASSERT_EQ(read(f, false, 0, &log), 0);
  // Replacing drops all 100 earlier restraints, so the counts equal the file's: 10 restraints with
  // 2 atoms and 2 values each, 20 of each.
  EXPECT_EQ(restraint_set.ncsr, 10);
  EXPECT_EQ(selection().back(), 10);
  EXPECT_EQ(atoms_of(1), (std::vector<int>{1, 2}));
  EXPECT_EQ(params_of(10), (std::vector<float>{10.0f, 0.5f}));
  EXPECT_EQ(restraint_set.natmcsr, 20);
  EXPECT_EQ(restraint_set.nprmcsr, 20);
  EXPECT_NE(log.find("10 restraints"), std::string::npos) << log;
}

TEST_F(Files, ExcludedPairIsOrdered) {
  const std::string f = path("e.rsr");
  // Fields separated by single spaces are accepted as well as the aligned layout.
  trv_test::write_file(f, "E 40 17\n");
  ASSERT_EQ(read(f, false, 0), 0);
  ASSERT_EQ(ex.nexcl, 1);
  // The pair is stored smaller index first, whatever order the file gives.
  EXPECT_EQ(ex.iexcl[1], (std::array<int, 2>{17, 40}));
}

// A bad line stops the read and leaves everything as before it.
TEST_F(Files, BadFilesChangeNothing) {
  // For each case: the file text, the model atom count, the message expected and the file line the
  // log must name.
  struct Case {
    const char* text;
    int natm;
    int message;
    int line;
  };
  const Case cases[] = {
      {"R    3   1   1   8   2   2   0     1     2       5.4000    0.2000\nX bad\n", 0, 305, 2},
      {"R    3   1   1   8   2   2   0     1     2       5.4000    abc\n", 0, 308, 1},
      {"R    3   1   1   8   2   3   0     1     2       5.4000    0.2000 1.0\n", 0, 308, 1},  // 3 params for form 3
      {"R    3   1   2   8   2   2   0     1     2       5.4000    0.2000\n", 0, 308, 1},      // angle on 2 atoms
      {"R    3   1   1   8   2   2   0     1     2       5.4000\n", 0, 308, 1},                // values missing
      {"R   11   1   1   8   2   2   0     1     2       5.4000    0.2000\n", 0, 309, 1},
      {"R    3   1  13   8   2   2   0     1     2       5.4000    0.2000\n", 0, 310, 1},
      {"R    3   1   1  36   2   2   0     1     2       5.4000    0.2000\n", 0, 311, 1},
      {"#\nR    3   1   1   8   2   2   0     1    99       5.4000    0.2000\n", 50, 308, 2},  // atom beyond the model
      {"R    3   1   1   8   2   2   0     0     2       5.4000    0.2000\n", 0, 308, 1},      // atom 0
      {"P 51 2 3 1 2 3\n", 0, 308, 1},                                                         // kind 2 needs 4 atoms
      {"P 51 9 1 1\n", 0, 308, 1},
      {"E 1 x\n", 0, 308, 1},
      {"R   10   3   1   8   2   8   0     1     2 1 1 2 1 0 0 1 2\n", 0, 308, 1},  // spline neither n+6 nor 2n+6
      // Means and bounds out of sense, splines whose table does not run upwards.
      {"R    3   1   1   8   2   2   0     1     2  1e30 0.2\n", 0, 858, 1},
      {"R    1   1   1   8   2   2   0     1     2  -1e30 0.2\n", 0, 858, 1},
      {"R    2   1   1   8   2   2   0     1     2  90001 0.2\n", 0, 858, 1},
      {"R    4   2   3   8   4   6   0     1     2 3 4  0.5 0.5 1.0 -1e30 0.1 0.1\n", 0, 858, 1},
      {"R    9   1   4   8   8   6   0  1 2 3 4 2 3 4 5  1.0 -1.0 1e30 0.1 0.1 0.0\n", 0, 858, 1},
      {"R   10   3   1   8   2   9   0     1     2 1 3 1 0.5 0 0 1 2 3\n", 0, 858, 1},   // upper end below lower
      {"R   10   3   1   8   2   9   0     1     2 1 1 2 0 0 0 1 2 3\n", 0, 858, 1},     // step 0
      {"R   10   3   1   8   2   9   0     1     2 1 1 2 -0.5 0 0 1 2 3\n", 0, 858, 1},  // negative step
      // Standard deviations not above 0 or beyond 90000.
      {"R    3   1   1   8   2   2   0     1     2       5.4000    0.0000\n", 0, 858, 1},
      {"R    1   1   1   8   2   2   0     1     2  5.4 -1\n", 0, 858, 1},
      {"R    2   1   1   8   2   2   0     1     2  5.4 1e30\n", 0, 858, 1},
      {"R    3   1   1   8   2   2   0     1     2  5.4 -1e30\n", 0, 858, 1},
      {"R    4   2   3   8   4   6   0     1     2 3 4  0.5 0.5 1.0 -1.0 0.1 -0.1\n", 0, 858, 1},
      {"R    9   1   4   8   8   6   0  1 2 3 4 2 3 4 5  1.0 -1.0 1.0 0.1 0 0.0\n", 0, 858, 1},
  };
  for (const Case& c : cases) {
    // SetUp is rerun so that each case starts from fresh restraints; ex and ps are then set by
    // hand.
    SetUp();
    addone(restraint_set, std::vector<int>{3, 4}, std::vector<float>{2.0f, 0.1f}, 3, 1, 1, 1);
    ex.nexcl = 1;
    ex.iexcl[1] = {1, 5};
    ps = PseudoAtomList{};
    add_pseudo(ps, 7, 1, {1, 2});
    const std::string f = path("bad.rsr");
    trv_test::write_file(f, c.text);
    // Both the append and the replace read must fail without touching the earlier state.
    for (bool append : {false, true}) {
      std::string log;
      EXPECT_EQ(read(f, append, c.natm, &log), 1) << c.text;
      EXPECT_TRUE(trv_test::has_message(log, c.message)) << c.text << log;
      // For messages 309 to 311 the log is not checked for the file name and line number.
      if (c.message != 309 && c.message != 310 && c.message != 311) {
        EXPECT_NE(log.find("bad.rsr"), std::string::npos) << log;
        EXPECT_NE(log.find(" " + std::to_string(c.line) + " "), std::string::npos) << log;
      }
      // State must match exactly what was set up before the read: one restraint with atoms {3, 4},
      // one excluded pair and one pseudo atom with two atoms.
      EXPECT_EQ(restraint_set.ncsr, 1);
      EXPECT_EQ(restraint_set.nselcsr, 1);
      EXPECT_EQ(restraint_set.natmcsr, 2);
      EXPECT_EQ(restraint_set.nprmcsr, 2);
      EXPECT_EQ(atoms_of(1), (std::vector<int>{3, 4}));
      EXPECT_EQ(ex.nexcl, 1);
      EXPECT_EQ(ps.npsd, 1);
      EXPECT_EQ(ps.nindpsd, 2);
    }
  }
}

TEST_F(Files, CountingPassMeasuresRoom) {
  add_fixture();
  const int n0 = restraint_set.ncsr;
  const std::string f = path("c.rsr");
  ASSERT_EQ(wrcsrs2(14, f, restraint_set, ex, ps), 0);
  RestraintFileCounts c;
  // The counting pass alone, appending, reports what the file needs in c.
  trv_test::logged([&] { rdcsrs(11, f, restraint_set, LIM, ex, ps, bare_model(0), true, true, &c); });
  // An appending count advances ncsr by the file's n0 restraints, which is why the read helpers
  // restore it.
  EXPECT_EQ(restraint_set.ncsr, 2 * n0);
  EXPECT_EQ(c.restraints, n0);
  // The file holds exactly the current set, so its atom and value counts equal the set's totals,
  // including all 86 spline values.
  EXPECT_EQ(c.atoms, restraint_set.natmcsr);
  EXPECT_EQ(c.params, restraint_set.nprmcsr);
  // Without append the count starts from zero, leaving ncsr at n0.
  trv_test::logged([&] { rdcsrs(11, f, restraint_set, LIM, ex, ps, bare_model(0), false, true, &c); });
  EXPECT_EQ(restraint_set.ncsr, n0);
}

TEST_F(Files, FormatDetection) {
  const std::string f = path("d.rsr");
  trv_test::write_file(f, "T something USER\n");
  EXPECT_TRUE(rsrtyp(11, f));
  // USER is not detected when it follows 80 characters on the first line.
  trv_test::write_file(f, std::string(80, 'T') + "USER\n");
  EXPECT_FALSE(rsrtyp(11, f));
  trv_test::write_file(f, "");
  EXPECT_FALSE(rsrtyp(11, f));
}

TEST_F(Files, FindPseudoAtom) {
  // Entries 1 and 2 hold the same atoms in a different order; entry 3 has none.
  add_pseudo(ps, 0, 1, {4, 5, 6});
  add_pseudo(ps, 0, 3, {6, 5, 4});
  add_pseudo(ps, 0, 1, {});
  EXPECT_EQ(find_pseudo_atom(std::vector<int>{4, 5, 6}, ps), 1);
  // Matching follows atom order, so the reversed list finds entry 2, not entry 1.
  EXPECT_EQ(find_pseudo_atom(std::vector<int>{6, 5, 4}, ps), 2);
  // An empty list matches the entry with no atoms.
  EXPECT_EQ(find_pseudo_atom(std::vector<int>{}, ps), 3);
  // A prefix of an entry's atoms does not match, and 0 means not found.
  EXPECT_EQ(find_pseudo_atom(std::vector<int>{4, 5}, ps), 0);
}

// ---- USER format on a real model ---------------------------------------------------

#include "../libfiles/coord_fixture.h"

namespace {

struct UserFiles : Files {
  void SetUp() override {
    Files::SetUp();
    coord_test::setup();
    ASSERT_EQ(coord_test::read_model(trv_test::pdb_data_file("1ubq.pdb")), 0);
    // Restraint arrays are sized again after the model is read in.
    size_restraint_arrays(0, 2000);
  }
  // Same two passes as Files::read, but with the current model, so that USER atom identifiers can
  // be resolved.
  int read_user(const std::string& file, bool append, std::string* log = nullptr) {
    int st = 0;
    const std::string l = trv_test::logged([&] {
      const int before = restraint_set.ncsr;
      rdcsrs(11, file, restraint_set, LIM, ex, ps, current_restraint_model(), append, true);
      restraint_set.ncsr = before;
      st = rdcsrs(11, file, restraint_set, LIM, ex, ps, current_restraint_model(), append, false);
    });
    if (log) *log = l;
    return st;
  }
};

}  // namespace

TEST_F(UserFiles, RealAtomsReadBackUnchanged) {
  ASSERT_GT(model_atoms.natm, 600);
  RestraintSet& R = restraint_set;
  // Values are exact binary fractions (3.8125, 0.0625), so four decimals reproduce them exactly
  // and the records can be compared with equality.
  addone(R, std::vector<int>{2, 10}, std::vector<float>{3.8125f, 0.25f}, FORM_GAUSSIAN, 1, FEAT_DISTANCE, 9);
  addone(R, std::vector<int>{1, 2, 3}, std::vector<float>{1.9375f, 0.0625f}, FORM_GAUSSIAN, 1, FEAT_ANGLE, 2);
  addone(R, std::vector<int>{9, 10, 11, 18}, std::vector<float>{0.5f, 0.5f, -1.25f, 2.5f, 0.25f, 0.5f},
         FORM_MULTI_GAUSSIAN, 2, FEAT_DIHEDRAL, GRP_PSI);
  addone(R, std::vector<int>{600}, std::vector<float>{12.5f, 1.0f}, FORM_GAUSSIAN, 1, FEAT_X, 9);
  // Gives restraint 3 a nonzero spare field, which must also survive the USER format.
  R.itcsr(REC_SPARE, 3) = 4;
  ex.nexcl = 1;
  ex.iexcl[1] = {3, 9};
  std::vector<std::vector<int>> recs, atoms;
  std::vector<std::vector<float>> params;
  for (int k = 1; k <= 4; ++k) {
    recs.push_back(record_of(k));
    atoms.push_back(atoms_of(k));
    params.push_back(params_of(k));
  }
  const std::string f = path("u.rsr");
  ASSERT_EQ(write_restraints(14, f, R, ex, ps, current_restraint_model(), "write USER"), 0);
  const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(f));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "TREVANIX5 VERSION: USER FORMAT");
  // Atoms are written as identifiers, atom 2 as CA:1:A and atom 10 as CA:2:A, in place of indices.
  EXPECT_EQ(lines[1], "R    3   1   1   9   2   2   0       3.8125    0.2500 CA:1:A       CA:2:A      ");
  // Two 13-character identifiers take 26 characters where two atom indices take 12.
  EXPECT_EQ(lines[1].size(), 33u + 20u + 26u);
  // The excluded pair is written even though a USER read ignores it.
  EXPECT_EQ(lines[5], "E      3     9");
  R.ncsr = R.nselcsr = R.natmcsr = R.nprmcsr = 0;
  ex = ExcludedPairs{};
  ASSERT_EQ(read_user(f, false), 0);
  ASSERT_EQ(R.ncsr, 4);
  EXPECT_EQ(R.nselcsr, 4);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(record_of(k), recs[static_cast<size_t>(k - 1)]);
    EXPECT_EQ(atoms_of(k), atoms[static_cast<size_t>(k - 1)]);
    EXPECT_EQ(params_of(k), params[static_cast<size_t>(k - 1)]);
  }
  EXPECT_EQ(ex.nexcl, 0);  // not read back from USER files
  EXPECT_EQ(ps.npsd, 0);
}

TEST_F(UserFiles, MultiAtomIdentifiersShareOnePseudoAtom) {
  const std::string f = path("m.rsr");
  trv_test::write_file(f,
                       "T USER\n"
                       "R    3   1   1   9   2   2   0   4.0 0.5 CD#:4:A CA:1:A\n"
                       "R    3   1   1   9   2   2   0   5.0 0.5 CA:2:A CD#:4:A\n"
                       "R    3   1   1   9   2   2   0   6.0 0.5 XX:2:A CA:2:A\n"
                       "R    3   1   1   9   2   2   0   7.0 0.5 CG#:3:A CA:2:A\n");
  std::string log;
  ASSERT_EQ(read_user(f, false, &log), 0);
  const int natm = model_atoms.natm;
  ASSERT_EQ(restraint_set.ncsr, 3) << log;  // the restraint naming XX is skipped
  EXPECT_EQ(trv_test::count_message(log, 306), 1);
  EXPECT_NE(log.find("XX:2:A"), std::string::npos);
  ASSERT_EQ(ps.npsd, 2);
  EXPECT_EQ(ps.ipsdtyp[1], 1);
  EXPECT_EQ(ps.npsdatm[1], 2);
  // Each new pseudo atom is numbered after the model's atoms: the first is natm+1.
  EXPECT_EQ(ps.ipsdnum[1], natm + 1);
  EXPECT_EQ(atoms_of(1)[0], natm + 1);
  // CD#:4:A appears twice and reuses the same pseudo atom rather than creating a second.
  EXPECT_EQ(atoms_of(2)[1], natm + 1);
  // The third kept restraint is the one with mean 7.0, and its CG#:3:A gets the next pseudo atom,
  // natm+2.
  EXPECT_EQ(atoms_of(3)[0], natm + 2);
  EXPECT_EQ(params_of(3)[0], 7.0f);
  EXPECT_TRUE(trv_test::has_message(log, 307));
  EXPECT_NE(log.find("2 pseudo atoms"), std::string::npos) << log;
}

TEST_F(UserFiles, CommentLineStopsUserRead) {
  const std::string f = path("c.rsr");
  // The own format skips '#' lines, but a USER read fails on this one.
  trv_test::write_file(f, "T USER\nR    3   1   1   9   2   2   0   4.0 0.5 CA:3:A CA:1:A\n# note\n");
  std::string log;
  EXPECT_EQ(read_user(f, false, &log), 1);
  EXPECT_TRUE(trv_test::has_message(log, 305));
  // The valid restraint before the '#' line is not kept either.
  EXPECT_EQ(restraint_set.ncsr, 0);
}

// Every number of a written record keeps a blank before it: numbers that fill
// or overflow their field (modalities, codes, atom indices, pseudo atoms,
// excluded pairs) widen it, and the file reads back to the same restraints.
TEST_F(Files, WideNumbersKeepTheirFieldsApart) {
  struct Case {
    std::string name;
    int form, modality, feature, group;
    std::vector<int> atoms;
    std::vector<float> params;
  };
  const std::vector<Case> cases = {
      {"modality 9999", FORM_GAUSSIAN, 9999, FEAT_DISTANCE, 8, {1, 2}, {5.4f, 0.2f}},
      {"modality 123456", FORM_UPPER_BOUND, 123456, FEAT_DISTANCE, 8, {1, 2}, {5.4f, 0.2f}},
      {"periodicity 1000", FORM_COSINE, 1000, FEAT_DIHEDRAL, 3, {1, 2, 3, 4}, {0.5f, 1.0f}},
      {"atom 99999", FORM_GAUSSIAN, 1, FEAT_DISTANCE, 1, {99999, 100000}, {3.0f, 0.1f}},
      {"atom 1234567", FORM_GAUSSIAN, 1, FEAT_DISTANCE, 1, {1234567, 7}, {3.0f, 0.1f}},
      {"mean 90000", FORM_GAUSSIAN, 1, FEAT_DISTANCE, 1, {1, 2}, {89999.0f, 90000.0f}},
      {"mean -90000", FORM_LOWER_BOUND, 1, FEAT_DISTANCE, 1, {1, 2}, {-90000.0f, 0.5f}},
  };
  for (const Case& c : cases) {
    rsr_test::fresh_restraints(2000);
    ex = ExcludedPairs{};
    ps = PseudoAtomList{};
    addone(restraint_set, c.atoms, c.params, c.form, c.modality, c.feature, c.group);
    ex.nexcl = 1;
    // Excluded pair and pseudo atom numbers are large in every case, so their lines are widened
    // too.
    ex.iexcl[1] = {123456, 1234567};
    add_pseudo(ps, 1000000, 1, {999999, 1000000});
    const std::string f = path("wide.rsr");
    trv_test::logged([&] { ASSERT_EQ(write_restraints(14, f, restraint_set, ex, ps, bare_model(0), "TREVANIX"), 0); });
    const std::string text = trv_test::read_file(f);
    // No field of the written text may contain '*'.
    EXPECT_EQ(text.find('*'), std::string::npos) << c.name << "\n" << text;
    rsr_test::fresh_restraints(2000);
    ex = ExcludedPairs{};
    ps = PseudoAtomList{};
    std::string log;
    ASSERT_EQ(read(f, false, 0, &log), 0) << c.name << "\n" << text << log;
    ASSERT_EQ(restraint_set.ncsr, 1) << c.name;
    EXPECT_EQ(record_of(1)[1], c.modality) << c.name;
    EXPECT_EQ(record_of(1)[0], c.form) << c.name;
    EXPECT_EQ(atoms_of(1), c.atoms) << c.name;
    const std::vector<float> p = params_of(1);
    ASSERT_EQ(p.size(), c.params.size()) << c.name;
    // The wide form keeps four significant digits.
    for (size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(p[i], c.params[i], 1e-3 * std::max(1.0f, std::fabs(c.params[i])));
    ASSERT_EQ(ex.nexcl, 1) << c.name;
    EXPECT_EQ(ex.iexcl[1][0], 123456);
    EXPECT_EQ(ex.iexcl[1][1], 1234567);
    ASSERT_EQ(ps.npsd, 1) << c.name;
    EXPECT_EQ(ps.ipsdnum[1], 1000000);
    // indpsd[2] is the pseudo atom's second atom, 1000000.
    EXPECT_EQ(ps.indpsd[2], 1000000);
  }
}
