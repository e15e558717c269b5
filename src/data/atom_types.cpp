/*
 * Defines the two shared radii libraries and the undefined atom-type index.
 */
#include "data/atom_types.h"

namespace trv {

RadiiLibrary radii_library;
RadiiLibrary radii14_library;
int undefined_atom_type = 0;

}  // namespace trv
