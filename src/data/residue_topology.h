// The residue topology library: what the atom-type assignment reads of it.
//
// One entry slot per residue type (entry t belongs to residue type t of the
// residue-type library): the number of atoms of the entry and, per atom, its
// 4-character name and 4-character atom-type name, in file order.  Filled by
// the residue topology reader; empty (unallocated) until a library is read.
// The count of libraries read is `rtf_read_count` (model_io_state.h).
#pragma once

#include <string>

#include "shell/array.h"

namespace trv {

constexpr int MAPRES = 100;  // atoms of one entry

struct ResidueTopologyLibrary {
  Array<int> rtf_natoms;              // (MRESTYP) atoms of each entry
  Array2<std::string> rtf_atom_name;  // (MAPRES, MRESTYP) atom names
  Array2<std::string> rtf_atom_type;  // (MAPRES, MRESTYP) atom-type names
};

inline ResidueTopologyLibrary residue_topology_library;

}  // namespace trv
