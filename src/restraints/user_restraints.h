// Restraints the user spells out: one restraint of a given form on every
// atom pair between selection sets 2 and 3, and the one-atom restraint of
// each atom's class (from the force-field parameters) on every atom of
// selection set 1.  Both append through `addone`.
#pragma once

#include <span>

namespace trv {

// `def`: values 1-7 the record (form, modality, feature type, group, number
// of atoms, number of parameters, spare; rounded to integers), then the
// parameters.  A definition that is not for two atoms, or whose parameter
// count differs from the values given, gives message 399 and adds nothing.
// Message 436.
void r_user_distance(std::span<const float> def, bool span_signed, int span_lo, int span_hi);

// Message 598; 599, 600 and 601 for atoms without a class, a class without
// a restraint and a class restraint not on one atom (the atom is skipped).
void r_one_atom();

}  // namespace trv
