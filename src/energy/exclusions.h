// The model's excluded pairs as the objective function uses them: the hash
// built from the topology and the explicit pairs, and the pair test.
#pragma once

#include <cstdint>

namespace trv {

// Builds the excluded-pair hash of the model with the kinds switched on
// (bonds, angles, dihedrals, explicit pairs) and bucket multiplier k.
void build_model_exclusions(const bool kinds[4], int64_t k);
// True when the pair (i, j) takes part in the non-bonded terms.
bool model_pair_not_excluded(int i, int j, int64_t k);

}  // namespace trv
