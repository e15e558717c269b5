/*
 * Enumerates placements of block 1's marked segments along block 2, scores them with a residue
 * similarity matrix and writes those at or above a cut-off as alignments. segment_matching finds
 * the segments from the marker entry and computes mean pair scores between block-1 and block-2
 * positions once. For each growth variant it then sets each segment's start bounds, builds the
 * score table with segment_set_score, and steps through placements with place_segments. Each
 * placement is checked by placement_in_table, scored by sum_matrix_path and, when written, laid
 * out by segments_to_alignment through cpalnblk. A SegmentSet carries the bounds and the table
 * between these calls, so the bounds must be set before the table is built and placements are
 * stepped.
 */
#include "aligncmds/segment_matching.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "alignment/pap.h"
#include "alignment/pir.h"
#include "data/residue_types.h"
#include "data/scalars.h"
#include "libfiles/score_matrix.h"
#include "shell/alloc.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/strings.h"

namespace trv {

namespace {

constexpr std::string_view R = "segaln";
constexpr int MAX_WRITTEN = 9999;  // the 4-digit number of the generated names

size_t sz(int i) { return static_cast<size_t>(i); }
std::string_view bare(std::string_view s) { return trim(lstrip(s)); }

void refuse(std::string_view why) { wrtmsg(796, R, Msg().S(1, why)); }

// The residue type of entry e at position p (the gap type for a gap).
int type_at(const Array2<int>& ialn, const Array2<int>& irestypn, int p, int e, int gap) {
  // ialn holds residue numbers, with 0 or below for a gap; irestypn maps residue r of entry e to
  // its type.
  const int r = ialn(p, e);
  return r > 0 ? irestypn(r, e) : gap;
}

// Counts above INT_MAX print as INT_MAX in the integer fields of the distribution.
int clamp_int(long long v) { return static_cast<int>(std::min<long long>(v, INT_MAX)); }

}  // namespace

void segment_set_score(SegmentSet& s, const std::vector<double>& pair_mean, const std::vector<int>& column_of) {
  // The table has one column of l2 rows per segment, with room for at least one column.
  s.table.assign(sz(s.l2) * sz(std::max(s.m, 1)), 0.0);
  s.sum_high = s.sum_low = 0.0;
  for (int k = 0; k < s.m; ++k) {
    // rows is the number of starts at which segment k fits on block 2. When the segment is longer
    // than l2, rows is below 1, nothing is filled and the segment adds 0 to both sums.
    const int len = s.len[sz(k)], rows = s.l2 - len + 1;
    double hi = 0.0, lo = 0.0;
    for (int j = 1; j <= rows; ++j) {
      double sum = 0.0;
      for (int i = 0; i < len; ++i) {
        // S(j,k) sums, over the segment's block-1 positions start+i, the mean score against
        // block-2 position j+i. For example, start 10, length 3 and j 4 add the means of (10,4),
        // (11,5) and (12,6). column_of must give a column for each such position.
        const int col = column_of[sz(s.start[sz(k)] + i)];
        sum += pair_mean[sz(col) * sz(s.l2) + sz(j - 1 + i)];
      }
      s.table[sz(j - 1) + sz(s.l2) * sz(k)] = sum;
      // hi and lo start from the first row, so negative sums are tracked. sum_high and sum_low
      // then bound any placement's score from above and below.
      if (j == 1 || sum > hi) hi = sum;
      if (j == 1 || sum < lo) lo = sum;
    }
    s.sum_high += hi;
    s.sum_low += lo;
  }
}

double sum_matrix_path(const SegmentSet& s, std::span<const int> starts) {
  double score = 0.0;
  for (int k = 0; k < s.m; ++k) score += s.table[sz(starts[sz(k)] - 1) + sz(s.l2) * sz(k)];
  return score;
}

bool place_segments(const SegmentSet& s, std::span<int> starts, bool first) {
  const int m = s.m;
  int k = 0;  // the first segment put back to its earliest start
  if (!first) {
    // This is an odometer step: the last segment advances first, and a segment pushed past its
    // upper bound is given up so that the one before it advances. After that, k names the first
    // segment to be reset.
    k = m - 1;
    while (k >= 0) {
      if (++starts[sz(k)] <= s.upper[sz(k)]) break;
      --k;
    }
    if (k < 0) return false;
    ++k;
  }
  // The earliest start is at least lower and at least gap after the previous start (gap[0]+1 for
  // the first). It can exceed upper; placement_in_table then drops that placement and the next
  // call advances past it. Example: lower {1,1}, upper {3,5}, gap {0,2} give [1,3], [1,4], [1,5],
  // then [2,4].
  for (; k < m; ++k)
    starts[sz(k)] = k == 0 ? std::max(s.lower[0], s.gap[0] + 1)
                           : std::max(s.lower[sz(k)], starts[sz(k - 1)] + s.gap[sz(k)]);
  return true;
}

bool placement_in_table(const SegmentSet& s, std::span<const int> starts) {
  for (int k = 0; k < s.m; ++k) {
    const int j = starts[sz(k)];
    // The last test keeps the look-up inside the rows filled for segment k.
    if (j < std::max(1, s.lower[sz(k)]) || j > s.upper[sz(k)] || j > s.l2 - s.len[sz(k)] + 1) return false;
  }
  return true;
}

bool cpalnblk(Array2<char>& out, int& len, const Array2<char>& caln, int b1, int nout, int p1, int p2, char gap) {
  // The check comes before len grows, so a full out is left as it was.
  if (len + 1 > out.extent(1)) return false;
  ++len;
  for (int e = 1; e <= nout; ++e) {
    // Entries 1..b1 are block 1 and take p1; the rest take p2. A position of 0 gives the gap
    // letter.
    const int p = e <= b1 ? p1 : p2;
    out(len, e) = p > 0 ? caln(p, e) : gap;
  }
  return true;
}

bool segments_to_alignment(const SegmentSet& s, std::span<const int> starts, const Array2<char>& caln, int naln,
                           int b1, int nout, Array2<char>& out, int& len) {
  const char gap = residue_type_library.gap_letter;
  len = 0;
  int p1 = 1, p2 = 1;
  for (int k = 0; k < s.m; ++k) {
    const int a = s.start[sz(k)], b = starts[sz(k)], l = s.len[sz(k)];
    // p1 and p2 are the next uncopied positions of each block. Before each segment, block 1 is
    // copied up to its start against gaps, then block 2 up to the placed start, then the segment's
    // pairs. Example: a=5, b=8, length 3 from p1=p2=1 gives 4, 7 and 3 rows.
    for (; p1 < a; ++p1)
      if (!cpalnblk(out, len, caln, b1, nout, p1, 0, gap)) return false;
    for (; p2 < b; ++p2)
      if (!cpalnblk(out, len, caln, b1, nout, 0, p2, gap)) return false;
    for (int i = 0; i < l; ++i)
      if (!cpalnblk(out, len, caln, b1, nout, a + i, b + i, gap)) return false;
    p1 = a + l;
    p2 = b + l;
  }
  // The tails of both blocks, up to naln, follow unpaired.
  for (; p1 <= naln; ++p1)
    if (!cpalnblk(out, len, caln, b1, nout, p1, 0, gap)) return false;
  for (; p2 <= naln; ++p2)
    if (!cpalnblk(out, len, caln, b1, nout, 0, p2, gap)) return false;
  return true;
}

int segment_matching(const AlignmentSlot& slot, const SegmentMatchingOptions& o) {
  const int LOG = o.log_unit;
  const Array2<int>& ialn = slot.ialn;
  // Entry n is the marker, so block 2 is entries b1+1..n-1 and nb2 is its count.
  const int n = std::min(slot.nseq, ialn.extent(2));
  const int naln = std::min(slot.naln, ialn.extent(1));
  const int b1 = o.block1, nb2 = n - 1 - b1;

  // 1. The matrix and the lists.
  ResidueScoreMatrix matrix;
  const int status_before = current_error_status();
  rdrrwght(o.matrix_unit, bare(o.matrix_file), matrix);
  // A read failure shows only as a rise in the error status.
  if (current_error_status() > status_before) return 1;
  // A matrix of another kind draws only a severity-0 message, and scoring goes on.
  if (matrix.kind != SIMILARITY_MATRIX) wrtmsg(362, R, Msg().sev(0));
  const int nloop = static_cast<int>(o.loops.size()), nshift = static_cast<int>(o.shifts.size());
  // This check also keeps the count % report_interval tests below from dividing by zero.
  if (o.report_interval < 1) {
    refuse("report interval " + std::to_string(o.report_interval) + " is below 1");
    return 1;
  }
  if (b1 < 1 || nb2 < 1) {
    refuse("block 1 of " + std::to_string(b1) + " entries leaves " + std::to_string(std::max(nb2, 0)) +
           " for block 2 (" + std::to_string(n) + " entries with the marker)");
    return 1;
  }
  bool lists_ok = true;
  // These list checks only report here. The refusal waits until the segments are known, so the
  // segment-count messages can come first.
  if (nloop != nshift / 2 + 1) {
    wrtmsg(363, R);
    lists_ok = false;
  }
  if (nshift != static_cast<int>(o.n_growth.size())) {
    wrtmsg(364, R);
    lists_ok = false;
  }
  if (nshift != static_cast<int>(o.c_growth.size())) {
    wrtmsg(365, R);
    lists_ok = false;
  }

  // 2. The segments marked by entry n.
  SegmentSet s;
  {
    // last is the alignment position of entry n's last residue; an entry with no residues gives 0
    // and no segments.
    const int last = slot.nresn(n) >= 1 ? slot.invaln(slot.nresn(n), n) : 0;
    for (int p = 1; p <= std::min(last, naln); ++p) {
      if (ialn(p, n) <= 0) continue;
      // Each run of consecutive positions where the marker has a residue is one segment. Example:
      // residues at positions 3, 4, 5, 9 and 10 give start0 {3,9} and len0 {3,2}.
      if (p == 1 || ialn(p - 1, n) <= 0) {
        s.start0.push_back(p);
        s.len0.push_back(0);
      }
      ++s.len0.back();
    }
  }
  s.m = static_cast<int>(s.start0.size());
  const int m = s.m;
  if (m < 1) {
    refuse("entry " + std::to_string(n) + " marks no segment");
    return 1;
  }
  if (m > MBLK) {
    wrtmsg(223, R, Msg().I(1, m).I(2, MBLK).S(1, "MBLK"));
    return 1;
  }
  if (2 * m != nshift) {
    wrtmsg(223, R, Msg().I(1, 2 * m).I(2, nshift).S(1, "segment shifts"));
    return 1;
  }
  if (!lists_ok) return 1;

  // 3. The segments and their limits.
  {
    static const std::string heads[11] = {"Segm",   "Start",  "Lngth",  "-Loop",  "+Loop", "-Shift",
                                          "+Shift", "N-Grw1", "N-Grw2", "C-Grw1", "C-Grw2"};
    fmt_write(LOG, "(/99a7)", {It(std::span<const std::string>(heads))});
    for (int k = 0; k < m; ++k) {
      const int row[11] = {k + 1,
                           s.start0[sz(k)],
                           s.len0[sz(k)],
                           o.loops[sz(k)],
                           o.loops[sz(k + 1)],
                           o.shifts[sz(2 * k)],
                           o.shifts[sz(2 * k + 1)],
                           o.n_growth[sz(2 * k)],
                           o.n_growth[sz(2 * k + 1)],
                           o.c_growth[sz(2 * k)],
                           o.c_growth[sz(2 * k + 1)]};
      fmt_write(LOG, "(99i7)", {It(std::span<const int>(row))});
    }
    fmt_write(LOG, "(/)", {});
  }

  // The extent of block 2 and the residue types of both blocks.
  for (int e = b1 + 1; e <= n - 1; ++e)
    if (slot.nresn(e) >= 1) s.l2 = std::max(s.l2, slot.invaln(slot.nresn(e), e));
  // l2 is the last position holding a residue in any block-2 entry, capped at naln.
  s.l2 = std::min(s.l2, naln);
  const int gap = residue_type_library.gap_type;
  const Array2<float>& M = matrix.score;
  // Types outside the matrix bounds score 0.
  auto score = [&](int t2, int t1) {
    return t2 >= 1 && t2 <= M.extent(1) && t1 >= 1 && t1 <= M.extent(2) ? static_cast<double>(M(t2, t1)) : 0.0;
  };
  // Mean pair scores of every block-2 position against every block-1
  // position that a variant of a segment can cover, computed once.
  std::vector<int> column_of(sz(naln) + 2, -1);
  int ncol = 0;
  // Each block-1 position that some growth variant can cover gets a compact column. The reach runs
  // from start0 plus the smallest N-growth to the segment's end plus the largest C-growth; other
  // positions stay -1.
  for (int k = 0; k < m; ++k) {
    const int lo = s.start0[sz(k)] + std::min(o.n_growth[sz(2 * k)], o.n_growth[sz(2 * k + 1)]);
    const int hi = s.start0[sz(k)] + s.len0[sz(k)] - 1 + std::max(o.c_growth[sz(2 * k)], o.c_growth[sz(2 * k + 1)]);
    for (int p = std::max(lo, 1); p <= std::min(hi, naln); ++p)
      if (column_of[sz(p)] < 0) column_of[sz(p)] = ncol++;
  }
  // Entry (column c, block-2 position q) sits at c*l2 + q-1.
  std::vector<double> pair_mean(sz(ncol) * sz(std::max(s.l2, 1)), 0.0);
  {
    // The mean is taken over all b1*nb2 entry pairs; both counts were checked to be at least 1.
    const double scale = 1.0 / (static_cast<double>(b1) * nb2);
    std::vector<int> t1(sz(b1)), t2(sz(nb2) * sz(std::max(s.l2, 1)));
    // Block-2 types are taken once for every position, and block-1 types once per covered
    // position.
    for (int q = 1; q <= s.l2; ++q)
      for (int b = 0; b < nb2; ++b) t2[sz(q - 1) * sz(nb2) + sz(b)] = type_at(ialn, slot.irestypn, q, b1 + 1 + b, gap);
    for (int p = 1; p <= naln; ++p) {
      const int c = column_of[sz(p)];
      if (c < 0) continue;
      for (int a = 0; a < b1; ++a) t1[sz(a)] = type_at(ialn, slot.irestypn, p, a + 1, gap);
      for (int q = 1; q <= s.l2; ++q) {
        double sum = 0.0;
        for (int a = 0; a < b1; ++a)
          for (int b = 0; b < nb2; ++b) sum += score(t2[sz(q - 1) * sz(nb2) + sz(b)], t1[sz(a)]);
        pair_mean[sz(c) * sz(s.l2) + sz(q - 1)] = sum * scale;
      }
    }
  }

  // 4. The growth variants, each with its placements.
  const int nout = n - 1;
  Array2<char> out;
  // out has as many rows as caln and one column per entry except the marker. A longer alignment
  // fails in cpalnblk.
  realloc2(out, 1, std::max(slot.caln.extent(1), 1), 1, std::max(nout, 1), 0, R, "out");
  std::vector<int> gstart(sz(2 * m)), glow(sz(2 * m)), ghigh(sz(2 * m)), gstep(sz(2 * m), 1);
  for (int k = 0; k < m; ++k) {
    // Index 2k of the growth tuple runs segment k's N-growth over n_growth[2k]..[2k+1], and index
    // 2k+1 runs its C-growth over c_growth. The tuple starts at the lowest values.
    glow[sz(2 * k)] = o.n_growth[sz(2 * k)];
    ghigh[sz(2 * k)] = o.n_growth[sz(2 * k + 1)];
    glow[sz(2 * k + 1)] = o.c_growth[sz(2 * k)];
    ghigh[sz(2 * k + 1)] = o.c_growth[sz(2 * k + 1)];
  }
  gstart = glow;
  s.start.resize(sz(m));
  s.len.resize(sz(m));
  s.lower.resize(sz(m));
  s.upper.resize(sz(m));
  s.gap.resize(sz(m));
  std::vector<int> starts(sz(m)), last_starts(sz(m), 0);
  std::vector<long long> bins(SEGMENT_BINS + 1, 0);
  double scale = 1.0, low_sum = 0.0, last_score = 0.0;
  int last_bin = 0;
  long long count = 0;
  int written = 0;
  bool capacity_told = false;
  auto report = [&](long long c, double sc, int bin, std::span<const int> st) {
    const double cd = static_cast<double>(c);
    fmt_write(LOG, "(a,2f12.0,999i5)",
              {It(std::string_view("#,s,is,i: ")), It(cd), It(sc), It(bin), It(std::span<const int>(st))});
  };
  // next_index_tuple steps the growth tuple, and the loop ends when it returns true. A continue
  // inside this do-while goes to that step.
  do {
    bool usable = true;
    for (int k = 0; k < m; ++k) {
      const int dn = gstart[sz(2 * k)], dc = gstart[sz(2 * k + 1)];
      s.start[sz(k)] = s.start0[sz(k)] + dn;
      // Positive N-growth moves the start right and shortens the segment; positive C-growth
      // lengthens it. Example: start0 10, len0 5, dn -2 and dc 1 give start 8 and length 8.
      s.len[sz(k)] = s.len0[sz(k)] - dn + dc;
      // A variant that empties a segment or reaches outside the alignment is
      // not evaluated.
      if (s.len[sz(k)] < 1 || s.start[sz(k)] < 1 || s.start[sz(k)] + s.len[sz(k)] - 1 > naln) usable = false;
    }
    if (!usable) continue;
    for (int k = 0; k < m; ++k)
      s.lower[sz(k)] = std::max({s.start[sz(k)] + o.shifts[sz(2 * k)], o.loops[sz(k)] + 1, 1});
    // The last segment must leave loops[m] positions after it on block 2 and stay within its
    // highest shift. Each earlier segment must end before the next segment's upper bound.
    s.upper[sz(m - 1)] = std::min({s.l2 - s.len[sz(m - 1)] - o.loops[sz(m)] + 1, s.l2,
                                   s.start[sz(m - 1)] + o.shifts[sz(2 * m - 1)]});
    for (int k = m - 2; k >= 0; --k)
      s.upper[sz(k)] =
          std::min({s.upper[sz(k + 1)] - s.len[sz(k)], s.l2, s.start[sz(k)] + o.shifts[sz(2 * k + 1)]});
    s.gap[0] = std::max(o.loops[0], 0);
    // gap[k] is the smallest distance from start k-1 to start k: the previous length plus the
    // loop.
    for (int k = 1; k < m; ++k) s.gap[sz(k)] = s.len[sz(k - 1)] + o.loops[sz(k)];
    segment_set_score(s, pair_mean, column_of);
    // Maps the score range [sum_low, sum_high] onto SEGMENT_BINS bins; a range below 1 is divided
    // as if it were 1.
    scale = 1000.0 / std::max(1.0, s.sum_high - s.sum_low);
    low_sum = s.sum_low;
    std::fill(bins.begin(), bins.end(), 0);
    for (bool more = place_segments(s, starts, true); more; more = place_segments(s, starts, false)) {
      if (!placement_in_table(s, starts)) continue;
      ++count;
      const double sc = sum_matrix_path(s, starts);
      const double t = std::floor((sc - low_sum) * scale);
      // Example: sum_low -5 and sum_high 15 give scale 50. A score of 0 goes to bin floor(250)+1 =
      // 251; sum_high would give 1001, which is capped at 1000.
      const int bin = static_cast<int>(std::min<double>(SEGMENT_BINS, std::max(0.0, t) + 1.0));
      ++bins[sz(bin)];
      last_score = sc;
      last_bin = bin;
      std::copy(starts.begin(), starts.end(), last_starts.begin());
      if (count % o.report_interval == 0) report(count, sc, bin, starts);
      // Only placements at or above the cut-off go on to be written; a NaN score fails the test.
      if (!(sc >= o.cutoff)) continue;
      // The alignment of the placement.
      if (written >= MAX_WRITTEN) {
        if (!capacity_told) wrtmsg(223, R, Msg().I(1, written + 1).I(2, MAX_WRITTEN).S(1, "written alignments"));
        capacity_told = true;
        continue;
      }
      int len = 0;
      if (!segments_to_alignment(s, starts, slot.caln, naln, b1, nout, out, len)) {
        // This shares the flag with the limit above, so at most one capacity message is given.
        if (!capacity_told) wrtmsg(223, "cpalnblk", Msg().I(1, len + 1).I(2, out.extent(1)).S(1, "MAXRES"));
        capacity_told = true;
        continue;
      }
      ++written;
      std::string pap = "DEFAULT", pir = "DEFAULT";
      // Both names carry the running number written. PAP names use .P and .pap, PIR names use .A
      // and the given extension, and each is placed in the directory.
      gennam2(o.root, o.file_id, ".P", written, 0, pap, ".pap");
      addpath(bare(o.directory), pap);
      gennam2(o.root, o.file_id, ".A", written, 0, pir, bare(o.extension));
      addpath(bare(o.directory), pir);
      PapAnnotations ann;
      ann.words = "INDICES";
      wrpap(o.file_unit, LOG, pap, slot.codes, nout, out, len, ann, false);
      wrpir(o.file_unit, pir, out, nout, len, slot, false, true);
      int seg_e = 0, res_e = 0, wres_e = 0;
      for (int k = 0; k < m; ++k) {
        // Counts the segments placed away from their own start, their residues, and residues
        // weighted by the shift. Example: one segment of length 4 shifted by -3 gives 1, 4 and 12.
        const int shift = starts[sz(k)] - s.start[sz(k)];
        if (shift == 0) continue;
        ++seg_e;
        res_e += s.len[sz(k)];
        wres_e += s.len[sz(k)] * std::abs(shift);
      }
      const float scf = static_cast<float>(sc);
      fmt_write(LOG, "(2a,f9.1,3i5)",
                {It(std::string_view("  Aln,Scr,SegE,ResE,WResE: ")), It(bare(pir)), It(scf), It(seg_e), It(res_e),
                 It(wres_e)});
    }
  } while (!next_index_tuple(gstart, glow, ghigh, gstep, 2 * m));

  // 5-7. The last placement, the summary and the distribution.
  if (count > 0 && count % o.report_interval != 0) report(count, last_score, last_bin, last_starts);
  const double cd = static_cast<double>(count);
  fmt_write(LOG, "(//a,i12/2a/a,f12.0/a,f12.2/a,i12/2a//)",
            {It(std::string_view("Number of sequences in block 1        : ")), It(b1),
             It(std::string_view("File with alignment score distribution: ")), It(bare(o.distribution_file)),
             It(std::string_view("Total number of alignments evaluated  : ")), It(cd),
             It(std::string_view("Score cutoff for writing alignments   : ")), It(o.cutoff),
             It(std::string_view("Number of alignments written out      : ")), It(written),
             It(std::string_view("Alignments in files                   : ")), It(bare(o.root))});
  // A distribution file that cannot be opened still gives 0, since the alignments are already
  // written.
  if (open_output(o.file_unit, bare(o.distribution_file)) != 0) return 0;
  long long total = 0;
  // Bins run from the highest score down, with a running total of placements at or above each. The
  // bin centre inverts the binning using scale and low_sum as last set.
  for (int k = SEGMENT_BINS; k >= 1; --k) {
    total += bins[sz(k)];
    const float centre = static_cast<float>((k - 0.5) / scale + low_sum);
    fmt_write(o.file_unit, "(f10.3,2i11)", {It(centre), It(clamp_int(bins[sz(k)])), It(clamp_int(total))});
  }
  close_output(o.file_unit);
  return 0;
}

}  // namespace trv
