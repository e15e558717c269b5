/*
 * Builds and queries the model's excluded-pair hash, handing the model's atom types and
 * residue-of-atom indices to the generic routines; the query must use the same k as the build.
 */
#include "energy/exclusions.h"

#include "data/model_groups.h"
#include "data/restraint_groups.h"
#include "libfiles/radii.h"
#include "restraints/exclusion_hash.h"

namespace trv {

void build_model_exclusions(const bool kinds[4], int64_t k) {
  build_exclusion_hash(excluded_pairs, model_topology, kinds[0], kinds[1], kinds[2], kinds[3], exclusion_hash,
                       cspan(model_atoms.iattyp), cspan(model_atoms.iresatm), undefined_atom_type, k);
}

bool model_pair_not_excluded(int i, int j, int64_t k) {
  // The pair is put in ascending order first, so (i, j) and (j, i) look up the same entry.
  return i < j ? pair_not_excluded(i, j, cspan(model_atoms.iattyp), cspan(model_atoms.iresatm), undefined_atom_type,
                                   exclusion_hash, k)
               : pair_not_excluded(j, i, cspan(model_atoms.iattyp), cspan(model_atoms.iresatm), undefined_atom_type,
                                   exclusion_hash, k);
}

}  // namespace trv
