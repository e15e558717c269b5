// The multiple-alignment command on sequences: merge orders, the entry
// rules, the weights, the option table and failures that leave the
// alignment as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "alignment/position_scores.h"
#include "ma_fixture.h"

namespace {

using namespace trv::ma;
using ma_test::Seqs;

std::vector<std::string> texts(int n) {
  std::vector<std::string> t;
  for (int e = 1; e <= n; ++e) t.push_back(ma_test::text(e));
  return t;
}

TEST(TalignSequences, MergeOrdersGiveTheExpectedAlignment) {
  const std::vector<std::string> in = {"MKTAYIAKQRQISFVKSHFSRQ", "MKTAYIAKQRISFVKSHFSRQ", "MKTAYIAKQRQISFVKSHF"};
  const std::vector<std::string> want = {"MKTAYIAKQRQISFVKSHFSRQ", "MKTAYIAKQR-ISFVKSHFSRQ", "MKTAYIAKQRQISFVKSHF---"};
  for (const char* order : {"TREE", "FIXED", "tree"}) {
    Seqs s;
    ma_test::put_sequences(s, in);
    TalignOptions o = ma_test::sequence_options();
    o.align_what = order;
    TalignEntries e = s.entries();
    float score = 0;
    int rc = -1;
    const std::string log = trv_test::logged([&] { rc = talign(o, e, score); });
    ASSERT_EQ(rc, 0) << order << log;
    EXPECT_EQ(trv::alignment_data.naln, 22);
    EXPECT_EQ(texts(3), want) << order;
    EXPECT_NE(log.find("iteration    1"), std::string::npos);
    EXPECT_NE(log.find("iteration    2"), std::string::npos);
    EXPECT_EQ(log.find("iteration    3"), std::string::npos);
    const bool tree = std::string(order) != "FIXED";  // words compare without regard to case
    EXPECT_EQ(log.find("Matrix of pairwise protein distances") != std::string::npos, tree) << order;
  }
}

TEST(TalignSequences, FixPositionEntryIsNoMember) {
  Seqs s;
  ma_test::put_sequences(s, {"ACDEFGHIK", "ACDFGHIK", "  1 1    "}, {"a", "b", "_fix_pos"});
  TalignOptions o = ma_test::sequence_options();
  o.align_what = "PAIRWISE";
  TalignEntries e = s.entries();
  float score = 0;
  std::string log = trv_test::logged([&] { EXPECT_EQ(talign(o, e, score), 0); });
  EXPECT_EQ(s.slot.nseq, 2);
  EXPECT_EQ(ma_test::text(2), "ACD-FGHIK");
  // One entry left after dropping it: 327, nothing changed.
  Seqs t;
  ma_test::put_sequences(t, {"ACDEFGHIK", "  1 1    "}, {"a", "_fix_pos"});
  TalignEntries e2 = t.entries();
  log = trv_test::logged([&] { EXPECT_EQ(talign(o, e2, score), 1); });
  EXPECT_TRUE(trv_test::has_message(log, 327));
  EXPECT_EQ(t.slot.nseq, 2);
}

TEST(TalignSequences, WeightsAreBroughtToASumOfOne) {
  struct Case {
    std::vector<float> in, out;
  };
  for (const Case& c : std::vector<Case>{{{0.5f, 0.5f, 0, 0, 0, 0}, {0.5f, 0.5f, 0, 0, 0, 0}},
                                         {{2, 2, 0, 0, 0, 0}, {0.5f, 0.5f, 0, 0, 0, 0}},
                                         {{0.2f, 0, 0, 0, 0, 0}, {0.2f, 0, 0, 0, 0, 0}}}) {
    Seqs s;
    ma_test::put_sequences(s, {"ACDEFGHIK"});
    TalignOptions o = ma_test::sequence_options();
    o.feature_weights = c.in;
    TalignEntries e = s.entries();
    float score = 0;
    trv_test::logged([&] { EXPECT_EQ(talign(o, e, score), 1); });   // one entry: 327 after the rescaling
    for (size_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(o.feature_weights[k], c.out[k]);
  }
}

TEST(TalignSequences, FailureLeavesTheAlignmentAsItCame) {
  Seqs s;
  ma_test::put_sequences(s, {"ACDEFGHIK", "ACDFGHIK", "ACDEFGH"});
  TalignOptions o = ma_test::sequence_options();
  o.rr_file = "/nonexistent/matrix.mat";
  TalignEntries e = s.entries();
  float score = 0;
  int rc = 0;
  const std::string log = trv_test::logged([&] { rc = talign(o, e, score); });
  EXPECT_EQ(rc, 1);
  EXPECT_GE(trv_test::error_status(), 1);
  EXPECT_EQ(texts(3), (std::vector<std::string>{"ACDEFGHIK", "ACDFGHIK-", "ACDEFGH--"}));
  EXPECT_EQ(trv::alignment_data.naln, 9);
}

TEST(TalignSequences, ModesAndProfileWordsOfTheSequenceFeature) {
  // Mode 1 without weights and mode 2 give the same alignment; "MAT" profile
  // scoring and unknown profile words are refused.
  std::vector<std::string> last;
  for (const char* mode : {"", "ALIGNMENT", "LAST"}) {
    Seqs s;
    ma_test::put_sequences(s, {"MKTAYIAKQRQISFV", "MKTAYIAKRQISFV"});
    TalignOptions o = ma_test::sequence_options();
    o.sequence_feature_mode = mode;
    TalignEntries e = s.entries();
    float score = 0;
    trv_test::logged([&] { EXPECT_EQ(talign(o, e, score), 0); });
    if (!last.empty()) {
      EXPECT_EQ(texts(2), last) << mode;
    }
    last = texts(2);
  }
  for (const char* scoring : {"MAT", "NONE"}) {
    Seqs s;
    ma_test::put_sequences(s, {"MKTAYIAKQRQISFV", "MKTAYIAKRQISFV"});
    TalignOptions o = ma_test::sequence_options();
    o.sequence_feature_mode = "PROFILE";
    o.profile_scoring = scoring;
    TalignEntries e = s.entries();
    float score = 0;
    int rc = 0;
    const std::string log = trv_test::logged([&] { rc = talign(o, e, score); });
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(trv_test::has_message(log, 784)) << scoring;
  }
}

TEST(TalignSequences, OptionTableIsGolden) {
  trv_test::fresh_status();
  TalignOptions o;
  o.rr_file = "blosum62.mat";
  o.output = " ALIGNMENT QUALITY";
  const std::vector<std::string> codes = {"1abc  ", "2xyz"};
  const std::string log = trv_test::logged([&] { op_parameters(o, codes, 6); });
  const std::string want =
      "  ALIGN_CODES                                   : 1abc 2xyz \n"
      "  Atom type for alignment (FIT_ATOMS)           : CA\n"
      "  FIT                                           :         T\n"
      "  IMPROVE_ALIGNMENT                             :         T\n"
      "  ATOM_FILES_DIRECTORY                          : \n"
      "  WATER_IO, HETATM_IO, HYDROGEN_IO              :         F        F        F\n"
      "  NO_TER                                        :         F\n"
      "  OUTPUT                                        : ALIGNMENT QUALITY\n"
      "  FIT_ON_FIRST                                  :         F\n"
      "  WRITE_FIT                                     :         F\n"
      "  FIT_PDBNAM                                    :         T\n"
      "  WRITE_WHOLE_PDB                               :         F\n"
      "  CURRENT_DIRECTORY                             :         T\n"
      "  Feature weights (FEATURE_WEIGHTS)             :    1.0000   0.0000   0.0000   0.0000   0.0000   0.0000\n"
      "  NORMALIZE_PP_SCORES                           :         F\n"
      "  Gap initiation penalty (GAP_PENALTIES[1])     :  -450.0000\n"
      "  Gap extension penalty (GAP_PENALTIES[2])      :   -50.0000\n"
      " gap_function (align2d flag)                    :         F\n"
      "  2-D Gap penalties                             :  0.00  0.00  0.00  0.00  0.00  0.00  1.00  0.00\n"
      "  GAP-GAP_SCORE                                 : 9999.0000\n"
      "  GAP-RESIDUE_SCORE                             : 9999.0000\n"
      "  Perform gap-residue and gap-gap correction    :         F\n"
      "  Residue type - residue type file (RR_FILE)    : blosum62.mat\n"
      "  OFF_DIAGONAL                                  :       100\n"
      "  OVERHANG                                      :         0\n"
      "  LOCAL_ALIGNMENT                               :         F\n"
      "  MATRIX_OFFSET                                 :    0.0000\n"
      "  N_SUBOPT                                      :         1\n"
      "  SUBOPT_OFFSET                                 :    0.0000\n"
      "  Gap introduction penalty (GAP_PENALTIES_3D_1) :    0.0000\n"
      "  Gap extension penalty (GAP_PENALTIES_3D_2)    :    1.7500\n"
      "  Max dist for equiv (2 * GAP_PENALTIES_3D_2)   :    3.5000\n"
      "  ALIGN3D_TRF                                   :         F\n"
      "  RMS_CUTOFFS                                   :    3.5\n"
      "\n"
      "\n"
      "\n";
  EXPECT_EQ(log, want);
}

}  // namespace

// The sequence feature of two groups (modes 1 and 2 without weights) sums the
// residue matrix per residue type of a column; the values must be those of
// the member-by-member mean, bit for bit, on the scaled BLOSUM62 (fractional
// values) and on a matrix whose sums are not exact in any order (the
// member-by-member sum is kept there).
TEST(TalignSequences, SequenceFeatureEqualsTheMemberByMemberMean) {
  Seqs s;
  ma_test::put_sequences(s, {"MKTAYIAKQ-RQISFVKSH", "MKSAYI-KQRRQLSFVRSH", "MRTAYVAKQ-RQISF--SH", "-KTAWIAKQNRQISFVKSY",
                             "MKTAYIGKQ-RQ-SFVKSH", "MKT--IAKQ-RQISFVKAH", "MKTAYIAKQ-RQISFVKSH"});
  TalignOptions o = ma_test::sequence_options();
  TalignEntries e = s.entries();
  TalignWork w;
  w.gap_open = o.gap_penalties[0];
  w.gap_ext = o.gap_penalties[1];
  bool ok = false;
  trv_test::logged([&] { ok = load_entry_data(o, w, e); });
  ASSERT_TRUE(ok);
  const int n = trv::alignment_data.naln;
  Group g1, g2;
  g1.members = {1, 3, 5, 7};
  g2.members = {2, 4, 6};
  g1.length = g2.length = n;
  const std::vector<float> unit1(g1.members.size(), 1.0f), unit2(g2.members.size(), 1.0f);
  for (const char* mode : {"", "ALIGNMENT"}) {
    o.sequence_feature_mode = mode;
    std::vector<float> F;
    ASSERT_TRUE(rr_distance_matrix1_sa(o, w, g1, g2, n, n, {}, F));
    ASSERT_EQ(F.size(), static_cast<size_t>(n) * n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) {
        const float want = distseq2s(trv::alignment_data.ialn, g1.members, g2.members, i, j,
                                     trv::alignment_data.irestypn, w.rr, RR_ORDER, unit1, unit2);
        ASSERT_EQ(F[static_cast<size_t>(i - 1) + static_cast<size_t>(n) * (j - 1)], want)
            << "mode '" << mode << "' cell " << i << " " << j;
      }
  }
}

// A matrix whose sums depend on their order even in double precision: large
// values that cancel and small ones that they absorb.  Member by member the
// group pair A G A G / W Y Y sums to 2 (each Y pair after the cancelling W
// pair of G), type by type to 8; the mean is the member-by-member one.
TEST(TalignSequences, SequenceFeatureOfAnInexactMatrixIsMemberByMember) {
  Seqs s;
  ma_test::put_sequences(s, {"A", "G", "A", "G", "W", "Y", "Y"});
  TalignOptions o = ma_test::sequence_options();
  TalignEntries e = s.entries();
  TalignWork w;
  bool ok = false;
  trv_test::logged([&] { ok = load_entry_data(o, w, e); });
  ASSERT_TRUE(ok);
  auto type = [](int entry) { return trv::alignment_data.irestypn(1, entry); };
  for (int j = 1; j <= RR_ORDER; ++j)
    for (int i = 1; i <= RR_ORDER; ++i) w.rr(i, j) = 0.0f;
  const float L = std::ldexp(1.0f, 60);
  w.rr(type(1), type(5)) = L;
  w.rr(type(2), type(5)) = -L;
  w.rr(type(1), type(6)) = w.rr(type(2), type(6)) = 1.0f;
  w.rr_units = matrix_units(w.rr);  // as the command takes them with its matrix
  Group g1, g2;
  g1.members = {1, 2, 3, 4};
  g2.members = {5, 6, 7};
  g1.length = g2.length = 1;
  for (const char* mode : {"", "ALIGNMENT"}) {
    o.sequence_feature_mode = mode;
    std::vector<float> F;
    ASSERT_TRUE(rr_distance_matrix1_sa(o, w, g1, g2, 1, 1, {}, F));
    ASSERT_EQ(F.size(), 1u);
    EXPECT_EQ(F[0], static_cast<float>(2.0 / 12.0)) << "mode '" << mode << "'";
  }
}

// The alignment's position capacity grows when a merge makes a longer
// alignment than it holds; the groups' rows come through the growth.
TEST(TalignSequences, MergeLongerThanTheCapacityGrowsIt) {
  Seqs s;
  ma_test::put_sequences(s, {"AAAAAAAAAAWWWWW", "WWWWWCCCCCCCCCC"}, {}, 16);
  TalignOptions o = ma_test::sequence_options();
  o.overhang = 20;   // free end gaps: the W blocks align, the rest hangs over
  o.off_diagonal = 100;
  TalignEntries e = s.entries();
  float score = 0;
  int rc = -1;
  const std::string log = trv_test::logged([&] { rc = talign(o, e, score); });
  ASSERT_EQ(rc, 0) << log;
  EXPECT_EQ(trv::alignment_data.naln, 25);
  EXPECT_GE(trv::alignment_data.ialn.extent(1), 27);
  EXPECT_EQ(texts(2), (std::vector<std::string>{"AAAAAAAAAAWWWWW----------", "----------WWWWWCCCCCCCCCC"}));
}

// The position-score file the command writes is read back by the command: as
// the sequence matrix and as the external feature it gives the same
// alignment; a file of other dimensions is refused with the alignment kept.
TEST(TalignSequences, PositionScoreFileRoundTrip) {
  const std::string dir = trv_test::temp_dir("talign_position_scores");
  const std::string file = dir + "/pair.pos", small = dir + "/small.pos";
  const std::vector<std::string> in = {"MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQ", "MKTAYIAKQRISFVKSHFSRQLEERLGLIEV"};
  auto run = [&](const std::function<void(TalignOptions&)>& set, std::string& log) {
    Seqs s;
    ma_test::put_sequences(s, in);
    TalignOptions o = ma_test::sequence_options();
    o.align_what = "PAIRWISE";
    set(o);
    TalignEntries e = s.entries();
    float score = 0;
    int rc = -1;
    log = trv_test::logged([&] { rc = talign(o, e, score); });
    return rc;
  };
  std::string log;
  ASSERT_EQ(run([&](TalignOptions& o) {
              o.write_matrix_file = true;
              o.matrix_output_file = file;
            }, log), 0) << log;
  const std::vector<std::string> first = texts(2);
  EXPECT_EQ(first[1], "MKTAYIAKQR-ISFVKSHFSRQLEERLGLIEV-");
  // The file holds the pair's matrix: the residue matrix scaled to 0..1000.
  std::vector<float> S;
  trv_test::logged([&] { ASSERT_EQ(trv::read_position_scores(11, file, S, 33, 31), 0); });
  Seqs s;
  ma_test::put_sequences(s, in);
  TalignOptions o = ma_test::sequence_options();
  TalignWork w;
  TalignEntries e = s.entries();
  trv_test::logged([&] { ASSERT_TRUE(load_entry_data(o, w, e)); });
  Group g1, g2;
  g1.members = {1};
  g2.members = {2};
  g1.length = g2.length = trv::alignment_data.naln;
  int n1 = g1.length, n2 = g2.length;
  trv::ma::drop_group_gap_columns(trv::alignment_data.ialn, n1, g1.members, nullptr);
  trv::ma::drop_group_gap_columns(trv::alignment_data.ialn, n2, g2.members, nullptr);
  std::vector<float> F;
  ASSERT_TRUE(rr_distance_matrix1_sa(o, w, g1, g2, n1, n2, {}, F));
  ASSERT_EQ(S.size(), F.size());
  for (size_t k = 0; k < F.size(); ++k) ASSERT_NEAR(S[k], F[k], 0.0051f) << k;
  // Read back as the sequence matrix and as feature 6 (a similarity).
  ASSERT_EQ(run(
                [&](TalignOptions& opt) {
                  opt.read_sequence_matrix = true;
                  opt.matrix_input_file = file;
                },
                log),
            0)
      << log;
  EXPECT_EQ(texts(2), first);
  ASSERT_EQ(run(
                [&](TalignOptions& opt) {
                  opt.feature_weights = {0, 0, 0, 0, 0, 1};
                  opt.external_kind = "SIMILAR";
                  opt.matrix_input_file = file;
                },
                log),
            0)
      << log;
  EXPECT_EQ(texts(2), first);
  // Other dimensions: 270 naming the file, the alignment as it came.
  trv_test::logged([&] { ASSERT_EQ(trv::write_position_scores(14, small, S, 31, 33), 0); });
  EXPECT_EQ(run(
                [&](TalignOptions& opt) {
                  opt.read_sequence_matrix = true;
                  opt.matrix_input_file = small;
                },
                log),
            1);
  EXPECT_TRUE(trv_test::has_message(log, 270)) << log;
  EXPECT_NE(log.find("small.pos"), std::string::npos);
  EXPECT_EQ(texts(2), (std::vector<std::string>{in[0], in[1] + "--"}));
}
