// The consensus alignment: frequencies of 32 alignments as the scores of the
// final one, and the per-position accuracy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../alignment/aln_fixture.h"
#include "aligncmds/consensus_alignment.h"

namespace {

using trv::alignment_data;

// Returns a reference to one static slot, so each call resets the shared alignment_data and
// overwrites the texts of the previous test before the next run. index_alignment must follow
// put_texts: it turns the texts into the residue columns and alignment_data.naln that
// consensus_alignment reads.
aln_test::Slot& setup(const std::vector<std::string>& texts) {
  static aln_test::Slot sl;
  aln_test::fresh_alignment(200, 8);
  aln_test::set_codes(sl.codes, {});
  aln_test::put_texts(sl, texts);
  trv::AlignmentSlot v = sl.view();
  trv::index_alignment(v, sl.nseq, alignment_data.naln);
  return sl;
}

// The library directory is the path of as1.sim.mat cut after its last slash; "/x/lib/as1.sim.mat"
// gives "/x/lib/". Zero gap penalties leave the scores to the frequencies alone.
trv::ConsensusOptions options(int block) {
  trv::ConsensusOptions o;
  o.block = block;
  o.gap_intro = 0.0f;
  o.gap_ext = 0.0f;
  const std::string any = trv_test::lib_file("as1.sim.mat");
  o.lib_dir = any.substr(0, any.rfind('/') + 1);
  return o;
}

// st starts at -1, so a run whose status was never set shows as a failure. The slot view is taken
// inside the logged call, so every message of the run lands in log.
int run(aln_test::Slot& sl, const trv::ConsensusOptions& o, int& deleted, std::string& log) {
  int st = -1;
  log = trv_test::logged([&] {
    trv::AlignmentSlot s = sl.view();
    st = trv::consensus_alignment(6, 11, 14, s, deleted, alignment_data.alnacc, trv::cap::MAXRES, trv::cap::MAXSEQ,
                                  o);
  });
  return st;
}

TEST(ConsensusAlignment, IdenticalSequencesAreCertainEverywhere) {
  const std::string seq = "MKTAYIAKQRQISFVKSHFSRQ";
  // The second text is the same sequence with two leading gaps and one gap inside, so the
  // consensus must drop those columns to reach the sequence's length.
  aln_test::Slot& sl = setup({seq, "--" + seq.substr(0, 10) + "-" + seq.substr(10)});
  // Starts at 1 so the test sees the command reset it.
  int deleted = 1;
  std::string log;
  ASSERT_EQ(run(sl, options(1), deleted, log), 0) << log;
  EXPECT_EQ(alignment_data.naln, static_cast<int>(seq.size()));
  EXPECT_EQ(aln_test::text(1), seq);
  EXPECT_EQ(aln_test::text(2), seq);
  for (int t = 1; t <= alignment_data.naln; ++t) EXPECT_FLOAT_EQ(alignment_data.alnacc(t), 1.0f) << t;
  EXPECT_EQ(deleted, 0);
}

TEST(ConsensusAlignment, AccuracyIsAFrequencyAndZeroAtGaps) {
  aln_test::Slot& sl = setup({"VLSPADKTNVKAAWGKVGAHAGEYGAEALERMF", "VHLTPEEKSAVTALWGKVNVDEVGGEALGRLLVVYPW"});
  int deleted = 1;
  std::string log;
  ASSERT_EQ(run(sl, options(1), deleted, log), 0) << log;
  bool some_gap = false, some_uncertain = false;
  for (int t = 1; t <= alignment_data.naln; ++t) {
    const float a = alignment_data.alnacc(t);
    const bool gap = alignment_data.ialn(t, 1) == 0 || alignment_data.ialn(t, 2) == 0;
    some_gap |= gap;
    if (gap) {
      EXPECT_EQ(a, 0.0f) << t;
    }
    EXPECT_GE(a, 0.0f);
    EXPECT_LE(a, 1.0f);
    // Every frequency is a count of runs over 32.
    EXPECT_FLOAT_EQ(a * 32.0f, static_cast<float>(static_cast<int>(a * 32.0f + 0.5f))) << t;
    some_uncertain |= (!gap && a < 1.0f);
  }
  EXPECT_TRUE(some_gap);
  EXPECT_TRUE(some_uncertain);
  // The residues of each entry stay in order.
  for (int e = 1; e <= 2; ++e) {
    int last = 0;
    for (int t = 1; t <= alignment_data.naln; ++t)
      if (alignment_data.ialn(t, e) > 0) {
        EXPECT_EQ(alignment_data.ialn(t, e), last + 1);
        last = alignment_data.ialn(t, e);
      }
  }
}

TEST(ConsensusAlignment, UnequalBlocksLeaveCompactedBlocks) {
  aln_test::Slot& sl = setup({"AC-DEF", "A--DEF", "ACDEF-"});
  int deleted = 1;
  std::string log;
  // Status 1 marks the unequal blocks, and message 235 is counted once for each of the 32
  // alignments.
  EXPECT_EQ(run(sl, options(1), deleted, log), 1);
  EXPECT_EQ(trv_test::count_message(log, 235), 32) << log;
  // Block 2 (entries 2 and 3) loses no column; block 1 its gap column.
  EXPECT_EQ(aln_test::column(1), (std::vector<int>{1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(deleted, 1);
}

}  // namespace
