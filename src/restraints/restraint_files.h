// Restraint files: the program's own format (atoms as atom indices) and the
// USER format (atoms as readable atom identifiers), with the excluded atom
// pairs and the pseudo-atom definitions that travel with them.
//
// Own-format lines, by their first character:
//   "T" header ("TREVANIX5 VERSION: TREVANIX FORMAT" when written)
//   "R" a restraint: "(a1,1x,7i4,1x,999(i5,1x))" then the parameters with
//       "(3x,999(f9.4,1x))", or "(3x,999(g14.4,1x))" when any parameter of
//       the restraint does not fit nine columns; the line ends after the last
//       parameter.  A spline (form 10) is written with its first n + 6
//       parameters only.
//   "E" an excluded pair "(a1,1x,2i6)"; "P" a pseudo atom "(a1,1x,999i6)":
//       recorded atom number, kind, number of defining atoms, the atoms.
//   blank or "#": ignored.
// USER R lines carry the parameters first and then one 12-character atom
// identifier ("NAME:RESNUM:C") per atom; blank and comment lines are errors
// there, and E and P lines are written but not read back.
//
// Every record is checked before it is stored (codes, parameter count
// against form and modality, atom count against the feature type, atom
// indices, room in the pools).  A line that stops a read (messages 305, 308,
// a refused record, an exceeded limit) leaves the restraints, the excluded
// pairs and the pseudo atoms exactly as before the read.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/restraint_file_groups.h"
#include "data/restraint_groups.h"

namespace trv {

// The model arrays that identifiers and atom-index checks need (0-based
// spans standing for the 1-based shared arrays).  `natm` counts real atoms;
// atom names and residues reach natm + npsd when pseudo atoms are appended.
struct RestraintModelView {
  int natm = 0;
  int nres = 0;
  std::span<const std::string> atmnam;
  std::span<const int> iresatm;
  std::span<const std::string> resnum;
  std::span<const std::string> chain;
  std::span<const int> iatmr1;
};

// The view of the shared model (model_atoms, model_residues).
RestraintModelView current_restraint_model();

// Numbers of forms, feature types and groups in use (feature library).
struct RestraintCodeLimits {
  int nforms = 10;
  int nfeatures = 12;
  int ngroups = 35;
};
RestraintCodeLimits current_restraint_code_limits();

// What a counting pass measured: R lines, and the atoms and parameters they
// will take in memory (a spline stored with n + 6 values takes 2n + 6).
struct RestraintFileCounts {
  int restraints = 0;
  long long atoms = 0;
  long long params = 0;
};

// What a restraint holds that a restraint file cannot: "" when the
// parameters p of the form (modality n) fit, otherwise the first fault, as
// "parameter 2 (a standard deviation) is -1, not above 0".  Every parameter
// is a finite number; the means and bounds of forms 1-4 and 9, the
// standard deviations and a spline's ends lie within 90000 in magnitude
// (written with four significant digits, larger ones would not read back
// as they were); standard deviations are above 0; a spline's table runs
// upwards in a step above 0.  Adding a restraint and reading one check the
// same.
std::string restraint_values_fault(int form, int n, std::span<const float> p);

// True when the parameters do not all fit nine columns with four decimals
// (-999.9999 to 9999.9999 after rounding).
bool params_need_wide_format(std::span<const float> params);

// The R line of restraint k in either format (`user`: identifiers from the
// model view).  Empty when the line would pass MAX_RECL (message 223 naming
// "MAX_RECL").
std::string restraint_line(const RestraintSet& rs, int k, bool user, const RestraintModelView& m);

// Writes the selected restraints (in selection order), the excluded pairs
// and the pseudo atoms.  `user`: USER format.  Returns 0, or the open status.
int wrcsrs2(int unit, std::string_view file, const RestraintSet& rs, const ExcludedPairs& ex,
            const PseudoAtomList& ps);
int wrcsrs1(int unit, std::string_view file, const RestraintSet& rs, const ExcludedPairs& ex,
            const PseudoAtomList& ps, const RestraintModelView& m);
// wrcsrs1 when the format option holds the word "USER", else wrcsrs2.
int write_restraints(int unit, std::string_view file, const RestraintSet& rs, const ExcludedPairs& ex,
                     const PseudoAtomList& ps, const RestraintModelView& m, std::string_view format_option);

// True when the first 80 characters of the file's first line contain "USER"
// (an empty or unreadable file counts as the own format).
bool rsrtyp(int unit, std::string_view file);

// The first pseudo atom whose defining atoms are exactly `atoms` in order
// (n = 0: the first without defining atoms); 0 when none.
int find_pseudo_atom(std::span<const int> atoms, const PseudoAtomList& ps);

// Appends pseudo atom `num` of `kind` defined by `atoms` to the list; false
// after message 223 (from `routine`) when the list or its atom list is full.
bool append_pseudo_atom(PseudoAtomList& ps, int num, int kind, std::span<const int> atoms, std::string_view routine);

// Reads one file of either format (`user`), appending or replacing.  With
// `count_only` only rs.ncsr advances (and `counts` is filled); nothing else
// changes.  Does not touch the selection.  Returns 0 when the file was read
// whole, 1 when the read stopped (everything then as before the call).
int rdcsr2(int unit, std::string_view file, RestraintSet& rs, const RestraintCodeLimits& lim, ExcludedPairs& ex,
           PseudoAtomList& ps, bool append, bool count_only, const RestraintModelView& m,
           RestraintFileCounts* counts = nullptr);
int rdcsr1(int unit, std::string_view file, RestraintSet& rs, const RestraintCodeLimits& lim, ExcludedPairs& ex,
           PseudoAtomList& ps, bool append, bool count_only, const RestraintModelView& m,
           RestraintFileCounts* counts = nullptr);

// The read command: detects the format, reads, and selects what was read
// (after the earlier selection when appending); message 304.  In the
// counting pass rs.ncsr holds the count the caller sizes for, and `counts`
// what the file needs.
int rdcsrs(int unit, std::string_view file, RestraintSet& rs, const RestraintCodeLimits& lim, ExcludedPairs& ex,
           PseudoAtomList& ps, const RestraintModelView& m, bool append, bool count_only,
           RestraintFileCounts* counts = nullptr);

// Completes a spline restraint read with its n + 6 stored values: the n
// second derivatives after the values and the slopes at both ends; the
// parameter count becomes 2n + 6 and nprmcsr grows by n.  p holds room for
// 2n + 6 values.  Other forms are left alone.
void setup_spline_restraint(std::span<float> p, RestraintSet& rs, int k);

}  // namespace trv
