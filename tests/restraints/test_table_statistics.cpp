// Template feature precalculation and the table statistics on a small
// alignment filled directly: bins by bounds, identities, resolution, done
// flags, gap distances, residue types at gaps and chain ends, stored classes
// and the out-of-range flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/alignment_groups.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/residue_types.h"
#include "restraints/table_statistics.h"
#include "restraints/feature_precalc.h"
#include "restraints/feature_tables.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "test_support.h"

using namespace trv;

namespace {

class Classifiers : public ::testing::Test {
 public:
  void SetUp() override {
    trv_test::fresh_status(99);
    trv::ivar(trv::var::OUTPUT_CONTROL, 5) = 0;
    trv_test::read_residue_types();
    reset_capacities();
    cap::MAXATM = 50;
    cap::MAXRES = 120;
    cap::MAXSEQ = 3;
    allocate_all_data(0);
    use_structure_data(0);
    // The entry-by-entry tables (global similarity) are sized by the
    // commands that fill them.
    size_entry_pair_tables(cap::MAXSEQ);
    feature_table_definitions() = FeatureDefinitions();
    feature_table = FeatureTable();
    prepared_table = PreparedTable();
  }
  // Entry e holds residues at positions [from, to] (gaps elsewhere), types from `codes`.
  static void set_entry(int e, int from, int to, const std::string& codes) {
    AlignmentData& A = alignment_data;
    int r = 0;
    for (int p = 1; p <= A.naln; ++p) {
      if (p >= from && p <= to) {
        ++r;
        const char code = codes[static_cast<size_t>(r - 1) % codes.size()];
        A.ialn(p, e) = r;
        A.invaln(r, e) = p;
        A.irestypn(r, e) = restyp_from_code(code);
        A.caln(p, e) = code;
      } else {
        A.ialn(p, e) = 0;
        A.caln(p, e) = residue_type_library.gap_letter;
      }
    }
    A.nresn(e) = r;
  }
  // Feature f with regular bins [lo + (b-1) w, lo + b w], b = 1..n-1, and the undefined bin n.
  static void define(int f, int n, float lo, float w, int kind = 5) {
    FeatureDefinitions& d = feature_table_definitions();
    d.nbins[f] = n;
    d.precalc_kind[f] = kind;
    for (int b = 1; b < n; ++b) {
      d.lower[f][b] = lo + static_cast<float>(b - 1) * w;
      d.upper[f][b] = d.lower[f][b] + w;
    }
  }
};

TEST_F(Classifiers, BinsByBounds) {
  const std::vector<float> lo = {0.0f, 1.0f}, hi = {1.0f, 2.0f};
  EXPECT_EQ(iclsbin(1.0f, lo, hi, 2), 1);  // the first bin whose bounds hold it
  EXPECT_EQ(iclsbin(1.5f, lo, hi, 2), 2);
  int b = 0;
  const std::string log = trv_test::logged([&] { b = iclsbin(-999.0f, lo, hi, 2); });
  EXPECT_EQ(b, 3);
  EXPECT_TRUE(trv_test::log_starts_with_message(log, 412, "iclsbin",
                                                Msg().I(1, 3).R(1, -999.0f).R(2, 0.0f).R(3, 2.0f)));
  const std::vector<int> classes = {1, 2, 1, 1};
  const std::vector<float> clo = {0.0f, 0.5f}, chi = {0.5f, 1.0f};
  EXPECT_EQ(iacontent(classes, 4, clo, chi, 2), 2);
  EXPECT_TRUE(trv_test::has_message(trv_test::logged([&] { iacontent(classes, 0, clo, chi, 2); }), 416));
  EXPECT_EQ(stored_class(classes, 4, 2, 3), 2);
  EXPECT_EQ(stored_class(classes, 4, 0, 3), 3);
  EXPECT_EQ(stored_class(classes, 4, 5, 3), 3);
  EXPECT_EQ(isbeg(2, 4, 9), 5);
  EXPECT_EQ(isbeg(3, 4, 9), 9);
}

TEST_F(Classifiers, IdentityResolutionAndDoneFlags) {
  AlignmentData& A = alignment_data;
  A.naln = 100;
  // Entry 1: 100 residues; entry 2: 80 residues, 40 of them identical to entry 1.
  set_entry(1, 1, 100, "A");
  set_entry(2, 1, 80, "A");
  for (int p = 41; p <= 80; ++p) A.caln(p, 2) = 'G';
  set_entry(3, 1, 100, "A");
  define(15, 6, 0.0f, 0.2f, 7);
  define(7, 4, -180.0f, 120.0f, 3);
  define(9, 4, -180.0f, 90.0f, 3);  // also kind 3: the phi bins of feature 7 stay
  define(35, 4, 0.0f, 1.0f, 8);
  prepared_table.nfeat = 4;
  const int feats[] = {7, 9, 35, 15};
  for (int i = 1; i <= 4; ++i) prepared_table.features[i] = feats[i - 1];
  aligned_structures.dih(1, 2, 1) = -100.0f;  // phi bin 1 of feature 7, bin 1 of 9 too
  aligned_structures.dih(2, 2, 1) = 100.0f;   // bin 3 of feature 7, bin 4 of feature 9
  aligned_structures.dih(3, 2, 1) = -999.0f;
  A.resol(1) = -1.0f;
  A.resol(2) = 2.5f;
  const std::string log = trv_test::logged([] { precalc(2, 3, "CA", "CA"); });
  EXPECT_FLOAT_EQ(aligned_structures.fractglsim(1, 2), 0.5f);
  EXPECT_EQ(aligned_structures.iglbsim(1, 2), 3);
  EXPECT_EQ(aligned_structures.idih(2, 2, 1), 3);
  EXPECT_EQ(aligned_structures.idih(3, 2, 1), 4);  // undefined angle: the last bin, with 412
  EXPECT_TRUE(trv_test::has_message(log, 412));
  EXPECT_FLOAT_EQ(A.resol(1), 0.45f);
  EXPECT_EQ(aligned_structures.iresol(1), 1);
  EXPECT_EQ(aligned_structures.iresol(2), 3);
}

TEST_F(Classifiers, GapDistanceAndResidueTypes) {
  AlignmentData& A = alignment_data;
  A.naln = 12;
  set_entry(1, 3, 10, "AGS");
  set_entry(2, 2, 11, "LKD");
  // Positions 3..10 hold residues in both; 2 and 11 a gap in entry 1 only.
  EXPECT_EQ(indel_distance(5, 1, 2, A.naln, A.ialn), 3);
  EXPECT_EQ(indel_distance(9, 1, 2, A.naln, A.ialn), 2);
  // A chain break of entry 1 after its residue 4 (position 6) counts as a
  // gap between positions 6 and 7, whichever entry's breaks are given.
  std::vector<char> breaks(9, 0);
  breaks[4] = 1;
  const std::vector<char> none;
  struct Case {
    int pos;
    int expected;
  };
  for (const Case& c : {Case{5, 2}, Case{6, 1}, Case{7, 1}, Case{8, 2}, Case{9, 2}, Case{3, 1}}) {
    EXPECT_EQ(indel_distance(c.pos, 1, 2, A.naln, A.ialn, breaks), c.expected) << "position " << c.pos;
    EXPECT_EQ(indel_distance(c.pos, 2, 1, A.naln, A.ialn, none, breaks), c.expected) << "position " << c.pos;
  }
  // A break after the entry's last residue, or none at all, changes nothing.
  std::vector<char> last(9, 0);
  last[8] = 1;
  EXPECT_EQ(indel_distance(5, 1, 2, A.naln, A.ialn, last), 3);
  EXPECT_EQ(irestab(1, 3, 0, 0, 22), restyp_from_code('A'));
  EXPECT_EQ(irestab(1, 3, 1, 0, 22), restyp_from_code('G'));
  EXPECT_EQ(irestab(1, 2, 0, 0, 22), residue_type_library.gap_type);   // a gap
  EXPECT_EQ(irestab(1, 10, 1, 0, 22), residue_type_library.gap_type);  // past the chain
  A.irestypn(2, 1) = 25;
  int t = 0;
  const std::string log = trv_test::logged([&] { t = irestab(1, 4, 0, 0, 22); });
  EXPECT_EQ(t, 22);
  EXPECT_TRUE(trv_test::has_message(log, 402));
}

TEST_F(Classifiers, UpdtstatBinsAndRange) {
  AlignmentData& A = alignment_data;
  A.naln = 6;
  set_entry(1, 1, 5, "AGSLK");
  set_entry(2, 2, 6, "AGSLK");
  define(1, 22, 0.0f, 1.0f);
  define(76, 4, 0.0f, 1.0f);
  define(15, 6, 0.0f, 0.2f);
  define(58, 4, 0.0f, 1.0f);
  FeatureTable& t = feature_table;
  t.ndim = 4;
  const int feats[] = {1, 76, 15, 59};
  for (int i = 1; i <= 4; ++i) {
    t.feature[i] = feats[i - 1];
    t.start[i] = 1;
    t.end[i] = i == 1 ? 21 : 4;
    t.step[i] = 1;
  }
  aligned_structures.idihc(1, 4, 2) = 2;
  aligned_structures.iglbsim(1, 2) = 4;
  std::vector<int> bins(4, -1);
  int flag = -1;
  StatCase c;
  c.k = 1;
  c.n = 2;
  c.pos = 2;
  c.j = 2;
  c.i = 1;  // the first residue of the target: feature 76 reads index 0
  updtstat(flag, 3, std::span<const int>(feats, 4), bins, c);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(bins[0], restyp_from_code('G'));
  EXPECT_EQ(bins[1], 4);
  EXPECT_EQ(bins[2], 4);
  c.i = 2;
  updtstat(flag, 3, std::span<const int>(feats, 4), bins, c);
  EXPECT_EQ(bins[1], 2);
  // A template residue in the gap bin 22 falls outside a range ending at 21.
  c.pos = 6;
  c.j = 0;
  updtstat(flag, 3, std::span<const int>(feats, 4), bins, c);
  EXPECT_EQ(bins[0], residue_type_library.gap_type);
  EXPECT_EQ(flag, residue_type_library.gap_type > 21 ? 1 : 0);
  A.irestypn(5, 1) = 30;  // non-standard: the undefined bin 22
  c.pos = 5;
  c.j = 5;
  trv_test::logged([&] { updtstat(flag, 3, std::span<const int>(feats, 4), bins, c); });
  EXPECT_EQ(bins[0], 22);
  EXPECT_EQ(flag, 1);
}

}  // namespace
