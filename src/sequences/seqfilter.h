// Clustering of the database sequences into groups of close relatives
// (`seqfilter`), with its local alignment on whole-number scores
// (`align_lingp_sw`, traceback `pntdp_sw`) and the identity of an alignment
// (`pair_identity`).
//
// A sequence joins the group of a first sequence when their local alignment
// reaches the identity cut-off (identical pairs over the shorter length) and
// leaves at most P2 residues (and less than P2 percent) of the shorter
// sequence unaligned.  Pairs are skipped only when they cannot pass: by the
// length prefilter (a group's first sequence meets only the unassigned
// sequences of the run of lengths that passes it), then by upper bounds of
// the identical pairs (residue composition; the longest common subsequence
// within the band of diagonals that an alignment passing the coverage test
// keeps to) put through the same identity expression.  The remaining pairs are scored by the lane kernel
// (local_scan.h) with the rules of `align_lingp_sw`, which also carries their
// identical and aligned pairs.
//
// Writes the group file ("REP : MEMBER MEMBER ... ", 9999 members a line) and
// the representative list (one code a line) through the checked writer.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/sequence_groups.h"
#include "shell/array.h"

namespace trv {

struct SeqfilterSettings {
  float gap_intro = 0.0f, gap_ext = 0.0f;  // U, V
  float offset = 0.0f;                     // added to every residue-pair score
  int identity_cutoff = 0;                 // percent
  int length_bound = 0;                    // P1
  int coverage_bound = 0;                  // P2
};

// Clusters sequences 1..n of `db` (codes `codes`, 150 characters each).  Stops
// after a matrix-read error without writing anything.
void seqfilter(int matrix_unit, int log_unit, int group_unit, int rep_unit, const SeqfilterSettings& s,
               std::string_view matrix_file, const SequenceDb& db, int n, std::span<const std::string> codes,
               std::string_view group_file, std::string_view rep_file);

// The groups of `seqfilter` without the files: groups[g] lists the member
// sequence numbers (1-based, joining order, the first sequence first).
// `M` is the rounded 21 x 21 matrix, M[(a - 1) + 21 * (b - 1)].
std::vector<std::vector<int>> seqfilter_groups(const SequenceDb& db, int n, std::span<const int> M, int u, int v,
                                               int o, const SeqfilterSettings& s, int log_unit);

// The whole-number scores of `align_lingp_sw`: the rounded matrix M
// (dimension dim, M[(a - 1) + dim * (b - 1)]), the offset o added to every
// residue pair and the gaps u, v (a gap of L adds u + L v).
struct RoundedScoring {
  std::span<const int> M;
  int dim = 21;
  int o = 0, u = 0, v = 0;
};

// Local alignment of types1 (n rows) and types2 (m columns) on the scores
// `scores`.  Returns the best score; with `traceback` the aligned pairs
// (list1[k], list2[k], 0 for a gap), k = 0..length-1.
int align_lingp_sw(const RoundedScoring& scores, std::span<const int> types1, std::span<const int> types2, int n, int m,
                   std::vector<int>& list1, std::vector<int>& list2, int& length, int capacity, bool traceback);
// Traceback of `align_lingp_sw` from (bi, bj) through the trace values T
// ((n + 1) x (m + 1), T[i + (n + 1) * j]): 0 diagonal, +L L residues of the
// first sequence against a gap, -L of the second, -30000 the start.
void pntdp_sw(int n, int m, std::vector<int>& list1, std::vector<int>& list2, int& length, std::span<const int> T,
              int bi, int bj, int capacity);

// Identical and aligned pairs of an alignment; percent = identical x 100 /
// the shorter length (0.0 when a sequence is empty).
void pair_identity(std::span<const int> list1, std::span<const int> list2, int length, std::span<const int> types1,
                   int len1, std::span<const int> types2, int len2, int& identical, int& aligned, float& percent);
// First index (from 1 up) and last index (from k down) of a nonzero entry of
// list[1..k] (list[0..k-1] here); 0 when there is none.
void first_last_nonzero(std::span<const int> list, int k, int& first, int& last);
// Residue indices of the first and the last aligned pair (both nonzero).
void first_last_aligned_pair(std::span<const int> list1, std::span<const int> list2, int length, int& first1,
                             int& last1, int& first2, int& last2);

// Longest common subsequence of two type lists (bit-parallel).
int longest_common_subsequence(std::span<const int8_t> a, std::span<const int8_t> b);
// An upper bound of the longest common subsequence of a and b made only of
// pairs (i, j) (1-based) with j + lo <= i <= j + hi, at most the unrestricted
// one (the band is widened to whole words of 64 positions of a).
int band_common_subsequence_bound(std::span<const int8_t> a, std::span<const int8_t> b, int lo, int hi);
// The exact longest common subsequence of such pairs (types folded to their
// low five bits) for bands of at most 120 diagonals within 127 of the main
// one; -1 for others.
int band_common_subsequence(std::span<const int8_t> a, std::span<const int8_t> b, int lo, int hi);

}  // namespace trv
