// The atom-type list and the radii of the atom types.
//
// A radii library names atom types (4 characters) and gives each one radius
// per atom model.  The RADII_LIB instance is the system's atom-type list: every
// atom-type index of the program is an index into its names.  The RADII14_LIB
// instance gives the radii of 1-4 pairs and lists the same types in the same
// order.  Both are read at start-up (libfiles/radii.h).
#pragma once

#include <string>

#include "shell/array.h"

namespace trv {

constexpr int MATTYP = 170;   // atom types
constexpr int MAXMOD = 11;    // atom models
constexpr int ATOM_TYPE_LEN = 4;

struct RadiiLibrary {
  int ntypes = 0;                 // atom types read
  int nmodels = 0;                // radii per type
  Array<std::string> names;       // (MATTYP) type names, file order
  Array2<float> radii;            // (MATTYP, MAXMOD) radius of type t under model m
};

extern RadiiLibrary radii_library;    // RADII_LIB: the atom-type list
extern RadiiLibrary radii14_library;  // RADII14_LIB: radii of 1-4 pairs
// Index of the type "UNDF" in the atom-type list (set by start-up).
extern int undefined_atom_type;

}  // namespace trv
