// Model density and the cross-correlation score.
//
// A model is compared with the target map by spreading each atom's mass over
// the grid with a density function and summing the products of model density
// and (filtered) map value.  The fast score takes each atom's nearest grid
// point only; the full score each atom's box of grid points.
#include <algorithm>
#include <cmath>
#include <string>

#include "data/scalars.h"
#include "density/em_search.h"
#include "density/em_state.h"
#include "shell/formatter.h"

namespace trv::em {

namespace {

// Single-precision constants of the density functions.
constexpr float SQRT_2PI = 2.5066283f;
constexpr float THREE_PI = 9.424778f;
constexpr float FOUR_PI = 12.566371f;

// What the density functions need of p and q, formed once per call.
struct Kernel {
  int function;
  float q;
  double sigma2;      // (q 0.5)^2, formed in single precision
  double exp_factor;  // 0.5 (-1 / sigma2)
  double hybrid_norm; // (sqrt(2 pi) q 0.5)^3
};

Kernel make_kernel(int function, float q) {
  Kernel k{};
  k.function = function;
  k.q = q;
  const float sigma = q * 0.5f;
  const float sigma2 = sigma * sigma;
  k.sigma2 = sigma2;
  k.exp_factor = 0.5 * (-1.0 / static_cast<double>(sigma2));
  const float c = SQRT_2PI * q * 0.5f;
  k.hybrid_norm = static_cast<double>(c) * c * c;
  return k;
}

inline double kernel_value(const Kernel& k, double m, double r, double d2) {
  switch (k.function) {
    case SPHERE:
      return d2 <= r * r ? m : 0.0;
    case GAUSS:
      return m * std::exp(d2 * k.exp_factor);
    case HYBRID: {
      const double w = d2 <= r * r ? 1.0 : 0.0;
      return m * (w + (1.0 - w) * std::exp(d2 * k.exp_factor) / k.hybrid_norm);
    }
    case GAUSS_NORM: {
      const double w = d2 <= r * r ? 1.0 : 0.0;
      const double e = std::exp(d2 * k.exp_factor);
      const double q = k.q;
      const double denom = static_cast<double>(FOUR_PI) * r * r * r +
                           static_cast<double>(THREE_PI) * q *
                               (static_cast<double>(SQRT_2PI) * (k.sigma2 + r * r) + 2.0 * r * q);
      return 3.0 * m * (w + (1.0 - w) * e) / denom;
    }
    case TRACE:
      return m;
    default:
      return 0.0;
  }
}

// Visits every grid point of atom a's box that lies inside the grid, with the
// kernel value there.
template <class F>
void for_box(const Model& md, int a, const Kernel& k, float p, int h, int n, F&& f) {
  const Vec3& w = md.work_xyz[a];
  const int ci = grid_index(w[0], p), cj = grid_index(w[1], p), ck = grid_index(w[2], p);
  const double m = md.mass[a], r = md.radius[a];
  const double pd = p;
  for (int i = std::max(ci - h, 1); i <= std::min(ci + h, n); ++i) {
    const double dx = i * pd - w[0];
    for (int j = std::max(cj - h, 1); j <= std::min(cj + h, n); ++j) {
      const double dy = j * pd - w[1];
      const double dxy = dx * dx + dy * dy;
      for (int kk = std::max(ck - h, 1); kk <= std::min(ck + h, n); ++kk) {
        const double dz = kk * pd - w[2];
        f(grid_pos(i, j, kk, n), kernel_value(k, m, r, dxy + dz * dz));
      }
    }
  }
}

inline double filtered(double v, int code, double t) {
  switch (code) {
    case 0: return v;
    case 1: return v >= t ? v : 0.0;
    case 2: return v > t ? 1.0 : (v == t ? v : 0.0);
    case 3: return v * v;
    default: return 0.0;
  }
}

}  // namespace

double filtered_map_value(int i, int j, int k) {
  const State& st = state();
  return filtered(st.main_map[grid_pos(i, j, k, st.n)], st.filter_code, st.filter_threshold);
}

double density_value(int function, double m, double r, double d2, float q) {
  return kernel_value(make_kernel(function, q), m, r, d2);
}

// Half the edge of an atom's box in grid points, never wider than the grid
// of n points (a coarse resolution or a fine step would overflow the loop
// bounds otherwise).
int box_half_width(int function, float p, float q, int n) {
  switch (function) {
    case SPHERE: return std::clamp(nearest_int(2.0f / p), 0, n);
    case TRACE: return 0;
    default: return std::clamp(nearest_int(q / (2.0f * p)), 0, n);
  }
}

void ccf_pdb2map(int model_number, double& score, float p, float q, int mode, int function) {
  State& st = state();
  score = 0.0;
  if (mode < 1 || mode > 3) return;
  const Model& md = model(model_number);
  const int n = st.n;
  const int code = st.filter_code;
  const double t = st.filter_threshold;
  if (mode == 1) {
    if (code < 0 || code > 3) return;
    const double* map = st.main_map.data();
    const Vec3* work = md.work_xyz.data();
    const double* mass = md.mass.data();
    double s = 0.0;
    if (code == 0) {
      for (int a = 0; a < md.atom_count; ++a) {
        const int i = grid_index(work[a][0], p), j = grid_index(work[a][1], p), k = grid_index(work[a][2], p);
        if (inside(i, j, k, n)) s += map[grid_pos(i, j, k, n)] * mass[a];
      }
    } else {
      for (int a = 0; a < md.atom_count; ++a) {
        const int i = grid_index(work[a][0], p), j = grid_index(work[a][1], p), k = grid_index(work[a][2], p);
        if (inside(i, j, k, n)) s += filtered(map[grid_pos(i, j, k, n)], code, t) * mass[a];
      }
    }
    score = s;
    return;
  }
  if (mode == 3) {
    for (int a = 0; a < md.atom_count; ++a) {
      const Vec3& w = md.work_xyz[a];
      const int i = grid_index(w[0], p), j = grid_index(w[1], p), k = grid_index(w[2], p);
      if (inside(i, j, k, n)) st.occupancy_mask[grid_pos(i, j, k, n)] = 1;
    }
    return;
  }
  // Full score.
  double s = 0.0;
  if (function >= SPHERE && function <= TRACE && code >= 0 && code <= 3) {
    const Kernel k = make_kernel(function, q);
    const int h = box_half_width(function, p, q, n);
    const double* map = st.main_map.data();
    for (int a = 0; a < md.atom_count; ++a) {
      for_box(md, a, k, p, h, n, [&](size_t pos, double value) {
        const double v = filtered(map[pos], code, t);
        s += code == 3 ? v * (value * value) : v * value;
      });
    }
  }
  score = s;
  fmt_write(6, "('CCF    > global score=',F15.2)", {It(score)});
}

void density_kernels(int model_number, float p, float q, int function) {
  State& st = state();
  if (function < SPHERE || function > TRACE) return;
  const Model& md = model(model_number);
  const Kernel k = make_kernel(function, q);
  const int h = box_half_width(function, p, q, st.n);
  double* map = st.model_map.data();
  for (int a = 0; a < md.atom_count; ++a)
    for_box(md, a, k, p, h, st.n, [&](size_t pos, double value) { map[pos] += value; });
}

void convert2map(int model_number, float p, float q, std::string_view /*format*/, int function) {
  State& st = state();
  const int n = st.n;
  fmt_write(6,
            "('MAP   > Converting protein no.',I3,' into a density map: ',A50,/,'dock   > " + std::string(68, '=') +
                "')",
            {It(model_number), It(fixed(model(model_number).file_name, 80))});
  const size_t cells = static_cast<size_t>(n) * n * n;
  st.model_map.assign(cells, 0.0);
  density_kernels(model_number, p, q, function);
  double sum = 0.0;
  for (double v : st.model_map) sum += v;
  const double mean = sum * (1.0 / static_cast<double>(cells));
  double ss = 0.0;
  for (double v : st.model_map) ss += (v - mean) * (v - mean);
  if (!(ss > 0.0) || cells < 2) {
    std::fill(st.model_map.begin(), st.model_map.end(), 0.0);
    wrtmsg(MSG_FLAT_MAP, "convert2map", Msg().I(1, model_number));
    return;
  }
  const double sd = std::sqrt(ss / static_cast<double>(cells - 1));
  for (double& v : st.model_map) v = (v - mean) / sd;
}

}  // namespace trv::em
