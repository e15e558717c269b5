// Profile alignment of the iterative profile search: the local alignment
// score of a database sequence against the weight matrix, the alignment with
// traceback of a hit, and the routines that write an aligned hit into the
// profile as a new row.
//
// The weight matrix W holds npos x 21 16-bit entries, W[(t - 1) * 21 + (a - 1)]
// for profile position t and residue type a (see profile_weights.h); the
// score of a diagonal step is moff + W(t, a).  Gaps of n positions or residues
// cost O + n E (O and E negative).  The start row and column carry end-gap
// values (O + n E) and every other cell is floored at 0, so a local alignment
// that begins away from the corner at profile position 1 or at residue 1 pays
// the leading gap.  Database residue types outside 1..20 score as the gap
// type (column 21, which is 0).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "shell/array.h"

namespace trv {

// The best local score of the residue types s[0..L) against W, exact in
// 32-bit arithmetic (profile positions the outer loop); 0 when npos or L is
// below 1.
int align_lingp_prof5(const int16_t* W, const int* s, int npos, int L, int O, int E, int moff);

// The same score, fast: built once for a weight matrix, then scoring any
// number of sequences.  A striped kernel in saturating 16-bit lanes (AVX2 or
// SSE2, chosen at run time) scores a sequence; a sequence whose score reaches
// the 16-bit limit is scored again exactly in 32 bits.  Results are always
// those of `align_lingp_prof5`.
class ProfileScanner {
 public:
  ProfileScanner(const int16_t* W, int npos, int O, int E, int moff);
  ~ProfileScanner();
  ProfileScanner(const ProfileScanner&) = delete;
  ProfileScanner& operator=(const ProfileScanner&) = delete;
  int score(const int8_t* s, int L);
  // The scores of n sequences (s[j], L[j] residues) into out[j], each that
  // of `score`.  With AVX-512BW the sequences are scored side by side, one
  // in each lane.
  void score_many(int n, const int8_t* const* s, const int* L, int* out);
  // The hit alignment's best score (`align_lingp_prof4`, whose start row and
  // column are 0) and the residue rows first..last that decide it: `last` is
  // the first row that reaches the best score (the rows after it cannot
  // change the alignment) and `first` the lowest row at which an alignment
  // of that score can start (the rows before it cannot change it either).
  // Returns -1, with rows 1..L, when the fast kernel cannot tell (no vector
  // kernel, the 16-bit limit reached, no positive cell, or a gap opening of
  // 0 or more, where the rule on gaps after gaps can decide).
  int hit_rows(const int8_t* s, int L, int& first, int& last);
  // "avx512", "avx2", "sse2" or "scalar": the kernel in use.
  const char* kernel() const;
  // The number of sequences scored again in 32 bits.
  long long rescans() const { return rescans_; }
  // Uses the kernel of the given name ("avx512", "avx2", "sse2" or "scalar") when this
  // machine has it; returns whether it does (for tests and comparisons).
  bool select_kernel(const char* name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  long long rescans_ = 0;
};

// A hit alignment: pairs (A(l), B(l)), l = 1..alen, of profile position and
// hit residue, 0 for a gap; (0, 0) marks a column that an earlier hit of the
// same iteration opened.
struct HitPairs {
  std::vector<int> A, B;   // 1-based: element 0 unused
  int alen = 0;
  int capacity = 0;
  void reset(int cap) {
    capacity = cap;
    A.assign(static_cast<size_t>(cap) + 2, 0);
    B.assign(static_cast<size_t>(cap) + 2, 0);
    alen = 0;
  }
};

// Local alignment with traceback of the types s[1..L] (s[0] unused) against
// W (residues the outer loop).  Returns the best score; with `traceback` the
// pairs from the best cell (message 251 when no cell is positive: no pairs).
int align_lingp_prof4(const int16_t* W, const int* s, int npos, int L, int O, int E, int moff, HitPairs& pairs,
                      bool traceback);

// The same alignment over the residue rows first..last only (as given by
// `ProfileScanner::hit_rows`), the pairs numbering the residues from 1 as in
// the whole sequence.
int align_hit_rows(const int16_t* W, const int* s, int npos, int first, int last, int O, int E, int moff,
                   HitPairs& pairs);

// The same alignment for two profiles: the diagonal step into cell (j, k)
// adds S(j, k) + moff, S the Pq x Pe cell scores (S[(j - 1) + Pq (k - 1)],
// query position j the inner loop, entry position k the outer one).  The
// pairs are (query position, entry position).
int align_lingp_ppscan(const int16_t* S, int Pq, int Pe, int O, int E, int moff, HitPairs& pairs, bool traceback);

// The traceback from cell (k, i) of the trace codes T ((npos + 1) x (L + 1),
// T[k + (npos + 1) i]): 0 diagonal, n > 0 a run of n profile positions without
// a residue, -n a run of n residues without a position, -30000 the start.
// Message 252 (and error status 1) when the pairs would outgrow their capacity.
void pntdp_prof(int npos, int L, const int16_t* T, int k, int i, HitPairs& pairs);

int count_insertions(const HitPairs& pairs);

// Writes row r of the profile from the hit's types s (1-based) over the npos
// known positions (inserted residues are dropped).
void add_hit_to_profile(Array2<int>& profile, int r, int npos, const int* s, const HitPairs& pairs);
// Writes row r, opening a column for every inserted residue that no earlier
// hit of this iteration opened at the same place (marked -1 in the older
// rows); P is the current width, updated, as are the pairs.
void insert_hit_into_profile(Array2<int>& profile, int& P, int r, const int* s, HitPairs& pairs);
// Identities and equivalences of row r against row 1 over columns 1..P, and
// the percent identity per residue of the hit's aligned stretch.
void hit_identity(const Array2<int>& profile, int r, int P, const HitPairs& pairs, int& identities,
                  int& equivalences, float& percent);
// Every -1 of rows 1..rows, columns 1..P becomes the gap type.
void clear_insert_marks(Array2<int>& profile, int rows, int P, int gap_type);

}  // namespace trv
