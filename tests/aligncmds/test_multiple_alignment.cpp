// The progressive multiple alignment: scoring a block position from its
// residue-type counts gives the same alignment as the mean of the pair scores
// taken entry by entry, a matrix of non-integer scores is scored entry by
// entry, and a divergent family at the default matrix and gap penalties keeps
// its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../alignment/aln_fixture.h"
#include "aligncmds/multiple_alignment.h"

namespace {

using trv::alignment_data;

// n relatives of one random sequence: point changes, deletions and
// insertions, so that the alignment holds gaps in the block.
std::vector<std::string> family(unsigned seed, int n, int length, int change = 30) {
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> pick(0, 19), roll(0, 99);
  std::string base;
  for (int k = 0; k < length; ++k) base += letters[static_cast<size_t>(pick(g))];
  std::vector<std::string> out;
  for (int e = 0; e < n; ++e) {
    std::string s;
    for (char c : base) {
      const int r = roll(g);
      if (r < 6) continue;                                         // deletion
      if (r < change) s += letters[static_cast<size_t>(pick(g))];      // change
      else s += c;
      if (r >= 96) s += letters[static_cast<size_t>(pick(g))];     // insertion
    }
    out.push_back(s);
  }
  return out;
}

struct Result {
  int naln = 0, block = 0;
  std::vector<std::vector<int>> columns;
  bool counts = false;
  std::string log;
};

Result align(const std::vector<std::string>& seqs, int block, const std::string& matrix, bool direct,
             float gap_intro = -900.0f, float gap_ext = -50.0f) {
  static aln_test::Slot sl;
  aln_test::fresh_alignment(600, 12);
  aln_test::set_codes(sl.codes, {});
  aln_test::put_texts(sl, seqs);
  trv::AlignmentSlot v = sl.view();
  trv::index_alignment(v, sl.nseq, alignment_data.naln);
  trv::SequenceAlignOptions o;
  o.matrix_file = trv_test::lib_file(matrix);
  o.gap_intro = gap_intro;
  o.gap_ext = gap_ext;
  if (matrix == "blosum62_generalized.mat") {
    o.gap_intro = -3.0f;
    o.gap_ext = -0.2f;
  }
  Result r;
  r.block = block;
  int deleted = 1;
  trv::malign_detail::force_direct = direct;
  r.log = trv_test::logged([&] {
    trv::AlignmentSlot s = sl.view();
    trv::malign(s, deleted, r.block, o);
    alignment_data.naln = s.naln;
  });
  trv::malign_detail::force_direct = false;
  r.counts = trv::malign_detail::last_used_counts;
  r.naln = alignment_data.naln;
  for (int e = 1; e <= sl.nseq; ++e) r.columns.push_back(aln_test::column(e));
  return r;
}

struct Case {
  unsigned seed;
  int n, length, block;
};

TEST(MultipleAlignment, CountsGiveTheAlignmentOfThePairScores) {
  const Case cases[] = {{11, 2, 40, 1}, {12, 5, 60, 1}, {13, 8, 120, 1}, {14, 8, 90, 3}, {15, 12, 150, 1},
                        {16, 6, 30, 6}, {17, 10, 200, 4}};
  for (const Case& c : cases) {
    const std::vector<std::string> seqs = family(c.seed, c.n, c.length);
    const Result counts = align(seqs, c.block, "as1.sim.mat", false);
    const Result direct = align(seqs, c.block, "as1.sim.mat", true);
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    ASSERT_TRUE(counts.counts) << counts.log;
    ASSERT_FALSE(direct.counts);
    EXPECT_EQ(counts.naln, direct.naln);
    EXPECT_EQ(counts.block, direct.block);
    EXPECT_EQ(counts.columns, direct.columns);
    // Every entry's residues appear once each, in order.
    for (size_t e = 0; e < seqs.size(); ++e) {
      int last = 0;
      for (int r : counts.columns[e]) {
        if (r > 0) {
          EXPECT_EQ(r, ++last);
        }
      }
      EXPECT_EQ(last, static_cast<int>(seqs[e].size()));
    }
    // The alignment holds gaps, so both paths met gap positions in the block.
    bool gap = false;
    for (const auto& col : counts.columns)
      for (int r : col) gap |= r == 0;
    EXPECT_TRUE(gap);
  }
}

TEST(MultipleAlignment, NonIntegerScoresAreTakenEntryByEntry) {
  const std::vector<std::string> seqs = family(21, 5, 50);
  const Result r = align(seqs, 1, "blosum62_generalized.mat", false);
  EXPECT_FALSE(r.counts) << r.log;
  const Result d = align(seqs, 1, "blosum62_generalized.mat", true);
  EXPECT_EQ(r.columns, d.columns);
}

// Twelve distant relatives (70 % of the residues changed) at the default
// matrix and gap penalties (-10 -1).  When a residue scores the matrix's
// lowest value against a gap (the reader's rule for a matrix without a gap
// column, BLOSUM62's -4), every added entry puts its residues into new
// positions beside the gap-filled ones: the alignment grows to more than twice
// the entries' length.  The default matrix's gap column (-2) keeps it near
// the length of the entries.
TEST(MultipleAlignment, DivergentFamilyKeepsItsLength) {
  const std::vector<std::string> seqs = family(31, 12, 100, 70);
  size_t longest = 0;
  for (const std::string& s : seqs) longest = std::max(longest, s.size());
  const Result plain = align(seqs, 1, "blosum62.mat", false, -10.0f, -1.0f);
  const Result gapped = align(seqs, 1, "residue_scores.mat", false, -10.0f, -1.0f);
  EXPECT_GT(plain.naln, static_cast<int>(2 * longest)) << plain.log;
  EXPECT_LT(gapped.naln, static_cast<int>(longest * 3 / 2)) << gapped.log;
}

}  // namespace
