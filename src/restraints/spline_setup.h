// Completing a cubic-spline restraint from its values.
//
// Interim: the restraint-store work brings the full spline routines; this
// file carries only `setup_spline_restraint` with the signature they use, so
// that the parameter library can complete its spline entries until then.
#pragma once

#include <span>

namespace trv {

// `p` holds the parameters of one restraint from its first on, with room for
// the second derivatives.  Does nothing unless record field 1 (the form) is 10
// (cubic spline).  For a spline whose parameters are six header values (1.0,
// lower end, upper end, step, slope at the lower end, slope at the upper end)
// followed by n = `modality` values at equal steps, computes the n second
// derivatives of the natural cubic spline through them and stores them after
// the values, sets the fifth and sixth parameters to the spline's slope at the
// two ends, sets `param_count` to `new_count` and raises `pool_count` by n.
void setup_spline_restraint(std::span<float> p, int new_count, std::span<const int> record, int& pool_count,
                            int modality, int& param_count);

}  // namespace trv
