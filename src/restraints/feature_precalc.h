// Precalculated template features of a prepared feature table: the bins and
// classes of the templates' dihedral angles, main-chain classes, content,
// resolution, atom indices and sequence identities, written into the
// structure data of the alignment entries (`aligned_structures`) so that the
// table statistics read them per template residue.
#pragma once

#include <span>
#include <string_view>

namespace trv {

// The first bin b of 1..n with lower[b-1] <= v <= upper[b-1]; n + 1 with
// message 412 when none holds v.
int iclsbin(float v, std::span<const float> lower, std::span<const float> upper, int n);
// bins[i] = iclsbin(values[i]) for i < count.
void classify_values(int count, std::span<const float> values, std::span<int> bins, std::span<const float> lower,
                     std::span<const float> upper, int n);
// The bin of the fraction of classes equal to 1 (message 416 for an empty list).
int iacontent(std::span<const int> classes, int count, std::span<const float> lower, std::span<const float> upper,
              int n);
// Identity fractions of all pairs of entries 1..n into `fractglsim` and their
// bins by the bounds of feature f into `iglbsim`.
void sequence_identity_classes(int n, int f);
// Per residue the mean of the per-atom values over atoms other than N, C and O,
// scaled by 4 pi^2 when the mean of the means is below 2, binned; residues
// without such atoms, or a mean not above 0, get n + 1.  No operation of the
// program calls it.
void side_chain_average_classes(std::span<const float> values, std::span<const int> first_atom,
                                std::span<const std::string> atom_names, int natm, int nres, std::span<int> bins,
                                std::span<const float> lower, std::span<const float> upper, int n);
// The precalculation for templates 1..ntempl of the prepared table's features
// (n entries, the target last; the two atom names of the derivation).
void precalc(int ntempl, int n, std::string_view atom1, std::string_view atom2);

}  // namespace trv
