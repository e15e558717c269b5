// Position-based weights and weighted residue frequencies of a group: the
// sequence-profile routine of the program (one source), on the group's
// residue types.  Kept apart from the alignment block routines, whose header
// names a background-frequency function alike.
#include <algorithm>

#include "multialign/multialign.h"
#include "sequences/profile_weights.h"

namespace trv::ma {

void group_profile_frequencies(std::span<const int> T, int n, int npos, std::vector<float>& w,
                               std::vector<float>& pw, std::vector<float>& r, std::vector<float>& f) {
  profile_frequencies(T.data(), static_cast<size_t>(std::max(npos, 0)), n, npos, w, r, f, &pw);
}

}  // namespace trv::ma
