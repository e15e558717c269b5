// Cubic-spline restraints (form 10): the natural spline through energies
// tabulated on a regular grid, the range a restraint is tabulated over, and
// the conversion of restraints into splines.
#pragma once

#include <span>
#include <string_view>

#include <string>
#include <vector>

#include "data/restraint_groups.h"
#include "restraints/forms.h"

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

// Capacity (values) of the scratch table of one tabulation.
constexpr int SPLINE_SCRATCH = 400;

// The settings of a tabulation: grid step, range width in standard
// deviations, the fewest grid points, the scratch capacity.
struct SplineGrid {
  float dx = 0.5f;
  float width = 5.0f;
  int min_points = 5;
  int capacity = SPLINE_SCRATCH;
};

// The 2n + 6 parameters of the spline through the energy of restraint k
// (weight 1) on n grid points from its range's low end: n = the larger of
// (xmax - xmin)/dx + 2 and the fewest points; xmax moved onto the last grid
// point.  Returns false with nothing built when the restraint has no range
// (messages 235, 202), the step is not above 0 (940) or the grid would not
// fit the capacity (459).
bool crspline(const RestraintSet& rs, int k, const SplineGrid& grid, const SwitchingSettings& sw,
              std::vector<float>& p, int& n, float& xmin, float& xmax);

// Converts the last restraint of the set, in place (its parameters are the
// last of the pool), to a spline with the same atoms, feature type and
// group.  Returns false, the restraint unchanged, when crspline refuses or
// the pool cannot hold the spline (message 223).
bool splinelast(RestraintSet& rs, const SplineGrid& grid, const SwitchingSettings& sw);

// The command: every selected restraint whose form, feature type and group
// equal the selector is replaced in the selection by a spline appended to
// the set (the old one stays in the set, unselected).  With "SPLINE" among
// the option words each conversion writes its tables "spl.S<n>0001" (the
// grid) and "spl.I<n>0001" (both energies at 200 points); n counts over the
// run.  Message 463 gives the number converted.  Returns that number.
struct SplineTableNames {
  const int* residue_of_atom = nullptr;      // 1-based atoms -> residue (0-based array)
  const std::string* residue_name = nullptr; // 0-based residue names
  int natm = 0, nres = 0;
};
int spline_restraints(RestraintSet& rs, const int selector[3], const SplineGrid& grid, const SwitchingSettings& sw,
                      std::string_view options, const SplineTableNames& names);

}  // namespace trv
