#include "aligncmds/multiple_alignment.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "alignment/alignment_core.h"
#include "alignment/alnseq.h"
#include "alignment/block_routines.h"
#include "alignment/dp_align.h"
#include "data/alignment_groups.h"
#include "data/allocators.h"
#include "data/residue_types.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace malign_detail {
bool last_used_counts = false;
bool force_direct = false;
}  // namespace malign_detail

namespace {

constexpr int LOG = 6;

int gap_type_checked(int ntypes) {
  const int g = residue_type_library.gap_type;
  if (ntypes < g) {
    unit_write_record(LOG, "distseq_E> internal. nrtyp2 < 21");
    stop_error();
  }
  return g;
}

// True when every score of types 1..g is a whole number and every sum of
// `terms` of them is exact in single precision, so that the order of the
// additions cannot change a sum.
bool integer_scores(const ResidueScoreMatrix& m, int g, int terms) {
  float largest = 0.0f;
  for (int a = 1; a <= g; ++a)
    for (int b = 1; b <= g; ++b) {
      const float v = m.score(a, b);
      if (v != std::trunc(v)) return false;
      largest = std::max(largest, std::fabs(v));
    }
  return static_cast<double>(largest) * terms < 16777216.0;
}

// A residue meets the GAP type wherever a block entry has a gap, so at a block
// position where most entries have one the mean score tends to the residue-gap
// score.  A matrix file without a gap column has that score filled in by the
// reader as the matrix's worst pair score (BLOSUM62: -4).  When it is worse
// than two gap extensions, which is what putting the residue into a position
// of its own and leaving the block position open costs, an added entry puts
// its residues beside the gap-filled positions instead of into them, each
// entry makes more such positions, and the alignment grows towards the sum of
// the entries' lengths.  So a filled-in residue-gap score is raised to
// 2 x extension - MATRIX_OFFSET when that lies between the worst and the best
// pair score (at the default penalties -2: the gap column of the default
// matrix).  A gap column read from the file is used as it is.
void bound_completed_gap_scores(ResidueScoreMatrix& m, int g, float gap_ext, float offset) {
  if (!m.gap_completed) return;
  const bool distance = m.kind > 0.0f;
  const auto better = [&](float a, float b) { return distance ? a < b : a > b; };
  const float worst = m.score(1, g), best = m.score(g, g);
  const float bound = 2.0f * gap_ext - offset;
  if (!better(bound, worst) || better(bound, best)) return;
  for (int t = 1; t <= m.score.ubound(1); ++t) {
    if (t == g) continue;
    m.score(t, g) = bound;
    m.score(g, t) = bound;
  }
}

// New positions an added entry opened while it left block positions open: the
// smaller of its residues set opposite a gap and the block positions set
// opposite a gap.  An entry longer than the block opens positions beside a
// block it fills, which this does not count; an entry with an insertion of
// its own counts the insertion.  With free ends (`free_ends`: an overhang)
// the stretches before the first and after the last pair are left out.  A
// local alignment counts them: its unmatched ends are set beside each other,
// never into each other, which is where such an alignment grows.
int beside_open_positions(const std::vector<int>& list1, const std::vector<int>& list2, int length, bool free_ends) {
  int first = 0, last = length - 1;
  const auto pair = [&](int p) { return list1[static_cast<size_t>(p)] > 0 && list2[static_cast<size_t>(p)] > 0; };
  if (free_ends) {
    while (first < length && !pair(first)) ++first;
    while (last >= first && !pair(last)) --last;
  }
  int open_block = 0, open_entry = 0;
  for (int p = first; p <= last; ++p) {
    const bool in_block = list1[static_cast<size_t>(p)] > 0, in_entry = list2[static_cast<size_t>(p)] > 0;
    if (in_block && !in_entry) ++open_block;
    if (in_entry && !in_block) ++open_entry;
  }
  return std::min(open_block, open_entry);
}

}  // namespace

float distseq(const Array2<int>& ialn, int i, int k, int j, const Array2<int>& irestypn, const ResidueScoreMatrix& m,
              int ntypes) {
  const int g = gap_type_checked(ntypes);
  const int t = scored_type(irestypn(k, i), g);
  float sum = 0.0f;
  for (int l = 1; l <= i - 1; ++l) {
    const int r = ialn(j, l);
    const int u = r >= 1 ? scored_type(irestypn(r, l), g) : g;
    sum += m.score(t, u);
  }
  return sum * (1.0f / static_cast<float>(i - 1));
}

void malign(AlignmentSlot& s, int& header_reset, int& align_block, const SequenceAlignOptions& o) {
  constexpr std::string_view R = "malign";
  AlignmentData& A = alignment_data;
  if (o.overhang >= o.band_width) wrtmsg(316, R, Msg().I(1, o.band_width).I(2, o.overhang));
  ResidueScoreMatrix matrix;
  // Read with room for every residue type (a file may list B, Z or X); the
  // scores used are those of types 1..ntypes.
  rdrrwght(o.unit, o.matrix_file, matrix, std::max(o.ntypes, MRESTYP));
  if (recover(0)) return;
  const int g = gap_type_checked(o.ntypes);
  warn_gaps_beat_every_pair(R, o.matrix_file, matrix, o.gap_intro, o.gap_ext, o.matrix_offset);
  bound_completed_gap_scores(matrix, g, o.gap_ext, o.matrix_offset);

  const int n = s.nseq;
  // The alignment as it was, restored when adding an entry fails.  The
  // position capacity grows as entries are added (positions beyond the old
  // capacity are restored as gaps).
  const int maxres = A.ialn.ubound(1);
  const int naln_before = s.naln;
  std::vector<int> before(static_cast<size_t>(maxres) * static_cast<size_t>(std::max(n, 0)));
  for (int e = 1; e <= n; ++e) std::copy(A.ialn.column(e), A.ialn.column(e) + maxres, before.begin() + (e - 1) * maxres);
  const auto restore = [&] {
    for (int e = 1; e <= n; ++e) {
      std::copy(before.begin() + (e - 1) * maxres, before.begin() + e * maxres, A.ialn.column(e));
      std::fill(A.ialn.column(e) + maxres, A.ialn.column(e) + A.ialn.ubound(1), 0);
    }
    s.naln = naln_before;
  };

  remove_gap_columns(A.ialn, n, s.naln);
  const int b = std::max(1, std::min(align_block, n));
  align_block = b;

  const bool counts_path = !malign_detail::force_direct && integer_scores(matrix, g, std::max(n, 1));
  malign_detail::last_used_counts = counts_path;
  std::vector<float> S, profile;
  std::vector<int> counts, list1, list2;
  std::vector<int> types;
  long long beside = 0;
  for (int i = b + 1; i <= n; ++i) {
    remove_gap_columns(A.ialn, i - 1, s.naln);
    const int L = s.naln, nres = A.nresn(i);
    S.assign(static_cast<size_t>(L) * static_cast<size_t>(std::max(nres, 0)), 0.0f);
    types.resize(static_cast<size_t>(std::max(nres, 0)));
    for (int k = 1; k <= nres; ++k) types[static_cast<size_t>(k - 1)] = scored_type(A.irestypn(k, i), g);
    const float inv = 1.0f / static_cast<float>(i - 1);
    if (counts_path) {
      // Residue-type counts of the block at each position, then the summed
      // score of every type against the position, then one look-up per cell.
      counts.assign(static_cast<size_t>(L) * static_cast<size_t>(g), 0);
      for (int l = 1; l <= i - 1; ++l) {
        const int* col = A.ialn.column(l);
        const int* typ = A.irestypn.column(l);
        for (int j = 0; j < L; ++j) {
          const int r = col[j];
          const int u = r >= 1 ? scored_type(typ[r - 1], g) : g;
          ++counts[static_cast<size_t>(j) * static_cast<size_t>(g) + static_cast<size_t>(u - 1)];
        }
      }
      profile.assign(static_cast<size_t>(L) * static_cast<size_t>(g), 0.0f);
      for (int j = 0; j < L; ++j) {
        const int* c = counts.data() + static_cast<size_t>(j) * static_cast<size_t>(g);
        float* p = profile.data() + static_cast<size_t>(j) * static_cast<size_t>(g);
        for (int u = 1; u <= g; ++u) {
          if (c[u - 1] == 0) continue;
          const float w = static_cast<float>(c[u - 1]);
          for (int t = 1; t <= g; ++t) p[t - 1] += w * matrix.score(t, u);
        }
      }
      for (int k = 0; k < nres; ++k) {
        const int t = types[static_cast<size_t>(k)];
        float* col = S.data() + static_cast<size_t>(L) * static_cast<size_t>(k);
        for (int j = 0; j < L; ++j) col[j] = profile[static_cast<size_t>(j) * static_cast<size_t>(g) + static_cast<size_t>(t - 1)] * inv;
      }
    } else {
      for (int k = 1; k <= nres; ++k)
        for (int j = 1; j <= L; ++j)
          S[static_cast<size_t>(j - 1) + static_cast<size_t>(L) * static_cast<size_t>(k - 1)] =
              distseq(A.ialn, i, k, j, A.irestypn, matrix, o.ntypes);
    }

    float score = 0.0f;
    int overhang = o.overhang, length = 0;
    // The lists have room for every position of the block and the entry; the
    // alignment arrays grow when the new alignment is longer than they are.
    const DpSettings dp =
        dp_settings(o.gap_intro, o.gap_ext, L + nres + 1, o.band_width, matrix.kind, o.local, o.matrix_offset);
    align_lingp(S, L, nres, dp, overhang, score, list1, list2, length);
    if (recover(0)) {
      restore();
      return;
    }
    if (length > A.ialn.ubound(1) && !ensure_model_residues(length)) {
      wrtmsg(223, R, Msg().I(1, length).I(2, A.ialn.ubound(1)).S(1, "MAXRES"));
      restore();
      return;
    }
    beside += beside_open_positions(list1, list2, length, !o.local && overhang > 0);
    int* col = A.ialn.column(i);
    for (int p = 0; p < length; ++p) col[p] = list2[static_cast<size_t>(p)];
    std::fill(col + length, col + A.ialn.ubound(1), 0);
    int block_len = L;
    disperse(list1, A.ialn, length, i - 1, block_len);
    if (recover(0)) {
      restore();
      return;
    }
    s.naln = block_len;
  }

  // A sound result is about as long as the longest entry plus the entries'
  // own insertions; the positions counted above are those insertions when the
  // entries are aligned, and grow with every entry when its residues are set
  // beside the block instead of into it.  In 80 alignments of 20 families
  // with four matrices they stayed below 0.7 times the longest entry, while a
  // gap column below two extensions gave 5 to 16 times; more than twice the
  // longest entry is reported.  In local mode the count holds the unmatched
  // ends as well: the mean score of a residue against a block position where
  // most entries have a gap is about the residue-gap score, so once a few
  // entries have their ends in positions of their own, each later local
  // match shrinks to the block's core and the alignment grows with each
  // entry; that is reported with its own message (838), which names what
  // keeps local matches whole.
  int longest = 0;
  for (int e = 1; e <= n; ++e) longest = std::max(longest, A.nresn(e));
  if (beside > 2LL * longest)
    wrtmsg(o.local ? 838 : 839, R,
           Msg().I(1, s.naln).I(2, static_cast<int>(std::min<long long>(beside, s.naln))).I(3, longest));
  alignment_text_from_index(A.ialn, n, s.naln, A.ccaln, A.invaln, A.caln);
  header_reset = 0;
  if (!msglevel_on(2)) return;
  const std::string file(strip(o.matrix_file));
  const std::string_view h = "Multiple dynamic programming alignment (MALIGN):", l1 = "  Residue-residue metric  : ",
                         l2 = "  ALIGN_BLOCK             : ", l3 = "  Gap introduction penalty: ",
                         l4 = "  Gap extension penalty   : ", l5 = "  Length of alignment     : ";
  unit_write_record(LOG, "");
  fmt_write(LOG, "(a/2a/a,i12/a,f12.4/a,f12.4/a,i12)",
            {It(h), It(l1), It(file), It(l2), It(b), It(l3), It(o.gap_intro), It(l4), It(o.gap_ext), It(l5),
             It(s.naln)});
}

}  // namespace trv
