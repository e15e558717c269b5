/*
 * Rounds a real half away from zero, clamping to int range.
 */
#include "shell/numbers.h"

#include <cmath>

namespace trv {

int nearest_int(float x) {
  const double r = std::round(static_cast<double>(x));
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  // NaN fails both comparisons above.
  if (std::isnan(r)) return 0;
  return static_cast<int>(r);
}

}  // namespace trv
