// Pairwise alignment of two blocks of entries (see alnseq.h).
#include "alignment/alnseq.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <string>

#include "alignment/alignment_core.h"
#include "alignment/block_routines.h"
#include "alignment/dp_align.h"
#include "alignment/position_scores.h"
#include "data/allocators.h"
#include "data/alignment_groups.h"
#include "data/capacities.h"
#include "data/residue_types.h"
#include "libfiles/score_matrix.h"
#include "shell/alloc.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Routine name that this file's messages and array allocations report.
constexpr std::string_view R = "alnseq";

enum class BlockMode { Default, Alignment, Last, Profile };

// Keywords are tested in a fixed order and a later match overrides an earlier one, so the
// precedence is PROFILE over LAST over ALIGNMENT. For example, "ALIGNMENT PROFILE" gives Profile,
// and words with none of the three give Default.
BlockMode block_mode_of(std::string_view words) {
  BlockMode mode = BlockMode::Default;
  if (has_keyword(words, "ALIGNMENT")) mode = BlockMode::Alignment;
  if (has_keyword(words, "LAST")) mode = BlockMode::Last;
  if (has_keyword(words, "PROFILE")) mode = BlockMode::Profile;
  return mode;
}

// Column-major index of the 1-based cell (p, q), with m rows per column. For example, with m = 5,
// cell(2, 3, 5) = 1 + 5·2 = 11.
inline size_t cell(int p, int q, int m) {
  return static_cast<size_t>(p - 1) + static_cast<size_t>(m) * static_cast<size_t>(q - 1);
}

// Sequence weights of both blocks (entry e at e - 1), logged; all 1.0 when
// weighting is off.
std::vector<float> entry_weights(bool on, int log_unit, const Array2<int>& irestypn, const Array2<int>& blocks,
                                 int nb1, int nseq, int m, int n) {
  // One weight per entry: block 1 fills elements 0..nb1-1 and block 2 fills the rest, so each
  // block's weights are computed over that block's own compacted length (m or n).
  std::vector<float> w(static_cast<size_t>(nseq), 1.0f);
  if (!on) return w;
  std::span<float> all(w);
  sequence_weights(irestypn, blocks, 1, nb1, m, all.first(static_cast<size_t>(nb1)), 20);
  sequence_weights(irestypn, blocks, nb1 + 1, nseq, n, all.subspan(static_cast<size_t>(nb1)), 20);
  for (int e = 1; e <= nseq; ++e)
    fmt_write(log_unit, "(a,i6,a,g12.4)",
              {It(std::string_view("alnseq_sw___> Sequence weights ")), It(e), It(std::string_view(":")),
               It(w[static_cast<size_t>(e - 1)])});
  return w;
}

// Block-2 positions whose entries first..last hold the same residue types
// (a gap, or a type outside 1..gap, as the gap type) have the same
// position scores in the modes scored from a residue matrix.  `src` gets
// each position's class (0-based), `rep` a position of each class.
void column_classes(const Array2<int>& blocks, const Array2<int>& irestypn, int first, int last, int n,
                    std::vector<int>& src, std::vector<int>& rep) {
  // Entries with no residue at a position (r <= 0) count as the gap type, and `scored_type` folds
  // every type into the classes the scores distinguish.
  const int gap = residue_type_library.gap_type;
  std::map<std::vector<int>, int> seen;
  std::vector<int> key(static_cast<size_t>(last - first + 1));
  src.assign(static_cast<size_t>(n), 0);
  rep.clear();
  for (int q = 1; q <= n; ++q) {
    for (int e = first; e <= last; ++e) {
      const int r = blocks(q, e);
      const int t = r <= 0 ? gap : irestypn(r, e);
      key[static_cast<size_t>(e - first)] = scored_type(t, gap);
    }
    // Classes are numbered in order of first appearance. For example, positions 1..4 with keys A,
    // B, A, C give src = 0, 1, 0, 2 and rep = 1, 2, 4.
    const auto [it, added] = seen.emplace(key, static_cast<int>(rep.size()));
    if (added) rep.push_back(q);
    src[static_cast<size_t>(q - 1)] = it->second;
  }
}

}  // namespace

// Block 1 (entries 1..nb1) and block 2 (the rest) lose their gap-only positions separately, so m
// and n can differ. For example, with naln = 10 and three positions empty in block 1 only, m = 7
// and n = 10. The rows are at least max(rows, naln, 1), so no allocation is empty. Block 2 lands
// in columns nb1+1..nseq of `blocks`.
void compact_blocks(const Array2<int>& ialn, int naln, int nb1, int nseq, int rows, Array2<int>& blocks, int& m,
                    int& n) {
  const int nrow = std::max({rows, naln, 1});
  const int n2 = nseq - nb1;
  Array2<int> b1, b2;
  realloc2(b1, 1, nrow, 1, std::max(nb1, 1), 0, R, "block 1");
  realloc2(b2, 1, nrow, 1, std::max(n2, 1), 0, R, "block 2");
  for (int e = 1; e <= nb1; ++e)
    for (int p = 1; p <= naln; ++p) b1(p, e) = ialn(p, e);
  for (int e = 1; e <= n2; ++e)
    for (int p = 1; p <= naln; ++p) b2(p, e) = ialn(p, nb1 + e);
  m = naln;
  n = naln;
  remove_gap_columns(b1, nb1, m);
  remove_gap_columns(b2, n2, n);
  realloc2(blocks, 1, nrow, 1, std::max(nseq, 1), 0, R, "blocks");
  for (int e = 1; e <= nb1; ++e)
    for (int p = 1; p <= m; ++p) blocks(p, e) = b1(p, e);
  for (int e = 1; e <= n2; ++e)
    for (int p = 1; p <= n; ++p) blocks(p, nb1 + e) = b2(p, e);
}

// Every entry is checked, even after a failure, so each bad entry gets its own message. Entries
// coded "_fix_pos" are skipped. The residue count is clipped to the rows of irestypn.
bool entries_hold_amino_acids(const AlignmentSlot& s, int nseq, std::string_view routine) {
  bool ok = true;
  const int n = std::min(nseq, s.nresn.allocated ? s.nresn.ubound() : 0);
  for (int e = 1; e <= n; ++e) {
    const std::string_view code = strip(list_value(s.codes, e));
    if (code == "_fix_pos") continue;
    const int nres = std::min(s.nresn(e), s.irestypn.allocated ? s.irestypn.ubound(1) : 0);
    if (nres < 1) {
      // An entry with no residue (a blank sequence line) would align as gaps only.
      ok = false;
      wrtmsg(872, routine, Msg().S(1, code));
      continue;
    }
    bool amino = false;
    for (int r = 1; r <= nres && !amino; ++r) amino = is_amino_acid_type(s.irestypn(r, e));
    if (!amino) {
      ok = false;
      wrtmsg(837, routine, Msg().S(1, code));
      continue;
    }
    // Lower-case letters between amino acids (a soft-masked stretch) are
    // hetero groups or unknown residues, which score as gaps: the stretch
    // is aligned as gaps.
    const int letters = s.ccaln.allocated ? std::min(nres, s.ccaln.ubound(1)) : 0;
    int first = 0, last = 0;
    for (int r = 1; r <= nres; ++r)
      if (is_amino_acid_type(s.irestypn(r, e))) {
        if (first == 0) first = r;
        last = r;
      }
    // Only non-amino residues strictly between the first and last amino acids, and written in
    // lower case, are counted. Message 871 reports them but does not make the check fail.
    int hetero = 0;
    for (int r = first + 1; r < last && r <= letters; ++r)
      if (!is_amino_acid_type(s.irestypn(r, e)) && std::islower(static_cast<unsigned char>(s.ccaln(r, e)))) ++hetero;
    if (hetero > 0) wrtmsg(871, routine, Msg().S(1, code).I(1, hetero));
  }
  return ok;
}

// Returns 1 on any error, 2 in ALIGNMENT mode (the lists and score are set, the slot is left
// untouched), and 0 once the new alignment is stored in ialn, caln and invaln.
int alnseq(int log_unit, int in_unit, int out_unit, const PairwiseOptions& o, AlignmentSlot& s, int nseq,
           int& deleted, int maxres, std::vector<int>& list1, std::vector<int>& list2, float& score,
           const AlnseqExtras& extras) {
  const std::string_view matrix_file = o.matrix_file, block_mode = o.block_mode;
  const std::string_view in_file = o.score_in, out_file = o.score_out, score_kind = o.score_kind;
  const int nb1 = o.block, band_width = o.band_width, overhang = o.overhang, max_gap = o.max_gap;
  const int n_subopt = o.n_subopt;
  const float gap_intro = o.gap_intro, gap_ext = o.gap_ext, gap_diag = extras.gap_diag;
  const float matrix_offset = o.matrix_offset, subopt_offset = o.subopt_offset, smoothing = o.smoothing;
  const bool local = o.local, read_scores = o.read_scores, write_scores = o.write_scores, weights = o.weights;
  int& naln = s.naln;
  Array2<int>& ialn = s.ialn;
  const Array2<int>& irestypn = s.irestypn;
  const Array2<char>& ccaln = s.ccaln;
  Array2<int>& invaln = s.invaln;
  Array2<char>& caln = s.caln;
  list1.clear();
  list2.clear();
  // An overhang as wide as the band only draws a message; the run goes on.
  if (overhang >= band_width) wrtmsg(248, R, Msg().I(1, band_width).I(2, overhang));
  // Each block needs at least one entry.
  if (nb1 < 1 || nb1 >= nseq) {
    wrtmsg(250, R, Msg().S(1, "alignment block outside 1..entries-1"));
    recover(1);
    return 1;
  }

  if (!entries_hold_amino_acids(s, nseq, R)) return 1;

  ResidueScoreMatrix mat;
  // Errors from reading the matrix are detected by a rise in the error status, not by a return
  // value.
  const int status0 = current_error_status();
  rdrrwght(in_unit, matrix_file, mat);
  if (current_error_status() > status0) return 1;
  // The matrix kind becomes the scaling factor. A score file read below replaces it by the kind
  // named in `score_kind`.
  float factor = mat.kind;
  const int dim = mat.score.allocated ? mat.score.ubound(1) : 0;

  // Both blocks without their gap-only positions; ialn stays as it is until
  // a new alignment is stored.
  Array2<int> blocks;
  int m = 0, n = 0;
  // 2·naln+2 rows leave room for an alignment as long as m+n, the most that both blocks together
  // can fill.
  compact_blocks(ialn, naln, nb1, nseq, 2 * naln + 2, blocks, m, n);

  const BlockMode mode = block_mode_of(block_mode);
  std::vector<float> S;
  std::vector<int> src, rep;  // distinct score columns (empty: the whole matrix)
  if (read_scores) {
    wrtmsg(655, "compare_routines");
    const std::string_view kind = trim(score_kind);
    if (kind == "SIMILAR") {
      factor = SIMILARITY_MATRIX;
    } else if (kind == "DISTANCE") {
      factor = DISTANCE_MATRIX;
    } else {
      wrtmsg(940, R, Msg().S(1, "the score file kind").S(2, std::string(kind)));
      return 1;
    }
    if (read_position_scores(in_unit, in_file, S, m, n) != 0) return 1;
    // Added scores are stored with their own leading dimension, `added_ld`, which can exceed m.
    if (!extras.added.empty())
      for (int q = 1; q <= n; ++q)
        for (int p = 1; p <= m; ++p) S[cell(p, q, m)] += extras.added[cell(p, q, extras.added_ld)];
  } else if (mode != BlockMode::Profile && !write_scores && extras.added.empty() && extras.gap_matrix.empty() &&
             !(mode == BlockMode::Alignment && nseq != 2 * nb1)) {
    // Scored from the residue matrix: one column of scores for each distinct
    // set of residue types of block 2, the same values the whole matrix
    // holds, without its time and memory.
    column_classes(blocks, irestypn, mode == BlockMode::Last ? nseq : nb1 + 1, nseq, n, src, rep);
    // Compression is dropped when more than half the columns are distinct. For example, n = 10
    // with 6 classes gives 12 > 10, so the whole matrix is filled.
    if (2 * rep.size() > static_cast<size_t>(n)) src.clear();
  }
  if (!read_scores) {
    // With compression on, column k of S holds the scores of representative position rep[k-1], and
    // `align_lingp_columns` maps every position back through src.
    const int ncol = src.empty() ? n : static_cast<int>(rep.size());
    auto q_of = [&](int k) { return src.empty() ? k : rep[static_cast<size_t>(k - 1)]; };
    S.resize(static_cast<size_t>(m) * static_cast<size_t>(ncol));
    switch (mode) {
      case BlockMode::Default: {
        const std::vector<float> w = entry_weights(weights, log_unit, irestypn, blocks, nb1, nseq, m, n);
        for (int k = 1; k <= ncol; ++k)
          for (int p = 1; p <= m; ++p)
            S[cell(p, k, m)] = distseq2(blocks, 1, nb1, nb1 + 1, nseq, p, q_of(k), irestypn, mat.score, dim, w);
        break;
      }
      case BlockMode::Alignment:
        // ALIGNMENT mode compares the blocks entry for entry, so they must be the same size.
        if (nseq != 2 * nb1) {
          wrtmsg(235, R, Msg().I(1, nb1).I(2, nseq - nb1));
          return 1;
        }
        for (int k = 1; k <= ncol; ++k)
          for (int p = 1; p <= m; ++p)
            S[cell(p, k, m)] = distseq3(blocks, 1, nb1, nb1 + 1, nseq, p, q_of(k), irestypn, mat.score, dim);
        break;
      case BlockMode::Last:
        for (int k = 1; k <= ncol; ++k)
          for (int p = 1; p <= m; ++p)
            S[cell(p, k, m)] = distseq4(blocks, nb1, nseq, p, q_of(k), irestypn, mat.score, dim);
        break;
      case BlockMode::Profile: {
        // Profile mode always fills all n columns, since compression never applies to it. Each
        // score is the correlation between the 20-element profile rows of p and q.
        const std::vector<float> w = entry_weights(weights, log_unit, irestypn, blocks, nb1, nseq, m, n);
        Array2<float> prof1, prof2;
        realloc2(prof1, 1, std::max(m, 1), 1, 20, 0, R, "profile 1");
        realloc2(prof2, 1, std::max(n, 1), 1, 20, 0, R, "profile 2");
        const std::span<const float> ws(w);
        seq_profile(irestypn, blocks, 1, nb1, m, ws.first(static_cast<size_t>(nb1)), smoothing, prof1, true);
        seq_profile(irestypn, blocks, nb1 + 1, nseq, n, ws.subspan(static_cast<size_t>(nb1)), smoothing, prof2,
                    true);
        std::vector<float> x(20), y(20);
        for (int q = 1; q <= n; ++q) {
          for (int k = 1; k <= 20; ++k) y[static_cast<size_t>(k - 1)] = prof2(q, k);
          for (int p = 1; p <= m; ++p) {
            for (int k = 1; k <= 20; ++k) x[static_cast<size_t>(k - 1)] = prof1(p, k);
            S[cell(p, q, m)] = vector_correlation2(x, y);
          }
        }
        break;
      }
    }
    // Added scores affect only DEFAULT and PROFILE modes when scores are computed. Scores read
    // from a file already had them added above.
    if (mode != BlockMode::Alignment && mode != BlockMode::Last && !extras.added.empty())
      for (int q = 1; q <= n; ++q)
        for (int p = 1; p <= m; ++p) S[cell(p, q, m)] += extras.added[cell(p, q, extras.added_ld)];
  }

  // Writing scores disables compression, so the file always receives the full m×n matrix.
  if (write_scores) write_position_scores(out_unit, out_file, S, m, n);
  // Scores from the residue matrix, aligned with linear gap costs: penalties
  // of the wrong sign for the matrix's kind leave every residue unpaired.
  if (!read_scores && mode != BlockMode::Profile && extras.gap_matrix.empty())
    warn_gaps_beat_every_pair(R, matrix_file, mat, gap_intro, gap_ext, matrix_offset);

  // The alignment; the lists have room for every position of both blocks.
  const int status1 = current_error_status();
  // A length that stays negative means the aligner produced no alignment.
  int length = -1;
  // Room for m+n positions plus one spare.
  const int capacity = m + n + 1;
  // A copy, so the aligner can change the overhang without touching the options.
  int oh = overhang;
  DpSettings dp;
  dp.gap_intro = gap_intro;
  dp.gap_ext = gap_ext;
  dp.gap_diag = gap_diag;
  dp.capacity = capacity;
  dp.band_width = band_width;
  dp.factor = factor;
  dp.local = local;
  dp.matrix_offset = matrix_offset;
  dp.max_gap = max_gap;
  dp.n_subopt = n_subopt;
  dp.subopt_offset = subopt_offset;
  dp.traceback = true;
  dp.out_dir = o.out_dir;
  if (extras.gap_matrix.empty()) {
    align_lingp_columns(S, src, m, n, dp, oh, score, list1, list2, length);
  } else {
    // The gap factor matrix must be at least (m+2)×(m+2). Its top-left d×d corner is copied into a
    // dense matrix with leading dimension d.
    if (extras.gap_dim < m + 2 || extras.gap_matrix.size() < static_cast<size_t>(extras.gap_dim) * extras.gap_dim) {
      wrtmsg(250, R, Msg().S(1, "gap factor matrix smaller than the block"));
      recover(1);
      return 1;
    }
    const int d = m + 2;
    std::vector<float> B(static_cast<size_t>(d) * static_cast<size_t>(d));
    for (int i = 0; i < d; ++i)
      for (int k = 0; k < d; ++k)
        B[static_cast<size_t>(k) + static_cast<size_t>(d) * static_cast<size_t>(i)] =
            extras.gap_matrix[static_cast<size_t>(k) + static_cast<size_t>(extras.gap_dim) * static_cast<size_t>(i)];
    align_vargp(S, m, n, B, dp, oh, score, list1, list2, length);
  }
  // Any error status of 1 or more, even one raised before this call, discards the result.
  if (length < 0 || current_error_status() > status1 || current_error_status() >= 1) {
    list1.clear();
    list2.clear();
    return 1;
  }
  list1.resize(static_cast<size_t>(length));
  list2.resize(static_cast<size_t>(length));
  // ALIGNMENT mode only reports the pairing and score; ialn keeps the old alignment.
  if (mode == BlockMode::Alignment) return 2;

  // Store: both blocks follow the new alignment.
  if (length > maxres || length > ialn.ubound(1)) {
    if (&ialn != &alignment_data.ialn) {
      wrtmsg(252, R, Msg().I(1, ialn.ubound(1)));
      recover(1);
      return 1;
    }
    cap::MAXRES = length;
    amaxres(0);
  }
  const int nrow = blocks.ubound(1);
  if (length > nrow) realloc2(blocks, 1, length, 1, blocks.ubound(2), 1, R, "blocks");
  // Block 2 is copied out first because `disperse` rewrites `blocks` in place for block 1, and
  // both blocks need `length` rows.
  Array2<int> b2;
  const int n2 = nseq - nb1;
  realloc2(b2, 1, std::max(length, nrow), 1, std::max(n2, 1), 0, R, "block 2");
  for (int e = 1; e <= n2; ++e)
    for (int p = 1; p <= n; ++p) b2(p, e) = blocks(p, nb1 + e);
  // m and n are the compacted lengths that `disperse` spreads along list1 and list2.
  int len1 = m, len2 = n;
  disperse(list1, blocks, length, nb1, len1);
  disperse(list2, b2, length, n2, len2);
  const int old_naln = naln;
  for (int e = 1; e <= nseq; ++e) {
    for (int p = 1; p <= length; ++p) ialn(p, e) = e <= nb1 ? blocks(p, e) : b2(p, e - nb1);
    // Rows past the new length, up to the old naln, are zeroed so that a shorter alignment leaves
    // no stale residue indices.
    for (int p = length + 1; p <= old_naln && p <= ialn.ubound(1); ++p) ialn(p, e) = 0;
  }
  naln = length;
  // caln and invaln are rebuilt from the new ialn, and the alignment is marked as no longer
  // deleted.
  alignment_text_from_index(ialn, nseq, naln, ccaln, invaln, caln);
  deleted = 0;
  return 0;
}

// f makes "better" uniform: a distance matrix (kind > 0) prefers lower values and a similarity
// matrix prefers higher ones. The result is true when leaving two residues unpaired costs less
// than the best pair among types 1..gap-1 plus the offset. For example, with similarity f = -1,
// best = 11, gap_intro = 3 and gap_ext = 5, position = max(8, 5) = 8; then -8 < 0 and -16 < -11,
// so the result is true.
bool gaps_beat_every_pair(const ResidueScoreMatrix& m, float gap_intro, float gap_ext, float matrix_offset) {
  // A matrix of kind 0, or one with no scores, never triggers the warning.
  if (m.kind == 0.0f || !m.score.allocated) return false;
  const double f = m.kind > 0.0f ? 1.0 : -1.0;  // x is better than y when f x < f y
  const int last = std::min({residue_type_library.gap_type - 1, m.score.ubound(1), m.score.ubound(2)});
  if (last < 1) return false;
  double best = m.score(1, 1);
  for (int a = 1; a <= last; ++a)
    for (int b = 1; b <= last; ++b) {
      const double v = m.score(a, b);
      if (f * v < f * best) best = v;
    }
  best += matrix_offset;
  const double one = static_cast<double>(gap_intro) + gap_ext, more = gap_ext;
  const double position = f * one < f * more ? one : more;
  return f * position < 0.0 && f * 2.0 * position < f * best;
}

void warn_gaps_beat_every_pair(std::string_view routine, std::string_view matrix_file, const ResidueScoreMatrix& m,
                               float gap_intro, float gap_ext, float matrix_offset) {
  if (!gaps_beat_every_pair(m, gap_intro, gap_ext, matrix_offset)) return;
  // A positive kind is reported as a distance matrix, where lower scores are better.
  const bool distance = m.kind > 0.0f;
  wrtmsg(844, routine,
         Msg()
             .S(1, std::string(trim(matrix_file)))
             .S(2, distance ? "distance" : "similarity")
             .S(3, distance ? "lower" : "higher")
             .R(1, gap_intro)
             .R(2, gap_ext)
             .R(3, matrix_offset));
}

}  // namespace trv
