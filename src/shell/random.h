// Random-number generators.
//
// Every generator runs on integer recurrences of its own, so a run is
// reproduced from its seeds.  The caller owns a 32-bit seed (or state)
// variable and passes it by reference; the generator updates it.  Generators
// with a table keep it in module data for the whole run: they initialise on
// their first call and again whenever the caller passes a negative seed.
//
//   int32_t seed = -8123;
//   float u = subtractive_random(seed);   // seed now holds 1
//
// `subtractive_random` is the generator of the program (start-up, model
// building, coordinate randomisation); all its callers share one table, so the
// order of their calls fixes every value.
#pragma once

#include <cstdint>

namespace trv {

// Subtractive method: uniform in [0, 1).  A negative seed (or the first call)
// restarts the sequence; the seed is then set to 1.
float subtractive_random(int32_t& seed);
// Standard normal deviate by the polar method from pairs of
// `subtractive_random` draws (the second deviate of a pair is dropped).
float gauss_random(int32_t& seed);
// mean + deviation * gauss_random, clipped to [lower, upper]; upper when
// lower > upper.
float clipped_gauss_random(int32_t& seed, float mean, float deviation, float lower, float upper);
// Linear congruential step state = (8121 state + 28411) mod 134456; uniform in
// [0, 1).  Nothing is kept besides the caller's state.
float lcg_random(int32_t& state);
// The same step; an integer in [lo, hi].
int32_t lcg_int_random(int32_t& state, int32_t lo, int32_t hi);
// Shuffled congruential generator (its own 97-entry table); an integer in
// [lo, hi].
int32_t iran1(int32_t& seed, int32_t lo, int32_t hi);
// Three congruential generators with a 97-entry shuffle; uniform in [0, 1).
float ran1(int32_t& seed);
// One congruential generator with a 97-entry shuffle; uniform in [0, 1).
float ran2(int32_t& seed);
// Multiplicative generator with a 256-entry shuffle; uniform in [0, 1).
float shuffled_random(int32_t& seed);
// Normal deviate with mean 0 and the given deviation (Box-Muller transform of
// two `shuffled_random` draws).
float boxmuller_random(float deviation, int32_t& seed);

}  // namespace trv
