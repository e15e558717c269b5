// Shared helpers of the energy tests: a small model of free coordinates and a
// central-difference gradient of any energy of it.
#pragma once

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "restraints/features.h"

namespace energy_test {

struct Coords {
  std::vector<float> x, y, z, acc;
  std::vector<int> ngh;
  explicit Coords(int n = 0) : x(n), y(n), z(n), acc(n, 0.0f), ngh(n, 0) {}
  int n() const { return static_cast<int>(x.size()); }
  void set(int i, float a, float b, float c) {
    x[i - 1] = a;
    y[i - 1] = b;
    z[i - 1] = c;
  }
  trv::AtomView view() const {
    trv::AtomView v;
    v.x = x.data();
    v.y = y.data();
    v.z = z.data();
    v.atmacc = acc.data();
    v.natngh = ngh.data();
    v.nall = n();
    return v;
  }
  float& coord(int i, int c) { return c == 0 ? x[i - 1] : c == 1 ? y[i - 1] : z[i - 1]; }
};

// Random coordinates in [-lo, lo]^3.
inline Coords random_coords(int n, unsigned seed, float lo = 2.0f) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> u(-lo, lo);
  Coords c(n);
  for (int i = 1; i <= n; ++i) c.set(i, u(g), u(g), u(g));
  return c;
}

// Largest violation of |numeric - analytic| <= tol * max(1, |analytic|) over
// the atoms `atoms` (central differences with step h; the actual float step
// is the denominator).  gx, gy, gz are the analytic gradients (0-based by
// atom).  Returns the worst ratio |diff| / (tol * max(1, |g|)); <= 1 passes.
inline double gradient_error(Coords& c, const std::vector<int>& atoms, const std::vector<float>& gx,
                             const std::vector<float>& gy, const std::vector<float>& gz,
                             const std::function<double()>& energy, double h = 1e-3, double tol = 1e-3) {
  double worst = 0.0;
  for (int a : atoms) {
    for (int k = 0; k < 3; ++k) {
      float& q = c.coord(a, k);
      const float q0 = q;
      q = static_cast<float>(q0 + h);
      const float qp = q;
      const double ep = energy();
      q = static_cast<float>(q0 - h);
      const float qm = q;
      const double em = energy();
      q = q0;
      const double num = (ep - em) / (static_cast<double>(qp) - qm);
      const double an = k == 0 ? gx[a - 1] : k == 1 ? gy[a - 1] : gz[a - 1];
      const double r = std::fabs(num - an) / (tol * std::max(1.0, std::fabs(an)));
      worst = std::max(worst, r);
    }
  }
  return worst;
}

}  // namespace energy_test
