/*
 * Keeps denominators away from zero and steps a multi-index counter like an odometer.
 */
#include "data/scalars.h"

#include "shell/messages.h"

namespace trv {

float divide(float x, int& status) {
  if (std::fabs(x) >= DENOMINATOR_FLOOR) {
    status = 0;
    return x;
  }
  status = 1;
  wrtmsg(213, "divide", Msg().sev(0).R(1, x));
  // A denominator that is too small becomes the floor with the sign of x, for example -0.0 gives
  // the negative floor. Status is set to 1 and a severity-0 message is written.
  return std::copysign(DENOMINATOR_FLOOR, x);
}

bool next_index_tuple(std::span<int> tuple, std::span<const int> starts, std::span<const int> limits,
                      std::span<const int> steps, int n) {
  if (n < 1) return true;
  // The last index moves fastest, and a wrap carries leftwards. For example, starts {1,1}, limits
  // {2,2} and steps 1 go (1,2), (2,1), (2,2), then return true at (1,1).
  for (int i = n - 1; i >= 0; --i) {
    const size_t u = static_cast<size_t>(i);
    tuple[u] += steps[u];
    if (tuple[u] <= limits[u]) return false;
    tuple[u] = starts[u];
  }
  return true;
}

}  // namespace trv
