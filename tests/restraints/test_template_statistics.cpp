// Template statistics and the template-derived records: bin probabilities,
// template weights, the standard-deviation polynomial, and the pruning of
// mixture restraints.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "restraints/restraint_set.h"
#include "restraints/template_restraints.h"
#include "restraints/template_statistics.h"
#include "rsr_fixture.h"
#include "shell/alloc.h"
#include "test_support.h"

using namespace trv;
using trv_test::message_numbers;

namespace {

// A one-dimensional table of bins start..end by step, cells as given.
struct Table1 {
  std::vector<int> start, step, stride{1}, end, position{1};
  std::vector<float> cells;
  PdfTableView view() const {
    PdfTableView v;
    v.ndim = 1;
    v.start = start;
    v.step = step;
    v.stride = stride;
    v.end = end;
    v.position = position;
    v.cells = cells;
    return v;
  }
};

NumericParameterSets sets_of(const std::vector<std::vector<float>>& sets) {
  NumericParameterSets s;
  realloc1(s.nvars, 1, MAXAMOD, 0, "test", "nvars");
  realloc1(s.ncoef, 1, MAXAMOD, 0, "test", "ncoef");
  realloc2(s.coef, 1, MAXNA, 1, MAXAMOD, 0, "test", "coef");
  for (size_t k = 0; k < sets.size(); ++k) {
    s.nvars(static_cast<int>(k) + 1) = static_cast<int>(sets[k][0]);
    s.ncoef(static_cast<int>(k) + 1) = static_cast<int>(sets[k].size()) - 1;
    for (size_t i = 1; i < sets[k].size(); ++i) s.coef(static_cast<int>(i), static_cast<int>(k) + 1) = sets[k][i];
  }
  s.nsets = static_cast<int>(sets.size());
  return s;
}

}  // namespace

TEST(Getpdf, RowsNormalisedOverPossibleBins) {
  trv_test::fresh_status();
  struct Case {
    std::vector<float> cells, ref;
    int expected;
    std::vector<float> want;
    std::vector<int> messages;
  };
  const std::vector<Case> cases = {
      // Plain normalisation; an impossible bin gets 0 and is not counted.
      {{1, 3, 4}, {1, 1, 1}, 3, {0.125f, 0.375f, 0.5f}, {}},
      {{1, 3, 4}, {1, 0, 1}, 3, {0.2f, 0.0f, 0.8f}, {}},
      // All zero over the possible bins: uniform, message 393.
      {{0, 0, 0}, {1, 1, 0}, 3, {0.5f, 0.5f, 0.0f}, {393}},
      // No possible bin: 392, then 393, every bin 0.
      {{1, 1, 1}, {0, 0, 0}, 3, {0, 0, 0}, {392, 393}},
      // A bin count unlike the expected one: 391, the bins stay.
      {{1, 1, 2}, {1, 1, 1}, 4, {0.25f, 0.25f, 0.5f}, {391}},
  };
  for (const Case& c : cases) {
    Table1 t{{1}, {1}, {1}, {3}, {1}, c.cells};
    std::vector<int> bins(1, 0);
    std::vector<float> row(3, -1.0f);
    const std::string log = trv_test::logged([&] { getpdf(PdfCase{}, c.ref, t.view(), bins, row, c.expected); });
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(row[k], c.want[k], 1e-6) << k;
    EXPECT_EQ(message_numbers(log), c.messages);
  }
}

TEST(Getpdf, CellOutsideTableGetsZeroAndStepsFollowTheRange) {
  trv_test::fresh_status();
  // Bins 2, 4, 6 (step 2) over a table of only two cells: the third bin's
  // cell is outside (390) and gets 0.
  Table1 t{{2}, {2}, {1}, {6}, {1}, {1.0f, 3.0f}};
  std::vector<int> bins(1, 0);
  std::vector<float> row(3);
  const std::string log = trv_test::logged([&] { getpdf(PdfCase{}, std::vector<float>{1, 1, 1}, t.view(), bins, row, 3); });
  EXPECT_EQ(message_numbers(log), std::vector<int>{390});
  EXPECT_NEAR(row[0], 0.25f, 1e-6);
  EXPECT_NEAR(row[1], 0.75f, 1e-6);
  EXPECT_EQ(row[2], 0.0f);
}

TEST(Getpdf, ClassificationOutsideTableGivesUniformRow) {
  trv_test::fresh_status();
  Table1 t{{1}, {1}, {1}, {3}, {1}, {9.0f, 0.0f, 1.0f}};
  std::vector<int> bins(1, 0);
  std::vector<float> row(3);
  auto out = [](const PdfCase&, const PdfTableView&, std::span<int>, bool& flag) { flag = true; };
  const std::string log =
      trv_test::logged([&] { getpdf(PdfCase{}, std::vector<float>{1, 0, 1}, t.view(), bins, row, 3, out); });
  EXPECT_EQ(message_numbers(log), std::vector<int>{389});
  EXPECT_EQ(row, (std::vector<float>{0.5f, 0.0f, 0.5f}));
}

TEST(TemplateWeights, GlobalAndLocal) {
  trv_test::fresh_status();
  std::vector<float> w(2);
  wghts1(std::vector<float>{0.3f, 0.6f}, w);
  const double t1 = 0.3 + 3.2646539 * 0.09, t2 = 0.6 + 3.2646539 * 0.36;
  EXPECT_NEAR(w[0], t1 / (t1 + t2), 1e-6);
  EXPECT_NEAR(w[1], t2 / (t1 + t2), 1e-6);
  // All zero: 396, weights 0.
  std::string log = trv_test::logged([&] { wghts1(std::vector<float>{0.0f, 0.0f}, w); });
  EXPECT_EQ(message_numbers(log), std::vector<int>{396});
  EXPECT_EQ(w, (std::vector<float>{0.0f, 0.0f}));
  // Local: one template weighs 1 whatever its similarity; a negative one
  // is not a number (395) and leaves nothing to normalise (396).
  std::vector<float> one(1);
  wghts1l(std::vector<float>{2.7f}, one);
  EXPECT_FLOAT_EQ(one[0], 1.0f);
  log = trv_test::logged([&] { wghts1l(std::vector<float>{-0.5f}, one); });
  EXPECT_EQ(message_numbers(log), (std::vector<int>{395, 396}));
  EXPECT_EQ(one[0], 0.0f);
  // Local raw weights: exp(-4.983197 s^1.799637) + 0.033123.
  wghts1l(std::vector<float>{0.0f, 1.0f}, w);
  const double l1 = 1.0 + 0.033123, l2 = std::exp(-4.983197) + 0.033123;
  EXPECT_NEAR(w[0], l1 / (l1 + l2), 1e-6);
  // No template: nothing written, no message.
  std::vector<float> none{7.0f};
  log = trv_test::logged([&] { wghts1(std::span<const float>(), none); });
  EXPECT_EQ(none[0], 7.0f);
  EXPECT_TRUE(message_numbers(log).empty());
}

TEST(Stdev, PolynomialDegreesAndOddCounts) {
  trv_test::fresh_status();
  const std::vector<float> x{2.0f, 3.0f};
  const std::vector<float> a{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  struct Case {
    int k;
    double want;
    bool message;
  };
  // Linear 1 + 2x1 + 3x2; quadratic + 4x1^2 + 5x1x2 + 6x2^2; cubic + 7x1^3
  // + 8x1^2x2 + 9x1x2^2 + 10x2^3.
  const double lin = 1 + 2 * 2 + 3 * 3, quad = lin + 4 * 4 + 5 * 6 + 6 * 9,
               cub = quad + 7 * 8 + 8 * 12 + 9 * 18 + 10 * 27;
  const std::vector<Case> cases = {{3, lin, false}, {6, quad, false}, {10, cub, false},
                                   // Seven coefficients: the seventh is the first cubic term; 399.
                                   {7, quad + 7 * 8, true},
                                   // Eleven given: only ten are used, 399.
                                   {11, cub, true}};
  for (const Case& c : cases) {
    double v = 0;
    const std::string log = trv_test::logged([&] { v = stdev(x, 2, a, c.k); });
    EXPECT_DOUBLE_EQ(v, c.want) << c.k;
    EXPECT_EQ(trv_test::has_message(log, 399), c.message) << c.k;
  }
  // Never reads past the K given: the same value whatever follows.
  std::vector<float> b = a;
  b[6] = 1e9f;
  EXPECT_DOUBLE_EQ(stdev(x, 2, std::span<const float>(b).first(6), 6), quad);
}

TEST(Stdevs, ModelsAndFloor) {
  trv_test::fresh_status();
  TemplateRow r{};
  r[PROP_VALUE] = 12.0f;
  r[PROP_ACCESS] = 40.0f;
  r[PROP_IDENTITY] = 0.5f;
  r[PROP_GAP] = 2.0f;
  r[PROP_GAP1] = 1.0f;
  r[PROP_GAP2] = 3.0f;
  const std::vector<TemplateRow> rows{r};
  // Set 1: 3 features, linear; set 3: 4 features, linear.
  const NumericParameterSets s = sets_of({{3, 0.1f, 1.0f, 2.0f, 3.0f}, {1, 1.0f, 0.0f}, {4, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f}});
  std::vector<float> out(1);
  // Model 1: x = (0.5, 0.4, 1.2); g = 0.6 (4 - 2) = 1.2; poly = 0.1 + 0.5 +
  // 0.8 + 3.6 = 5.0; sd = (1.2 + 5.0) 2 + 0.5.
  stdevs(rows, out, 1, s, 0.5f, 2.0f, 0, 0, 0);
  EXPECT_NEAR(out[0], (1.2 + 5.0) * 2 + 0.5, 1e-5);
  // Model 3: x = (0.2, 0.5, 0.4, 1.2), poly 2.3; gap terms 2 q1 + q2
  // (max(q3 - 1, 0) + max(q3 - 3, 0)) with q = (0.1, 0.5, 2).
  stdevs(rows, out, 3, s, 0.0f, 1.0f, 0.1f, 0.5f, 2.0f);
  EXPECT_NEAR(out[0], 1.2 + 2.3 + 0.2 + 0.5 * 1.0, 1e-5);
  // Model 7 is P1 alone, floored at 0.001.
  stdevs(rows, out, 7, s, 0.0002f, 1.0f, 0, 0, 0);
  EXPECT_FLOAT_EQ(out[0], 0.001f);
  // A model whose set is missing or takes too many features: 235, floor.
  for (int m : {0, 2, 4, 8}) {
    const NumericParameterSets bad = m == 2 ? sets_of({{3, 1}, {4, 1, 1, 1, 1, 1}}) : s;
    out[0] = 99.0f;
    const std::string log = trv_test::logged([&] { stdevs(rows, out, m, bad, 0.5f, 1.0f, 0, 0, 0); });
    EXPECT_EQ(message_numbers(log), std::vector<int>{235}) << m;
    EXPECT_FLOAT_EQ(out[0], 0.001f) << m;
  }
}

TEST(Usepdf, Kinds) {
  trv_test::fresh_status();
  EXPECT_TRUE(usepdf(2, 2, 0, 3, 3, 1, 1, 0, 0));
  EXPECT_TRUE(usepdf(3, 1, 4, 4, 4, 1, 1, 1, 1));
  EXPECT_FALSE(usepdf(3, 1, 4, 4, 4, 1, 1, 0, 1));
  const std::string log = trv_test::logged([] { EXPECT_FALSE(usepdf(5, 2, 2, 2, 2, 1, 1, 1, 1)); });
  EXPECT_EQ(message_numbers(log), std::vector<int>{394});
  EXPECT_TRUE(any_value_not_above(std::vector<float>{12.0f, 10.0f}, 10.0f));
  EXPECT_FALSE(any_value_not_above(std::vector<float>{12.0f}, 10.0f));
  EXPECT_FALSE(any_value_not_above(std::span<const float>(), 10.0f));
}

TEST(Cmprcsr, PrunesMergesAndDegrades) {
  trv_test::fresh_status();
  struct Case {
    std::vector<float> p;  // weights, means, sds
    float cutoff;
    std::vector<int> rec;  // form, modality, params after
    std::vector<float> want;
  };
  const std::vector<Case> cases = {
      {{0.7f, 0.2f, 0.08f, 0.02f, 1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f}, 0.05f, {4, 3, 9},
       {0.7f / 0.98f, 0.2f / 0.98f, 0.08f / 0.98f, 1, 2, 3, 0.1f, 0.2f, 0.3f}},
      {{0.7f, 0.2f, 0.08f, 0.02f, 1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f}, 0.5f, {3, 1, 2}, {1, 0.1f}},
      // Equal components merge into the first; an undefined mean goes.
      {{0.4f, 0.3f, 0.3f, 5.0f, 5.00005f, -999.0f, 0.5f, 0.5f, 0.5f}, 0.0f, {3, 1, 2}, {5.0f, 0.5f}},
      // Negligible weights: nothing kept, no division.
      {{0.00005f, 0.00001f, 1, 2, 0.1f, 0.1f}, 0.0f, {4, 0, 0}, {}},
      // All kept: unchanged.
      {{0.6f, 0.4f, 1, 2, 0.1f, 0.2f}, 0.1f, {4, 2, 6}, {0.6f, 0.4f, 1, 2, 0.1f, 0.2f}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.p.size()) / 3;
    std::vector<int> rec{FORM_MULTI_GAUSSIAN, n, FEAT_DISTANCE, 9, 2, 3 * n, 0};
    std::vector<float> p = c.p;
    cmprcsr(rec, p, c.cutoff);
    EXPECT_EQ((std::vector<int>{rec[0], rec[1], rec[5]}), c.rec);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(p[i], c.want[i], 1e-6) << i;
  }
}

TEST(Cmprcsr2, BinormalStaysBinormal) {
  trv_test::fresh_status();
  // Two components; the second is cut; the first stays form 9 with weight 1.
  std::vector<int> rec{FORM_BINORMAL, 2, FEAT_DIHEDRAL_PAIR, 25, 8, 12, 4};
  std::vector<float> p{0.9f, 0.05f, -1.0f, -0.7f, 1.0f, 2.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.1f, 0.2f};
  cmprcsr2(rec, p, 0.1f);
  EXPECT_EQ(rec[0], FORM_BINORMAL);
  EXPECT_EQ(rec[1], 1);
  EXPECT_EQ(rec[5], 6);
  EXPECT_EQ(std::vector<float>(p.begin(), p.begin() + 6), (std::vector<float>{1.0f, -1.0f, -0.7f, 0.2f, 0.3f, 0.1f}));
}

TEST(Addcc2, OneGaussianOrOneComponentPerTemplate) {
  rsr_test::fresh_restraints();
  const NumericParameterSets s = sets_of({});
  TemplateRow a{}, b{};
  a[PROP_VALUE] = 6.0f;
  a[PROP_IDENTITY] = 0.3f;
  b[PROP_VALUE] = 6.5f;
  b[PROP_IDENTITY] = 0.6f;
  DistanceDerivation d;
  d.group = 9;
  d.local = false;
  d.sd_model = 7;
  d.sd_offset = 0.4f;
  d.sd_scale = 1.0f;
  ASSERT_TRUE(addcc2(restraint_set, d, 5, 12, std::vector<TemplateRow>{a}, s));
  EXPECT_EQ(rsr_test::record_of(1), (std::vector<int>{3, 1, 1, 9, 2, 2, 0}));
  EXPECT_EQ(rsr_test::params_of(1), (std::vector<float>{6.0f, 0.4f}));
  EXPECT_EQ(rsr_test::atoms_of(1), (std::vector<int>{5, 12}));
  ASSERT_TRUE(addcc2(restraint_set, d, 5, 12, std::vector<TemplateRow>{a, b}, s));
  EXPECT_EQ(rsr_test::record_of(2), (std::vector<int>{4, 2, 1, 9, 2, 6, 0}));
  const std::vector<float> p = rsr_test::params_of(2);
  const double t1 = 0.3 + 3.2646539 * 0.09, t2 = 0.6 + 3.2646539 * 0.36;
  EXPECT_NEAR(p[0], t1 / (t1 + t2), 1e-6);
  EXPECT_EQ(std::vector<float>(p.begin() + 2, p.end()), (std::vector<float>{6.0f, 6.5f, 0.4f, 0.4f}));
  // Neither is selected: the derivation command selects.
  EXPECT_EQ(restraint_set.nselcsr, 0);
  // Two equal templates compress into one Gaussian; an empty restraint is
  // removed and the pools return to their counts.
  ASSERT_TRUE(addcc2(restraint_set, d, 1, 2, std::vector<TemplateRow>{a, a}, s));
  EXPECT_TRUE(compress_last_restraint(restraint_set, 0.01f));
  EXPECT_EQ(rsr_test::record_of(3), (std::vector<int>{3, 1, 1, 9, 2, 2, 0}));
  EXPECT_EQ(restraint_set.nprmcsr, 2 + 6 + 2);
  TemplateRow z = a;
  z[PROP_IDENTITY] = 0.0f;
  trv_test::logged([&] { addcc2(restraint_set, d, 1, 2, std::vector<TemplateRow>{z, z}, s); });
  EXPECT_FALSE(compress_last_restraint(restraint_set, 0.01f));
  EXPECT_EQ(restraint_set.ncsr, 3);
  EXPECT_EQ(restraint_set.nprmcsr, 10);
  EXPECT_EQ(restraint_set.natmcsr, 6);
}
