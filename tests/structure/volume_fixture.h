// Atom sets for the volume and cavity tests: a hollow shell of carbon atoms
// with and without a hole at its pole.
#pragma once

#include <cmath>
#include <vector>

namespace volume_test {

struct Atoms {
  std::vector<float> x, y, z, r;
  int n() const { return static_cast<int>(x.size()); }
};

// 400 carbon atoms (1.88 A) on Fibonacci points of a sphere of radius 12 A
// around (20, 20, 20), about 2 A apart; `hole` leaves out the pole atom and
// its six nearest neighbours.
inline Atoms shell(bool hole) {
  const int n = 400;
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  Atoms a;
  for (int i = 0; i < n; ++i) {
    if (hole && i < 7) continue;  // the first points crowd round the pole
    const double zz = 1.0 - (i + 0.5) * 2.0 / n;
    const double rr = std::sqrt(1.0 - zz * zz);
    const double phi = golden * i;
    a.x.push_back(static_cast<float>(20.0 + 12.0 * rr * std::cos(phi)));
    a.y.push_back(static_cast<float>(20.0 + 12.0 * rr * std::sin(phi)));
    a.z.push_back(static_cast<float>(20.0 + 12.0 * zz));
    a.r.push_back(1.88f);
  }
  return a;
}

}  // namespace volume_test
