// The multiple-alignment command on sequences: merge orders, the entry
// rules, the weights, the option table and failures that leave the
// alignment as it was.
#include <gtest/gtest.h>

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
