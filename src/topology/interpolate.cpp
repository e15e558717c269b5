// Interpolation of missing coordinates.
#include "topology/interpolate.h"

#include <cmath>

#include "data/scalars.h"
#include "shell/random.h"

namespace trv {

namespace {

// Stick length beyond a placed neighbour is EXTRAPOLATION * scale; for a run of 4 atoms scale is
// sqrt(4) = 2, so the end point lies 3 A beyond the neighbour.
constexpr float EXTRAPOLATION = 1.5f;   // A per unit of scale
// When neither end of a stick is placed, each coordinate is n * 1.5 * (r - 0.5); for a 10-atom
// model that is 15 * (r - 0.5), around the origin rather than the centre.
constexpr float RANDOM_SPREAD = 1.5f;   // A per atom of the model, per axis
constexpr float NOISE = 0.4f;
constexpr float SHORTEST_DIRECTION = 1e-8f;

struct Point {
  float x, y, z;
};

// A 1-based view over the caller's coordinate arrays; `seed` is a reference, so every draw here
// advances the caller's generator.
struct Interpolation {
  float* x;
  float* y;
  float* z;
  int n;
  Point centre;
  int32_t& seed;

  // Indices 0 and n + 1, the neighbours of runs at the chain ends, count as unplaced; only x is
  // tested, matching the rebuild that clears x alone.
  bool is_placed_atom(int i) const { return i >= 1 && i <= n && is_defined_real(x[i - 1]); }

  // Returns the placed coordinates of i; else, if reference atom k is placed, a point extrapolated
  // from k away from the model centre by EXTRAPOLATION * scale; else a random point.
  Point stick_end(int i, int k, float scale) {
    if (is_placed_atom(i)) return {x[i - 1], y[i - 1], z[i - 1]};
    if (!is_placed_atom(k)) {
      Point p;
      p.x = static_cast<float>(n) * RANDOM_SPREAD * (subtractive_random(seed) - 0.5f);
      p.y = static_cast<float>(n) * RANDOM_SPREAD * (subtractive_random(seed) - 0.5f);
      p.z = static_cast<float>(n) * RANDOM_SPREAD * (subtractive_random(seed) - 0.5f);
      return p;
    }
    // Direction from the centre of the placed atoms to k, normalised below.
    float ux = x[k - 1] - centre.x, uy = y[k - 1] - centre.y, uz = z[k - 1] - centre.z;
    const float len = std::sqrt(ux * ux + uy * uy + uz * uz);
    if (len < SHORTEST_DIRECTION) {
      ux = uy = uz = 1.0f / std::sqrt(3.0f);
    } else {
      ux /= len;
      uy /= len;
      uz /= len;
    }
    const float d = EXTRAPOLATION * scale;
    return {x[k - 1] + d * ux, y[k - 1] + d * uy, z[k - 1] + d * uz};
  }

  // Atoms f..l take the fractions 1/(m+1) .. m/(m+1) of p to q, with m = l - f + 1, so neither end
  // point itself is occupied; for f = 3, l = 5 the weights are 1/4, 2/4, 3/4. Nothing happens when
  // l < f. Three draws per atom, in x, y, z order.
  void fill(int f, int l, const Point& p, const Point& q) {
    for (int j = f; j <= l; ++j) {
      const float w = static_cast<float>(j - f + 1) / static_cast<float>(l - f + 2);
      const float r1 = subtractive_random(seed), r2 = subtractive_random(seed), r3 = subtractive_random(seed);
      x[j - 1] = p.x + w * (q.x - p.x) + NOISE * (r1 - 1.0f);
      y[j - 1] = p.y + w * (q.y - p.y) + NOISE * (r2 - 1.0f);
      z[j - 1] = p.z + w * (q.z - p.z) + NOISE * (r3 - 1.0f);
    }
  }

  // Atoms s..s+L-1, b = s - 1 and a = s + L its neighbours.
  void interpolate_run(int s, int L, int method) {
    const int b = s - 1, a = s + L;
    const bool both = is_placed_atom(b) && is_placed_atom(a);
    // Two sticks. For L = 5, h = 2: atoms b+1, b+2 lie between b and a point 1.5 * sqrt(2) A
    // beyond b; atoms b+3..b+5 lie between a point 1.5 * sqrt(3) A beyond a and a itself.
    if (method == 3 && both && L >= 2) {
      const int h = L / 2;
      const float s1 = std::sqrt(static_cast<float>(h)), s2 = std::sqrt(static_cast<float>(L - h));
      const Point p1 = stick_end(b, a - 1, s1), q1 = stick_end(a - 1, b, s1);
      const Point p2 = stick_end(b + 1, a, s2), q2 = stick_end(a, b + 1, s2);
      fill(b + 1, b + h, p1, q1);
      fill(b + h + 1, a - 1, p2, q2);
    } else if (method != 2 && method != 3 && both && L >= 2) {
      // Both neighbours are placed, so stick_end returns their own coordinates and the scale is
      // never used: a straight line from b to a.
      fill(b + 1, a - 1, stick_end(b, a, 1.0f), stick_end(a, b, 1.0f));
    } else {
      // With both neighbours placed, e = a - 1 is an unplaced run atom, so q is extrapolated from
      // b and the stick hangs from b alone. Otherwise, e = a: a run at the chain start (b = 0)
      // runs from a point extrapolated from a up to a.
      const float sc = std::sqrt(static_cast<float>(L));
      const int e = both ? a - 1 : a;
      const Point p = stick_end(b, e, sc);
      const Point q = stick_end(e, b, sc);
      fill(b + 1, a - 1, p, q);
    }
  }
};

}  // namespace

// Runs are found in one pass and filled in ascending order; the centre is computed once
// beforehand, so atoms filled here never move it.
void interpolate_coordinates(bool rebuild, int32_t& seed, float* x, float* y, float* z, int natm, int method) {
  if (natm < 1) return;
  if (rebuild)
    for (int i = 0; i < natm; ++i) x[i] = UNDEFINED_REAL;
  // The centre of the placed atoms, summed in single precision.
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  int placed = 0;
  for (int i = 0; i < natm; ++i)
    if (is_defined_real(x[i])) {
      sx += x[i];
      sy += y[i];
      sz += z[i];
      ++placed;
    }
  // With no placed atom all sums are zero, so the centre is the origin.
  const float inv = 1.0f / static_cast<float>(placed > 0 ? placed : 1);
  Interpolation it{x, y, z, natm, {sx * inv, sy * inv, sz * inv}, seed};
  int start = 0, len = 0;
  for (int i = 1; i <= natm; ++i) {
    if (!it.is_placed_atom(i)) {
      if (len == 0) start = i;
      ++len;
    } else if (len > 0) {
      it.interpolate_run(start, len, method);
      len = 0;
    }
  }
  // A run reaching the last atom has a = natm + 1, which counts as unplaced.
  if (len > 0) it.interpolate_run(start, len, method);
}

}  // namespace trv
