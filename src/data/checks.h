// Consistency checks of data handed in by callers; problems are numbered
// messages under the caller's routine name (the last argument of each check).
//
// None of the checks stops its caller: whether a message ends the run is
// decided by its level and STOP_ON_ERROR.  Only clamp_index_in_range (its
// index), chk_rsr_mean (two standard deviations of one restraint) and
// chk_sequence (its status) change anything.
//
// Restraints are read from the restraint set's arrays: records itcsr (7, n)
// (word 1 the form, 2 the modality, 3 the feature type, 4 the group, 5 the
// number of atoms), the start of each restraint's atoms (iatm) in the atom
// pool indatm and of its parameters (ipcsr) in the parameter pool pcsr.  Form
// 3 (Gaussian) holds the mean and the standard deviation; form 4 (a mixture
// of n Gaussians) n weights, n means and n standard deviations.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/array.h"

namespace trv {

constexpr int MRNGCORR = 50;  // bins of a binormal feature table

// Restraint type against the feature table and the libraries (type 1-8
// dihedral, 9 binormal, 10-24 others; anything else message 235).
void check_restraint_ranges(int restraint_type, int structure_count, int code_count, int bin_count,
                            int max_dihedral_classes, int mainchain_classes, int mrngcorr,
                            std::string_view routine);
// Weights and standard deviations of restraint r (a negative one, and a
// standard deviation of 0, is reported: 448 for form 4, 449 for form 3) and its
// atoms (outside 1..natm: 299).
void check_restraint_values(const Array<int>& indatm, int natm, const Array2<int>& itcsr, int r,
                            const Array<int>& iatm, const Array<float>& pcsr, const Array<int>& ipcsr,
                            std::string_view routine);
// Room for the restraints to add: message 223 naming MAXCNS when the count
// would pass MAXCNS, MPRMCNS or MATMCNS for the pools.
void check_restraint_capacity(int ncsr, int add_csr, int maxcns, int nprm, int add_prm, int mprmcns, int natm_used,
                              int add_atm, int matmcns, std::string_view routine);
// a below 1: message 449, then 450 when b is below 1 too.
void check_two_counts(int a, int b, std::string_view routine);
// An index outside 1..n gives message 451 (I1 the index) and becomes n; when
// n is below 1, message 452 follows (the index is then n, 0 or below).
void clamp_index_in_range(int& index, int n, std::string_view routine);
// b below 1: message 453, then 454 when a is below 1 too.
void check_two_counts_alt(int a, int b, std::string_view routine);
// None set: 455; 1 and 2: 456; 1 and 3: 457; 2 and 3: 458.
void check_exclusive_flags(int s1, int s2, int s3, std::string_view routine);
// Widens the standard deviations of two components of a mixture restraint
// (form 4) whose means lie more than `limit` standard deviations apart, so
// that the larger ratio becomes `limit`; each widening is one message 644.
// A pair with a standard deviation of 0 is left as it is.
void chk_rsr_mean(const Array2<int>& itcsr, Array<float>& pcsr, int r, const Array<int>& ipcsr, float limit,
                  std::string_view routine);
// Residues read from a structure file against entry e of the alignment:
// status 2 when the counts differ (message 290), 1 when residue types differ
// (message 291 and up to ten rows on the log while output-control value 4 is
// on), 0 otherwise.  nresn(e): the entry's residue count; irestypn(i, e) its
// residue types; ccaln(j, e) the per-residue texts whose first characters
// form the window of each row, j up to `window_bound`.
int chk_sequence(std::string_view label, int e, int nres_file, std::span<const std::string> resnam_file,
                 int& status, const Array<int>& nresn, const Array2<int>& irestypn, int window_bound,
                 const Array2<char>& ccaln, std::string_view routine);
// Residues (indices[k]) of a structure against the expected one-letter codes
// (codes[k]): 340 for an index beyond the residue count, 339 for a code that
// differs; indices of 0 or below are passed over.
void check_aligned_residue_types(std::span<const int> indices, int n, std::span<const std::string> codes,
                                 std::span<const int> restyp, int nres, std::string_view routine);
// Form (309), feature type (310) and group (311, group 0 accepted) in range;
// `where` (" (file, line n)" of a file being read) ends the message.
void check_restraint_codes(int form, int feature, int group, int nforms, int nfeatures, int ngroups, int r,
                           std::string_view routine, std::string_view where = {});
// True for the angular feature types 2, 3 and 4.
constexpr bool is_angular_feature(int feature_type) { return feature_type >= 2 && feature_type <= 4; }

}  // namespace trv
