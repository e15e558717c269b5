// Reading the radii libraries into the atom-type list (data/atom_types.h).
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

#include "data/atom_types.h"
#include "shell/array.h"

namespace trv {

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
