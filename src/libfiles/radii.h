// The radii libraries and the atom-type list.
//
// A radii library names atom types (4 characters) and gives each one radius
// per atom model.  The RADII_LIB instance is the system's atom-type list: every
// atom-type index of the program is an index into its names.  The RADII14_LIB
// instance gives the radii of 1-4 pairs and must list the same types in the
// same order (start-up checks this).
//
// File layout: free text up to a line beginning "# START:"; the number of
// atom models on the next line (free form); one column-header line; then one
// type a line in the layout "(3x,1x,a4,99(1x,f5.2))" (name in columns 5-8,
// the radius of model m in columns 6m+4 to 6m+8, two implied decimals).  The
// list ends at the end of the file or at the first line whose radius fields
// do not read; a blank line is a type with a blank name.
#pragma once

#include <span>
#include <string>
#include <string_view>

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

// Reads one radii library file on `unit` into `lib` (replacing it), with room
// for `mattyp` types and `maxmod` models.  Messages under "rdvdw": 223 with
// "MAXMOD" (only the first `maxmod` radii of each line are kept) or "MATTYP"
// (reading stops at the first type beyond the limit).
void rdvdw(int unit, std::string_view file_name, RadiiLibrary& lib, int mattyp = MATTYP, int maxmod = MAXMOD);

// scaled(t) = factor * radii(t) for t = 1..count (0-based spans standing for
// types 1..count); `contact` = twice the largest scaled radius, the running
// maximum starting at -1.0 (a count of 0 gives -2.0).
void scale_radii(std::span<const float> radii, int count, float factor, std::span<float> scaled, float& contact);

}  // namespace trv
