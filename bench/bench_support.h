// Set-up shared by the benchmarks: a started run whose log goes nowhere.
#pragma once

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

}  // namespace trv_bench
