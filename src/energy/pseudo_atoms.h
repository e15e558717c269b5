// Pseudo atoms, stored after the real atoms of the model.
#pragma once

namespace trv {

struct PseudoAtomList {
  int natm_with_pseudo = 0;  // atoms of the model including the pseudo atoms
};

inline PseudoAtomList pseudo_atom_list;

}  // namespace trv
