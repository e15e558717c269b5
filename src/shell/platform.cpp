#include "shell/platform.h"

#include <sys/times.h>
#include <unistd.h>

namespace trv {

float cpu_seconds() {
  struct tms t;
  times(&t);
  const long tick = sysconf(_SC_CLK_TCK);
  return static_cast<float>(static_cast<double>(t.tms_utime + t.tms_stime) / static_cast<double>(tick > 0 ? tick : 100));
}

std::string compile_date() {
  std::string s = TRV_BUILD_STAMP;
  s.resize(30, ' ');
  return s;
}

}  // namespace trv
