/*
 * Returns a defined cutoff as it is; otherwise keeps a running maximum over the flagged candidates
 * that starts at 0.0, so an unflagged or negative candidate never wins.
 */
#include "data/contact.h"

#include "data/scalars.h"

namespace trv {

float contact_cutoff(float cutoff, float c1, float c2, float c3, float c4, bool f1, bool f2, bool f3,
                     bool f4) {
  if (is_defined_real(cutoff)) return cutoff;
  float result = 0.0f;
  const float c[4] = {c1, c2, c3, c4};
  const bool f[4] = {f1, f2, f3, f4};
  for (int k = 0; k < 4; ++k)
    if (f[k] && c[k] >= result) result = c[k];
  return result;
}

}  // namespace trv
