// Cubic-spline restraints (form 10): the natural spline through energies
// tabulated on a regular grid, the range a restraint is tabulated over, and
// the conversion of restraints into splines.
#pragma once

#include <span>
#include <string_view>

#include "data/restraint_groups.h"

namespace trv {

// Second derivatives y2 of the natural cubic spline through y(1..n) on a grid
// of step dx: zero at both ends, the tridiagonal recurrence in between (done
// in single precision).  y2 must hold n values; n below 1 does nothing.
void natural_spline_coefficients(float dx, std::span<const float> y, std::span<float> y2);

// The spline's slopes at xmin and xmax into p(5), p(6), from the grid and
// the values and second derivatives of a full 2n + 6 parameter run p.
void spline_end_slopes(std::span<float> p);

// x1 + (x2 - x1) (i - 1) / (n - 1).
float grid_point(float x1, float x2, int n, int i);

// The range to tabulate restraint k over, w standard deviations wide:
// (-pi, pi) for angles, dihedrals and dihedral pairs; the spline's own range;
// mean -/+ w sd for a Gaussian and the outermost components of a
// multi-Gaussian (a distance raised to start at 0).  Returns false (message
// 235 for an unknown form, 202 for a form without a range) when there is none.
bool rsrrng(const RestraintSet& rs, int k, float w, float& xmin, float& xmax);

}  // namespace trv
