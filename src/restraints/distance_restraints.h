// Distance restraints from the template structures of the current
// alignment: for every pair of one atom of selection set 2 and one of set 3,
// the distances of the equivalent atoms in the templates become one
// Gaussian component each (template weights and standard deviations from
// the template statistics).
//
// Entries 1..t-1 of the alignment are the templates, entry t the target;
// the model's residues are the target's.  The routine reads the shared model,
// alignment, structure data, exclusion hash and library tables, and appends
// to `restraint_set` without selecting.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/alignment_groups.h"
#include "libfiles/restraint_libs.h"

#include "restraints/splines.h"

namespace trv {

struct DistanceDerivation {
  int group = 9;            // restraint group of the new restraints
  bool local = false;       // local template weighting
  int sd_model = 1;         // standard-deviation model (1..7)
  float max_distance = 10.0f;  // a pair needs a template distance not above this
  float cutoff = 0.01f;     // component cut-off
  bool span_signed = false;  // residue separations with their sign (a pair of
                             // atoms of one residue in both sets: once)
  int span_lo = 0, span_hi = 99999;
  int t = 0;                // the target's entry; templates 1..t-1
  float sd_offset = 0.0f, sd_scale = 1.0f;      // P1, P2
  float gap1 = 0.0f, gap2 = 0.0f, gap3 = 0.0f;  // Q1, Q2, Q3
  // Loading of the templates' structure data.
  std::span<const std::string> files;  // per entry: its atom file (or code)
  std::string_view dirs;
  bool water = false, hetero = false, hydrogen = false;
  int acc_column = 1;
  int atom_model = 1;       // radius column of the accessibility
  bool spline = false;      // restraints of several components become splines
  SplineGrid spline_grid;
};

// The position (1-based) within the template residue (atoms first..first+n-1
// of entry k) of the atom equivalent to a model atom of residue type t1
// named `name`, the template residue being of type t2; 0 when none.  Same
// types: the same name (an ion or a water: its template group's one atom,
// see one_atom_group_template_atom).  A type beyond the 20 of the
// equivalence table: the same name only when either type is the block type,
// or when an ion or a water faces a residue of unknown type ('X') of one
// atom.  Otherwise the
// model's name in the list of its own type against t2, and the name at the
// same place of the list of t2 against t1.
int match_atom_name(std::string_view name, int t1, int t2, std::span<const std::string> template_names,
                    const AtomEquivalenceLibrary& eqv);

// The derivation.  Does nothing when set 2 or set 3 is empty.
void r_distance(const DistanceDerivation& d);

}  // namespace trv
