// Searching lists of name tuples.
#include "data/name_tuples.h"

namespace trv {

int find_name_run(std::span<const std::string> key, const std::string* tuples, int m, int start, int count,
                  NameMatch match) {
  // A width of zero or less, a key shorter than m names, or no tuple list gives 0 before any tuple
  // is read.
  if (m <= 0 || static_cast<int>(key.size()) < m || tuples == nullptr) return 0;
  for (int t = start < 1 ? 1 : start; t <= count; ++t) {
    const std::string* names = tuples + static_cast<size_t>(t - 1) * static_cast<size_t>(m);
    bool forward = true, backward = true;
    for (int q = 0; q < m && (forward || backward); ++q) {
      if (forward && !match(names[q], key[static_cast<size_t>(q)])) forward = false;
      // Both orders are tested in one pass; each flag drops at its first mismatch and the loop
      // stops once both have failed. Example: key (A,B,C) matches tuple (C,B,A) only backwards, so
      // t is returned.
      if (backward && !match(names[m - 1 - q], key[static_cast<size_t>(q)])) backward = false;
    }
    if (forward || backward) return t;
  }
  return 0;
}

}  // namespace trv
