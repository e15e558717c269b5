// Comparison of aligned sequences: a hand-checked three-entry alignment on
// BLOSUM62 (comparison matrix, variability records, temperature factors,
// labels), the gap allowance, a distance matrix, and a model too short for
// the first entry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/residue_types.h"
#include "sequences/sequence_comparison.h"
#include "shell/alloc.h"
#include "test_support.h"

namespace {

using namespace trv;

struct Fixture {
  Array2<int> ialn, irestypn;
  std::vector<std::string> codes = {"1abc", "seq2long", "x"};
  std::vector<float> resol = {2.0f, -1.0f, 12.0f};
  Array<float> biso;
  Array<int> iatmr1;
  Fixture() {
    // 1: A C - W   2: A - D W   3: S C D -
    const char* rows[3] = {"AC-W", "A-DW", "SCD-"};
    realloc2(ialn, 1, 4, 1, 3, 0, "test", "ialn");
    realloc2(irestypn, 1, 4, 1, 3, 0, "test", "irestypn");
    for (int k = 1; k <= 3; ++k) {
      int r = 0;
      for (int j = 1; j <= 4; ++j) {
        const char c = rows[k - 1][j - 1];
        if (c == '-') continue;
        ++r;
        ialn(j, k) = r;
        irestypn(r, k) = restyp_from_code(c);
      }
    }
    realloc1(biso, 1, 6, 0, "test", "biso");
    for (int a = 1; a <= 6; ++a) biso(a) = -5.0f;
    realloc1(iatmr1, 1, 3, 0, "test", "iatmr1");
    iatmr1(1) = 1;
    iatmr1(2) = 3;
    iatmr1(3) = 5;
  }
  SequenceComparisonInput input(int gaps) const {
    SequenceComparisonInput in;
    in.n = 3;
    in.codes = codes;
    in.resol = resol;
    in.irestypn = &irestypn;
    in.ialn = &ialn;
    in.naln = 4;
    in.allowed_gaps = gaps;
    return in;
  }
};

TEST(SequenceComparison, HandCheckedBlosum) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  Fixture f;
  const std::string dir = trv_test::temp_dir("seqcomp");
  const std::string log = trv_test::logged([&] {
    sequence_comparison(11, 14, 6, trv_test::lib_file("blosum62.mat"), f.input(0), f.biso, f.iatmr1, 3, 6, 150,
                        dir + "/cmp.mat", dir + "/var.dat");
  });
  EXPECT_EQ(trv_test::error_status(), 0);
  // Averages over positions where both have residues: (1,2) (4 + 11) / 2,
  // (1,3) (1 + 9) / 2, (2,3) (1 + 6) / 2; self scores (4+9+11)/3, (4+6+11)/3, (4+9+6)/3.
  EXPECT_EQ(trv_test::read_file(dir + "/cmp.mat"),
            "   3\n"
            "1abc@2.0      8.00    7.50    5.00\n"
            "seq2lo@1.0    7.50    7.00    3.50\n"
            "x@9.9         5.00    3.50    6.33\n");
  // Position 1: scores 4, 1, 1 (spread sqrt(2)); the others one pair each.
  EXPECT_EQ(trv_test::read_file(dir + "/var.dat"), "    1    1.41     3\n    2    0.00     1\n    3    0.00     1\n    4    0.00     1\n");
  EXPECT_FLOAT_EQ(f.biso(1), 0.1f * std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(f.biso(2), 0.1f * std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(f.biso(3), 0.0f);
  EXPECT_FLOAT_EQ(f.biso(6), 0.0f);
  EXPECT_NE(log.find("         1abc@2.0seq2lo@1   x@9.9\n1abc@2.0    8.000   7.500   5.000"), std::string::npos) << log;
  EXPECT_NE(log.find("SEQCOMP: Sequence comparison : "), std::string::npos);
  EXPECT_NE(log.find("         Number of allowed gaps :        0"), std::string::npos);
}

TEST(SequenceComparison, GapsDistanceMatrixAndShortModel) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  Fixture f;
  const std::string dir = trv_test::temp_dir("seqcomp2");
  // Two allowed gaps: every position counts, gaps score as the matrix's gap entries.
  std::string log = trv_test::logged([&] {
    sequence_comparison(11, 14, 6, trv_test::lib_file("blosum62.mat"), f.input(2), f.biso, f.iatmr1, 2, 4, 150,
                        dir + "/cmp.mat", dir + "/var.dat");
  });
  // Every variability record counts the three pairs.
  for (const std::string& l : trv_test::lines_of(trv_test::read_file(dir + "/var.dat")))
    EXPECT_EQ(l.substr(13), "     3") << l;
  // Residue 3 of entry 1 is beyond the two-residue model (four atoms): message 384, its atoms unchanged.
  EXPECT_EQ(trv_test::count_message(log, 384), 1);
  EXPECT_FLOAT_EQ(f.biso(5), -5.0f);
  EXPECT_FLOAT_EQ(f.biso(6), -5.0f);
  // A distance matrix: message 384 once, scores P - d.
  log = trv_test::logged([&] {
    sequence_comparison(11, 14, 6, trv_test::lib_file("rr_distance.mat"), f.input(0), f.biso, f.iatmr1, 3, 6, 150,
                        dir + "/cmp.mat", dir + "/var.dat");
  });
  EXPECT_EQ(trv_test::count_message(log, 384), 1);
  EXPECT_EQ(trv_test::error_status(), 0);
  // A missing matrix file: nothing written, nothing changed.
  f.biso(1) = 42.0f;
  log = trv_test::logged([&] {
    sequence_comparison(11, 14, 6, dir + "/missing.mat", f.input(0), f.biso, f.iatmr1, 3, 6, 150, dir + "/cmp2.mat",
                        dir + "/var2.dat");
  });
  EXPECT_GE(trv_test::error_status(), 1);
  EXPECT_EQ(trv_test::read_file(dir + "/cmp2.mat"), "");
  EXPECT_FLOAT_EQ(f.biso(1), 42.0f);
}

}  // namespace
