// Background residue frequencies, position-based sequence weights (Henikoff
// and Henikoff) with the weighted residue frequencies of an alignment, and
// the position-specific weight matrix of the profile search.
//
// Residue types are the indices of the residue-type library: 1..20 the
// standard types in the alphabetical order of their one-letter codes
// (A C D E F G H I K L M N P Q R S T V W Y), 21 the gap.  Only types 1..20 are
// counted as residues.  Everything is single precision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trv {

// Background frequency of residue types 1..20 (element 0 unused).
extern const float background_frequency[21];

// Henikoff weights and weighted frequencies of an alignment of n rows over
// npos positions.  types(k, r) = types[(k - 1) + ld (r - 1)] is the residue
// type of row r at position k (the layout of the profile array: one column a
// row).  Outputs (0-based):
//   weights[r - 1]     the weight of row r; the weights sum to 1 (all 0 when
//                      no row holds a residue);
//   distinct[k - 1]    N(k), the number of types of 1..20 present at k;
//   freq[(k - 1) + npos (t - 1)], t = 1..21: the summed weight of the rows with
//                      type t at k (t = 21: 0);
//   increments[k - 1]  (when not null) the weight that position k gave the
//                      rows before the normalisation: the sum, over the rows
//                      with a residue there, of 1 / (N(k) cnt(k, t)).
void profile_frequencies(const int* types, size_t ld, int n, int npos, std::vector<float>& weights,
                         std::vector<float>& distinct, std::vector<float>& freq,
                         std::vector<float>* increments = nullptr);

// The weight matrix W (npos x 21, W[(k - 1) * 21 + (a - 1)]) of the profile
// search from the same alignment: R is the scaled residue-residue matrix of
// 21 x 21 integers (R[(j - 1) * 21 + (a - 1)], row j), moff the scaled matrix
// offset and lambda the pseudo-count scale in the scaled units.  Column 21 is
// 0; a position without a standard residue gives log-odds 0 (W = -moff); the
// entries saturate at the 16-bit limits.
void weight_matrix(std::vector<int16_t>& W, int npos, int n, const int* R, const int* types, size_t ld, int moff,
                   float lambda);

}  // namespace trv
