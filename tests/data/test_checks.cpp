/*
 * Runs each input check from data/checks.h with the log captured and compares the message numbers
 * it wrote with expected lists; some cases also compare the formatted text. The restraint checks
 * read one restraint built by OneRestraint. Its record words sit in itcsr, and start positions in
 * iatm and ipcsr point into the atom pool indatm and the parameter pool pcsr. chk_rsr_mean
 * rewrites the deviations in pcsr in place. ChkSequence also sets the global output-control and
 * error-status variables it depends on.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "data/checks.h"
#include "data/residue_types.h"
#include "shell/alloc.h"
#include "shell/formatter.h"
#include "top/top_vars.h"
#include "test_support.h"

using namespace trv;
using trv_test::count_message;
using trv_test::message_numbers;

namespace {

// Runs f with the log captured and returns the message numbers it wrote.
template <class F>
std::vector<int> messages_of(F f) {
  // message_numbers keeps the order and repeats of the log, so {223, 223} and {223} are different
  // results.
  return message_numbers(trv_test::logged(f));
}

// A restraint set of one restraint r = 1: record words, atoms and parameters.
struct OneRestraint {
  // Column 1 is the record of restraint 1: rows 1 to 3 hold form, modality and feature, and row 5
  // holds the atom count. Row 4 is set to 1, and rows 6 and 7 stay 0.
  Array2<int> itcsr;
  // iatm(1) and ipcsr(1) are both 2 because slot 1 of each pool holds a filler, so the restraint's
  // atoms and parameters start at index 2.
  Array<int> iatm, ipcsr, indatm;
  Array<float> pcsr;
  OneRestraint(int form, int feature, const std::vector<float>& params, const std::vector<int>& atoms,
               int modality = 1) {
    // Bounds are inclusive and one-based, as the later writes to itcsr(1..5, 1) show, and every
    // element starts at 0.
    reallocate(itcsr, {1, 1}, {7, 1}, 0, "test", "itcsr");
    reallocate(iatm, {1}, {1}, 0, "test", "iatm");
    reallocate(ipcsr, {1}, {1}, 0, "test", "ipcsr");
    // The pools start with an unrelated entry, so the restraint's own start matters.
    reallocate(indatm, {1}, {static_cast<int>(atoms.size()) + 1}, 0, "test", "indatm");
    // There is one slot more than the parameter count: pcsr(1) is the filler and the parameters
    // fill 2..n+1.
    reallocate(pcsr, {1}, {static_cast<int>(params.size()) + 1}, 0, "test", "pcsr");
    itcsr(1, 1) = form;
    itcsr(2, 1) = modality;
    itcsr(3, 1) = feature;
    itcsr(4, 1) = 1;
    itcsr(5, 1) = static_cast<int>(atoms.size());
    iatm(1) = 2;
    ipcsr(1) = 2;
    // No check should read or change the fillers -5 and -7; ChkRsrMean later confirms that pcsr(1)
    // is still -7.
    indatm(1) = -5;
    pcsr(1) = -7.0f;
    for (size_t k = 0; k < atoms.size(); ++k) indatm(static_cast<int>(k) + 2) = atoms[k];
    for (size_t k = 0; k < params.size(); ++k) pcsr(static_cast<int>(k) + 2) = params[k];
  }
  // Indexes the restraint's own parameters from 1, so param(1) is pcsr(2).
  float param(int k) const { return pcsr(k + 1); }
};

}  // namespace

// An index in 1..n is kept. Any other index becomes n with message 451, which carries the original
// index, and an n below 1 adds 452. So (3, 0) ends at 0 with both messages, and (5, 5) passes.
TEST(Checks, ClampIndexInRange) {
  struct Case {
    int index, n, want;
    std::vector<int> msgs;
  } cases[] = {{3, 5, 3, {}},       {7, 5, 5, {451}},  {0, 5, 5, {451}},       {-2, 5, 5, {451}},
               {3, 0, 0, {451, 452}}, {1, 1, 1, {}},   {5, 5, 5, {}},          {1, -3, -3, {451, 452}}};
  for (const Case& c : cases) {
    trv_test::fresh_status();
    int i = c.index;
    trv_test::capture_log();
    clamp_index_in_range(i, c.n, "top_trv");
    const std::string log = trv_test::take_log();
    EXPECT_EQ(i, c.want) << c.index << " " << c.n;
    EXPECT_EQ(message_numbers(log), c.msgs) << log;
    if (!c.msgs.empty()) {
      // rfind(text, 0) == 0 means the log starts with text, so 451 is written first and reports
      // the unclamped index, for example 7 rather than 5.
      EXPECT_EQ(log.rfind(format_message(451, "top_trv", Msg().I(1, c.index)) + "\n", 0), 0u) << log;
    }
  }
}

// At most one flag may be nonzero. None set gives 455, and each nonzero pair adds its own message:
// 456 for flags 1 and 2, 457 for 1 and 3, 458 for 2 and 3. Any nonzero value counts, including -1
// and 7.
TEST(Checks, ExclusiveFlagsAndCounts) {
  trv_test::fresh_status();
  struct Case {
    int s1, s2, s3;
    std::vector<int> msgs;
  } cases[] = {{0, 0, 0, {455}}, {1, 0, 0, {}},    {0, 1, 0, {}},    {0, 0, 7, {}},
               {1, 1, 0, {456}}, {1, 0, 1, {457}}, {0, 1, 1, {458}}, {1, -1, 2, {456, 457, 458}}};
  for (const Case& c : cases)
    EXPECT_EQ(messages_of([&] { check_exclusive_flags(c.s1, c.s2, c.s3, "preppdf"); }), c.msgs)
        << c.s1 << c.s2 << c.s3;

  // A zero first count gives 449, and 450 is added only when both counts are 0; a nonzero first
  // count passes.
  EXPECT_EQ(messages_of([] { check_two_counts(0, 0, "act43"); }), (std::vector<int>{449, 450}));
  EXPECT_EQ(messages_of([] { check_two_counts(0, 3, "act43"); }), (std::vector<int>{449}));
  EXPECT_EQ(messages_of([] { check_two_counts(5, 0, "act43"); }), (std::vector<int>{}));
  // The alternate form applies the same rule to the second count, with 453 and 454.
  EXPECT_EQ(messages_of([] { check_two_counts_alt(0, 0, "preppdf"); }), (std::vector<int>{453, 454}));
  EXPECT_EQ(messages_of([] { check_two_counts_alt(3, 0, "preppdf"); }), (std::vector<int>{453}));
  EXPECT_EQ(messages_of([] { check_two_counts_alt(0, 5, "preppdf"); }), (std::vector<int>{}));
}

TEST(Checks, RestraintCapacityReportsOnlyWhatWouldNotFit) {
  trv_test::fresh_status();
  // Restraints: 223 exactly when the count would pass MAXCNS.
  EXPECT_TRUE(messages_of([] { check_restraint_capacity(8, 1, 10, 0, 0, 200, 0, 0, 30, "rdcsr1"); }).empty());
  EXPECT_TRUE(messages_of([] { check_restraint_capacity(9, 1, 10, 0, 0, 200, 0, 0, 30, "rdcsr1"); }).empty());
  trv_test::capture_log();
  // 10 + 1 = 11 passes the capacity 10, and the message reports 11 against 10.
  check_restraint_capacity(10, 1, 10, 0, 0, 200, 0, 0, 30, "rdcsr1");
  std::string log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), std::vector<int>{223});
  EXPECT_EQ(log.rfind(format_message(223, "rdcsr1", Msg().I(1, 11).I(2, 10).S(1, "MAXCNS")) + "\n", 0), 0u) << log;
  // Pools: a pool filled to exactly its capacity fits.
  EXPECT_TRUE(messages_of([] { check_restraint_capacity(0, 1, 10, 190, 10, 200, 27, 3, 30, "addcsr"); }).empty());
  trv_test::capture_log();
  // Parameters 190 + 11 = 201 pass 200 and atoms 28 + 3 = 31 pass 30, so each pool gets its own
  // 223 naming its limit.
  check_restraint_capacity(0, 1, 10, 190, 11, 200, 28, 3, 30, "addcsr");
  log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), (std::vector<int>{223, 223}));
  EXPECT_NE(log.find(format_message(223, "addcsr", Msg().I(1, 201).I(2, 200).S(1, "MPRMCNS"))), std::string::npos);
  EXPECT_NE(log.find(format_message(223, "addcsr", Msg().I(1, 31).I(2, 30).S(1, "MATMCNS"))), std::string::npos);
  // The sum never wraps around.
  EXPECT_EQ(messages_of([] { check_restraint_capacity(INT_MAX, 5, INT_MAX, 0, 0, 1, 0, 0, 1, "x"); }),
            std::vector<int>{223});
}

TEST(Checks, RestraintValues) {
  trv_test::fresh_status();
  // Gaussian: mean, standard deviation.
  OneRestraint g(3, 1, {3.8f, -0.5f}, {1, 2});
  trv_test::capture_log();
  // natm is 5 and atoms 1 and 2 lie in 1..5, so only the deviation -0.5 is reported.
  check_restraint_values(g.indatm, 5, g.itcsr, 1, g.iatm, g.pcsr, g.ipcsr, "r_distance");
  std::string log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), std::vector<int>{449});
  EXPECT_NE(log.find(format_message(449, "r_distance", Msg().I(1, 1).R(1, -0.5))), std::string::npos) << log;
  // A standard deviation of 0 is reported too; atoms outside 1..natm give 299.
  OneRestraint z(3, 1, {3.8f, 0.0f}, {0, 6, 5});
  trv_test::capture_log();
  // Atom 5 equals natm and passes; atoms 0 and 6 each give 299 after the 449 for the zero
  // deviation.
  check_restraint_values(z.indatm, 5, z.itcsr, 1, z.iatm, z.pcsr, z.ipcsr, "r_distance");
  log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), (std::vector<int>{449, 299, 299}));
  EXPECT_NE(log.find(format_message(299, "r_distance", Msg().I(1, 1).I(2, 0))), std::string::npos) << log;
  EXPECT_NE(log.find(format_message(299, "r_distance", Msg().I(1, 1).I(2, 6))), std::string::npos) << log;
  // Mixture: weights, means, standard deviations.
  OneRestraint m(4, 3, {0.5f, -0.1f, 1.0f, 2.0f, -0.3f, 0.2f}, {1, 2, 3, 4}, 2);
  // The weight -0.1 and the deviation -0.3 give one 448 each.
  EXPECT_EQ(messages_of([&] { check_restraint_values(m.indatm, 4, m.itcsr, 1, m.iatm, m.pcsr, m.ipcsr, "x"); }),
            (std::vector<int>{448, 448}));
  OneRestraint ok(4, 3, {0.5f, 0.5f, 1.0f, 2.0f, 0.3f, 0.2f}, {1, 2, 3, 4}, 2);
  EXPECT_TRUE(
      messages_of([&] { check_restraint_values(ok.indatm, 4, ok.itcsr, 1, ok.iatm, ok.pcsr, ok.ipcsr, "x"); })
          .empty());
}

// Expected rule, traced in the cases below: for each pair of components i < j in turn, if the
// separation divided by the smaller deviation exceeds 40, both deviations are multiplied by
// separation / (40 * smaller deviation) and 644 lists the pair.
TEST(Checks, ChkRsrMeanWidensSeparatedComponents) {
  trv_test::fresh_status();
  // Distance feature, two Gaussians at 0 and 100 with deviations 1 and 2.
  OneRestraint r(4, 1, {0.5f, 0.5f, 0.0f, 100.0f, 1.0f, 2.0f}, {1, 2}, 2);
  trv_test::capture_log();
  chk_rsr_mean(r.itcsr, r.pcsr, 1, r.ipcsr, 40.0f, "r_distance");
  const std::string log = trv_test::take_log();
  // 100 / min(1, 2) = 100 exceeds 40, so both deviations scale by 100 / 40 = 2.5: 1 becomes 2.5
  // and 2 becomes 5.
  EXPECT_EQ(r.param(5), 2.5f);
  EXPECT_EQ(r.param(6), 5.0f);
  // Builds the single row that 644 must carry: restraint 1, both means, both old deviations, the
  // values 100 and 50, then the new deviations.
  const std::string line = fmt_string("(i5,1x,8f8.3)", {It(1), It(0.0f), It(100.0f), It(1.0f), It(2.0f),
                                                        It(100.0f), It(50.0f), It(2.5f), It(5.0f)});
  EXPECT_EQ(line, "    1    0.000 100.000   1.000   2.000 100.000  50.000   2.500   5.000");
  EXPECT_EQ(log, format_message(644, "r_distance", Msg().S(1, line)) + "\n");
  EXPECT_EQ(r.param(1), 0.5f);  // weights and means untouched
  EXPECT_EQ(r.param(4), 100.0f);
  EXPECT_EQ(r.pcsr(1), -7.0f);  // the pool before the restraint

  // 30 / 1 = 30 is under 40, so nothing changes.
  OneRestraint close(4, 1, {0.5f, 0.5f, 0.0f, 30.0f, 1.0f, 2.0f}, {1, 2}, 2);
  EXPECT_TRUE(messages_of([&] { chk_rsr_mean(close.itcsr, close.pcsr, 1, close.ipcsr, 40.0f, "x"); }).empty());
  EXPECT_EQ(close.param(5), 1.0f);
  EXPECT_EQ(close.param(6), 2.0f);

  // A dihedral feature wraps: -3.1 and 3.1 rad lie about 0.083 apart, not 6.2.
  OneRestraint dih(4, 3, {0.5f, 0.5f, -3.1f, 3.1f, 0.01f, 0.01f}, {1, 2, 3, 4}, 2);
  EXPECT_TRUE(messages_of([&] { chk_rsr_mean(dih.itcsr, dih.pcsr, 1, dih.ipcsr, 40.0f, "x"); }).empty());
  OneRestraint dih2(4, 3, {0.5f, 0.5f, -3.1f, 3.1f, 0.001f, 0.001f}, {1, 2, 3, 4}, 2);
  EXPECT_EQ(messages_of([&] { chk_rsr_mean(dih2.itcsr, dih2.pcsr, 1, dih2.ipcsr, 40.0f, "x"); }),
            std::vector<int>{644});
  // sep is about 0.0832. With deviations 0.01 the ratio is about 8.3 and passes. With 0.001 it is
  // about 83, so both deviations become 0.001 * sep / (40 * 0.001) = sep / 40.
  const double sep = 2.0 * M_PI - 6.2;
  EXPECT_NEAR(dih2.param(5), sep / 40.0, 1e-5);
  EXPECT_NEAR(dih2.param(6), sep / 40.0, 1e-5);

  // Three components: each pair sees the deviations the pairs before it widened.
  OneRestraint three(4, 1, {0.3f, 0.3f, 0.4f, 0.0f, 100.0f, 200.0f, 1.0f, 1.0f, 1.0f}, {1, 2}, 3);
  // Pair 1-2: 100 / 1 > 40 scales both by 2.5, giving 2.5 and 2.5. Pair 1-3: 200 / min(2.5, 1) =
  // 200 scales by 5, giving 12.5 and 5. Pair 2-3: 100 / 2.5 = 40 is not above 40, so there are
  // only two messages.
  EXPECT_EQ(messages_of([&] { chk_rsr_mean(three.itcsr, three.pcsr, 1, three.ipcsr, 40.0f, "x"); }),
            (std::vector<int>{644, 644}));
  EXPECT_EQ(three.param(7), 12.5f);
  EXPECT_EQ(three.param(8), 2.5f);
  EXPECT_EQ(three.param(9), 5.0f);

  // Other forms are not examined.
  OneRestraint gauss(3, 1, {0.0f, 0.001f}, {1, 2});
  EXPECT_TRUE(messages_of([&] { chk_rsr_mean(gauss.itcsr, gauss.pcsr, 1, gauss.ipcsr, 40.0f, "x"); }).empty());
}

TEST(Checks, ChkRsrMeanNeverDividesByZeroDeviation) {
  trv_test::fresh_status();
  OneRestraint r(4, 1, {0.5f, 0.5f, 0.0f, 100.0f, 0.0f, 2.0f}, {1, 2}, 2);
  // With a smaller deviation of 0 nothing is reported and every parameter stays finite.
  EXPECT_TRUE(messages_of([&] { chk_rsr_mean(r.itcsr, r.pcsr, 1, r.ipcsr, 40.0f, "r_distance"); }).empty());
  EXPECT_EQ(r.param(5), 0.0f);
  EXPECT_EQ(r.param(6), 2.0f);
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(std::isfinite(r.param(k)));
  // ... and the restraint is reported by the value check that follows.
  EXPECT_EQ(messages_of([&] { check_restraint_values(r.indatm, 5, r.itcsr, 1, r.iatm, r.pcsr, r.ipcsr, "x"); }),
            std::vector<int>{448});
  // Equal means with a zero deviation: nothing either.
  OneRestraint same(4, 1, {0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f}, {1, 2}, 2);
  chk_rsr_mean(same.itcsr, same.pcsr, 1, same.ipcsr, 40.0f, "x");
  EXPECT_EQ(same.param(5), 0.0f);
  EXPECT_EQ(same.param(6), 0.0f);
}

TEST(Checks, RestraintCodesAndRanges) {
  trv_test::fresh_status();
  // The codes 3, 1, 0 pass. Failures such as 0 or 11, 0 or 13, and -1 or 36, against the limits
  // 10, 12 and 35, give 309, 310 and 311 in that order.
  EXPECT_TRUE(messages_of([] { check_restraint_codes(3, 1, 0, 10, 12, 35, 4, "rdcsr1"); }).empty());
  EXPECT_EQ(messages_of([] { check_restraint_codes(0, 0, 36, 10, 12, 35, 4, "rdcsr1"); }),
            (std::vector<int>{309, 310, 311}));
  EXPECT_EQ(messages_of([] { check_restraint_codes(11, 13, -1, 10, 12, 35, 4, "rdcsr1"); }),
            (std::vector<int>{309, 310, 311}));

  // With 9 first, 36 in the fourth place passes and 60 draws 223. Fourth 30 with sixth 36 gives
  // 447, and a first argument of 30 or 0 gives 235.
  EXPECT_TRUE(messages_of([] { check_restraint_ranges(9, 2, 3, 36, 3, 36, MRNGCORR, "kdtrsr"); }).empty());
  EXPECT_EQ(messages_of([] { check_restraint_ranges(9, 2, 3, 60, 3, 60, MRNGCORR, "kdtrsr"); }),
            std::vector<int>{223});
  EXPECT_EQ(messages_of([] { check_restraint_ranges(9, 2, 3, 30, 3, 36, MRNGCORR, "kdtrsr"); }),
            std::vector<int>{447});
  EXPECT_EQ(messages_of([] { check_restraint_ranges(30, 2, 3, 30, 3, 36, MRNGCORR, "kdtrsr"); }),
            std::vector<int>{235});
  EXPECT_EQ(messages_of([] { check_restraint_ranges(0, 2, 3, 30, 3, 36, MRNGCORR, "kdtrsr"); }),
            std::vector<int>{235});
  EXPECT_TRUE(messages_of([] { check_restraint_ranges(15, 2, 3, 300, 3, 36, MRNGCORR, "kdtrsr"); }).empty());
  EXPECT_TRUE(messages_of([] { check_restraint_ranges(3, 2, 3, 4, 3, 36, MRNGCORR, "kdtrsr"); }).empty());
  trv_test::capture_log();
  // With 3 first, 4 fits and 5 passes the NDIHC limit 4, reported as 5 against 4.
  check_restraint_ranges(3, 2, 3, 5, 3, 36, MRNGCORR, "kdtrsr");
  const std::string log = trv_test::take_log();
  EXPECT_EQ(log, format_message(223, "kdtrsr", Msg().I(1, 5).I(2, 4).S(1, "NDIHC")) + "\n");
  EXPECT_EQ(messages_of([] { check_restraint_ranges(3, 1, 2, 4, 3, 36, MRNGCORR, "kdtrsr"); }),
            std::vector<int>{446});
  EXPECT_EQ(messages_of([] { check_restraint_ranges(3, 3, 1, 4, 3, 36, MRNGCORR, "kdtrsr"); }),
            std::vector<int>{386});
  // Only features 2, 3 and 4 are angular among 0..5; feature 3 is the one whose separation wraps
  // in ChkRsrMean.
  EXPECT_TRUE(is_angular_feature(2) && is_angular_feature(3) && is_angular_feature(4));
  EXPECT_FALSE(is_angular_feature(1) || is_angular_feature(5) || is_angular_feature(0));
}

TEST(Checks, AlignedResidueTypes) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const int ala = restyp_from_code('A'), gly = restyp_from_code('G');
  const std::vector<int> types{ala, gly, ala};
  trv_test::capture_log();
  // The positions map to residues 1, 2, none, 4 and 3 of three. The 0 skips the W. Residue 4
  // exceeds 3 and gives 340. Position 5 holds alanine where the alignment says G and gives 339.
  // The trailing blank of "G " still matches glycine.
  check_aligned_residue_types(std::vector<int>{1, 2, 0, 4, 3}, 5, std::vector<std::string>{"A", "G ", "W", "A", "G"},
                              types, 3, "superpo");
  const std::string log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), (std::vector<int>{340, 339}));
  EXPECT_NE(log.find(format_message(340, "superpo", Msg().I(1, 4).I(2, 3))), std::string::npos) << log;
  EXPECT_NE(log.find(format_message(339, "superpo", Msg().I(1, 3).I(2, 5).S(1, "A").S(2, "G"))), std::string::npos)
      << log;
}

namespace {

// An alignment of one entry (entry 2 of 2) with the given residue letters.
struct AlignedEntry {
  Array<int> nresn;
  Array2<int> irestypn;
  Array2<char> ccaln;
  explicit AlignedEntry(const std::string& letters) {
    const int n = static_cast<int>(letters.size());
    reallocate(nresn, {1}, {2}, 0, "test", "nresn");
    // The last dimension selects the entry; only entry 2 is filled, and five spare rows follow the
    // last residue.
    reallocate(irestypn, {1, 1}, {n + 5, 2}, 0, "test", "irestypn");
    reallocate(ccaln, {1, 1}, {n + 5, 2}, 0, "test", "ccaln");
    nresn(2) = n;
    for (int i = 1; i <= n; ++i) {
      irestypn(i, 2) = restyp_from_code(letters[static_cast<size_t>(i - 1)]);
      ccaln(i, 2) = letters[static_cast<size_t>(i - 1)];
    }
  }
};

// Gives the three-letter names that chk_sequence compares against the alignment letters.
std::vector<std::string> names_of(const std::string& letters) {
  std::vector<std::string> v;
  for (char c : letters) v.push_back(code_to_name3(c));
  return v;
}

}  // namespace

// chk_sequence compares residue names with alignment entry 2, then returns the status and stores
// it: 2 for unequal counts, 1 for mismatches, 0 otherwise.
TEST(Checks, ChkSequence) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::string seq = "ACDEFGHIKLMNPQRSTVWY";
  AlignedEntry aln(seq);
  // The -1 sentinel shows that each call writes the status.
  int status = -1;

  // Different counts: 290 and status 2.
  std::vector<std::string> file = names_of(seq.substr(0, 18));
  trv_test::capture_log();
  EXPECT_EQ(chk_sequence("pdb", 2, 18, file, status, aln.nresn, aln.irestypn, 20, aln.ccaln, "rdabrk"), 2);
  EXPECT_EQ(status, 2);
  std::string log = trv_test::take_log();
  EXPECT_EQ(log, format_message(290, "rdabrk", Msg().I(1, 20).I(2, 18).I(3, 2).S(1, "pdb")) + "\n");

  // One residue differs: 291, the header and one row; status 1.
  file = names_of(seq);
  file[6] = "TRP";  // residue 7, H in the alignment
  trv_test::capture_log();
  EXPECT_EQ(chk_sequence("pdb", 2, 20, file, status, aln.nresn, aln.irestypn, 20, aln.ccaln, "rdabrk"), 1);
  log = trv_test::take_log();
  // The row lists entry 2, residue 7, both types and names, and the alignment letters of residues
  // 2..12, five on each side of residue 7.
  const std::string row = fmt_string("(6x,i6,2x,i6,2x,i8,5x,a4, i8,3x,a4,2x,a)",
                                     {It(2), It(7), It(restyp_from_code('H')), It(std::string("HIS ")),
                                      It(restyp_from_code('W')), It(std::string("TRP ")), It(std::string("CDEFGHIKLMN"))});
  EXPECT_EQ(log, format_message(291, "rdabrk", Msg().sev(0).S(1, "pdb")) +
                     "\n\n   STRUCTURE RES_IND  ALN_ITYP  ALN_RES  X_ITYP  X_RES  -----*-----\n" + row + "\n");

  // The window is cut at the bound with "-" at both ends.
  file = names_of(seq);
  file[1] = "ALA";
  trv_test::capture_log();
  // With bound 4 and residue 2 mismatched, positions -3..0 and 5..7 fall outside 1..4 and print as
  // "-".
  chk_sequence("pdb", 2, 20, file, status, aln.nresn, aln.irestypn, 4, aln.ccaln, "rdabrk");
  log = trv_test::take_log();
  EXPECT_NE(log.find("  ----ACDE---"), std::string::npos) << log;

  // A block residue in the alignment matches anything.
  AlignedEntry blocked(std::string("ACDEFG") + residue_type_library.type_code[residue_type_library.block_type] +
                       "IKLMNPQRSTVWY");
  file = names_of(seq);
  // Position 7 carries the block code, so the HIS in the file compares equal.
  EXPECT_TRUE(messages_of([&] {
                chk_sequence("pdb", 2, 20, file, status, blocked.nresn, blocked.irestypn, 20, blocked.ccaln, "x");
              }).empty());
  EXPECT_EQ(status, 0);

  // Fifteen mismatches: ten rows, status 1.
  file = names_of("ACDEF" + std::string(15, 'A'));
  trv_test::capture_log();
  // Residues 6 to 20 differ, which makes fifteen mismatches, yet only ten rows are listed.
  chk_sequence("pdb", 2, 20, file, status, aln.nresn, aln.irestypn, 20, aln.ccaln, "rdabrk");
  log = trv_test::take_log();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message_numbers(log), std::vector<int>{291});
  int rows = 0;
  // Each row starts with a newline and the six blanks of its 6x; the header has three, so it is
  // not counted.
  for (size_t p = log.find("\n      "); p != std::string::npos; p = log.find("\n      ", p + 1)) ++rows;
  EXPECT_EQ(rows, 10) << log;

  // With the listing switched off the mismatch still sets the status.
  trv::ivar(trv::var::OUTPUT_CONTROL, 4) = 0;
  // Switch 4 at 0 drops the header and rows but keeps the 291 line.
  trv_test::capture_log();
  chk_sequence("pdb", 2, 20, file, status, aln.nresn, aln.irestypn, 20, aln.ccaln, "rdabrk");
  log = trv_test::take_log();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(log, format_message(291, "rdabrk", Msg().sev(0).S(1, "pdb")) + "\n");
  trv::ivar(trv::var::OUTPUT_CONTROL, 4) = 1;

  // An error status already raised: back after the count test.
  trv::ivar(trv::var::ERROR_STATUS) = 1;
  // The counts match, 20 and 20, but with ERROR_STATUS at 1 the residues are not compared, so the
  // status is 0 despite fifteen mismatches.
  EXPECT_TRUE(messages_of([&] {
                chk_sequence("pdb", 2, 20, file, status, aln.nresn, aln.irestypn, 20, aln.ccaln, "rdabrk");
              }).empty());
  EXPECT_EQ(status, 0);
}
