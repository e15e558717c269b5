// The residue topology library: for every residue type and every patch its
// atoms (name, atom type, partial charge), the bonds, angles, dihedrals and
// impropers that join them, their four deletion lists, the internal
// coordinates that place them, the atoms a patch deletes and the default
// patches of a segment's ends; masses per atom type; the two AUTO flags; and
// the table of atom types under each topology model (MODELS_LIB).
//
// One entry slot per residue type: entry t belongs to residue type t of the
// residue-type library.  Filled by `read_topology` and `rdmodtop`
// (libfiles/read_topology.h), written back by `write_topology_model`
// (libfiles/write_topology.h), reduced by `make_topology_model`
// (topology/topology_model.h); read by topology generation and the atom-type
// assignment.  Its arrays are allocated by the first read and live to the end
// of the run; while `rtf_read_count` is 0 nothing has been read.
//
// The nine name lists of an entry are `RtfNameList`s: the item count of entry
// r is `list.n(r)` (the library's rtf_nbonds, rtf_nangles, ..., rtf_nics) and
// name k of item i of entry r is `list.names(k, i, r)`, 7 characters as
// written ([N:][-|+|#|*]NAME); an entry's items are slots 1..n(r) of its list,
// whose slot count grows as the files need (`reserve_list_items`).  `rtf_list(lib, k)` gives them in the fixed
// order bonds, angles, dihedrals, impropers, deleted bonds, deleted angles,
// deleted dihedrals, deleted impropers, internal coordinates.
#pragma once

#include <string>

#include "data/atom_types.h"
#include "data/residue_types.h"
#include "data/store.h"
#include "shell/array.h"

namespace trv {

constexpr int MAPRES = 100;   // atoms (and deleted atoms) of one entry
constexpr int MCNSRES = 200;  // items of one name list of one entry
constexpr int RTF_FIRST_ITEMS = 32;  // item slots the lists start with (they grow to MCNSRES)
constexpr int RTF_NAME_LEN = 4;       // atom names, types, entry and patch names
constexpr int RTF_LIST_NAME_LEN = 7;  // names in the lists (prefixes included)
constexpr int RTF_NLISTS = 9;
constexpr int RTF_IC_VALUES = 5;

enum RtfListKind : int {
  RTF_BONDS = 1,
  RTF_ANGLES,
  RTF_DIHEDRALS,
  RTF_IMPROPERS,
  RTF_DELETED_BONDS,
  RTF_DELETED_ANGLES,
  RTF_DELETED_DIHEDRALS,
  RTF_DELETED_IMPROPERS,
  RTF_ICS
};
// Tuple size of list kind k (1-based; element 0 unused).
inline constexpr int RTF_TUPLE_SIZE[RTF_NLISTS + 1] = {0, 2, 3, 4, 4, 2, 3, 4, 4, 4};

struct RtfNameList {
  int tuple = 0;
  Array<int> n;                                               // (MRESTYP) items of each entry
  Array3<std::string> names = text_array<3>(RTF_LIST_NAME_LEN);  // (tuple, slots, MRESTYP)
};

struct ResidueTopologyLibrary {
  int rtf_read_count = 0;  // files read since the library was last cleared
  int rtf_nentries = 0;    // entry slots in use: the residue-type count at the last fresh read
  bool rtf_auto_angles = false;
  bool rtf_auto_dihedrals = false;
  Array<float> rtf_mass;   // (MATTYP) mass of each atom type (by the program's atom-type index)

  Array<bool> rtf_defined;   // (MRESTYP) a RESI or PRES line defined the entry
  Array<bool> rtf_is_patch;  // (MRESTYP) PRES entry
  Array<std::string> rtf_name = text_array(RTF_NAME_LEN);         // (MRESTYP)
  Array<float> rtf_charge;                                        // (MRESTYP) total charge
  Array<std::string> rtf_first_patch = text_array(RTF_NAME_LEN);  // (MRESTYP) "NONE": no patch
  Array<std::string> rtf_last_patch = text_array(RTF_NAME_LEN);   // (MRESTYP)

  Array<int> rtf_natoms;                                                   // (MRESTYP)
  Array2<std::string> rtf_atom_name = text_array<2>(RTF_NAME_LEN);         // (MAPRES, MRESTYP)
  Array2<std::string> rtf_atom_type = text_array<2>(RTF_NAME_LEN);         // (MAPRES, MRESTYP)
  Array2<float> rtf_atom_charge;                                           // (MAPRES, MRESTYP)
  Array<int> rtf_ndeleted_atoms;                                           // (MRESTYP)
  // Deleted atoms keep their residue prefix ("2:HG1"), so they take the width
  // of the list names.
  Array2<std::string> rtf_deleted_atom = text_array<2>(RTF_LIST_NAME_LEN);  // (MAPRES, MRESTYP)

  RtfNameList rtf_bonds, rtf_angles, rtf_dihedrals, rtf_impropers;
  RtfNameList rtf_deleted_bonds, rtf_deleted_angles, rtf_deleted_dihedrals, rtf_deleted_impropers;
  RtfNameList rtf_ic_atoms;   // internal coordinates: I, J, K, L
  Array3<float> rtf_ic_values;  // (5, slots of rtf_ic_atoms, MRESTYP) bond, angle, dihedral, angle, bond

  // MODELS_LIB: the atom type of atom a of entry r under topology model m,
  // "####" for an atom the model leaves out; rows beyond an entry's table
  // hold the full topology's types.
  Array3<std::string> topology_model_types = text_array<3>(RTF_NAME_LEN);  // (MAPRES, MRESTYP, MAXMOD)
  Array<int> topology_model_rows;  // (MRESTYP) ATOM rows MODELS_LIB gave each entry
  int topology_model_count = 0;    // most names on one ATOM row of MODELS_LIB
};

inline ResidueTopologyLibrary residue_topology_library;

// List kind k (RTF_BONDS .. RTF_ICS) of the library.
inline RtfNameList& rtf_list(ResidueTopologyLibrary& L, int k) {
  RtfNameList* const lists[RTF_NLISTS] = {&L.rtf_bonds,         &L.rtf_angles,         &L.rtf_dihedrals,
                                          &L.rtf_impropers,     &L.rtf_deleted_bonds,  &L.rtf_deleted_angles,
                                          &L.rtf_deleted_dihedrals, &L.rtf_deleted_impropers, &L.rtf_ic_atoms};
  return *lists[k - 1];
}
inline const RtfNameList& rtf_list(const ResidueTopologyLibrary& L, int k) {
  return rtf_list(const_cast<ResidueTopologyLibrary&>(L), k);
}

// The one atom's name of a residue type the model builds as an ion or a
// water (a hetero type of one topology atom, not the block type); empty for
// any other type.
std::string_view one_atom_group(int type, const ResidueTopologyLibrary& L);

// Gives the library's arrays their fixed bounds (once: a library whose arrays
// already have them is left as it is).  The name lists (and the internal
// coordinates' values) start with RTF_FIRST_ITEMS item slots per entry: most
// entries need a few dozen of the MCNSRES an entry may have, and the full
// bounds would hold close to a million names.
void allocate_topology_library(ResidueTopologyLibrary& L);

// Gives list kind k at least `items` (at most MCNSRES) item slots per entry,
// keeping every item already read.
void reserve_list_items(ResidueTopologyLibrary& L, int k, int items);

}  // namespace trv
