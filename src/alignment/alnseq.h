// Pairwise alignment of two blocks of entries of an alignment.
//
// Entries 1..nb1 form block 1, entries nb1+1..nseq block 2; each block keeps
// the alignment of its own entries.  `alnseq` compacts each block (drops its
// gap-only positions), scores every position of block 1 against every
// position of block 2 (from a residue score matrix by the block mode, or from
// a position score file), aligns the two blocks by dynamic programming
// (`align_lingp`, or `align_vargp` when block-1 position-pair gap factors are
// given) and then spreads both blocks along the new alignment.
//
// Block modes (option words of `block_mode`, tested in this order, the last
// one present deciding): none, the weighted mean score over all entry pairs;
// "ALIGNMENT", entry k of block 1 against entry nb1+k (needs nseq = 2 nb1);
// "LAST", entry nb1 against entry nseq; "PROFILE", the squared cosine of the
// two blocks' smoothed residue profiles.
//
// The alignment in memory changes only when a new alignment is stored: not in
// "ALIGNMENT" mode (the lists, length and score are returned for the caller),
// not after an error, not when no alignment was computed.  Then ialn, the
// text, the length and the deleted flag stay exactly as they were.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "shell/array.h"

namespace trv {

// Optional inputs of `alnseq`.
struct AlnseqExtras {
  // Gap factors of block 1 for `align_vargp`: a square matrix of `gap_dim`
  // rows and columns for positions 0..gap_dim-1, first index fastest; its
  // rows and columns 0..m+1 are used (m the compacted block-1 length).
  std::span<const float> gap_matrix;
  int gap_dim = 0;
  // Scores added to the position scores: added[(p-1) + added_ld*(q-1)].
  std::span<const float> added;
  int added_ld = 0;
  // Directory of the suboptimal-alignment files (blank: the current one).
  std::string_view out_dir;
};

// Returns 0 when a new alignment was stored, 2 when one was computed in
// "ALIGNMENT" mode (and not stored), 1 when none was computed.  `list1`, `list2` receive the new alignment (entry p
// the block-1 and block-2 positions of position p+1, 0 for a gap), sized to
// its length.  `naln` becomes the new length when the alignment is stored.
int alnseq(int log_unit, int in_unit, int out_unit, std::string_view matrix_file, int nb1, float gap_intro,
           float gap_ext, float gap_diag, int band_width, int overhang, bool local, float matrix_offset,
           std::string_view block_mode, std::vector<int>& list1, std::vector<int>& list2, float& score, int max_gap,
           int& naln, Array2<int>& ialn, int nseq, const Array2<int>& irestypn, const Array2<char>& ccaln,
           Array2<int>& invaln, Array2<char>& caln, int& deleted, int maxres, int maxseq, bool read_scores,
           bool write_scores, std::string_view in_file, std::string_view out_file, int n_subopt,
           float subopt_offset, bool weights, float smoothing, std::string_view score_kind,
           const AlnseqExtras& extras = AlnseqExtras());

// The blocks of entries 1..nb1 and nb1+1..nseq of `ialn` (positions 1..naln),
// each without its gap-only positions: `blocks` gets rows 1..max(rows,
// naln) and columns 1..nseq (entries in their own numbering), m and n the two
// lengths.  `ialn` itself is not changed.
void compact_blocks(const Array2<int>& ialn, int naln, int nb1, int nseq, int rows, Array2<int>& blocks, int& m,
                    int& n);

}  // namespace trv
