// The atom types and radii that the accessibility, volume and cavity commands
// hand to their routines: the atom-type work list (the type of each model atom
// from its name and its residue's type) and one column of the radii library.
#pragma once

#include <vector>

namespace trv {

// Gives message 637 when no residue topology library has been read (the
// command goes on with the built-in typing).
void warn_empty_topology_library(const char* routine);

// types[i] = atom type of model atom i + 1 (0 when unknown).
void atom_type_work_list(std::vector<int>& types);

// radius[t - 1] = radii_factor x the radius of type t in column `atom_model`
// of the radii library, for t = 1..ntypes.  An atom model outside the
// library's columns gives message 940 and false, and nothing is filled.
bool atom_type_radius_column(int atom_model, float radii_factor, std::vector<float>& radius, int& ntypes,
                             const char* routine);

}  // namespace trv
