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
  return std::copysign(DENOMINATOR_FLOOR, x);
}

}  // namespace trv
