/*
 * Builds the two inputs that the accessibility, volume and cavity commands hand to their routines.
 * One is a per-atom type list, typed from each atom's name and its residue's type. The other is
 * one column of the radii library, scaled by a factor. The two fill separate vectors, and the
 * caller passes both on together.
 */
#include "commands/atom_type_radii.h"

#include <string>

#include "data/atom_types.h"
#include "data/model_groups.h"
#include "data/residue_topology.h"
#include "data/specs.h"
#include "shell/messages.h"

namespace trv {

void warn_empty_topology_library(const char* routine) {
  if (residue_topology_library.rtf_read_count == 0) wrtmsg(637, routine);
}

void atom_type_work_list(std::vector<int>& types) {
  const int natm = model_atoms.natm;
  types.assign(static_cast<size_t>(natm), 0);
  int warned = 0;
  // One warned counter is shared by the whole loop and passed to every iup2crm call.
  for (int i = 1; i <= natm; ++i)
    types[static_cast<size_t>(i - 1)] =
        iup2crm(model_atoms.atmnam(i), model_residues.irestyp(model_atoms.iresatm(i)), warned);
}

bool atom_type_radius_column(int atom_model, float radii_factor, std::vector<float>& radius, int& ntypes,
                             const char* routine) {
  const RadiiLibrary& lib = radii_library;
  if (atom_model < 1 || atom_model > lib.nmodels || !lib.radii.allocated) {
    wrtmsg(940, routine, Msg().S(1, "ATOM_MODEL").S(2, std::to_string(atom_model)));
    radius.clear();
    ntypes = 0;
    return false;
  }
  ntypes = lib.ntypes;
  radius.assign(static_cast<size_t>(ntypes), 0.0f);
  // For example, factor 1.2 and a library radius of 1.5 give 1.8.
  for (int t = 1; t <= ntypes; ++t) radius[static_cast<size_t>(t - 1)] = radii_factor * lib.radii(t, atom_model);
  return true;
}

}  // namespace trv
