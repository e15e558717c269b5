// Random-number generators over integer recurrences.
//
// All recurrences are evaluated in 64-bit integers and stored in 32-bit ones:
// the states stay below 2^31, no product can overflow, and "rem" is the
// truncating remainder (the sign of the dividend) as in the recurrences'
// definitions, except where a comment says otherwise.
#include "shell/random.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shell/run.h"
#include "shell/units.h"

namespace trv {

namespace {

// The largest 32-bit real below 1: a uniform draw whose product rounds up to
// 1.0 in single precision is returned as this value, so that the result stays
// in [0, 1) (callers scale it to an index).
constexpr float BELOW_ONE = 0x1.fffffep-1f;

// A table index out of range: the text on the log, and the run ends.
[[noreturn]] void generator_stop(const char* text) {
  unit_write_record(6, text);
  finish(1);
}

// ---- subtractive method -------------------------------------------------
constexpr int32_t MBIG = 1000000000;
constexpr int32_t MSEED = 161803398;

struct SubtractiveState {
  bool initialised = false;
  int32_t ma[56] = {};  // 1..55
  int inext = 0;
  int inextp = 0;
};
SubtractiveState sub;

// ---- ran1 ----------------------------------------------------------------
constexpr int64_t M1 = 259200, IA1 = 7141, IC1 = 54773;
constexpr float RM1 = 3.8580247e-6f;
constexpr int64_t M2 = 134456, IA2 = 8121, IC2 = 28411;
constexpr float RM2 = 7.4373775e-6f;
constexpr int64_t M3 = 243000, IA3 = 4561, IC3 = 51349;

struct Ran1State {
  bool initialised = false;
  int32_t ix1 = 0, ix2 = 0, ix3 = 0;
  float r[98] = {};  // 1..97
};
Ran1State r1;

// ---- ran2 and iran1 --------------------------------------------------------
constexpr int64_t M = 714025, IA = 1366, IC = 150889;
constexpr float RM = 1.4005112e-6f;

struct ShuffleState {
  bool initialised = false;
  int32_t iy = 0;
  int32_t ir[98] = {};  // 1..97
};
ShuffleState r2;
ShuffleState ri1;

void shuffle_init(ShuffleState& st, int32_t& seed) {
  st.initialised = true;
  int64_t s = (IC - static_cast<int64_t>(seed)) % M;
  for (int j = 1; j <= 97; ++j) {
    s = (IA * s + IC) % M;
    st.ir[j] = static_cast<int32_t>(s);
  }
  s = (IA * s + IC) % M;
  st.iy = static_cast<int32_t>(s);
  seed = static_cast<int32_t>(s);
}

// One draw: the next table value; refills the entry from the seed's step.
int32_t shuffle_draw(ShuffleState& st, int32_t& seed, const char* stop_text) {
  int64_t j = 1 + (97 * static_cast<int64_t>(st.iy)) / M;
  if (j < 1 || j > 97) generator_stop(stop_text);
  st.iy = st.ir[j];
  seed = static_cast<int32_t>((IA * static_cast<int64_t>(seed) + IC) % M);
  st.ir[j] = seed;
  return st.iy;
}

// ---- linear congruential step of lcg_random / lcg_int_random ---------------
constexpr int64_t LCG_M = 134456, LCG_A = 8121, LCG_C = 28411;
constexpr float LCG_RM = 7.4373775e-6f;

// The remainder is taken into [0, 134456): a negative state would otherwise
// stay negative and give results below the range.
int32_t lcg_step(int32_t state) {
  int64_t v = (LCG_A * static_cast<int64_t>(state) + LCG_C) % LCG_M;
  if (v < 0) v += LCG_M;
  return static_cast<int32_t>(v);
}

// ---- shuffled multiplicative generator -------------------------------------
struct TableState {
  bool initialised = false;
  float t[256] = {};
};
TableState sh;

}  // namespace

float subtractive_random(int32_t& seed) {
  if (seed < 0 || !sub.initialised) {
    sub.initialised = true;
    int64_t mj = (static_cast<int64_t>(MSEED) - std::llabs(static_cast<int64_t>(seed))) % MBIG;
    // Seeds beyond MSEED in magnitude would start the table with a negative
    // entry and drive later entries out of [0, MBIG).
    if (mj < 0) mj += MBIG;
    sub.ma[55] = static_cast<int32_t>(mj);
    int32_t mk = 1;
    int32_t mjv = static_cast<int32_t>(mj);
    for (int i = 1; i <= 54; ++i) {
      int ii = (21 * i) % 55;
      sub.ma[ii] = mk;
      mk = mjv - mk;
      if (mk < 0) mk += MBIG;
      mjv = sub.ma[ii];
    }
    for (int k = 1; k <= 4; ++k) {
      for (int i = 1; i <= 55; ++i) {
        sub.ma[i] -= sub.ma[1 + (i + 30) % 55];
        if (sub.ma[i] < 0) sub.ma[i] += MBIG;
      }
    }
    sub.inext = 0;
    sub.inextp = 31;
    seed = 1;
  }
  if (++sub.inext == 56) sub.inext = 1;
  if (++sub.inextp == 56) sub.inextp = 1;
  int32_t mj = sub.ma[sub.inext] - sub.ma[sub.inextp];
  if (mj < 0) mj += MBIG;
  sub.ma[sub.inext] = mj;
  float r = static_cast<float>(mj) * 1.0e-9f;
  return r < 1.0f ? r : BELOW_ONE;
}

float gauss_random(int32_t& seed) {
  float x, r;
  do {
    float u1 = subtractive_random(seed);
    float u2 = subtractive_random(seed);
    x = 2.0f * u1 - 1.0f;
    float y = 2.0f * u2 - 1.0f;
    r = x * x + y * y;
  } while (!(r > 0.0f && r < 1.0f));
  float fac = std::sqrt(-2.0f * std::log(r) / r);
  return x * fac;
}

float clipped_gauss_random(int32_t& seed, float mean, float deviation, float lower, float upper) {
  float x = gauss_random(seed) * deviation + mean;
  x = std::max(x, lower);
  x = std::min(x, upper);
  return x;
}

float lcg_random(int32_t& state) {
  state = lcg_step(state);
  return static_cast<float>(state) * LCG_RM;
}

int32_t lcg_int_random(int32_t& state, int32_t lo, int32_t hi) {
  state = lcg_step(state);
  int64_t width = static_cast<int64_t>(hi) - lo + 1;
  return static_cast<int32_t>(lo + (static_cast<int64_t>(state) * width) / LCG_M);
}

int32_t iran1(int32_t& seed, int32_t lo, int32_t hi) {
  if (seed < 0 || !ri1.initialised) shuffle_init(ri1, seed);
  int32_t iy = shuffle_draw(ri1, seed, "iran1__E>");
  int64_t width = static_cast<int64_t>(hi) - lo + 1;
  return static_cast<int32_t>(lo + (static_cast<int64_t>(iy) * width) / M);
}

float ran1(int32_t& seed) {
  if (seed < 0 || !r1.initialised) {
    r1.initialised = true;
    int64_t ix1 = (IC1 - static_cast<int64_t>(seed)) % M1;
    ix1 = (IA1 * ix1 + IC1) % M1;
    int64_t ix2 = ix1 % M2;
    ix1 = (IA1 * ix1 + IC1) % M1;
    int64_t ix3 = ix1 % M3;
    for (int j = 1; j <= 97; ++j) {
      ix1 = (IA1 * ix1 + IC1) % M1;
      ix2 = (IA2 * ix2 + IC2) % M2;
      r1.r[j] = (static_cast<float>(ix1) + static_cast<float>(ix2) * RM2) * RM1;
    }
    r1.ix1 = static_cast<int32_t>(ix1);
    r1.ix2 = static_cast<int32_t>(ix2);
    r1.ix3 = static_cast<int32_t>(ix3);
    seed = 1;
  }
  r1.ix1 = static_cast<int32_t>((IA1 * r1.ix1 + IC1) % M1);
  r1.ix2 = static_cast<int32_t>((IA2 * r1.ix2 + IC2) % M2);
  r1.ix3 = static_cast<int32_t>((IA3 * r1.ix3 + IC3) % M3);
  int64_t j = 1 + (97 * static_cast<int64_t>(r1.ix3)) / M3;
  if (j < 1 || j > 97) generator_stop("ran1__E>");
  float result = r1.r[j];
  r1.r[j] = (static_cast<float>(r1.ix1) + static_cast<float>(r1.ix2) * RM2) * RM1;
  return result < 1.0f ? result : BELOW_ONE;
}

float ran2(int32_t& seed) {
  if (seed < 0 || !r2.initialised) shuffle_init(r2, seed);
  int32_t iy = shuffle_draw(r2, seed, "ran2__E>");
  return static_cast<float>(iy) * RM;
}

float shuffled_random(int32_t& seed) {
  if (seed < 0 || !sh.initialised) {
    sh.initialised = true;
    int64_t x = std::llabs(static_cast<int64_t>(seed));
    for (int k = 0; k <= 255; ++k) {
      x = (LCG_A * x + LCG_C) % LCG_M;
      sh.t[k] = static_cast<float>(x) * LCG_RM;
    }
  }
  // seed * 32771 modulo 2^32, then 2^31 added to a negative product: the sign
  // bit is cleared, leaving [0, 2147483647].
  uint32_t s = static_cast<uint32_t>(seed) * 32771u;
  s &= 0x7fffffffu;
  seed = static_cast<int32_t>(s);
  int k = static_cast<int>(s / 8388608u);
  float result = sh.t[k];
  sh.t[k] = static_cast<float>(seed) * 4.656612e-10f;
  return result;
}

float boxmuller_random(float deviation, int32_t& seed) {
  float u1 = shuffled_random(seed);
  float u2 = shuffled_random(seed);
  return deviation * std::sqrt(-2.0f * std::log(u1)) * std::cos(6.2831850f * u2);
}

}  // namespace trv
