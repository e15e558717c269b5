// The progressive multiple alignment: scoring a block position from its
// residue-type counts gives the same alignment as the mean of the pair scores
// taken entry by entry, a matrix of non-integer scores is scored entry by
// entry, a divergent family keeps its length under a matrix without a gap
// column, and a gap column below two gap extensions is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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
             float gap_intro = -900.0f, float gap_ext = -50.0f, bool local = false, float offset = 0.0f) {
  static aln_test::Slot sl;
  aln_test::fresh_alignment(600, 12);
  aln_test::set_codes(sl.codes, {});
  aln_test::put_texts(sl, seqs);
  trv::AlignmentSlot v = sl.view();
  trv::index_alignment(v, sl.nseq, alignment_data.naln);
  trv::SequenceAlignOptions o;
  o.matrix_file = matrix.find('/') == std::string::npos ? trv_test::lib_file(matrix) : matrix;
  o.gap_intro = gap_intro;
  o.gap_ext = gap_ext;
  o.local = local;
  o.matrix_offset = offset;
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

// Twelve distant relatives (70 % of the residues changed) at the default gap
// penalties (-10 -1).  A residue meets the GAP type wherever a block entry
// has a gap; when that scores worse than two gap extensions (BLOSUM62's
// lowest value, -4, which the reader gives a gap when the file has no gap
// column), every added entry sets its residues into new positions beside the
// gap-filled ones and the alignment grows to several times the entries'
// length.  BLOSUM62 without a gap column now gives the alignment of the
// default matrix (the same scores with a gap column of -2), and a tiny
// four-code matrix without a gap letter keeps its family's length too.
TEST(MultipleAlignment, MatrixWithoutGapColumnKeepsTheLength) {
  const std::string dir = trv_test::temp_dir("malign_gapless");
  // Identity 5, mismatches -1 to -6: the completed gap scores -6 and 5.
  const std::string tiny = dir + "/acde.mat";
  trv_test::write_file(tiny,
                       "#SIMILARITY\n# four codes, no gap letter\nACDE\n 5 -6 -1 -1\n-6  5 -1 -1\n"
                       "-1 -1  5 -2\n-1 -1 -2  5\n");
  const std::vector<std::string> seqs = family(31, 12, 100, 70);
  std::vector<std::string> small = family(41, 12, 60, 60);
  for (std::string& t : small)
    for (char& c : t) c = "ACDE"[static_cast<unsigned char>(c) % 4];
  struct Run {
    std::string name;
    const std::vector<std::string>* seqs;
    std::string matrix;
  };
  const Run runs[] = {{"BLOSUM62", &seqs, trv_test::lib_file("blosum62.mat")}, {"ACDE", &small, tiny}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    size_t longest = 0;
    for (const std::string& t : *run.seqs) longest = std::max(longest, t.size());
    const Result r = align(*run.seqs, 1, run.matrix, false, -10.0f, -1.0f);
    EXPECT_LT(r.naln, static_cast<int>(longest * 3 / 2)) << r.log;
    EXPECT_EQ(r.log.find("839"), std::string::npos) << r.log;
    for (size_t e = 0; e < run.seqs->size(); ++e) {
      int last = 0;
      for (int k : r.columns[e]) {
        if (k > 0) {
          EXPECT_EQ(k, ++last);
        }
      }
      EXPECT_EQ(last, static_cast<int>((*run.seqs)[e].size()));
    }
  }
  const Result plain = align(seqs, 1, trv_test::lib_file("blosum62.mat"), false, -10.0f, -1.0f);
  const Result gapped = align(seqs, 1, trv_test::lib_file("residue_scores.mat"), false, -10.0f, -1.0f);
  EXPECT_EQ(plain.naln, gapped.naln);
  EXPECT_EQ(plain.columns, gapped.columns);
}

// A gap column read from the file is used as it is.  Far below two gap
// extensions (-8) it sets the entries beside each other: the alignment grows
// to several times the longest entry and the command says so (message 839);
// at -2 the same family keeps its length and gives no message.
TEST(MultipleAlignment, GapColumnBelowTwoExtensionsIsReported) {
  const std::string dir = trv_test::temp_dir("malign_gap_column");
  // The shipped BLOSUM62 with a gap column added.
  std::ifstream in(trv_test::lib_file("blosum62.mat"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  auto write = [&](const std::string& name, int residue_gap) {
    std::ofstream out(dir + "/" + name);
    bool codes = false;
    size_t count = 0;
    for (const std::string& l : lines) {
      if (l.empty() || l[0] == '#') {
        out << l << "\n";
      } else if (!codes) {
        codes = true;
        count = l.size();
        out << l << "-\n";
      } else {
        out << l << " " << residue_gap << "\n";
      }
    }
    for (size_t k = 0; k < count; ++k) out << residue_gap << " ";
    out << "11\n";
    return dir + "/" + name;
  };
  const std::vector<std::string> seqs = family(1, 10, 60, 50);
  size_t longest = 0;
  for (const std::string& t : seqs) longest = std::max(longest, t.size());
  const Result low = align(seqs, 1, write("low.mat", -8), false, -10.0f, -1.0f);
  EXPECT_GT(low.naln, static_cast<int>(3 * longest)) << low.log;
  EXPECT_NE(low.log.find("839"), std::string::npos) << low.log;
  const Result fair = align(seqs, 1, write("fair.mat", -2), false, -10.0f, -1.0f);
  EXPECT_LT(fair.naln, static_cast<int>(longest * 3 / 2)) << fair.log;
  EXPECT_EQ(fair.log.find("839"), std::string::npos) << fair.log;
}

// Local alignment leaves each added entry's unmatched ends beside the
// block's, and a residue scores about the residue-gap score against a block
// position where most entries have a gap, so once some entries have ends of
// their own the local matches shrink and the alignment grows with each entry.
// That is the method; the command says so (838, not 839, whose remedy is the
// gap scores) and names the offset that keeps local matches whole.  With
// MATRIX_OFFSET 3 the same family keeps about its length and no message.
TEST(MultipleAlignment, LocalAlignmentThatScattersTheEntriesIsReported) {
  const std::vector<std::string> seqs = family(61, 12, 120, 55);
  size_t longest = 0;
  for (const std::string& t : seqs) longest = std::max(longest, t.size());
  const Result scattered = align(seqs, 1, "residue_scores.mat", false, -10.0f, -1.0f, true, 0.0f);
  EXPECT_GT(scattered.naln, static_cast<int>(3 * longest)) << scattered.log;
  EXPECT_NE(trv_test::message_pos(scattered.log, 838), std::string::npos) << scattered.log;
  EXPECT_EQ(trv_test::message_pos(scattered.log, 839), std::string::npos) << scattered.log;
  const Result whole = align(seqs, 1, "residue_scores.mat", false, -10.0f, -1.0f, true, 3.0f);
  EXPECT_LT(whole.naln, static_cast<int>(longest * 3 / 2)) << whole.log;
  EXPECT_EQ(trv_test::message_pos(whole.log, 838), std::string::npos) << whole.log;
}

// The distance matrix the project ships is minimised: with gap penalties
// that cost (positive) a family keeps its length and every entry's residues
// in order; with the default penalties, gains for a distance matrix, every
// gap is better than every pair, no residue is paired, and 844 says so.
TEST(MultipleAlignment, DistanceMatrixWithGainsForGapsIsReported) {
  const std::vector<std::string> seqs = family(71, 6, 60, 30);
  size_t longest = 0, total = 0;
  for (const std::string& t : seqs) {
    longest = std::max(longest, t.size());
    total += t.size();
  }
  const Result gains = align(seqs, 1, "rr_distance.mat", false, -10.0f, -1.0f);
  EXPECT_EQ(gains.naln, static_cast<int>(total)) << gains.log;
  EXPECT_NE(trv_test::message_pos(gains.log, 844), std::string::npos) << gains.log;
  const Result costs = align(seqs, 1, "rr_distance.mat", false, 2.0f, 0.5f);
  EXPECT_LT(costs.naln, static_cast<int>(longest * 5 / 4)) << costs.log;
  EXPECT_EQ(trv_test::message_pos(costs.log, 844), std::string::npos) << costs.log;
}

}  // namespace
