// Comparison of the aligned sequences (`sequence_comparison`): the average
// residue-residue score of every pair of entries over the alignment (the
// comparison matrix, in the log and its file) and, per alignment position,
// the spread of the scores of all pairs of entries there (the variability
// file; 0.1 x the variability becomes the temperature factor of the model
// residue that the first entry has at the position).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/array.h"

namespace trv {

struct SequenceComparisonInput {
  int n = 0;                               // entries compared (1..n)
  std::span<const std::string> codes;      // n codes
  std::span<const float> resol;            // n resolutions
  const Array2<int>* irestypn = nullptr;   // (MAXRES, MAXSEQ) residue types
  const Array2<int>* ialn = nullptr;       // (MAXRES, MAXSEQ) residue index at each position, 0 a gap
  int naln = 0;                            // positions
  int allowed_gaps = 0;
};

// Reads the matrix (dimension `dim`, a distance matrix turned into a
// similarity), writes the log report and the two files, and sets the
// temperature factors of the model atoms (`biso`, by residue first atoms
// `iatmr1`, counts nres and natm).  Stops after a matrix-read error without
// writing or changing anything.
void sequence_comparison(int matrix_unit, int out_unit, int log_unit, std::string_view matrix_file,
                         const SequenceComparisonInput& in, Array<float>& biso, const Array<int>& iatmr1, int nres,
                         int natm, int dim, std::string_view matrix_out, std::string_view variability_out);

// The average score of entries k and t over positions 1..naln (pairs with at
// most `allowed_gaps` gaps), score(a, b) with a of entry k.
float average_pair_score(const Array2<int>& irestypn, const Array2<int>& ialn, int k, int t, int naln,
                         const Array2<float>& score, int dim, int allowed_gaps);
// How many of the two types are the gap type (0, 1 or 2).
int gap_count(int a, int b, int gap_type);

}  // namespace trv
