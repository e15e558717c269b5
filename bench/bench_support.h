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

// Processor seconds (user and system, or user only) of the finished child
// processes so far.
inline double children_cpu_seconds(bool with_system = true) {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  const double user = static_cast<double>(u.ru_utime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec);
  const double sys = static_cast<double>(u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_stime.tv_usec);
  return with_system ? user + sys : user;
}

// Peak resident size of this process so far, in kB.
inline long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace trv_bench
