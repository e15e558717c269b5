// Quick coordinates for unplaced atoms without internal coordinates: each run
// of consecutive unplaced atoms is spread evenly along one or two straight
// sticks between its placed neighbours or points extrapolated away from the
// model's centre, with a little noise.
#pragma once

#include <cstdint>

namespace trv {

// Methods: 2 one stick hanging from the atom before the run, 3 two sticks
// hanging from both neighbours, anything else (1) one stick between the two
// neighbours.  `rebuild`: every atom is made unplaced first (x only).  Noise
// is 0.4 (r - 1) A per coordinate; `subtractive_random` with `seed`.  An
// extrapolation from an atom at the centre goes along (1, 1, 1)/sqrt(3).
void interpolate_coordinates(bool rebuild, int32_t& seed, float* x, float* y, float* z, int natm, int method);

}  // namespace trv
