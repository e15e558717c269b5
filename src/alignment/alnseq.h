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
#include <string>
#include <string_view>
#include <vector>

#include "alignment/alignment_slot.h"
#include "shell/array.h"

namespace trv {

// The options of the pairwise alignment commands, as the actions gather them
// (and as `alnseq` reads them: the block is entries 1..block).
struct PairwiseOptions {
  std::string matrix_file;   // residue score matrix
  int band_width = 100;      // the diagonal band
  int overhang = 0;          // positions at either end where gaps cost nothing
  int max_gap = 99999;       // maximal gap length (position-dependent gaps only)
  bool local = false;
  float matrix_offset = 0.0f;
  int block = 1;             // last entry of block 1 (in and out)
  float gap_intro = -10.0f, gap_ext = -1.0f;
  std::string block_mode;    // "ALIGNMENT", "LAST", "PROFILE"
  bool read_scores = false, write_scores = false;
  std::string score_in, score_out;
  int n_subopt = 1;
  float subopt_offset = 0.0f;
  bool weights = false;
  float smoothing = 0.0f;
  std::string score_kind = "SIMILAR";
  std::string out_dir;       // directory of the suboptimal-alignment files
};

// Optional inputs of `alnseq`.
struct AlnseqExtras {
  // The diagonal gap penalty of `align_vargp`.
  float gap_diag = 0.0f;
  // Gap factors of block 1 for `align_vargp`: a square matrix of `gap_dim`
  // rows and columns for positions 0..gap_dim-1, first index fastest; its
  // rows and columns 0..m+1 are used (m the compacted block-1 length).
  std::span<const float> gap_matrix;
  int gap_dim = 0;
  // Scores added to the position scores: added[(p-1) + added_ld*(q-1)].
  std::span<const float> added;
  int added_ld = 0;
};

// Returns 0 when a new alignment was stored, 2 when one was computed in
// "ALIGNMENT" mode (and not stored), 1 when none was computed.  `list1`, `list2` receive the new alignment (entry p
// the block-1 and block-2 positions of position p+1, 0 for a gap), sized to
// its length.  `naln` becomes the new length when the alignment is stored.
// The alignment is that of slot `s`, entries 1..nseq; `deleted` is cleared
// when a new alignment is stored, `maxres` bounds its length.
int alnseq(int log_unit, int in_unit, int out_unit, const PairwiseOptions& o, AlignmentSlot& s, int nseq,
           int& deleted, int maxres, std::vector<int>& list1, std::vector<int>& list2, float& score,
           const AlnseqExtras& extras = AlnseqExtras());

// True when each of the entries 1..nseq of slot `s` holds at least one of the
// twenty amino acids (the "_fix_pos" marks aside).  An entry of nothing but
// hetero groups or unknown residues (a sequence written in lower case, an
// all-X sequence) scores as gaps against everything, so the commands that
// align entries by residue scores refuse it: message 837 under `routine` for
// each such entry, and 872 for an entry with no residue at all.  An entry with lower-case letters between
// its amino acids (a soft-masked stretch, which aligns as gaps) gets warning
// 871 with their count.
bool entries_hold_amino_acids(const AlignmentSlot& s, int nseq, std::string_view routine);

// The blocks of entries 1..nb1 and nb1+1..nseq of `ialn` (positions 1..naln),
// each without its gap-only positions: `blocks` gets rows 1..max(rows,
// naln) and columns 1..nseq (entries in their own numbering), m and n the two
// lengths.  `ialn` itself is not changed.
void compact_blocks(const Array2<int>& ialn, int naln, int nb1, int nseq, int rows, Array2<int>& blocks, int& m,
                    int& n);

struct ResidueScoreMatrix;

// Whether, for the matrix's kind (similarity: higher is better; distance:
// lower is better), the gap penalties make every gap better than every
// residue pair.  That is so when a gapped position (the better of a gap of
// one position and one more position of a gap) is a gain rather than a cost,
// and two of them, what leaving one residue of each block unpaired takes,
// are better than the best pair of the standard residue types plus the
// matrix offset: the alignment then pairs no residue.  A matrix of unknown
// kind gives false.
bool gaps_beat_every_pair(const ResidueScoreMatrix& m, float gap_intro, float gap_ext, float matrix_offset);

// Message 844 under `routine`, naming the matrix file, its kind, the
// penalties and the offset, when `gaps_beat_every_pair`.
void warn_gaps_beat_every_pair(std::string_view routine, std::string_view matrix_file, const ResidueScoreMatrix& m,
                               float gap_intro, float gap_ext, float matrix_offset);

}  // namespace trv
