// Atom selection (code 42).
#include "commands/actions.h"
#include "data/model_groups.h"
#include "energy/pick_atoms.h"
#include "data/restraint_file_groups.h"
#include "energy/pseudo_atom_ops.h"
#include "shell/variables.h"

namespace trv {

namespace {

}  // namespace

void select_atoms_action() {
  // The set number is clamped in place, so the variable itself is changed: 0 becomes 1 and 5
  // becomes 3.
  int& set = ivar(var::SELECTION_SET, 1);
  if (set < 1) set = 1;
  if (set > 3) set = 3;
  SelectionOptions o;
  o.radius = real_value_or(var::SPHERE_RADIUS, 1, 0.0f);
  o.central[0] = str_value_or_blank(var::CENTRAL_ATOM, 1);
  o.central[1] = str_value_or_blank(var::CENTRAL_ATOM, 2);
  o.res_types = str_value_or_blank(var::RES_TYPES, 1);
  o.atom_types = str_value_or_blank(var::ATOM_TYPES, 1);
  o.mode = str_value_or_blank(var::SELECTION_MODE, 1);
  // The first slab bound defaults to -1000, the second to 1000, and the remaining three to 0.
  for (int k = 0; k < 5; ++k) o.slab[k] = real_value_or(var::SLAB, k + 1, k == 0 ? -1000.0f : k == 1 ? 1000.0f : 0.0f);
  o.kind = str_value_or_blank(var::SELECTION_SEARCH, 1);
  o.status = str_value_or_blank(var::SELECTION_STATUS, 1);
  o.segment[0] = str_value_or_blank(var::SELECTION_SEGMENT, 1);
  o.segment[1] = str_value_or_blank(var::SELECTION_SEGMENT, 2);
  o.scope = str_value_or_blank(var::SELECTION_SCOPE, 1);
  // This is the number of alignment codes when the first one is defined, else 0.
  o.model_entry = str_var_defined(var::ALIGN_CODES, 1) ? num_strvals(top_var(var::ALIGN_CODES)) : 0;
  for (int k = 0; k < 2; ++k) {
    o.loop_ext[k] = int_value_or(var::LOOP_EXTENSIONS, k + 1, 0);
    o.loop_len[k] = int_value_or(var::LOOP_LENGTH_RANGE, k + 1, k == 0 ? 0 : 9999);
  }
  pick_atoms(6, o, set);
  // The clamped set number is read back. Pseudo atoms are selected again only for set 1, after
  // pick_atoms has changed its atoms.
  if (ivar(var::SELECTION_SET, 1) == 1) {
    const PseudoAtomList& P = pseudo_atom_list;
    select_pseudo_atoms(model_atoms.natm, P.npsd, P.npsdatm.data() + 1, P.ipsdatm.data() + 1, P.indpsd.data() + 1);
  }
  // The selection is shown only after any pseudo-atom update, so the display includes them.
  dispsel(6, set);
}

}  // namespace trv
