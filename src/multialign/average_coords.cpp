// Average structures of groups and the in-place fit of two point sets.
#include <algorithm>

#include "data/superpose.h"
#include "multialign/multialign.h"
#include "shell/numbers.h"

namespace trv::ma {

// For each alignment position p, averages over the members the atom atom_index(r, m) of the
// residue r aligned at p. Gaps (r < 1), absent atoms and undefined x are skipped, and c counts the
// members that remain. A position with no contributor gets ax = -999, while ay and az stay 0.
void group_average_coords(const Array2<float>& x, const Array2<float>& y, const Array2<float>& z,
                          std::span<const int> members, const Array2<int>& ialn, int L,
                          const Array2<int>& atom_index, std::vector<float>& ax, std::vector<float>& ay,
                          std::vector<float>& az, std::vector<int>& c) {
  const size_t n = static_cast<size_t>(std::max(L, 0));
  ax.assign(n, 0.0f);
  ay.assign(n, 0.0f);
  az.assign(n, 0.0f);
  c.assign(n, 0);
  for (int p = 1; p <= L; ++p) {
    const size_t k = static_cast<size_t>(p - 1);
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int m : members) {
      const int r = ialn(p, m);
      if (r < 1) continue;
      const int a = atom_index(r, m);
      if (a < 1 || !is_defined_real(x(a, m))) continue;
      ++c[k];
      sx += x(a, m);
      sy += y(a, m);
      sz += z(a, m);
    }
    if (c[k] >= 1) {
      const double s = 1.0 / c[k];
      ax[k] = static_cast<float>(sx * s);
      ay[k] = static_cast<float>(sy * s);
      az[k] = static_cast<float>(sz * s);
    } else {
      ax[k] = -999.0f;
    }
  }
}

// Fits set 2 onto set 1 through fit_xyz into scratch arrays, then copies the fitted coordinates
// back over x2, y2 and z2; with n <= 0 nothing is copied.
void fit_average_coords(const float* x1, const float* y1, const float* z1, float* x2, float* y2, float* z2,
                        int n, float& rms_before, float& rms_after) {
  const size_t m = static_cast<size_t>(std::max(n, 0));
  std::vector<float> fx(m), fy(m), fz(m);
  FitResult f;
  fit_xyz(1, {x1, y1, z1}, {x2, y2, z2}, {fx.data(), fy.data(), fz.data()}, n, f);
  rms_before = f.rms_before;
  rms_after = f.rms_after;
  std::copy(fx.begin(), fx.end(), x2);
  std::copy(fy.begin(), fy.end(), y2);
  std::copy(fz.begin(), fz.end(), z2);
}

}  // namespace trv::ma
