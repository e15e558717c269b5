// The numeric conventions every layer shares: the markers of undefined values
// and rounding to the nearest integer.
//
// A field without a value holds a marker instead of a flag: -999 for integers;
// -999.0, 9999.0 or 9999.9 (single precision, compared exactly) for reals.
#pragma once

namespace trv {

constexpr int UNDEFINED_INT = -999;
constexpr float UNDEFINED_REAL = -999.0f;      // also the undefined result
constexpr float UNDEFINED_REAL_2 = 9999.0f;
constexpr float UNDEFINED_REAL_3 = 9999.9f;    // 9999.900390625

constexpr bool reals_equal(float x, float y) { return x == y; }
constexpr bool is_undefined_int(int i) { return i == UNDEFINED_INT; }
constexpr bool is_defined_int(int i) { return i != UNDEFINED_INT; }
constexpr bool is_undefined_real(float x) {
  return reals_equal(x, UNDEFINED_REAL) || reals_equal(x, UNDEFINED_REAL_3) || reals_equal(x, UNDEFINED_REAL_2);
}
constexpr bool is_defined_real(float x) { return !is_undefined_real(x); }

// The nearest integer of a real, halves away from zero, clamped to the 32-bit
// range (0 for NaN): how reals are stored into integer variables.
int nearest_int(float x);

}  // namespace trv
