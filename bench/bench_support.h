// Set-up shared by the benchmarks: a started run whose log goes nowhere.
#pragma once

#include <sys/resource.h>

#include "program/main_program.h"
#include "shell/units.h"

namespace trv_bench {

// The run's start-up (library list, shipped messages, bootstrap variables)
// once, with unit 6 connected to /dev/null.
inline void start_quiet_run() {
  static bool done = false;
  if (done) return;
  done = true;
  trv::trevanix_init();
  trv::unit_open(6, "/dev/null", trv::UnitStatus::Replace, trv::UnitAccess::Sequential, true);
}

// Peak resident size of this process so far, in kB.
inline long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace trv_bench
