// The derivative check: the analytic gradient of the objective function
// against a numerical one (Ridders' extrapolation of central differences),
// atom by atom and axis by axis, and on request restraint by restraint.
#pragma once

#include <vector>

#include "energy/objective.h"

namespace trv {

struct DerivativeCheck {
  float abs_cut = 0.01f;       // absolute difference reported beyond this
  float rel_cut = 0.01f;       // relative difference reported beyond this
  float restraint_factor = 1.0f;  // the per-restraint absolute cut is this times abs_cut
  bool each_restraint = false;
};

// Called after every analytic gradient of the check (tests corrupt one
// component through it); none in the program.
using GradientHook = void (*)(float* dvx, float* dvy, float* dvz);
inline GradientHook derivative_check_hook = nullptr;

// abs(a - b) / max(abs(a), abs(b)); -999.0 when both are below 1e-15.
float relative_difference(float a, float b);

// x, y or z (axis 1, 2, 3) of atom a; other axes: message 235 ("getval").
float getval(int axis, int atom, const float* x, const float* y, const float* z);
void setval(float v, int axis, int atom, float* x, float* y, float* z);

// The numerical partial derivative of the objective function with respect
// to one coordinate of the model (Ridders' method, initial step h); `err`
// receives the error estimate.  h = 0: message 622, 0.0; an axis outside
// 1..3: message 623, 0.0.  The coordinate keeps its value.
double dfridr(int axis, int atom, float h, float& err, const EnergySetup& es);

// The check (messages 596, 621, 618-620, 624-626, 617).  Coordinates and the
// pair-list switch are as before afterwards.
void debug_function(const DerivativeCheck& d, EnergySettings& st, std::span<const float> lj_eps,
                    std::span<const float> lj_radius);

}  // namespace trv
