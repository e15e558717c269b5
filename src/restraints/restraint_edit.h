// Editing the restraint set by hand: adding one restraint, excluded pair or
// pseudo atom; removing the restraints on given atoms from the selection;
// throwing away the unselected restraints and compacting the set.
#pragma once

#include <span>
#include <string>

#include "data/restraint_file_groups.h"
#include "data/restraint_groups.h"
#include "restraints/restraint_files.h"

namespace trv {

// The numbers decide what is added: a first number rounding to 0 an
// excluded pair (the first two identifiers); exactly three numbers a pseudo
// atom (recorded number, kind, number of defining atoms; the identifiers are
// its atoms); otherwise a restraint (the seven record integers, then the
// parameters; the identifiers are its atoms), appended and selected.
// Nothing is added when an identifier is not resolved (442, 445), when the
// numbers do not fit (399, 309-311), when a parameter is one a restraint
// file cannot hold (859, restraint_values_fault) or when a limit is reached
// (223).
// Returns true when something was added.
bool add_restraint(RestraintSet& rs, const RestraintCodeLimits& lim, ExcludedPairs& ex, PseudoAtomList& ps,
                   std::span<const float> numbers, std::span<const std::string> specs,
                   const RestraintModelView& m);

// Removes from the selection the restraints whose atoms are exactly the
// atoms of the specifications (any order; no specifications: the restraints
// without atoms).  An unresolved specification (442, severity 0) changes
// nothing.  With `compact` the selection is compacted and message 441 given.
void delete_restraint(RestraintSet& rs, std::span<const std::string> specs, int severity, bool compact,
                      const RestraintModelView& m);

// Drops a selected cosine dihedral (form 7, feature 3) from the selection
// when a later selected restraint that is neither a cosine term nor in group
// 4 acts on the same dihedral (same or reverse order; for a dihedral pair
// either of its dihedrals).
void drop_covered_cosine_dihedrals(RestraintSet& rs);

// drop_covered_cosine_dihedrals, then keeps only the selected restraints,
// in selection order, packed at the start of the records and pools; every
// restraint is then selected.  Message 443 with the old and the new count.
void delete_restraints(RestraintSet& rs);

// True when the four atoms a equal the four atoms b in the same or the
// reverse order.
bool same_dihedral_atoms(const int* a, const int* b);

}  // namespace trv
