// Small start-up libraries of restraint generation and the energy reports:
// the feature-table list (KDT_LIB), the restraint vocabulary (FEATS_LIB), the
// atom equivalences between residue types (ATMEQV_LIB), the numeric parameter
// sets (TRVPRM_LIB) and the residue groups (RESGRP_LIB).  None of these files
// uses the "# START:" marker.
#pragma once

#include <string>
#include <string_view>

#include "shell/array.h"

namespace trv {

constexpr int MAX_KDTFILES = 10;
constexpr int KDT_NAME_LEN = 256;
constexpr int MMTHCNS = 10;    // mathematical forms
constexpr int MFEATS = 12;     // features
constexpr int MPHYCNS = 35;    // physical restraint types (restraint groups)
constexpr int PHYCNS_NAME_LEN = 40;
constexpr int N_EQV_RESTYP = 20;   // standard residue types with atom equivalences
constexpr int MAX_EQV_ATOMS = 30;  // equivalent atoms per pair of types
constexpr int MAXAMOD = 8;     // parameter sets
constexpr int MAXNX = 10;      // variables of a set
constexpr int MAXNA = 50;      // coefficients of a set
constexpr int MRESGRP = 5;     // residue groups
constexpr int MRESCLS = 22;    // lines of a group
constexpr int RESGRP_LINE_LEN = 64;

// Entry k: the two file names of the feature tables of restraint type k.
struct KdtFileList {
  int nentries = 0;
  Array2<std::string> names;   // (2, MAX_KDTFILES), 256 characters
};

struct FeatureLibrary {
  int nmthcns = 0;             // mathematical forms
  int nfeats = 0;              // features
  int nphycns = 0;             // physical restraint types
  Array<std::string> phycns_names;  // (MPHYCNS), 40 characters
};

// neqv(a, b): equivalent atom pairs between residue types a and b (1..20);
// eqv_atoms(k, a, b): the atom of type a that corresponds to eqv_atoms(k, b, a).
struct AtomEquivalenceLibrary {
  Array2<int> neqv;                // (20, 20)
  Array3<std::string> eqv_atoms;   // (longest list, at most 30, 20, 20), 4 characters
};

struct NumericParameterSets {
  int nsets = 0;
  Array<int> nvars;        // (MAXAMOD)
  Array<int> ncoef;        // (MAXAMOD)
  Array2<float> coef;      // (MAXNA, MAXAMOD), the constant term first
};

struct ResidueGroupLibrary {
  int ngroups = 0;
  Array<int> nlines;             // (MRESGRP)
  Array2<std::string> lines;     // (MRESCLS, MRESGRP), 64 characters
};

extern KdtFileList kdt_file_list;
extern FeatureLibrary feature_library;
extern AtomEquivalenceLibrary atom_equivalence_library;
extern NumericParameterSets numeric_parameter_sets;
extern ResidueGroupLibrary residue_group_library;

// Every line that does not begin with "#" is an entry: its third and fourth
// words.  A relative name is taken in the directory of the list (absolute
// names, names starting with "$" and "-" are kept as written).  223
// "MAX_KDTFILES" under "rdkdtfil".
void rdkdtfil(int unit, std::string_view file_name, KdtFileList& list, int max_kdtfiles = MAX_KDTFILES);
// A file name of the feature-table list as the list's reader takes it: a
// relative name in the directory of the list `list_name`, an absolute name,
// one starting with "$" and "-" as written.
std::string list_relative(const std::string& word, std::string_view list_name);
// Three counts (one a line), a heading, then one "(5x,a)" name a restraint
// type.  223 under "rdfeats"; 261 when the file ends early.
void rdfeats(int unit, std::string_view file_name, FeatureLibrary& lib, int mmthcns = MMTHCNS, int mfeats = MFEATS,
             int mphycns = MPHYCNS);
// Three lines per pair (a, b), a < b, of the `ntypes` standard types: a count
// "(4x,1x,4x,1x,i4)" and two name lines "(2x,999(a4,1x))"; a "-" name drops its
// pair.  261 under "rdatmeqv" when the file ends early or a count does not read
// (the pairs before are kept).
void rdatmeqv(int unit, std::string_view file_name, int ntypes, int natoms, AtomEquivalenceLibrary& lib);
// Every line that does not begin with "#" is a set: variables, coefficients
// and the coefficients.  223 and 259 under "rdamod".
void rdamod(int unit, std::string_view file_name, NumericParameterSets& sets, int maxna = MAXNA, int maxnx = MAXNX,
            int maxamod = MAXAMOD);
// Lines between "BEGIN_GROUP" and "END_GROUP" lines, 64 characters each.
// 223 and the summary 266 under "rdresgrp".
void rdresgrp(int unit, std::string_view file_name, ResidueGroupLibrary& lib, int mresgrp = MRESGRP,
              int mrescls = MRESCLS);

}  // namespace trv
