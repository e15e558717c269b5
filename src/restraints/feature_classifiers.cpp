/*
 * Measures how far an alignment position lies from an indel between two entries, and how well a
 * template residue's structural neighbours score against the residues of another entry; both
 * functions read only the alignment and structure data passed to them.
 */
#include "restraints/feature_classifiers.h"

#include <algorithm>

#include "data/residue_types.h"

namespace trv {

int indel_distance(int position, int a, int b, int naln, const AlignmentData& A) {
  if (position < 1 || position > naln) return 0;
  // Walks from position in the direction of step. Both-gap positions are passed without counting,
  // so residue, residue, gap-gap, residue, then a one-sided gap gives 3.
  auto run = [&](int step) {
    int count = 0;
    for (int i = position; i >= 1 && i <= naln; i += step) {
      const bool ra = A.ialn(i, a) > 0, rb = A.ialn(i, b) > 0;
      if (ra && rb)
        ++count;
      else if (ra != rb)
        break;
    }
    return count;
  };
  return std::min(run(1), run(-1));
}

float neighbourhood_score(int r, int p, int q, const AlignmentData& A, const AlignedStructures& S,
                          const ResidueScoreMatrix& M) {
  if (r < 1 || r > A.nresn(p) || r > S.neigh.ubound(1)) return 0.0f;
  const int n = std::min(S.neigh(r, p), S.ineigh.ubound(1));
  if (n < 1) return 0.0f;
  const int gap = residue_type_library.gap_type;
  const int nt = M.score.allocated ? std::min(M.score.ubound(1), M.score.ubound(2)) : 0;
  double sum = 0.0;
  for (int k = 1; k <= n; ++k) {
    const int m = S.ineigh(k, r, p);
    if (m < 1 || m > A.nresn(p)) continue;
    const int tp = A.irestypn(m, p);
    const int pos = A.invaln(m, p);
    // A neighbour whose alignment position is out of range, or whose column in q has no residue or
    // has a gap or chain-break type, is scored against the gap type.
    int t = gap;
    if (pos >= 1 && pos <= A.naln) {
      const int rq = A.ialn(pos, q);
      if (rq > 0) t = A.irestypn(rq, q);
      if (rq <= 0 || is_gap_or_break_type(t)) t = gap;
    }
    if (tp >= 1 && tp <= nt && t >= 1 && t <= nt) sum += M.score(tp, t);
  }
  // The divisor is n, so neighbours skipped above count as zero in the mean.
  return static_cast<float>(sum / n);
}

}  // namespace trv
