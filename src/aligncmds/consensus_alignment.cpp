// The consensus alignment command (see consensus_alignment.h).
#include "aligncmds/consensus_alignment.h"

#include <algorithm>
#include <vector>

#include "alignment/alignment_core.h"
#include "alignment/alnseq.h"
#include "alignment/block_routines.h"
#include "alignment/dp_align.h"
#include "data/alignment_groups.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "libfiles/score_matrix.h"
#include "shell/alloc.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Each of the two matrices is run with each of these four introduction and four extension
// penalties, 2 x 4 x 4 = 32 alignments, the count held in RUNS.
constexpr std::string_view R = "consensus_alignment";
constexpr float GAP_INTRO[4] = {-600.0f, -400.0f, -200.0f, 0.0f};
constexpr float GAP_EXT[4] = {-600.0f, -400.0f, -200.0f, -50.0f};
constexpr int RUNS = 32;

}  // namespace

int consensus_alignment(int log_unit, int in_unit, int out_unit, AlignmentSlot& s, int& deleted,
                        Array<float>& alnacc, int maxres, int /*maxseq*/, const ConsensusOptions& o) {
  const int nseq = s.nseq, b = o.block;
  // Both blocks must hold at least one entry: block 1 is entries 1..b and block 2 is entries
  // b+1..nseq.
  if (b < 1 || b >= nseq) {
    wrtmsg(250, R, Msg().S(1, "alignment block outside 1..entries-1"));
    recover(1);
    return 1;
  }
  // Checked once here rather than in each of the runs below.
  if (!entries_hold_amino_acids(s, nseq, R)) return 1;
  // The matrix names with the library directory of this run.
  std::string names[2] = {std::string(CONSENSUS_MATRIX_1), std::string(CONSENSUS_MATRIX_2)};
  for (std::string& name : names) substitute_or_remove(name, "$(LIB)", trim(o.lib_dir));

  // The compacted blocks fix the size of the frequency table.
  Array2<int> blocks;
  int m = 0, n = 0;
  compact_blocks(s.ialn, s.naln, b, nseq, 2 * s.naln + 2, blocks, m, n);
  std::vector<float> freq(static_cast<size_t>(m) * static_cast<size_t>(n), 0.0f);
  // Column-major index into freq, with u a block-1 position and v a block-2 position, both
  // 1-based: with m = 5, at(2, 3) = 1 + 5 x 2 = 11.
  auto at = [m](int u, int v) { return static_cast<size_t>(u - 1) + static_cast<size_t>(m) * static_cast<size_t>(v - 1); };

  // Entry against entry ("ALIGNMENT"): the runs compute alignments and store
  // none, so the slot's alignment, length and deleted flag stay as they are.
  PairwiseOptions run;
  run.block = b;
  run.band_width = 99999;
  run.overhang = 0;
  run.local = false;
  run.matrix_offset = 0.0f;
  run.block_mode = "ALIGNMENT";
  run.max_gap = o.max_gap;
  run.read_scores = o.read_scores;
  run.write_scores = o.write_scores;
  run.score_in = o.score_in;
  run.score_out = o.score_out;
  run.n_subopt = 1;
  run.subopt_offset = 0.0f;
  run.weights = o.weights;
  run.smoothing = o.smoothing;
  run.score_kind = o.score_kind;
  std::vector<int> list1, list2;
  for (const std::string& name : names)
    for (float gi : GAP_INTRO)
      for (float ge : GAP_EXT) {
        float score = 0.0f;
        run.matrix_file = name;
        run.gap_intro = gi;
        run.gap_ext = ge;
        // A failed run is skipped but still counts in the 1/32 scale below, so a pair aligned in
        // every successful run can end below 1. Only pairs with both positions inside the blocks
        // are counted, and gaps (0) are left out.
        if (alnseq(log_unit, in_unit, out_unit, run, s, nseq, deleted, maxres, list1, list2, score) == 1) continue;
        for (size_t t = 0; t < list1.size(); ++t) {
          const int u = list1[t], v = list2[t];
          if (u > 0 && v > 0 && u <= m && v <= n) freq[at(u, v)] += 1.0f;
        }
      }
  const float scale = 1.0f / static_cast<float>(RUNS);
  for (float& f : freq) f *= scale;

  // The position matrix holds the compacted blocks from here on.
  const int old_naln = s.naln;
  // The blocks replace ialn before the final alignment is computed, so when that alignment fails
  // the slot keeps the compacted blocks. Rows past max(m, n) up to the old length are cleared.
  for (int e = 1; e <= nseq; ++e) {
    for (int p = 1; p <= std::max(m, n); ++p) s.ialn(p, e) = blocks(p, e);
    for (int p = std::max(m, n) + 1; p <= old_naln; ++p) s.ialn(p, e) = 0;
  }
  s.naln = std::max(m, n);

  float score = 0.0f;
  int length = -1, overhang = 0;
  // Errors raised inside align_lingp are detected by comparing the error status with its value
  // before the call.
  const int status0 = current_error_status();
  const DpSettings dp = dp_settings(o.gap_intro, o.gap_ext, m + n + 1, 99999, SIMILARITY_MATRIX, false, 0.0f);
  align_lingp(freq, m, n, dp, overhang, score, list1, list2, length);
  if (length < 0 || current_error_status() > status0 || current_error_status() >= 1) return 1;

  if (length > s.ialn.ubound(1)) {
    cap::MAXRES = length;
    amaxres(0);
  }
  // alnacc is reallocated only when it is missing or too short, and entries past length are not
  // written here.
  if (!alnacc.allocated || alnacc.ubound() < length) realloc1(alnacc, 1, length, 1, R, "alnacc");
  for (int t = 1; t <= length; ++t) {
    const int u = list1[static_cast<size_t>(t - 1)], v = list2[static_cast<size_t>(t - 1)];
    alnacc(t) = (u > 0 && v > 0) ? freq[at(u, v)] : 0.0f;
  }
  // Both blocks follow the consensus alignment.
  const int rows = std::max(length, blocks.ubound(1));
  if (rows > blocks.ubound(1)) realloc2(blocks, 1, rows, 1, blocks.ubound(2), 1, R, "blocks");
  Array2<int> b2;
  // Block 2 is copied into b2, so entries b+1..nseq become 1..nseq-b. Each block is then dispersed
  // along its own side of the pair list: list1 for block 1 and list2 for block 2.
  realloc2(b2, 1, rows, 1, std::max(nseq - b, 1), 0, R, "block 2");
  for (int e = 1; e <= nseq - b; ++e)
    for (int p = 1; p <= n; ++p) b2(p, e) = blocks(p, b + e);
  int len1 = m, len2 = n;
  disperse(std::span<const int>(list1.data(), static_cast<size_t>(length)), blocks, length, b, len1);
  disperse(std::span<const int>(list2.data(), static_cast<size_t>(length)), b2, length, nseq - b, len2);
  for (int e = 1; e <= nseq; ++e)
    for (int p = 1; p <= length; ++p) s.ialn(p, e) = e <= b ? blocks(p, e) : b2(p, e - b);
  s.naln = length;
  // The text arrays and the inverse index are rebuilt from the new ialn so they agree with it.
  // deleted is cleared because the slot holds an alignment again.
  alignment_text_from_index(s.ialn, nseq, s.naln, s.ccaln, s.invaln, s.caln);
  deleted = 0;
  return 0;
}

}  // namespace trv
