// The optimisation schedule: a short list of steps, each a residue span range
// and one scaling factor per restraint group (the schedule file reader and the
// methods per step come with the optimiser).
#pragma once

#include <array>

namespace trv {

constexpr int MAXSCH = 50;          // steps
constexpr int N_RESTRAINT_GROUPS = 35;

struct OptimizationSchedule {
  int nsteps = 0;
  std::array<std::array<int, 2>, MAXSCH + 1> span{};                           // [step][0 first, 1 last]; step 0 unused
  std::array<std::array<float, N_RESTRAINT_GROUPS + 1>, MAXSCH + 1> factor{};  // [step][group]; index 0 unused
};

inline OptimizationSchedule optimization_schedule;

}  // namespace trv
