// The pairwise block alignment driver: block modes, score files, what is kept
// when nothing new is stored, and the spreading of whole blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "aln_fixture.h"
#include "alignment/alnseq.h"
#include "alignment/block_routines.h"
#include "alignment/position_scores.h"
#include "libfiles/score_matrix.h"
#include "shell/alloc.h"
#include "shell/units.h"

namespace {

using trv::alignment_data;

struct Call {
  std::string mode;
  float gi = -10.0f, ge = -1.0f;
  bool read = false, write = false, weights = false;
  float smoothing = 0.0f;
  std::string in_file, out_file, kind = "SIMILAR";
  std::string matrix = trv_test::lib_file("blosum62.mat");
  float offset = 0.0f;
  int nsub = 1;
  std::vector<int> l1, l2;
  float score = 0.0f;
  int deleted = 1;
  int status = -1;
  std::string log;
};

// Sets up the current alignment from texts (entries 1..n).
aln_test::Slot& slot() {
  static aln_test::Slot sl;
  return sl;
}

aln_test::Slot& setup(const std::vector<std::string>& texts, int maxres = 60) {
  aln_test::Slot& sl = slot();
  aln_test::fresh_alignment(maxres, 8);
  aln_test::set_codes(sl.codes, {});
  aln_test::put_texts(sl, texts);
  trv::AlignmentSlot v = sl.view();
  trv::index_alignment(v, sl.nseq, alignment_data.naln);
  return sl;
}

void run(Call& r, int nb1, int nseq) {
  r.log = trv_test::logged([&] {
    trv::PairwiseOptions o;
    o.matrix_file = r.matrix;
    o.block = nb1;
    o.gap_intro = r.gi;
    o.gap_ext = r.ge;
    o.band_width = 9999;
    o.block_mode = r.mode;
    o.read_scores = r.read;
    o.write_scores = r.write;
    o.score_in = r.in_file;
    o.score_out = r.out_file;
    o.n_subopt = r.nsub;
    o.weights = r.weights;
    o.smoothing = r.smoothing;
    o.score_kind = r.kind;
    o.matrix_offset = r.offset;
    trv::AlignmentSlot v = slot().view();
    r.status = trv::alnseq(6, 11, 14, o, v, nseq, r.deleted, trv::cap::MAXRES, r.l1, r.l2, r.score);
  });
}

struct Snapshot {
  int naln;
  std::vector<std::string> text;
  std::vector<std::vector<int>> cols;
};
Snapshot snap(int nseq) {
  Snapshot s{alignment_data.naln, {}, {}};
  for (int e = 1; e <= nseq; ++e) {
    s.text.push_back(aln_test::text(e));
    s.cols.push_back(aln_test::column(e));
  }
  return s;
}
// The line of message `number` in `log` carries these values.
bool message_line(const std::string& log, int number, const char* routine, const trv::Msg& args) {
  const size_t at = trv_test::message_pos(log, number);
  return at != std::string::npos && trv_test::log_starts_with_message(log.substr(at), number, routine, args);
}

void expect_same(const Snapshot& a, const Snapshot& b) {
  EXPECT_EQ(a.naln, b.naln);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.cols, b.cols);
}

TEST(Alnseq, AlignsTwoSequencesAndStoresTheAlignment) {
  setup({"AWCHKMYW", "AWHKMYW"});
  Call r;
  run(r, 1, 2);
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(alignment_data.naln, 8);
  EXPECT_EQ(aln_test::text(1), "AWCHKMYW");
  EXPECT_EQ(aln_test::text(2), "AW-HKMYW");
  EXPECT_EQ(r.deleted, 0);
  // BLOSUM62: A 4, W 11, H 8, K 5, M 5, Y 7, W 11 = 51; one gap -10 - 1.
  EXPECT_FLOAT_EQ(r.score, 51.0f - 11.0f);
  EXPECT_EQ(r.l1, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(r.l2, (std::vector<int>{1, 2, 0, 3, 4, 5, 6, 7}));
  // invaln follows the new positions.
  EXPECT_EQ(alignment_data.invaln(3, 2), 4);
}

TEST(Alnseq, BlocksMoveAsWholeColumns) {
  // Block 1: two entries aligned with each other (entry 2 has a gap); block
  // 2 has a gap-only column that is dropped first.
  setup({"AWCHKMYW", "AW-HKMYW", "AWH-KMYW"});
  Call r;
  run(r, 2, 3);
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(aln_test::text(1), "AWCHKMYW");
  EXPECT_EQ(aln_test::text(2), "AW-HKMYW");
  EXPECT_EQ(aln_test::text(3), "AW-HKMYW");
}

TEST(Alnseq, ScoresByBlockModeReachTheScoreFile) {
  // Two entries per block; the score file holds S, so each mode's scores can
  // be checked against the position score functions.
  const std::string dir = trv_test::temp_dir("alnseq_modes");
  struct Case {
    const char* mode;
    int kind;  // 0 default, 1 pairwise (ALIGNMENT), 2 last, 3 profile
  };
  const Case cases[] = {{"", 0}, {"ALIGNMENT", 1}, {"last", 2}, {"PROFILE LAST", 3}, {"ALIGNMENT LAST", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    setup({"ACDW", "AC-W", "CDWY", "CEWY"});
    Call r;
    r.mode = c.mode;
    r.write = true;
    r.smoothing = 0.5f;
    r.out_file = dir + "/s.mat";
    run(r, 2, 4);
    ASSERT_EQ(r.status, c.kind == 1 ? 2 : 0) << r.log;
    std::vector<float> S;
    std::string rlog;
    int rst = 0;
    rlog = trv_test::logged([&] { rst = trv::read_position_scores(11, r.out_file, S, 4, 4); });
    ASSERT_EQ(rst, 0) << rlog;
    trv::ResidueScoreMatrix M;
    trv::rdrrwght(11, r.matrix, M);
    // Scores come from the blocks as they were (each already compact).
    setup({"ACDW", "AC-W", "CDWY", "CEWY"});
    const auto& a = alignment_data;
    const std::vector<float> w(4, 1.0f);
    trv::Array2<float> prof1, prof2;
    trv::realloc2(prof1, 1, 4, 1, 20, 0, "test", "p1");
    trv::realloc2(prof2, 1, 4, 1, 20, 0, "test", "p2");
    trv::seq_profile(a.irestypn, a.ialn, 1, 2, 4, w, 0.5f, prof1, true);
    trv::seq_profile(a.irestypn, a.ialn, 3, 4, 4, w, 0.5f, prof2, true);
    for (int p = 1; p <= 4; ++p)
      for (int q = 1; q <= 4; ++q) {
        float want = 0.0f;
        if (c.kind == 0) want = trv::distseq2(a.ialn, 1, 2, 3, 4, p, q, a.irestypn, M.score, M.score.ubound(1), w);
        if (c.kind == 1) want = trv::distseq3(a.ialn, 1, 2, 3, 4, p, q, a.irestypn, M.score, M.score.ubound(1));
        if (c.kind == 2) want = trv::distseq4(a.ialn, 2, 4, p, q, a.irestypn, M.score, M.score.ubound(1));
        const float got = S[static_cast<size_t>(p - 1 + 4 * (q - 1))];
        if (c.kind == 3) {
          std::vector<float> x(20), y(20);
          for (int k = 1; k <= 20; ++k) {
            x[static_cast<size_t>(k - 1)] = prof1(p, k);
            y[static_cast<size_t>(k - 1)] = prof2(q, k);
          }
          want = trv::vector_correlation2(x, y);
        }
        EXPECT_NEAR(got, want, 0.005f) << p << " " << q;
      }
  }
}

TEST(Alnseq, AlignmentModeLeavesTheAlignmentAsItWas) {
  setup({"AWC-HKM", "AW-HKM-", "AWCHKM-", "AWHKM--"});
  const Snapshot before = snap(4);
  Call r;
  r.mode = "ALIGNMENT";
  run(r, 2, 4);
  ASSERT_EQ(r.status, 2) << r.log;
  expect_same(before, snap(4));
  EXPECT_EQ(r.deleted, 1);
  // Block 1 keeps its 7 positions, block 2 compacts to 6: the lists pair them.
  ASSERT_FALSE(r.l1.empty());
  EXPECT_EQ(r.l1.size(), r.l2.size());
  EXPECT_EQ(*std::max_element(r.l1.begin(), r.l1.end()), 7);
  EXPECT_EQ(*std::max_element(r.l2.begin(), r.l2.end()), 6);
}

TEST(Alnseq, NothingStoredKeepsTheAlignment) {
  const std::string dir = trv_test::temp_dir("alnseq_bad");
  {
    std::ofstream f(dir + "/short.mat");
    f << "     6     5\n  1.00  2.00 3 4 5\n  1 2 3 4 5\n  3.00\n";
  }
  struct Case {
    const char* what;
    int nb1, nseq;
    const char* mode;
    bool read;
    const char* kind;
    const char* in;
    const char* matrix;
    int nsub;
    int message;
  };
  const Case cases[] = {
      {"unequal blocks in ALIGNMENT mode", 2, 5, "ALIGNMENT", false, "SIMILAR", "", nullptr, 1, 235},
      {"score file shorter than the block", 1, 2, "", true, "SIMILAR", "short.mat", nullptr, 1, 270},
      {"score file missing", 1, 2, "", true, "SIMILAR", "none.mat", nullptr, 1, 225},
      {"bad kind word", 1, 2, "", true, "SIMILARITY", "short.mat", nullptr, 1, 940},
      {"missing matrix file", 1, 2, "", false, "SIMILAR", "", "no_such.mat", 1, 225},
      {"no alignment requested", 1, 2, "", false, "SIMILAR", "", nullptr, 0, 218},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.nseq == 5)
      setup({"AWC-HKM", "AW-HKM-", "AWCHKM-", "AWHKM--", "AW-----"});
    else
      setup({"AW-CHKM", "A-WHKM-"});
    const Snapshot before = snap(c.nseq);
    Call r;
    r.mode = c.mode;
    r.read = c.read;
    r.kind = c.kind;
    r.in_file = dir + "/" + c.in;
    r.nsub = c.nsub;
    if (c.matrix) r.matrix = dir + "/" + c.matrix;
    run(r, c.nb1, c.nseq);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(trv_test::has_message(r.log, c.message)) << r.log;
    expect_same(before, snap(c.nseq));
    EXPECT_EQ(r.deleted, 1);
    if (c.message == 235) { EXPECT_TRUE(message_line(r.log, 235, "alnseq", trv::Msg().I(1, 2).I(2, 3))) << r.log; }
    if (c.message == 270) { EXPECT_NE(r.log.find("short.mat, line 4"), std::string::npos) << r.log; }
  }
}

// An entry with no residue (a blank FASTA sequence line, an entry of gaps)
// would align as gaps only: it is refused (872, naming the entry), whichever
// block it is in, and the alignment stays as it was.
TEST(Alnseq, AnEntryWithNoResidueIsRefused) {
  struct Case {
    std::vector<std::string> texts;
    int nb1;
    const char* empty;
  } cases[] = {{{"AWCHKM", "------"}, 1, "second"},
               {{"-----", "AWCHKM", "AWHKM"}, 1, "first"},
               {{"AWCHKM", "AWHKM", "--"}, 2, "third"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.empty);
    aln_test::Slot& sl = setup(c.texts);
    aln_test::set_codes(sl.codes, std::vector<std::string>{"first", "second", "third"});
    const int nseq = static_cast<int>(c.texts.size());
    const Snapshot before = snap(nseq);
    Call r;
    run(r, c.nb1, nseq);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(message_line(r.log, 872, "alnseq", trv::Msg().S(1, c.empty))) << r.log;
    EXPECT_FALSE(trv_test::has_message(r.log, 837)) << r.log;
    expect_same(before, snap(nseq));
  }
}

TEST(Alnseq, ScoreFileWrittenByOneRunAlignsTheNext) {
  const std::string dir = trv_test::temp_dir("alnseq_roundtrip");
  setup({"GAWCHKMYWLL", "AWHKMYWLLG"});
  Call w;
  w.write = true;
  w.out_file = dir + "/s.mat";
  run(w, 1, 2);
  ASSERT_EQ(w.status, 0);
  const Snapshot first = snap(2);
  setup({"GAWCHKMYWLL", "AWHKMYWLLG"});
  Call r;
  r.read = true;
  r.in_file = w.out_file;
  run(r, 1, 2);
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(trv_test::has_message(r.log, 655));
  EXPECT_EQ(r.log.compare(trv_test::message_pos(r.log, 655), 7, "compare"), 0) << r.log;
  expect_same(first, snap(2));
  EXPECT_FLOAT_EQ(r.score, w.score);
}

TEST(Alnseq, WeightLinesOnlyWithWeighting) {
  for (bool on : {false, true}) {
    setup({"AWCHKM", "AWCHRM", "AWHKM"});
    Call r;
    r.weights = on;
    run(r, 2, 3);
    ASSERT_EQ(r.status, 0);
    const size_t at = r.log.find("alnseq_sw___> Sequence weights ");
    EXPECT_EQ(at != std::string::npos, on) << r.log;
    if (on) { EXPECT_NE(r.log.find("alnseq_sw___> Sequence weights      3:"), std::string::npos) << r.log; }
  }
}

TEST(Alnseq, OverhangNotBelowTheBandIsReported) {
  setup({"AWCHKM", "AWHKM"});
  std::vector<int> l1, l2;
  float score = 0;
  int deleted = 1;
  const std::string log = trv_test::logged([&] {
    trv::PairwiseOptions o;
    o.matrix_file = trv_test::lib_file("blosum62.mat");
    o.band_width = 3;
    o.overhang = 3;
    trv::AlignmentSlot v = slot().view();
    trv::alnseq(6, 11, 14, o, v, 2, deleted, trv::cap::MAXRES, l1, l2, score);
  });
  EXPECT_TRUE(message_line(log, 248, "alnseq", trv::Msg().I(1, 3).I(2, 3))) << log;
}

// The matrix's kind sets the sense of the alignment: a distance matrix is
// minimised, so its gap penalties must be costs above zero.  Penalties of
// the sign that makes every gap better than every residue pair, for the
// kind, pair no residue and are reported (844) with the matrix, its kind,
// the penalties and the offset; penalties that leave pairs worth making are
// not.
TEST(Alnseq, GapPenaltiesOfTheWrongSignForTheMatrixKindAreReported) {
  struct Case {
    const char* matrix;
    float gi, ge, offset;
    bool reported;
    const char* aligned;  // entry 2 after the alignment
  };
  const Case cases[] = {
      {"rr_distance.mat", -10.0f, -1.0f, 0.0f, true, nullptr},        // the defaults on a distance matrix
      {"rr_distance.mat", 0.0f, -0.1f, 0.0f, true, nullptr},          // every extension a gain
      {"rr_distance.mat", 2.0f, 0.5f, 0.0f, false, "AW-HKMYW"},       // costs: distances minimised
      {"rr_distance.mat", -10.0f, -1.0f, -30.0f, false, "AW-HKMYW"},  // every pair a larger gain
      {"blosum62.mat", -10.0f, -1.0f, 0.0f, false, "AW-HKMYW"},
      {"blosum62.mat", 10.0f, 1.0f, 0.0f, true, nullptr},  // gains on a similarity matrix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.matrix) + " " + std::to_string(c.gi) + " " + std::to_string(c.ge) + " " +
                 std::to_string(c.offset));
    setup({"AWCHKMYW", "AWHKMYW"});
    Call r;
    r.matrix = trv_test::lib_file(c.matrix);
    r.gi = c.gi;
    r.ge = c.ge;
    r.offset = c.offset;
    run(r, 1, 2);
    ASSERT_EQ(r.status, 0) << r.log;
    int pairs = 0;
    for (size_t p = 0; p < r.l1.size(); ++p) pairs += r.l1[p] > 0 && r.l2[p] > 0;
    const bool distance = std::string(c.matrix) == "rr_distance.mat";
    if (c.reported) {
      EXPECT_EQ(pairs, 0);
      EXPECT_TRUE(message_line(r.log, 844, "alnseq",
                               trv::Msg()
                                   .S(1, r.matrix)
                                   .S(2, distance ? "distance" : "similarity")
                                   .S(3, distance ? "lower" : "higher")
                                   .R(1, c.gi)
                                   .R(2, c.ge)
                                   .R(3, c.offset)))
          << r.log;
    } else {
      EXPECT_EQ(trv_test::message_pos(r.log, 844), std::string::npos) << r.log;
      EXPECT_EQ(pairs, 7);
      EXPECT_EQ(aln_test::text(2), c.aligned);
    }
  }
}

}  // namespace
