// The residue topology library's arrays.
#include "data/residue_topology.h"

#include <algorithm>

#include "data/residue_types.h"
#include "shell/alloc.h"
#include "shell/strings.h"

namespace trv {

std::string_view one_atom_group(int type, const ResidueTopologyLibrary& L) {
  // The tests run in order: an unallocated count array or a type beyond its bound returns empty
  // before rtf_natoms(type) is read; only a count of exactly 1 passes.
  if (!is_nonstandard_type(type) || type == residue_type_library.block_type || !L.rtf_natoms.allocated ||
      type > L.rtf_natoms.ubound() || L.rtf_natoms(type) != 1)
    return {};
  return strip(L.rtf_atom_name(1, type));
}

void allocate_topology_library(ResidueTopologyLibrary& L) {
  // The early return leaves a library that already has its fixed bounds untouched, so a second
  // call keeps everything earlier reads stored.
  if (L.rtf_ic_values.allocated && L.rtf_atom_name.extent(1) == MAPRES && L.rtf_natoms.extent() == MRESTYP) return;
  const char* R = "read_topology";
  realloc1(L.rtf_mass, 1, MATTYP, 0, R, "rtf_mass");
  realloc1(L.rtf_defined, 1, MRESTYP, 0, R, "rtf_defined");
  realloc1(L.rtf_is_patch, 1, MRESTYP, 0, R, "rtf_is_patch");
  realloc1(L.rtf_name, 1, MRESTYP, 0, R, "rtf_name");
  realloc1(L.rtf_charge, 1, MRESTYP, 0, R, "rtf_charge");
  realloc1(L.rtf_first_patch, 1, MRESTYP, 0, R, "rtf_first_patch");
  realloc1(L.rtf_last_patch, 1, MRESTYP, 0, R, "rtf_last_patch");
  realloc1(L.rtf_natoms, 1, MRESTYP, 0, R, "rtf_natoms");
  realloc2(L.rtf_atom_name, 1, MAPRES, 1, MRESTYP, 0, R, "rtf_atom_name");
  realloc2(L.rtf_atom_type, 1, MAPRES, 1, MRESTYP, 0, R, "rtf_atom_type");
  realloc2(L.rtf_atom_charge, 1, MAPRES, 1, MRESTYP, 0, R, "rtf_atom_charge");
  realloc1(L.rtf_ndeleted_atoms, 1, MRESTYP, 0, R, "rtf_ndeleted_atoms");
  realloc2(L.rtf_deleted_atom, 1, MAPRES, 1, MRESTYP, 0, R, "rtf_deleted_atom");
  for (int k = 1; k <= RTF_NLISTS; ++k) {
    RtfNameList& list = rtf_list(L, k);
    // The tuple width comes from the kind table and has to be set before it sizes the first extent
    // of names below.
    list.tuple = RTF_TUPLE_SIZE[k];
    realloc1(list.n, 1, MRESTYP, 0, R, "rtf_nlist");
    // Every list starts with RTF_FIRST_ITEMS item slots per entry; reserve_list_items grows them
    // later.
    realloc3(list.names, 1, list.tuple, 1, RTF_FIRST_ITEMS, 1, MRESTYP, 0, R, "rtf_list");
  }
  realloc3(L.rtf_ic_values, 1, RTF_IC_VALUES, 1, RTF_FIRST_ITEMS, 1, MRESTYP, 0, R, "rtf_ic_values");
  realloc3(L.topology_model_types, 1, MAPRES, 1, MRESTYP, 1, MAXMOD, 0, R, "topology_model_types");
  realloc1(L.topology_model_rows, 1, MRESTYP, 0, R, "topology_model_rows");
}

void reserve_list_items(ResidueTopologyLibrary& L, int k, int items) {
  RtfNameList& list = rtf_list(L, k);
  const int have = list.names.extent(2);
  if (items <= have) return;
  int slots = have;
  while (slots < items) slots *= 2;
  slots = std::min(slots, MCNSRES);
  const char* R = "read_topology";
  // Only the item extent changes; the tuple width and the MRESTYP entries keep their bounds.
  realloc3(list.names, 1, list.tuple, 1, slots, 1, MRESTYP, 1, R, "rtf_list");
  // The internal coordinates' values are indexed by the same item slot as their atoms, so both
  // arrays grow together.
  if (k == RTF_ICS) realloc3(L.rtf_ic_values, 1, RTF_IC_VALUES, 1, slots, 1, MRESTYP, 1, R, "rtf_ic_values");
}

}  // namespace trv
