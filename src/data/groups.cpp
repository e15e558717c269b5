// The one instance of every shared data group.
#include "data/groups.h"

#include "shell/alloc.h"

namespace trv {

// Each group is one object at namespace scope, shared by every file through groups.h;
// mem_allocated reads these same objects.
ModelAtoms model_atoms;
AtomSelectionSets atom_selection_sets;
SymmetryDefinitions symmetry_definitions;
ModelAtoms second_model_atoms;
ModelResidues second_model_residues;
ModelResidues model_residues;
ModelTopology model_topology;
InternalCoordinateTable internal_coordinate_table;

AlignmentData alignment_data;
Alignment2Data alignment2_data;
AlignedStructures aligned_structures;

RestraintSet restraint_set;
AtomTypeRestraintSet atom_type_restraint_set;
AtomClassLibrary atom_class_library;
DynamicPairList dynamic_pair_list;
ExclusionHash exclusion_hash;

PdbEntryList pdb_entry_list;
SequenceDb sequence_db;
SearchProfile search_profile;

// Gives a 2-D phantom array its bounds and marks it allocated without reserving storage; mem_array
// then counts it at 4 bytes per element. Inverted bounds report failure code 3 and leave the array
// as it was.
void realloc_phantom2(PhantomArray<2>& a, int lo1, int hi1, int lo2, int hi2, std::string_view routine,
                      std::string_view name) {
  if (hi1 < lo1 || hi2 < lo2) {
    report_realloc_failure(3, routine, name);
    return;
  }
  a.lo[0] = lo1; a.hi[0] = hi1;
  a.lo[1] = lo2; a.hi[1] = hi2;
  a.allocated = true;
}

}  // namespace trv
