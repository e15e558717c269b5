// Random displacement, rigid transformation and clearing of coordinates.
#include "topology/edit_coordinates.h"

#include <algorithm>
#include <cmath>

#include "data/geometry.h"
#include "data/scalars.h"
#include "shell/messages.h"
#include "shell/random.h"
#include "shell/strings.h"

namespace trv {

namespace {

// The largest displacement allowed for atoms of aromatic and histidine residues.
constexpr float AROMATIC_CAP = 0.5f;
constexpr float SHORTEST_AXIS = 1e-8f;

// Compares the blank-stripped name exactly, so the case of the letters matters.
bool aromatic_residue(std::string_view name) {
  static const char* const names[] = {"TYR", "PHE", "TRP", "HIS", "HSD", "HSE", "HSP"};
  const std::string_view n = strip(name);
  for (const char* w : names)
    if (n == w) return true;
  return false;
}

}  // namespace

void randomize_xyz(float* x, float* y, float* z, int natm, std::span<const int> list, int nsel, float s,
                   int32_t& seed, std::span<const std::string> resnam, std::span<const int> iresatm) {
  // s = 0 returns before message 498 and before any random draw, so seed is left unchanged.
  if (is_zero_real(s)) {
    wrtmsg(499, "randomize_xyz");
    return;
  }
  wrtmsg(498, "randomize_xyz", Msg().I(1, natm).I(2, nsel).I(3, seed).R(1, s));
  // Clamps the selection count to the list size; a negative nsel selects nothing.
  const int m = std::clamp(nsel, 0, static_cast<int>(list.size()));
  if (s > 0.0f) {
    wrtmsg(496, "randomize_xyz");
    for (int k = 0; k < m; ++k) {
      const int a = list[static_cast<size_t>(k)];
      if (a < 1 || a > natm) continue;
      float d = s;
      // The residue of atom a, or 0 when iresatm is too short; in that case the cap is not
      // applied.
      const int r = static_cast<size_t>(a - 1) < iresatm.size() ? iresatm[static_cast<size_t>(a - 1)] : 0;
      if (r >= 1 && static_cast<size_t>(r - 1) < resnam.size() && aromatic_residue(resnam[static_cast<size_t>(r - 1)]))
        d = std::min(s, AROMATIC_CAP);
      const float r1 = subtractive_random(seed), r2 = subtractive_random(seed), r3 = subtractive_random(seed);
      // Each draw r1 gives an offset 2d(r1 - 0.5). For example, s = 1 on a TYR atom gives d = 0.5,
      // and r1 = 0.9 moves x by +0.4.
      x[a - 1] += 2.0f * d * (r1 - 0.5f);
      y[a - 1] += 2.0f * d * (r2 - 0.5f);
      z[a - 1] += 2.0f * d * (r3 - 0.5f);
    }
  } else {
    wrtmsg(497, "randomize_xyz");
    for (int k = 0; k < m; ++k) {
      const int a = list[static_cast<size_t>(k)];
      if (a < 1 || a > natm) continue;
      const float r1 = subtractive_random(seed), r2 = subtractive_random(seed), r3 = subtractive_random(seed);
      // With negative s, the old coordinate is replaced. For example, s = -2 with r1 = 0.25 gives
      // x = 1.0.
      x[a - 1] = 2.0f * s * (r1 - 0.5f);
      y[a - 1] = 2.0f * s * (r2 - 0.5f);
      z[a - 1] = 2.0f * s * (r3 - 0.5f);
    }
  }
}

void transform_coordinates(float* x, float* y, float* z, int n, const float t[3], const float m[9],
                           const float axis[3], float angle) {
  if (n < 1) return;
  // The order is fixed: translation first, then the matrix, then the turn about an axis through
  // the origin.
  translate_xyz(x, y, z, n, t[0], t[1], t[2]);
  rotate_xyz(x, y, z, n, m);
  const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  // Because the comparison is negated, a NaN axis length also skips the turn.
  if (!(len >= SHORTEST_AXIS)) {
    if (is_nonzero_real(angle)) wrtmsg(697, "transform_coordinates", Msg().R(1, angle));
    return;
  }
  rotate_xyz_about_axis(x, y, z, n, axis[0], axis[1], axis[2], deg_to_rad_wrapped(angle));
}

void clear_coordinates(std::span<const int> list, int nsel, float* x, float* y, float* z) {
  const int m = std::clamp(nsel, 0, static_cast<int>(list.size()));
  for (int k = 0; k < m; ++k) {
    const int a = list[static_cast<size_t>(k)];
    // Indices below 1 are passed over.
    if (a < 1) continue;
    x[a - 1] = y[a - 1] = z[a - 1] = UNDEFINED_REAL;
  }
}

}  // namespace trv
