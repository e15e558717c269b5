#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

#include "shell/random.h"
#include "test_support.h"

using namespace trv;

namespace {

// Knuth's subtractive generator, written from its description: a ring of 55
// numbers modulo 10^9, filled from the seed by the 21-step permutation, warmed
// up by four passes of x[i] -= x[i + 31], then each output is
// x[k] = x[k] - x[k + 31] (mod 10^9) walking round the ring.
struct RefSubtractive {
  static constexpr int64_t kMod = 1000000000;
  std::array<int64_t, 55> x{};
  int k = 0, k31 = 31;

  explicit RefSubtractive(int64_t seed) {
    int64_t last = (161803398 - std::llabs(seed)) % kMod;
    x[54] = last;
    int64_t prev = 1;
    for (int i = 1; i < 55; ++i) {
      int slot = (21 * i) % 55 - 1;
      x[slot] = prev;
      prev = last - prev;
      if (prev < 0) prev += kMod;
      last = x[slot];
    }
    for (int pass = 0; pass < 4; ++pass)
      for (int i = 0; i < 55; ++i) {
        x[i] -= x[(i + 31) % 55];
        if (x[i] < 0) x[i] += kMod;
      }
  }
  int64_t next() {
    int64_t v = x[k] - x[k31];
    if (v < 0) v += kMod;
    x[k] = v;
    k = (k + 1) % 55;
    k31 = (k31 + 1) % 55;
    return v;
  }
};

// The 97-entry shuffle over x -> (1366 x + 150889) mod 714025.
struct RefShuffle97 {
  static constexpr int64_t m = 714025, a = 1366, c = 150889;
  int64_t table[97]{}, y = 0, s = 0;
  explicit RefShuffle97(int64_t seed) {
    s = (c - seed) % m;
    for (int64_t& t : table) t = s = (a * s + c) % m;
    y = s = (a * s + c) % m;
  }
  int64_t next() {
    int64_t slot = (97 * y) / m;
    y = table[slot];
    table[slot] = s = (a * s + c) % m;
    return y;
  }
};

// Three congruential generators; the third picks the slot.
struct RefRan1 {
  int64_t g1, g2, g3;
  float table[97];
  static float mix(int64_t v1, int64_t v2) {
    return (static_cast<float>(v1) + static_cast<float>(v2) * (1.0f / 134456)) * (1.0f / 259200);
  }
  void step() {
    g1 = (7141 * g1 + 54773) % 259200;
    g2 = (8121 * g2 + 28411) % 134456;
  }
  explicit RefRan1(int64_t seed) {
    g1 = (54773 - seed) % 259200;
    g1 = (7141 * g1 + 54773) % 259200;
    g2 = g1 % 134456;
    g1 = (7141 * g1 + 54773) % 259200;
    g3 = g1 % 243000;
    for (float& t : table) {
      step();
      t = mix(g1, g2);
    }
  }
  float next() {
    step();
    g3 = (4561 * g3 + 51349) % 243000;
    int64_t slot = (97 * g3) / 243000;
    float out = table[slot];
    table[slot] = mix(g1, g2);
    return out;
  }
};

}  // namespace

TEST(Random, SubtractiveMatchesReferenceAndSetsSeedToOne) {
  RefSubtractive ref(-1);
  int32_t seed = -1;
  for (int i = 0; i < 2000; ++i) {
    int64_t v = ref.next();
    float u = subtractive_random(seed);
    ASSERT_EQ(u, static_cast<float>(v) * 1.0e-9f) << "draw " << i;
    ASSERT_NEAR(u, static_cast<double>(v) / 1.0e9, 1e-7);
    ASSERT_EQ(seed, 1);
  }
  // Another seed, to make sure the seed actually enters the table.
  RefSubtractive ref2(-8123);
  seed = -8123;
  for (int i = 0; i < 200; ++i) ASSERT_EQ(subtractive_random(seed), static_cast<float>(ref2.next()) * 1.0e-9f);
}

TEST(Random, SubtractiveReseedRestartsAndPositiveSeedDoesNot) {
  int32_t seed = -5;
  float first[20];
  for (float& f : first) f = subtractive_random(seed);
  EXPECT_EQ(seed, 1);
  float later = subtractive_random(seed);
  seed = 5;  // positive: no effect, the sequence continues
  float after_positive = subtractive_random(seed);
  EXPECT_EQ(seed, 5);
  seed = -5;  // negative: the sequence starts again
  for (int i = 0; i < 20; ++i) EXPECT_EQ(subtractive_random(seed), first[i]) << i;
  EXPECT_EQ(subtractive_random(seed), later);
  EXPECT_EQ(subtractive_random(seed), after_positive);
}

TEST(Random, SubtractiveStaysBelowOne) {
  // From seed -1 the draw number 19607846 is the table value 999999981,
  // which rounds to 1.0 in single precision.
  RefSubtractive ref(-1);
  int32_t seed = -1;
  float u = 0.0f;
  int64_t v = 0;
  for (int i = 0; i < 19607846; ++i) {
    u = subtractive_random(seed);
    v = ref.next();
  }
  ASSERT_EQ(v, 999999981);
  EXPECT_LT(u, 1.0f);
  EXPECT_GT(u, 0.9999998f);
}

TEST(Random, SubtractiveLargeSeedsStayInRange) {
  for (int32_t s0 : {-161803398, -161803399, -999999999, -2000000000, std::numeric_limits<int32_t>::min()}) {
    int32_t seed = s0;
    for (int i = 0; i < 5000; ++i) {
      float u = subtractive_random(seed);
      ASSERT_GE(u, 0.0f) << s0;
      ASSERT_LT(u, 1.0f) << s0;
    }
  }
}

TEST(Random, GaussIsPolarMethodOnSubtractiveDraws) {
  RefSubtractive ref(-77);
  int32_t seed = -77;
  double sum = 0.0, sum2 = 0.0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    float x, r;
    do {
      x = 2.0f * (static_cast<float>(ref.next()) * 1.0e-9f) - 1.0f;
      float y = 2.0f * (static_cast<float>(ref.next()) * 1.0e-9f) - 1.0f;
      r = x * x + y * y;
    } while (!(r > 0.0f && r < 1.0f));
    float expect = x * std::sqrt(-2.0f * std::log(r) / r);
    float g = gauss_random(seed);
    ASSERT_TRUE(std::isfinite(g));
    ASSERT_EQ(g, expect) << i;
    sum += g;
    sum2 += static_cast<double>(g) * g;
  }
  double mean = sum / n;
  EXPECT_NEAR(mean, 0.0, 0.03);
  EXPECT_NEAR(sum2 / n - mean * mean, 1.0, 0.05);
}

TEST(Random, ClippedGauss) {
  int32_t seed = -3;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(clipped_gauss_random(seed, 0.0f, 5.0f, 2.5f, 2.5f), 2.5f);
  // Bounds crossed: the upper bound wins.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(clipped_gauss_random(seed, 0.0f, 5.0f, 3.0f, -1.0f), -1.0f);
  // Wide bounds: the scaled deviate itself, from the same draws.
  seed = -11;
  float g[50];
  for (float& v : g) v = gauss_random(seed);
  seed = -11;
  for (int i = 0; i < 50; ++i) EXPECT_EQ(clipped_gauss_random(seed, 10.0f, 2.0f, -1e30f, 1e30f), g[i] * 2.0f + 10.0f);
  // Narrow bounds clip.
  for (int i = 0; i < 500; ++i) {
    float x = clipped_gauss_random(seed, 0.0f, 1.0f, -0.5f, 0.25f);
    ASSERT_GE(x, -0.5f);
    ASSERT_LE(x, 0.25f);
  }
}

TEST(Random, LcgSequence) {
  int32_t state = 0;
  int64_t s = 0;
  for (int i = 0; i < 1000; ++i) {
    s = (8121 * s + 28411) % 134456;
    float u = lcg_random(state);
    ASSERT_EQ(state, s);
    ASSERT_EQ(u, static_cast<float>(s) * 7.4373775e-6f);
    ASSERT_LT(u, 1.0f);
  }
}

TEST(Random, LcgNegativeStateStaysInRange) {
  for (int32_t s0 : {-1, -5, -134455, -2000000000, std::numeric_limits<int32_t>::min()}) {
    int32_t state = s0;
    for (int i = 0; i < 100; ++i) {
      float u = lcg_random(state);
      ASSERT_GE(u, 0.0f);
      ASSERT_LT(u, 1.0f);
    }
    state = s0;
    for (int i = 0; i < 100; ++i) {
      int32_t v = lcg_int_random(state, 3, 9);
      ASSERT_GE(v, 3);
      ASSERT_LE(v, 9);
    }
  }
}

TEST(Random, LcgIntWideRangeIsExact) {
  // A state whose next step is the largest one, 134455: 1 + 134455*100000/134456.
  int32_t pre = -1;
  for (int64_t s = 0; s < 134456; ++s)
    if ((8121 * s + 28411) % 134456 == 134455) pre = static_cast<int32_t>(s);
  ASSERT_GE(pre, 0);
  int32_t state = pre;
  EXPECT_EQ(lcg_int_random(state, 1, 100000), 100000);
  EXPECT_EQ(state, 134455);

  state = 12345;
  int64_t s = 12345;
  int32_t lo_seen = 100000, hi_seen = 1;
  for (int i = 0; i < 20000; ++i) {
    s = (8121 * s + 28411) % 134456;
    int32_t v = lcg_int_random(state, 1, 100000);
    ASSERT_EQ(v, 1 + s * 100000 / 134456);
    lo_seen = std::min(lo_seen, v);
    hi_seen = std::max(hi_seen, v);
  }
  EXPECT_LT(lo_seen, 100);
  EXPECT_GT(hi_seen, 99900);
  // Full 32-bit range and a single value.
  state = 7;
  for (int i = 0; i < 100; ++i) {
    int32_t v = lcg_int_random(state, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    (void)v;  // any 32-bit value is in range; the point is no overflow (checked under sanitizers)
    EXPECT_EQ(lcg_int_random(state, 42, 42), 42);
  }
}

TEST(Random, Ran2MatchesReference) {
  RefShuffle97 ref(-1);
  int32_t seed = -1;
  for (int i = 0; i < 1000; ++i) {
    float u = ran2(seed);
    int64_t y = ref.next();
    ASSERT_EQ(u, static_cast<float>(y) * 1.4005112e-6f) << i;
    ASSERT_EQ(seed, ref.s);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

TEST(Random, Iran1RangesAndReference) {
  RefShuffle97 ref(-9);
  int32_t seed = -9;
  for (int i = 0; i < 500; ++i) ASSERT_EQ(iran1(seed, 1, 6), 1 + ref.next() * 6 / 714025) << i;

  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    int32_t v = iran1(seed, 1, 6);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 6u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(iran1(seed, -4, -4), -4);
  // Wider than 3007 values: the product exceeds 32 bits.
  int32_t hi_seen = 0;
  for (int i = 0; i < 20000; ++i) {
    int32_t v = iran1(seed, 1, 100000);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 100000);
    hi_seen = std::max(hi_seen, v);
  }
  EXPECT_GT(hi_seen, 99000);
}

TEST(Random, Iran1AndRan2KeepSeparateTables) {
  RefShuffle97 ref(-21);
  int32_t a = -21, b = -21;
  EXPECT_EQ(ran2(a), static_cast<float>(ref.next()) * 1.4005112e-6f);
  for (int i = 0; i < 10; ++i) iran1(b, 1, 10);  // initialises and draws on its own table
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ran2(a), static_cast<float>(ref.next()) * 1.4005112e-6f);
}

TEST(Random, Ran1MatchesReference) {
  RefRan1 ref(-1);
  int32_t seed = -1;
  for (int i = 0; i < 1000; ++i) {
    float u = ran1(seed);
    ASSERT_EQ(u, ref.next()) << i;
    ASSERT_EQ(seed, 1);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

TEST(Random, ShuffledAndBoxMuller) {
  // Reference: table from |seed| by the 134456 step, then seed *= 32771 with
  // the sign bit cleared, slot = top 8 bits.
  auto run_ref = [](int32_t seed, int n, float* out) {
    float t[256];
    int64_t x = std::llabs(static_cast<int64_t>(seed));
    for (float& v : t) {
      x = (8121 * x + 28411) % 134456;
      v = static_cast<float>(x) * 7.4373775e-6f;
    }
    uint64_t s = static_cast<uint32_t>(seed);
    for (int i = 0; i < n; ++i) {
      s = (s * 32771u) % 2147483648u;
      out[i] = t[s >> 23];
      t[s >> 23] = static_cast<float>(s) * 4.656612e-10f;
    }
  };
  float expect[600];
  run_ref(-12345, 600, expect);
  int32_t seed = -12345;
  for (int i = 0; i < 600; ++i) {
    float u = shuffled_random(seed);
    ASSERT_EQ(u, expect[i]) << i;
    ASSERT_GE(seed, 0);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
  run_ref(-999, 200, expect);
  seed = -999;
  for (int i = 0; i < 100; ++i) {
    float g = boxmuller_random(3.0f, seed);
    float want = 3.0f * std::sqrt(-2.0f * std::log(expect[2 * i])) * std::cos(6.2831850f * expect[2 * i + 1]);
    ASSERT_EQ(g, want) << i;
  }
}

// The first call of ran1, ran2 or iran1 with a positive seed above the
// generator's increment runs its states negative; the table index then falls
// outside the table and the run stops.  Each case runs in a fresh process, where
// the generator has not been initialised yet.
namespace {
enum class Gen { Ran1, Ran2, Iran1 };
void first_call_stops(Gen which, int32_t seed, const char* text) {
  trv_test::init_run_once();
  trv_test::capture_log();
  try {
    if (which == Gen::Ran1) ran1(seed);
    if (which == Gen::Ran2) ran2(seed);
    if (which == Gen::Iran1) iran1(seed, 1, 10);
  } catch (const trv_test::RunEnded& e) {
    std::string log = trv_test::take_log();
    // The text, then the end-of-run report of `finish`.
    std::_Exit(e.status == 1 && log.rfind(std::string(text) + "\nStarting time ", 0) == 0 ? 42 : 43);
  }
  std::_Exit(44);
}
}  // namespace

TEST(RandomDeathTest, TableIndexOutOfRangeStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(first_call_stops(Gen::Ran1, 100000, "ran1__E>"), testing::ExitedWithCode(42), "");
  EXPECT_EXIT(first_call_stops(Gen::Ran2, 200000, "ran2__E>"), testing::ExitedWithCode(42), "");
  EXPECT_EXIT(first_call_stops(Gen::Iran1, 200000, "iran1__E>"), testing::ExitedWithCode(42), "");
}
