// Position-position scores of two blocks and the position score file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alignment/position_scores.h"
#include "data/residue_types.h"
#include "shell/alloc.h"
#include "test_support.h"

namespace {

using trv::Array2;

TEST(PositionScores, Correlations) {
  std::vector<float> x(20, 0.0f), y(20, 0.0f);
  x[0] = 1;
  x[3] = 2;
  y[0] = 2;
  y[3] = 4;
  EXPECT_FLOAT_EQ(trv::vector_correlation2(x, y), 1.0f);
  y = std::vector<float>(20, 0.0f);
  y[5] = 1;
  EXPECT_FLOAT_EQ(trv::vector_correlation2(x, y), 0.0f);
  // cos 45 degrees squared; values beyond the 20th are not read.
  y = x;
  y[3] = 0;
  y[0] = 1;
  x.push_back(100.0f);
  EXPECT_NEAR(trv::vector_correlation2(x, y), 1.0f / 5.0f, 1e-6);
  std::vector<float> X(400, 1.0f), Y(400, 1.0f);
  EXPECT_FLOAT_EQ(trv::matrix_correlation2(X, Y), 1.0f);
  for (size_t k = 0; k < 400; k += 2) Y[k] = -1.0f;
  EXPECT_FLOAT_EQ(trv::matrix_correlation2(X, Y), 0.0f);
  // A zero vector (a background profile in log-odds) correlates with nothing.
  const std::vector<float> zero(400, 0.0f);
  EXPECT_EQ(trv::vector_correlation2(zero, y), 0.0f);
  EXPECT_EQ(trv::matrix_correlation2(X, zero), 0.0f);
}

// Two entries per block over three positions; residue types through ialn.
struct Blocks {
  Array2<int> ialn, types;
  Array2<float> M;
  int gap = 0;
};

Blocks blocks() {
  trv_test::read_residue_types();
  Blocks b;
  b.gap = trv::residue_type_library.gap_type;
  trv::realloc2(b.ialn, 1, 3, 1, 4, 0, "test", "ialn");
  trv::realloc2(b.types, 1, 3, 1, 4, 0, "test", "types");
  trv::realloc2(b.M, 1, b.gap, 1, b.gap, 0, "test", "M");
  for (int i = 1; i <= b.gap; ++i)
    for (int j = 1; j <= b.gap; ++j) b.M(i, j) = static_cast<float>(10 * i + j);
  // Entry e has residue r at position r (entry 2 has a gap at position 2),
  // of type e + r.
  for (int e = 1; e <= 4; ++e)
    for (int r = 1; r <= 3; ++r) {
      b.ialn(r, e) = (e == 2 && r == 2) ? 0 : r;
      b.types(r, e) = e + r;
    }
  return b;
}

TEST(PositionScores, DistseqMeansAndGaps) {
  trv_test::fresh_status();
  Blocks b = blocks();
  auto M = [&](int i, int j) { return static_cast<float>(10 * i + j); };
  // distseq4: one entry pair; the gap of entry 2 counts as the gap type.
  EXPECT_EQ(trv::distseq4(b.ialn, 1, 3, 1, 2, b.types, b.M, b.gap), M(2, 5));
  EXPECT_EQ(trv::distseq4(b.ialn, 2, 3, 2, 1, b.types, b.M, b.gap), M(b.gap, 4));
  // distseq3: entry 1 with 3, entry 2 with 4.
  EXPECT_FLOAT_EQ(trv::distseq3(b.ialn, 1, 2, 3, 4, 2, 3, b.types, b.M, b.gap), (M(3, 6) + M(b.gap, 7)) / 2);
  // distseq2: every pair, weights multiplied in, not divided out.
  const std::vector<float> w{1.0f, 0.5f, 2.0f, 1.0f};
  const float want = (1.0f * 2.0f * M(2, 4) + 1.0f * 1.0f * M(2, 5) + 0.5f * 2.0f * M(3, 4) + 0.5f * 1.0f * M(3, 5)) / 4;
  EXPECT_FLOAT_EQ(trv::distseq2(b.ialn, 1, 2, 3, 4, 1, 1, b.types, b.M, b.gap, w), want);
}

TEST(PositionScores, DistseqStopsOnASmallMatrix) {
  trv_test::fresh_status();
  Blocks b = blocks();
  std::string log;
  EXPECT_THROW(log = trv_test::logged([&] { trv::distseq4(b.ialn, 1, 3, 1, 1, b.types, b.M, b.gap - 1); }),
               trv_test::RunEnded);
}

TEST(PositionScores, CombinePairScores) {
  Array2<int> types;
  trv::realloc2(types, 1, 2, 1, 2, 0, "test", "types");
  types(1, 1) = 1;
  types(2, 1) = 2;
  types(1, 2) = 3;
  types(2, 2) = 0;  // becomes 21
  Array2<float> M1, M2;
  trv::realloc2(M1, 1, 21, 1, 21, 0, "test", "M1");
  trv::realloc2(M2, 1, 21, 1, 21, 0, "test", "M2");
  M1(1, 3) = 2;
  M2(3, 1) = -4;
  M1(1, 21) = 6;
  M2(21, 1) = 0;
  const std::vector<int> l1{1}, l2{1, 2};
  EXPECT_FLOAT_EQ(trv::combine_pair_scores("sum", types, l1, l2, 1, 1, 1, 2, M1, M2, 21), 4.0f);
  EXPECT_FLOAT_EQ(trv::combine_pair_scores("ave", types, l1, l2, 1, 1, 1, 2, M1, M2, 21), 1.0f);
  EXPECT_FLOAT_EQ(trv::combine_pair_scores("max", types, l1, l2, 1, 1, 1, 2, M1, M2, 21), 6.0f);
  EXPECT_FLOAT_EQ(trv::combine_pair_scores("min", types, l1, l2, 1, 1, 1, 2, M1, M2, 21), 0.0f);
}

TEST(PositionScores, FileRoundTripAndBadFiles) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("pos_scores");
  const std::string f = dir + "/s.mat";
  const int m = 3, n = 4;
  std::vector<float> S(m * n);
  for (int k = 0; k < m * n; ++k) S[static_cast<size_t>(k)] = static_cast<float>(k) * 1.237f - 5.0f;
  std::vector<float> R;
  trv_test::logged([&] {
    ASSERT_EQ(trv::write_position_scores(14, f, S, m, n), 0);
    ASSERT_EQ(trv::read_position_scores(11, f, R, m, n), 0);
  });
  ASSERT_EQ(R.size(), S.size());
  for (size_t k = 0; k < S.size(); ++k) EXPECT_NEAR(R[k], S[k], 0.005f);
  const auto lines = trv_test::lines_of(trv_test::read_file(f));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "     3     4");
  EXPECT_EQ(lines[1].size(), 32u);

  // Bad files: message 270 naming the file and line; nothing read.
  struct Bad {
    const char* text;
    const char* where;
  } bad[] = {
      {"  2  4\n1 2 3 4\n5 6 7 8\n", "line 1"},              // counts differ from 3 x 4
      {"3 4\n1 2 3 4\n5 6 7\n", "line 3"},                   // short row at the end
      {"3 4\n1 2 3 4\n5 6 7 nan\n1 2 3 4\n", "line 3"},      // not finite
      {"3 4\n1 2 3 4\n5 x 7 8\n1 2 3 4\n", "line 3"},        // unreadable
  };
  for (const Bad& b : bad) {
    trv_test::fresh_status();
    trv_test::write_file(f, b.text);
    int st = 0;
    const std::string log = trv_test::logged([&] { st = trv::read_position_scores(11, f, R, m, n); });
    EXPECT_EQ(st, 1) << b.text;
    EXPECT_TRUE(trv_test::has_message(log, 270)) << log;
    EXPECT_NE(log.find(b.where), std::string::npos) << log;
    EXPECT_GE(trv_test::error_status(), 1);
  }
  // A row may run over several records.
  trv_test::write_file(f, "3 4\n1 2\n 3 4\n5 6 7 8\n9 10 11 12\n");
  trv_test::logged([&] { EXPECT_EQ(trv::read_position_scores(11, f, R, m, n), 0); });
  EXPECT_EQ(R[0 + 3 * 2], 3.0f);
  EXPECT_EQ(R[2 + 3 * 3], 12.0f);
}

}  // namespace
