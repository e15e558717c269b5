// Molecular dynamics over the listed atoms: the objective as a potential
// energy, each step a velocity update from the gradient and then a position
// update with the new velocities (every atom has the mass of carbon,
// femtoseconds, angstrom, kcal/mol, kelvin), with random starting
// velocities, a cap on the displacement per step and velocity rescaling to
// the temperature every EQUILIBRATE steps.  The lowest-value structure met is
// returned unless the returned-model word is "FINAL".
#pragma once

#include <cstdint>
#include <string>

#include "energy/cg_routines.h"

namespace trv {

struct MdSettings {
  int equilibrate = 10;         // rescaling period in steps; below 1: no rescaling
  std::string returned = "LOWEST";  // "FINAL": keep the last structure
  bool init_velocities = true;
  float temperature = 300.0f;
  float time_step = 4.0f;       // fs
  float cap_shift = 0.2f;       // largest displacement per step and axis
  int steps = 200;              // MAX_ITERATIONS
};

struct MdResult {
  double initial = 0.0, current = 0.0;
  double lowest = 0.0, highest = 0.0;
  int lowest_step = 0, highest_step = 0;
  double mean = 0.0, stdev = 0.0;
  float mean_shift = 0.0f;        // mean over the steps of the per-step mean atom shift
  float max_shift = 0.0f;         // of the last step
  float last_mean_shift = 0.0f;   // of the last step
  std::string returned = "LOWEST";  // the structure returned: FINAL or LOWEST
  bool ran = false;               // false: a setting refused (609), nothing done
};

// The model's velocities and lowest-value coordinates (atom a at [a - 1]).
struct MdArrays {
  float* vx = nullptr;
  float* vy = nullptr;
  float* vz = nullptr;
  float* xmin = nullptr;
  float* ymin = nullptr;
  float* zmin = nullptr;
};

double kinetic_energy(int n, const int* list, const float* vx, const float* vy, const float* vz);
double md_temperature(double ke, int n);

// Runs `s.steps` steps.  counters[1] receives the step, counters[2] counts
// the evaluations (the first included); `shift` gains the
// largest atom shift of every step.  MD_TIME_STEP <= 0 or TEMPERATURE < 0:
// message 609 and no step; below 1.0e-4: message 509 and the run goes on.
MdResult md(const CgProblem& p, const MdArrays& a, const MdSettings& s, int32_t& seed, int* counters, float& shift);

}  // namespace trv
