// Routines of the alignment core that work on blocks of entries: gap
// dispersion, the framework of structurally aligned positions, identities,
// sequence weights and profiles.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/array.h"
#include "shell/variables.h"

namespace trv {

struct AlignmentData;
struct AlignedStructures;

// Gap dispersion: `list` (1..newlen as list[0..newlen-1]) is the block's index
// list from the new alignment, 0 where the block has a gap; rows 1..block_len
// of columns 1..ncols follow it: a 0 (disperse) or -1.0 (disperse2) row goes
// in at every gap.  A result longer than the matrix's rows is message 223 and
// nothing changes; a final length other than newlen is message 247.
void disperse(std::span<const int> list, Array2<int>& m, int newlen, int ncols, int& block_len);
void disperse2(std::span<const int> list, Array2<float>& m, int newlen, int ncols, int& block_len);

// Position tests of the framework.
using PositionTest = bool (*)(int position, const Array2<int>& ialn, int nseq);
bool column_all_residues(int position, const Array2<int>& ialn, int nseq);
bool column_has_residue(int position, const Array2<int>& ialn, int nseq);
// True when i is 1 or list(i) - list(i - 1) > 1 (list 1-based as list[0..]).
bool is_segment_start(std::span<const int> list, int i);

// Builds the framework as entry f: one point per position accepted by the
// test, at the mean of the entries' atoms there (atom index per residue and
// entry in `atom_of`); undefined points are filled from their neighbours
// (messages 326, 325).  An entry f beyond the arrays is message 223.
void mkfrw(Array2<float>& x, Array2<float>& y, Array2<float>& z, int f, Array2<int>& ialn, Array2<int>& invaln,
           int naln, Array<int>& nresn, Array2<int>& atom_of, int nseq, PositionTest test);
// The vertical alignment of the framework positions (entry f) with the mean
// and standard deviation of the distances of entries 1..nseq to the framework
// points: the alignment (nresn, invaln, ialn, caln) of `A`, the coordinates
// and residue numbers of `S`, the atom of each residue in `atom_of`.
void wrvertaln(int unit, int nseq, int f, const AlignmentData& A, const AlignedStructures& S, const StrVar& codes,
               const Array2<int>& atom_of);

// Identities.
int count_residue_letters(std::span<const char> text);
int count_identical_residues(std::span<const char> a, std::span<const char> b);
int count_identical_types(std::span<const int> list1, std::span<const int> list2, std::span<const int> types1,
                          std::span<const int> types2, int n);
// F(i, j) = identical residues / the smaller residue count (at least 1); 1.0 on the diagonal.
void identity_fraction_matrix(const Array2<char>& caln, int naln, int nseq, std::span<const int> nres,
                              Array2<float>& f);
// Residue counts on the diagonal, identical residues above it, percent
// identity of the shorter entry below it (0 when an entry has no residues).
void identity_count_table(const Array2<char>& caln, int naln, int nseq, Array2<int>& t);

// Position-based weights of entries first..last over positions 1..npos.
void sequence_weights(const Array2<int>& irestypn, const Array2<int>& ialn, int first, int last, int npos,
                      std::span<float> weights, int ntypes);
void profile_smoothing(float a, int n, int r, float& w1, float& w2);
// Weighted, smoothed residue frequencies of entries first..last at positions
// 1..npos in profile(p, 1..20), log-odds against the background with
// `log_odds`; a position without residues gets the background (log-odds 0).
void seq_profile(const Array2<int>& irestypn, const Array2<int>& ialn, int first, int last, int npos,
                 std::span<const float> weights, float smoothing, Array2<float>& profile, bool log_odds);
// The pair-count form of the profile (no operation calls it).
void seq_profile_gen(const Array2<int>& irestypn, const Array2<int>& ialn, int first, int last, int npos,
                     std::span<const float> weights, float smoothing, Array2<float>& profile, bool log_odds);

// `name` with its trailing `old_suffix` replaced by `new_suffix`, or with
// `new_suffix` appended when it does not end in `old_suffix`.
std::string replace_suffix(std::string_view name, std::string_view old_suffix, std::string_view new_suffix);
// invaln(r, e) = j wherever ialn(j, e) = r > 0 (nothing zeroed first).
void invert_alignment_copy(const Array2<int>& ialn, int naln, int nseq, Array2<int>& invaln);

}  // namespace trv
