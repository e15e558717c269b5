#include "data/scalars.h"

#include "shell/messages.h"

namespace trv {

int nearest_int(float x) {
  const double r = std::round(static_cast<double>(x));
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  if (std::isnan(r)) return 0;
  return static_cast<int>(r);
}

float divide(float x, int& status) {
  if (std::fabs(x) >= DENOMINATOR_FLOOR) {
    status = 0;
    return x;
  }
  status = 1;
  wrtmsg(213, "divide", Msg().sev(0).R(1, x));
  return std::copysign(DENOMINATOR_FLOOR, x);
}

}  // namespace trv
