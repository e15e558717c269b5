// Completing a cubic-spline restraint (interim; see spline_setup.h).
#include "restraints/spline_setup.h"

#include <vector>

namespace trv {

void setup_spline_restraint(std::span<float> p, int new_count, std::span<const int> record, int& pool_count,
                            int modality, int& param_count) {
  constexpr int SPLINE_FORM = 10;
  constexpr size_t HEAD = 6;
  // record[0] is the form field; only form 10 is completed.
  if (record.empty() || record[0] != SPLINE_FORM) return;
  const int n = modality;
  // The buffer needs room for the six header values, n values and n second derivatives.
  if (n < 1 || p.size() < HEAD + 2 * static_cast<size_t>(n)) return;
  // p[3] is the grid step.
  const double h = p[3];
  const float* y = p.data() + HEAD;
  float* m = p.data() + HEAD + n;
  // Natural spline: zero second derivatives at both ends; the tridiagonal
  // system of the inner points solved in double precision.
  std::vector<double> d(static_cast<size_t>(n), 0.0);
  // With fewer than three points or a zero step, all second derivatives stay 0 (a straight line
  // between the values).
  if (n >= 3 && h != 0.0) {
    std::vector<double> c(static_cast<size_t>(n), 0.0);
    std::vector<double> rhs(static_cast<size_t>(n), 0.0);
    for (int i = 1; i < n - 1; ++i)
      rhs[static_cast<size_t>(i)] = 6.0 * (double(y[i + 1]) - 2.0 * double(y[i]) + double(y[i - 1])) / (h * h);
    // Forward sweep of diag 4, off-diagonals 1.
    double prev_c = 0.0, prev_d = 0.0;
    for (int i = 1; i < n - 1; ++i) {
      // Thomas elimination on the system m[i-1] + 4 m[i] + m[i+1] = 6 Δ²y / h², with m[0] = m[n-1]
      // = 0.
      const double denom = 4.0 - prev_c;
      c[static_cast<size_t>(i)] = 1.0 / denom;
      d[static_cast<size_t>(i)] = (rhs[static_cast<size_t>(i)] - prev_d) / denom;
      prev_c = c[static_cast<size_t>(i)];
      prev_d = d[static_cast<size_t>(i)];
    }
    // Back substitution starts at n-3 because d[n-2] is already final once m[n-1] = 0.
    for (int i = n - 3; i >= 1; --i) d[static_cast<size_t>(i)] -= c[static_cast<size_t>(i)] * d[static_cast<size_t>(i + 1)];
  }
  for (int i = 0; i < n; ++i) m[i] = static_cast<float>(d[static_cast<size_t>(i)]);
  if (n >= 2 && h != 0.0) {
    // Slope of the end intervals of the cubic spline at x = lower and x = upper.
    p[4] = static_cast<float>((double(y[1]) - double(y[0])) / h - h * (2.0 * d[0] + d[1]) / 6.0);
    p[5] = static_cast<float>((double(y[n - 1]) - double(y[n - 2])) / h +
                              h * (2.0 * d[static_cast<size_t>(n - 1)] + d[static_cast<size_t>(n - 2)]) / 6.0);
  } else {
    p[4] = p[5] = 0.0f;
  }
  param_count = new_count;
  // The second derivatives add n values to the parameter pool.
  pool_count += n;
}

}  // namespace trv
