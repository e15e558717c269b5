// Position-position scores between two blocks of alignment entries, and the
// position score file.
//
// The blocks are entries first1..last1 and first2..last2 of a position matrix
// `ialn` (position, entry) with residue types `irestypn` (residue, entry).  A
// gap counts as the gap type of the residue-type library, and a type above
// the gap type as the gap type.  M is a residue score matrix indexed by type
// (rows and columns 1..dim).
//
// Position score file: a record "(2i6)" with the rows and columns, then one
// record "(9999f8.2)" per row.  Reading is free form: the two counts, then
// each row's values, every row starting on a new record and possibly running
// over several.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "shell/array.h"

namespace trv {

// Weighted sum over the pairs of the two blocks of w(i) w(j) M(type_i, type_j),
// divided by the product of the block sizes (the weights are not divided
// out); `weights` holds one value per entry (entry e at e - 1).
float distseq2(const Array2<int>& ialn, int first1, int last1, int first2, int last2, int p, int q,
               const Array2<int>& irestypn, const Array2<float>& M, int dim, std::span<const float> weights);
// Mean over i of M(type of entry first1+i at p, type of entry first2+i at q).
float distseq3(const Array2<int>& ialn, int first1, int last1, int first2, int last2, int p, int q,
               const Array2<int>& irestypn, const Array2<float>& M, int dim);
// M(type of entry a at p, type of entry b at q).
float distseq4(const Array2<int>& ialn, int a, int b, int p, int q, const Array2<int>& irestypn,
               const Array2<float>& M, int dim);

// Squared cosine of two residue-frequency vectors over their first 20 values;
// 0 when either vector is zero.
float vector_correlation2(std::span<const float> x, std::span<const float> y);
// Squared cosine of two 20 x 20 arrays taken as 400-value vectors; 0 when
// either is zero.
float matrix_correlation2(std::span<const float> X, std::span<const float> Y);

// Over i = first1..last1 and j = first2..last2 (1-based into the lists), the
// residue types t_i = types(list1[i], 1) and t_j = types(list2[j], 2), a type
// outside 1..21 (or no residue) becoming 21, give the values M1(t_i, t_j) and M2(t_j, t_i): "ave" returns
// their mean (two values per pair), "sum" their sum, "max" their maximum (at
// least 0), any other word 0.  Kept for callers; nothing in the program uses it.
float combine_pair_scores(std::string_view mode, const Array2<int>& types, std::span<const int> list1,
                          std::span<const int> list2, int first1, int last1, int first2, int last2,
                          const Array2<float>& M1, const Array2<float>& M2, int dim);

// Writes the m x n scores (S[(p-1) + m*(q-1)]) to the file on `unit`.
// Returns 0, or 1 when the file could not be written (message given).
int write_position_scores(int unit, std::string_view file, std::span<const float> S, int m, int n);
// Reads a position score file whose counts must be m and n; every row must be
// complete and finite.  Returns 0, or 1 after message 270 naming the file and
// line (the file could not be opened: the opener's message).
int read_position_scores(int unit, std::string_view file, std::vector<float>& S, int m, int n);

}  // namespace trv
