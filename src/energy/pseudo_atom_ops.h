// Appending the pseudo atoms to the model's atoms.
//
// Pseudo atom i is atom natm + i: it takes the residue of its first defining
// atom, the name "PSD" and atom type 0.  The definitions themselves
// (`pseudo_atom_list`) come from restraint files and restraint commands.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace trv {

// The pseudo-atom definitions of the model (filled by the restraint readers
// and commands; empty until one defines pseudo atoms).  Element i - 1 stands
// for pseudo atom i: its kind, its number of defining atoms and the position
// (1-based) of its first one in `defining`, the list of all defining atoms.
// The atom count including the pseudo atoms is `pseudo_atom_list`'s.
struct PseudoAtomDefinitions {
  int npseudo = 0;
  std::vector<int> kind, ndef, start;
  std::vector<int> defining;
};
inline PseudoAtomDefinitions pseudo_atom_definitions;

// natm_with_pseudo = natm + npseudo; atoms natm + 1 .. natm + npseudo get
// their residue (of the first defining atom), name and type.  `ndef`,
// `start` (1-based positions in `defining`) per pseudo atom and the shared
// list `defining` are 0-based spans standing for 1-based elements; the atom
// arrays likewise.  Nothing is stored beyond the arrays' sizes.
void add_pseudo_atoms(int& natm_with_pseudo, int natm, int npseudo, std::span<const int> defining,
                      std::span<const int> start, std::span<const int> ndef, std::span<int> iresatm,
                      std::span<std::string> atmnam, std::span<int> iattyp);

}  // namespace trv
