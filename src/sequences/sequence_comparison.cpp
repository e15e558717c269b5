/*
 * Builds a label per entry and reads the residue score matrix, turning a distance matrix into a
 * similarity. It then fills a symmetric n x n matrix of average pair scores with
 * average_pair_score and writes it to the log and to the matrix file. For each alignment position
 * it gathers the scores of every pair of entries that stays within the allowed gaps. The spread of
 * those scores goes to the variability file, and 0.1 times that spread becomes the temperature
 * factor of the atoms of the first entry's residue at that position. A summary in the log closes
 * the run.
 */
#include "sequences/sequence_comparison.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "alignment/matrix_files.h"
#include "data/atom_lookups.h"
#include "data/residue_types.h"
#include "data/stats.h"
#include "libfiles/score_matrix.h"
#include "shell/alloc.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Residue type of entry k at position j: the gap type where the entry has no
// residue (and for a type the matrix does not hold).
inline int type_at(const Array2<int>& irestypn, const Array2<int>& ialn, int j, int k, int dim, int G) {
  // An index of 0 or below marks a gap in this entry; it is scored as the gap type G, so gap pairs
  // are looked up in the matrix's own gap row and column.
  const int r = ialn(j, k);
  if (r <= 0) return G;
  const int t = irestypn(r, k);
  // Types outside 1..dim are also read as G, which keeps every score(a, b) lookup inside the
  // matrix.
  return (t >= 1 && t <= dim) ? t : G;
}

}  // namespace

// For example, a residue against a gap gives 1 and a gap against a gap gives 2.
int gap_count(int a, int b, int gap_type) { return (a == gap_type ? 1 : 0) + (b == gap_type ? 1 : 0); }

float average_pair_score(const Array2<int>& irestypn, const Array2<int>& ialn, int k, int t, int naln,
                         const Array2<float>& score, int dim, int allowed_gaps) {
  const int G = residue_type_library.gap_type;
  double sum = 0.0;
  int count = 0;
  for (int j = 1; j <= naln; ++j) {
    const int a = type_at(irestypn, ialn, j, k, dim, G), b = type_at(irestypn, ialn, j, t, dim, G);
    // With allowed_gaps 0 only positions where both entries have residues count; 1 also admits
    // residue-gap pairs; 2 admits gap-gap pairs as well.
    if (gap_count(a, b, G) <= allowed_gaps) {
      sum += score(a, b);
      ++count;
    }
  }
  // The sum is kept in double; std::max(count, 1) makes a pair with no counted position average to
  // 0.0 instead of dividing by zero.
  return static_cast<float>(sum * (1.0 / std::max(count, 1)));
}

void sequence_comparison(int matrix_unit, int out_unit, int log_unit, std::string_view matrix_file,
                         const SequenceComparisonInput& in, Array<float>& biso, const Array<int>& iatmr1, int nres,
                         int natm, int dim, std::string_view matrix_out, std::string_view variability_out) {
  const int n = in.n;
  const int G = residue_type_library.gap_type;
  // Every lookup uses G as a matrix index, so a gap type outside the matrix ends the comparison
  // before anything is written.
  if (G < 1 || G > dim) return;
  // Labels: the code's first six characters, "@" and the resolution.
  std::vector<std::string> labels(static_cast<size_t>(std::max(n, 0)));
  for (int k = 1; k <= n; ++k) {
    const std::string code6 = fixed_len(in.codes[static_cast<size_t>(k - 1)], 6);
    // The magnitude is capped at 9.9 so it fits the three characters of f3.1; for example -2.5
    // prints as 2.5 and 12.0 as 9.9.
    const float r = std::min(std::fabs(in.resol[static_cast<size_t>(k - 1)]), 9.9f);
    std::string l = fmt_string("(a6,'@',f3.1)", {It(code6), It(r)});
    remove_blanks(l);
    labels[static_cast<size_t>(k - 1)] = std::string(trim(l));
  }

  ResidueScoreMatrix rr;
  const int before = current_error_status();
  rdrrwght(matrix_unit, matrix_file, rr, dim);
  // Only errors raised by this read stop the run, because the status is compared with its value
  // just before the read.
  if (current_error_status() > before || !rr.score.allocated) return;
  Array2<float>& score = rr.score;
  if (rr.kind == DISTANCE_MATRIX) {
    wrtmsg(384, "sequence_comparison");
    // P starts far below any score so the first entry replaces it; it ends as the largest
    // distance.
    float P = -8.5e37f;
    for (int b = 1; b <= dim; ++b)
      for (int a = 1; a <= dim; ++a) P = std::max(P, score(a, b));
    // Similarity is largest distance minus distance: with P = 4, a distance of 1 becomes 3 and the
    // largest distance becomes 0.
    for (int b = 1; b <= dim; ++b)
      for (int a = 1; a <= dim; ++a) score(a, b) = P - score(a, b);
  }

  Array2<float> cmp;
  // Bounds of at least 1 let an empty entry list still allocate.
  realloc2(cmp, 1, std::max(n, 1), 1, std::max(n, 1), 0, "sequence_comparison", "cmp");
  for (int k = 1; k <= n; ++k)
    for (int t = k; t <= n; ++t) {
      const float v = average_pair_score(*in.irestypn, *in.ialn, k, t, in.naln, score, dim, in.allowed_gaps);
      cmp(k, t) = v;
      cmp(t, k) = v;
    }
  writmat(log_unit, labels, n, cmp);

  if (open_output(out_unit, matrix_out) == 0) {
    writ3mat(out_unit, labels, n, cmp);
    close_output(out_unit);
  }

  // The variability file is optional: when it cannot be opened, the spreads are still computed and
  // biso is still set.
  const bool var_open = open_output(out_unit, variability_out) == 0;
  std::vector<float> list;
  // n(n-1)/2 is the number of entry pairs at one position, the most the list can hold.
  list.reserve(static_cast<size_t>(std::max(n, 1)) * static_cast<size_t>(std::max(n - 1, 0)) / 2);
  for (int j = 1; j <= in.naln; ++j) {
    list.clear();
    for (int l = 1; l < n; ++l) {
      const int a = type_at(*in.irestypn, *in.ialn, j, l, dim, G);
      for (int l2 = l + 1; l2 <= n; ++l2) {
        const int b = type_at(*in.irestypn, *in.ialn, j, l2, dim, G);
        if (gap_count(a, b, G) <= in.allowed_gaps) list.push_back(score(a, b));
      }
    }
    const float s = standard_deviation(list.data(), static_cast<int>(list.size()));
    const int cnt = static_cast<int>(list.size());
    if (var_open) fmt_write(out_unit, "(i5,f8.2,i6)", {It(j), It(s), It(cnt)});
    // Only the first entry's residue at this position receives the value; a gap there (index 0)
    // leaves biso unchanged.
    const int r = n >= 1 ? (*in.ialn)(j, 1) : 0;
    if (r > 0) {
      // A residue index beyond the model's residue count is only reported.
      if (r > nres) {
        wrtmsg(384, "sequence_comparison",
               Msg().I(1, j).I(2, r).I(3, nres).S(1, trim(in.codes[0])));
      } else {
        const int last = residue_last_atom(std::span<const int>(iatmr1.begin_ptr(), static_cast<size_t>(nres)), nres,
                                           natm, r);
        // For example, a spread of 25 sets biso to 2.5 on every atom from the residue's first atom
        // through its last.
        for (int a = iatmr1(r); a <= last; ++a) biso(a) = 0.1f * s;
      }
    }
  }
  if (var_open) close_output(out_unit);

  const std::string_view mf = strip(matrix_file), cf = strip(matrix_out), vf = strip(variability_out);
  // The reported residue-gap score uses the glycine type, or type 1 when none is set, after any
  // distance conversion.
  const float rg = score(residue_type_library.glycine_type >= 1 ? residue_type_library.glycine_type : 1, G);
  const float gg = score(G, G);
  fmt_write(log_unit, "(///a/2a/a,f8.2/a,f8.2/a,i8/2a/2a//)",
            {It(std::string_view("SEQCOMP: Sequence comparison : ")),
             It(std::string_view("         Residue-residue weights: ")), It(mf),
             It(std::string_view("         Residue - gap score    : ")), It(rg),
             It(std::string_view("         Gap - gap score        : ")), It(gg),
             It(std::string_view("         Number of allowed gaps : ")), It(in.allowed_gaps),
             It(std::string_view("         Comparison matrix file : ")), It(cf),
             It(std::string_view("         Variability file       : ")), It(vf)});
}

}  // namespace trv
