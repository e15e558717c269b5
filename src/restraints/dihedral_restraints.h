// Template-derived dihedral and binormal phi/psi restraints: for every model
// residue the classes of the residue dihedral library (or the main-chain
// classes) weighted by what the aligned templates show through the prepared
// feature table; the restraint types 1 to 9 of the derivation command with
// their preparation, and the peptide-plane bookkeeping of the omega type.
#pragma once

#include "restraints/make_restraints.h"

#include "restraints/splines.h"

namespace trv {

// One derivation of dihedral (`dtype` 2..9) or binormal restraints.
struct DihedralDerivation {
  int dtype = 2, dtype2 = 3;  // binormal: phi and psi
  int group = 11;
  bool local = false;         // local template weighting
  float cutoff = 0.01f;       // component cut-off
  bool spline = false;        // restraints of several components become splines
  SplineGrid spline_grid;
  int min_selected = 1;
  bool from_table = false;    // a feature table was prepared for the templates
  int t = 0;                  // alignment entries: templates 1..t-1, target t
  int context = 1;            // binormal: context level of the class weights
};

// Counts of one derivation: restraints added, residues whose type has no
// class-library entry.
struct DihedralCounts {
  int added = 0;
  int no_library = 0;
};

DihedralCounts r_dihedral(const DihedralDerivation& d);
DihedralCounts r_phi_psi_binormal(const DihedralDerivation& d);

// Ends the selection of every selected restraint on exactly the atoms O and
// C of a residue and N and CA of the next (message 425 with their number);
// the restraints stay in the set.
void omgdel();
// Message 424 for each new omega restraint first..last whose dominant
// component has mean 0 (a cis peptide).
void omgchk(int first, int last);

// The restraint types 1 to 9 of the derivation command (`index`): the
// feature table (unless the library-only switch is set or there is no
// template), then the generator.  Returns the selection count the new
// restraints follow (lowered by `omgdel` for the omega type).
int table_restraints(const MakeRestraintsArgs& a, int index, int base_selection);

}  // namespace trv
