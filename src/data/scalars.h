// Undefined values and the small scalar routines shared by the numeric code.
//
// A field without a value holds a marker instead of a flag: -999 for integers;
// -999.0, 9999.0 or 9999.9 (single precision, compared exactly) for reals.
// The conversions and angle differences return -999.0 for undefined input.
// Everything here is a function of its arguments; only `divide` reports.
#pragma once

#include <cmath>
#include <span>

#include "shell/numbers.h"

namespace trv {

// Markers and constants (single-precision values of the decimals given).
constexpr float ZERO_THRESHOLD = 1.1999999e-6f;
constexpr float DENOMINATOR_FLOOR = 1e-15f;
constexpr float DEGREES_PER_RADIAN = 57.29578f;
constexpr float RADIANS_PER_DEGREE = 0.017453292f;
constexpr float KJ_PER_KCAL = 4.1868f;
constexpr float TURN_DEG = 360.0f;
constexpr float HALF_TURN_DEG = 180.0f;
constexpr float TURN_RAD = 6.2831855f;
constexpr float HALF_TURN_RAD = 3.1415927f;

// Tests.
inline bool is_zero_real(float x) { return std::fabs(x) < ZERO_THRESHOLD; }
inline bool is_nonzero_real(float x) { return !(std::fabs(x) < ZERO_THRESHOLD); }
constexpr bool is_zero_int(int i) { return i == 0; }
constexpr bool is_nonzero_int(int i) { return i != 0; }
constexpr bool both_positive(int i, int j) { return i > 0 && j > 0; }

// The next tuple of an odometer over n positions (the last fastest): position
// i runs from starts[i] to limits[i] in steps[i], then starts again and the
// position before it advances.  True when the tuple wrapped around
// (exhausted) or n < 1.
bool next_index_tuple(std::span<int> tuple, std::span<const int> starts, std::span<const int> limits,
                      std::span<const int> steps, int n);

namespace scalar_detail {
// x reduced into [-h, h] with period p: truncated remainder, then one shift.
inline float wrap(float x, float p, float h) {
  float r = std::fmod(x, p);
  if (r < -h) r += p;
  if (r > h) r -= p;
  return r;
}
// a - b of two angles reduced into [-h, h].
inline float angle_diff(float a, float b, float p, float h) {
  float d = std::fmod(a, p) - std::fmod(b, p);
  while (d < -h) d += p;
  while (d > h) d -= p;
  return d;
}
}  // namespace scalar_detail

// Conversions of one real; -999.0 for undefined input.
inline float rad_to_deg(float x) { return is_undefined_real(x) ? UNDEFINED_REAL : x * DEGREES_PER_RADIAN; }
inline float deg_to_rad(float x) { return is_undefined_real(x) ? UNDEFINED_REAL : x * RADIANS_PER_DEGREE; }
inline float kcal_to_kj(float x) { return is_undefined_real(x) ? UNDEFINED_REAL : x * KJ_PER_KCAL; }
// x reduced into [-180, 180] / [-pi, pi]; the bounds themselves stay.
inline float wrap_degrees(float x) {
  return is_undefined_real(x) ? UNDEFINED_REAL : scalar_detail::wrap(x, TURN_DEG, HALF_TURN_DEG);
}
inline float wrap_radians(float x) {
  return is_undefined_real(x) ? UNDEFINED_REAL : scalar_detail::wrap(x, TURN_RAD, HALF_TURN_RAD);
}
inline float rad_to_deg_wrapped(float x) {
  if (is_undefined_real(x)) return UNDEFINED_REAL;
  const float d = x * DEGREES_PER_RADIAN;
  return wrap_degrees(d);
}
inline float deg_to_rad_wrapped(float x) {
  if (is_undefined_real(x)) return UNDEFINED_REAL;
  const float r = x * RADIANS_PER_DEGREE;
  return wrap_radians(r);
}

// Differences of two angles, reduced into one turn around zero.
inline float angle_difference_deg(float a, float b) {
  if (is_undefined_real(a) || is_undefined_real(b)) return UNDEFINED_REAL;
  return scalar_detail::angle_diff(a, b, TURN_DEG, HALF_TURN_DEG);
}
inline float angle_difference_rad(float a, float b) {
  if (is_undefined_real(a) || is_undefined_real(b)) return UNDEFINED_REAL;
  return scalar_detail::angle_diff(a, b, TURN_RAD, HALF_TURN_RAD);
}
// Without the test for undefined input (deviations of angular features).
inline float angle_difference_rad_raw(float a, float b) {
  return scalar_detail::angle_diff(a, b, TURN_RAD, HALF_TURN_RAD);
}
inline float difference_if_defined(float a, float b) {
  return (is_defined_real(a) && is_defined_real(b)) ? a - b : UNDEFINED_REAL;
}


// Guarded division.  `divide` returns the denominator to divide by: x itself
// when |x| >= 1e-15, otherwise 1e-15 with the sign (bit) of x, message 213 and
// status 1.
float divide(float x, int& status);
// The same value as `divide`, silently.
inline float safe_denominator(float x) {
  return std::fabs(x) >= DENOMINATOR_FLOOR ? x : std::copysign(DENOMINATOR_FLOOR, x);
}
// a / b (as a times 1/b) when |b| >= 1e-15, otherwise 0.0.
inline float safe_ratio(float a, float b) {
  if (!(std::fabs(b) >= DENOMINATOR_FLOOR)) return 0.0f;
  const float rb = 1.0f / b;
  return a * rb;
}

}  // namespace trv
