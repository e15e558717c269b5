#include "restraints/splines.h"

#include <algorithm>
#include <vector>

#include "energy/forms.h"
#include "restraints/restraint_set.h"
#include "shell/messages.h"

namespace trv {

void natural_spline_coefficients(float dx, std::span<const float> y, std::span<float> y2) {
  const int n = static_cast<int>(std::min(y.size(), y2.size()));
  if (n < 1) return;
  // 1-based views.
  auto Y = [&](int i) { return y[static_cast<size_t>(i - 1)]; };
  auto Y2 = [&](int i) -> float& { return y2[static_cast<size_t>(i - 1)]; };
  std::vector<float> u(static_cast<size_t>(n) + 1, 0.0f);
  Y2(1) = 0.0f;
  u[1] = 0.0f;
  for (int i = 2; i <= n - 1; ++i) {
    const float p = 0.5f * Y2(i - 1) + 2.0f;
    Y2(i) = -0.5f / p;
    const float d = (Y(i + 1) - Y(i)) / dx - (Y(i) - Y(i - 1)) / dx;
    u[static_cast<size_t>(i)] = (6.0f * d / (2.0f * dx) - 0.5f * u[static_cast<size_t>(i - 1)]) / p;
  }
  Y2(n) = 0.0f;
  for (int i = n - 1; i >= 1; --i) Y2(i) = Y2(i) * Y2(i + 1) + u[static_cast<size_t>(i)];
}

void spline_end_slopes(std::span<float> p) {
  if (p.size() < SPLINE_HEADER) return;
  const int n = static_cast<int>((p.size() - SPLINE_HEADER) / 2);
  const float* y = p.data() + SPLINE_HEADER;
  const float* y2 = y + n;
  const float xmin = p[P_SPL_XMIN - 1], xmax = p[P_SPL_XMAX - 1], dx = p[P_SPL_DX - 1];
  p[P_SPL_SLOPE_LOW - 1] = static_cast<float>(spline_derivative(y, y2, n, xmin, xmin, xmax, dx, 0.0f, 0.0f));
  p[P_SPL_SLOPE_HIGH - 1] = static_cast<float>(spline_derivative(y, y2, n, xmax, xmin, xmax, dx, 0.0f, 0.0f));
}

float grid_point(float x1, float x2, int n, int i) {
  return x1 + (x2 - x1) * static_cast<float>(i - 1) / static_cast<float>(n - 1);
}

bool rsrrng(const RestraintSet& rs, int k, float w, float& xmin, float& xmax) {
  constexpr float PI = 3.14159265f;
  const int form = rs.itcsr(REC_FORM, k), feat = rs.itcsr(REC_FEATURE, k);
  if (feat == FEAT_ANGLE || feat == FEAT_DIHEDRAL || feat == FEAT_DIHEDRAL_PAIR) {
    xmin = -PI;
    xmax = PI;
    return true;
  }
  if (form < 1 || form > MMTHCNS) {
    wrtmsg(235, "rsrrng", Msg().I(1, form));
    return false;
  }
  const std::span<const float> p = restraint_params(rs, k);
  switch (form) {
    case FORM_SPLINE:
      if (p.size() < 3) break;
      xmin = p[P_SPL_XMIN - 1];
      xmax = p[P_SPL_XMAX - 1];
      return true;
    case FORM_GAUSSIAN:
      if (p.size() < 2) break;
      xmin = p[0] - w * p[1];
      xmax = p[0] + w * p[1];
      if (feat == FEAT_DISTANCE && xmin < 0.0f) xmin = 0.0f;
      return true;
    case FORM_MULTI_GAUSSIAN: {
      const int n = rs.itcsr(REC_MODALITY, k);
      if (n < 1 || p.size() < 3 * static_cast<size_t>(n)) break;
      const int lo = lowest_mean_component(rs, k), hi = highest_mean_component(rs, k);
      xmin = component_mean(rs, k, lo) - w * component_sd(rs, k, lo);
      xmax = component_mean(rs, k, hi) + w * component_sd(rs, k, hi);
      if (feat == FEAT_DISTANCE && xmin < 0.0f) xmin = 0.0f;
      return true;
    }
    default:
      break;
  }
  wrtmsg(202, "rsrrng");
  return false;
}

}  // namespace trv
