// Segment matching (code 103): the segments of block 1 of the current
// alignment, marked by the residues of its last entry, are slid along block 2
// in every placement that the loop, shift and growth limits allow; each
// placement is scored with a residue similarity matrix, those scoring at
// least a cut-off are written as alignments (PAP and PIR files), and the
// distribution of the scores goes to a file.  The alignment is read, never
// changed.
//
// Block 1 is entries 1..b1, block 2 entries b1+1..n-1, entry n the marker.
// Positions and starts are 1-based alignment positions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "alignment/alignment_slot.h"

namespace trv {

constexpr int MBLK = 15;          // segments
constexpr int SEGMENT_BINS = 1000;

struct SegmentMatchingOptions {
  int matrix_unit = 11, file_unit = 14, log_unit = 6;
  std::string matrix_file;        // residue similarity matrix
  std::string distribution_file;  // score distribution
  int block1 = 1;                 // entries of block 1
  std::vector<int> loops;         // m + 1 values
  std::vector<int> shifts;        // 2 per segment: lowest, highest
  std::vector<int> n_growth;      // 2 per segment
  std::vector<int> c_growth;      // 2 per segment
  float cutoff = 0.0f;            // placements scoring at least this are written
  int report_interval = 100;
  std::string root, file_id, extension, directory;  // names of the written alignments
};

// One growth variant of the segments and its placements.  Vectors are
// indexed by segment 0..m-1.
struct SegmentSet {
  int m = 0;
  int l2 = 0;                      // extent of block 2
  std::vector<int> start0, len0;   // marked segments
  std::vector<int> start, len;     // this variant: start'(k), length'(k)
  std::vector<int> lower, upper, gap;  // bounds of each start; smallest step from the previous start
  std::vector<double> table;       // S(j, k) at (j - 1) + l2 * k, j = 1..l2 - len(k) + 1
  double sum_high = 0.0, sum_low = 0.0;
};

// The score table of the variant (every segment at every start on block 2)
// from the pair means `pair_mean(q, p)` of block-2 position q and block-1
// position p; sets the sums of the highest and the lowest table values.
// `column_of[p]` is the column of position p in `pair_mean` (l2 values each).
void segment_set_score(SegmentSet& s, const std::vector<double>& pair_mean, const std::vector<int>& column_of);
// The score of the placement `starts`: one table look-up per segment.
double sum_matrix_path(const SegmentSet& s, std::span<const int> starts);
// `first`: the first placement; otherwise the next.  False when none is left.
bool place_segments(const SegmentSet& s, std::span<int> starts, bool first);
// True when every start lies within its bounds and inside the score table.
bool placement_in_table(const SegmentSet& s, std::span<const int> starts);

// Appends one position to `out` (entries 1..nout): block 1's position p1
// (0: gaps) and block 2's position p2 (0: gaps) of `caln`.  False, with
// nothing written, when the position would pass the rows of `out`.
bool cpalnblk(Array2<char>& out, int& len, const Array2<char>& caln, int b1, int nout, int p1, int p2, char gap);
// The alignment text of a placement over entries 1..n-1 (the marker left
// out) of an alignment of `naln` positions; false when it does not fit.
bool segments_to_alignment(const SegmentSet& s, std::span<const int> starts, const Array2<char>& caln, int naln,
                           int b1, int nout, Array2<char>& out, int& len);

// The command.  Returns 0, or 1 when it was refused before any file was
// written (messages 796, 363-365, 223).
int segment_matching(const AlignmentSlot& slot, const SegmentMatchingOptions& o);

}  // namespace trv
