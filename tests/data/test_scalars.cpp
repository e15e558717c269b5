/*
 * Tests scalar constants and helpers from scalars.h: the undefined markers -999, 9999 and 9999.9,
 * the zero threshold, conversions that return -999 for undefined input, angle wrapping to a closed
 * interval, angle differences, and guarded division with its message 213. The case tables put
 * values just either side of each threshold so that exact comparisons are checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "data/scalars.h"
#include "shell/messages.h"
#include "top/top_vars.h"
#include "test_support.h"

using namespace trv;

TEST(Scalars, ConstantsAreTheSinglePrecisionValues) {
  // The threshold is the float just below 1.2e-6.
  EXPECT_EQ(ZERO_THRESHOLD, std::nextafter(1.2e-6f, 0.0f));
  // 9999.9 rounded to float is exactly 9999.900390625.
  EXPECT_EQ(static_cast<double>(UNDEFINED_REAL_3), 9999.900390625);
  EXPECT_EQ(TURN_RAD, static_cast<float>(2.0 * std::numbers::pi));
  EXPECT_EQ(HALF_TURN_RAD, static_cast<float>(std::numbers::pi));
  EXPECT_EQ(RADIANS_PER_DEGREE, static_cast<float>(std::numbers::pi / 180.0));
}

TEST(Scalars, UndefinedAndZeroTests) {
  struct Case { float x; bool undefined; };
  // A value is undefined only when it equals a marker exactly: 9999.89 and -999.0001 are defined,
  // and so is NaN.
  for (const Case& c : std::vector<Case>{{-999.0f, true}, {9999.0f, true}, {9999.9f, true},
                                         {9999.89f, false}, {-999.0001f, false}, {0.0f, false},
                                         {-999.0f + 0.0001f, false}, {NAN, false}}) {
    EXPECT_EQ(is_undefined_real(c.x), c.undefined) << c.x;
    EXPECT_EQ(is_defined_real(c.x), !c.undefined) << c.x;
  }
  EXPECT_TRUE(is_undefined_int(-999));
  EXPECT_FALSE(is_undefined_int(-998));
  EXPECT_TRUE(is_defined_int(0));
  struct Z { float x; bool zero; };
  // Zero means a magnitude below ZERO_THRESHOLD: the threshold itself is nonzero, the float just
  // below it is zero, and NaN is nonzero.
  for (const Z& z : std::vector<Z>{{1.1e-6f, true}, {1.2e-6f, false}, {-1.3e-6f, false}, {0.0f, true},
                                   {-0.0f, true}, {ZERO_THRESHOLD, false}, {-std::nextafter(ZERO_THRESHOLD, 0.0f), true},
                                   {NAN, false}}) {
    EXPECT_EQ(is_zero_real(z.x), z.zero) << z.x;
    EXPECT_EQ(is_nonzero_real(z.x), !z.zero) << z.x;
  }
  EXPECT_TRUE(is_zero_int(0));
  EXPECT_TRUE(is_nonzero_int(-1));
  EXPECT_FALSE(both_positive(0, 5));
  EXPECT_TRUE(both_positive(1, 1));
  EXPECT_FALSE(both_positive(3, -1));
  EXPECT_TRUE(reals_equal(0.1f, 0.1f));
  // The comparison is exact; a difference of one ulp is unequal.
  EXPECT_FALSE(reals_equal(0.1f, std::nextafter(0.1f, 1.0f)));
}

TEST(Scalars, ConversionsGiveUndefinedForUndefinedInput) {
  for (float u : {-999.0f, 9999.0f, 9999.9f}) {
    EXPECT_EQ(rad_to_deg(u), -999.0f);
    EXPECT_EQ(deg_to_rad(u), -999.0f);
    EXPECT_EQ(kcal_to_kj(u), -999.0f);
    EXPECT_EQ(wrap_degrees(u), -999.0f);
    EXPECT_EQ(wrap_radians(u), -999.0f);
    EXPECT_EQ(rad_to_deg_wrapped(u), -999.0f);
    EXPECT_EQ(deg_to_rad_wrapped(u), -999.0f);
    EXPECT_EQ(angle_difference_deg(u, 10.0f), -999.0f);
    EXPECT_EQ(angle_difference_deg(10.0f, u), -999.0f);
    EXPECT_EQ(angle_difference_rad(u, 1.0f), -999.0f);
    EXPECT_EQ(difference_if_defined(1.0f, u), -999.0f);
  }
  // The conversions are single products with these factors, so exact equality holds.
  EXPECT_EQ(rad_to_deg(1.0f), 57.29578f);
  EXPECT_EQ(deg_to_rad(180.0f), 180.0f * 0.017453292f);
  EXPECT_EQ(kcal_to_kj(2.0f), 2.0f * 4.1868f);
  EXPECT_EQ(difference_if_defined(3.0f, 1.0f), 2.0f);
  // 4 rad is about 229.18 degrees, which wraps to about -130.82; 270 degrees wraps to -90 before
  // the conversion to radians.
  EXPECT_FLOAT_EQ(rad_to_deg_wrapped(4.0f), 4.0f * 57.29578f - 360.0f);
  EXPECT_FLOAT_EQ(deg_to_rad_wrapped(270.0f), -90.0f * 0.017453292f);
}

TEST(Scalars, AngleWrappingKeepsBothBoundsOfTheClosedInterval) {
  struct Case { float x, expected; };
  // Both 180 and -180 are kept, 540 gives 180 and -540 gives -180; -1000 + 3 x 360 = 80, and 359.5
  // gives -0.5.
  const std::vector<Case> deg = {{180.0f, 180.0f}, {-180.0f, -180.0f}, {181.0f, -179.0f}, {190.0f, -170.0f},
                                 {-190.0f, 170.0f}, {540.0f, 180.0f}, {-540.0f, -180.0f}, {720.0f, 0.0f},
                                 {359.5f, -0.5f}, {-1000.0f, 80.0f}, {0.0f, 0.0f}};
  for (const Case& c : deg) EXPECT_EQ(wrap_degrees(c.x), c.expected) << c.x;
  const std::vector<Case> rad = {{3.1415927f, 3.1415927f}, {-3.1415927f, -3.1415927f},
                                 {6.2831855f, 0.0f}, {4.0f, 4.0f - 6.2831855f}, {-4.0f, 6.2831855f - 4.0f}};
  for (const Case& c : rad) EXPECT_FLOAT_EQ(wrap_radians(c.x), c.expected) << c.x;
}

TEST(Scalars, AngleDifferences) {
  struct Case { float a, b, expected; };
  // The difference a - b is wrapped: 170 - (-170) = 340 gives -20. -999.0001 is defined, so
  // -999.0001 + 3 x 360 = 80.9999.
  const std::vector<Case> deg = {{170.0f, -170.0f, -20.0f}, {-170.0f, 170.0f, 20.0f}, {370.0f, 10.0f, 0.0f},
                                 {350.0f, -350.0f, -20.0f}, {-999.0f, 10.0f, -999.0f}, {10.0f, 9999.9f, -999.0f},
                                 {180.0f, -180.0f, 0.0f}, {90.0f, -90.0f, 180.0f}, {-90.0f, 90.0f, -180.0f},
                                 {-999.0001f, 0.0f, 80.9999f}};
  for (const Case& c : deg) EXPECT_NEAR(angle_difference_deg(c.a, c.b), c.expected, 1e-3f) << c.a << " " << c.b;
  EXPECT_FLOAT_EQ(angle_difference_rad(3.0f, -3.0f), 6.0f - 6.2831855f);
  EXPECT_EQ(angle_difference_rad(-999.0f, 1.0f), -999.0f);
  // The raw form does not test for undefined input.
  EXPECT_NE(angle_difference_rad_raw(-999.0f, 1.0f), -999.0f);
  EXPECT_FLOAT_EQ(angle_difference_rad_raw(-3.0f, 3.0f), 6.2831855f - 6.0f);
}

TEST(Scalars, GuardedDivision) {
  trv_test::init_run_once();
  struct Case { float x, expected; int status; };
  // Magnitudes below the threshold are replaced by 1e-15 with the input's sign (-0 and -1e-20 give
  // -1e-15) and set status 1; anything else comes back unchanged with status 0. st starts at -1,
  // so the check shows that divide writes it every time.
  const std::vector<Case> cases = {{2.0f, 2.0f, 0}, {0.0f, 1e-15f, 1}, {-0.0f, -1e-15f, 1},
                                   {-1e-20f, -1e-15f, 1}, {1e-15f, 1e-15f, 0}, {-3.0f, -3.0f, 0}};
  for (const Case& c : cases) {
    int st = -1;
    EXPECT_EQ(divide(c.x, st), c.expected) << c.x;
    EXPECT_EQ(st, c.status) << c.x;
    // safe_denominator gives the same values as divide but has no status.
    EXPECT_EQ(safe_denominator(c.x), c.expected) << c.x;
  }
  EXPECT_TRUE(std::signbit(safe_denominator(-0.0f)));
  // A denominator below the threshold gives 0 instead of a division.
  EXPECT_EQ(safe_ratio(1.0f, 1e-16f), 0.0f);
  EXPECT_EQ(safe_ratio(3.0f, 2.0f), 1.5f);
  EXPECT_EQ(safe_ratio(1.0f, 0.0f), 0.0f);
}

TEST(Scalars, DivideWritesMessage213ForAZeroDenominator) {
  trv_test::init_run_once();
  trv_test::capture_log();
  int st = 0;
  divide(2.0f, st);
  const std::string quiet = trv_test::take_log();
  trv_test::capture_log();
  divide(0.0f, st);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(quiet, "");
  // The message is written at severity 0 with the real 0.0, under a line prefix beginning
  // "divide_".
  EXPECT_EQ(log, format_message(213, "divide", Msg().sev(0).R(1, 0.0)) + "\n");
  EXPECT_EQ(log.rfind("divide_", 0), 0u) << log;
  EXPECT_NE(log.find("213W> Near-zero denominator replaced:"), std::string::npos) << log;
  // A warning: the error status stays 0 and the run goes on.
  trv_test::make_status_variables(1);
  trv_test::capture_log();
  EXPECT_EQ(divide(-0.0f, st), -1e-15f);
  trv_test::take_log();
  EXPECT_EQ(ivar(var::ERROR_STATUS), 0);
  init_var_store();  // the error status is not kept
}
