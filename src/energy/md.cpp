/*
 * Runs dynamics over the atoms in p.list: each step updates velocities from the gradient arrays
 * p.gx, p.gy, p.gz, then moves positions with the new velocities and evaluates the objective
 * through p.evaluate. Velocities and the lowest-value coordinates live in caller arrays indexed by
 * atom number minus one, and only listed atoms are touched. Mean and spread are taken over the
 * initial and every step's value, and the lowest structure is copied back unless FINAL is asked
 * for. An error from p.error_raised ends the run at once and leaves the coordinates as they stand.
 */
#include "energy/md.h"

#include <algorithm>
#include <cmath>

#include "shell/messages.h"
#include "shell/random.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Time steps below this only raise message 509.
constexpr float SMALL_STEP = 1.0e-4f;
// Below this temperature no rescaling is done, which keeps the division by t in the rescale away
// from zero.
constexpr float NO_RESCALE_T = 1.0e-6f;

}  // namespace

double kinetic_energy(int n, const int* list, const float* vx, const float* vy, const float* vz) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    const int a = list[i] - 1;
    // Summing in double keeps many small squared speeds from losing precision.
    s += static_cast<double>(vx[a]) * vx[a] + static_cast<double>(vy[a]) * vy[a] + static_cast<double>(vz[a]) * vz[a];
  }
  return 2388459.0 * (0.0060055 * s);
}

// An empty list gives 0 instead of a division by zero.
double md_temperature(double ke, int n) { return n <= 0 ? 0.0 : ke * 1.0 / (n * 0.00297879); }

MdResult md(const CgProblem& p, const MdArrays& a, const MdSettings& s, int32_t& seed, int* counters, float& shift) {
  MdResult r;
  // Any returned word other than FINAL falls back to LOWEST.
  r.returned = has_keyword(s.returned, "FINAL") ? "FINAL" : "LOWEST";
  const int n = std::max(p.n, 0);
  // The negated comparisons refuse NaN settings as well; ran stays false.
  if (!(s.time_step > 0.0f) || !(s.temperature >= 0.0f)) {
    wrtmsg(609, "md", Msg().R(1, s.time_step).R(2, s.temperature));
    return r;
  }
  r.ran = true;
  // 1. Starting velocities.
  if (s.init_velocities) {
    const float sd = std::sqrt(8.31441e-10f * s.temperature * 83.25701f);
    for (int i = 0; i < n; ++i) {
      const int k = p.list[i] - 1;
      a.vx[k] = clipped_gauss_random(seed, 0.0f, sd, -8.5e37f, 8.5e37f);
      a.vy[k] = clipped_gauss_random(seed, 0.0f, sd, -8.5e37f, 8.5e37f);
      a.vz[k] = clipped_gauss_random(seed, 0.0f, sd, -8.5e37f, 8.5e37f);
    }
  }
  if (s.time_step < SMALL_STEP) wrtmsg(509, "md", Msg().R(1, s.time_step));
  // The negative sign makes the velocity change run against the gradient.
  const float c = s.time_step * 4.1868e-7f * (-83.25701f);
  // Example: time_step 4 and cap_shift 0.2 give vcap 0.05, so one step moves an atom at most 0.2
  // along each axis.
  const float vcap = (1.0f / s.time_step) * s.cap_shift;
  // 4. The first evaluation.
  r.initial = p.evaluate(1);
  ++counters[2];
  // If the first evaluation fails, only initial is set; current and lowest stay 0.
  if (p.error_raised && p.error_raised()) return r;
  r.current = r.initial;
  auto keep_lowest = [&] {
    for (int i = 0; i < n; ++i) {
      const int k = p.list[i] - 1;
      a.xmin[k] = p.x[k], a.ymin[k] = p.y[k], a.zmin[k] = p.z[k];
    }
  };
  // The start counts as the first lowest, so LOWEST always restores coordinates that were
  // evaluated.
  keep_lowest();
  r.lowest = r.highest = r.initial;
  double sum = r.initial, sum2 = r.initial * r.initial, sum_mean_shift = 0.0;
  double ke = kinetic_energy(n, p.list, a.vx, a.vy, a.vz);
  double t = md_temperature(ke, n);
  if (p.progress) wrdeb(*p.progress, 0, 0, 0, r.current, 0.0, ke, t, r.current + ke, 0.0f, 0.0f);
  float* v[3] = {a.vx, a.vy, a.vz};
  float* xyz[3] = {p.x, p.y, p.z};
  const float* g[3] = {p.gx, p.gy, p.gz};
  // With steps of 0 or less no step runs and the mean is the initial value.
  for (int step = 1; step <= s.steps; ++step) {
    counters[1] = step;
    float largest = 0.0f;
    double shift_sum = 0.0;
    for (int i = 0; i < n; ++i) {
      const int k = p.list[i] - 1;
      float delta[3];
      for (int ax = 0; ax < 3; ++ax) {
        float vk = v[ax][k] + c * g[ax][k];
        // Clamps the size of the speed and keeps its sign.
        if (std::fabs(vk) >= vcap) vk = std::copysign(vcap, vk);
        v[ax][k] = vk;
        delta[ax] = vk * s.time_step;
        xyz[ax][k] += delta[ax];
      }
      const float d = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
      largest = std::max(largest, d);
      shift_sum += d;
    }
    // shift is the caller's running total across calls, not reset here.
    shift += largest;
    r.max_shift = largest;
    r.last_mean_shift = n > 0 ? static_cast<float>(shift_sum * (1.0 / n)) : 0.0f;
    r.current = p.evaluate(1);
    ++counters[2];
    if (p.error_raised && p.error_raised()) return r;
    ke = kinetic_energy(n, p.list, a.vx, a.vy, a.vz);
    t = md_temperature(ke, n);
    // The else is harmless: lowest and highest start equal, so a new lowest can never also be a
    // new highest.
    if (r.current < r.lowest) {
      r.lowest = r.current, r.lowest_step = step;
      keep_lowest();
    } else if (r.current > r.highest) {
      r.highest = r.current, r.highest_step = step;
    }
    sum += r.current;
    sum2 += r.current * r.current;
    sum_mean_shift += r.last_mean_shift;
    if (p.progress)
      wrdeb(*p.progress, 0, step, step, r.current, 0.0, ke, t, r.current + ke, r.last_mean_shift, r.max_shift);
    // Rescaling comes after the report, so the reported temperature is the one before rescaling;
    // example: t 600 with target 300 gives f about 0.707, halving the kinetic energy.
    if (s.equilibrate >= 1 && step % s.equilibrate == 0 && t > NO_RESCALE_T) {
      const float f = std::sqrt(static_cast<float>((1.0 / t) * s.temperature));
      for (int i = 0; i < n; ++i) {
        const int k = p.list[i] - 1;
        a.vx[k] *= f, a.vy[k] *= f, a.vz[k] *= f;
      }
    }
  }
  const int m = std::max(s.steps, 0);
  // m + 1 values: the initial evaluation and one per step.
  r.mean = sum * (1.0 / (m + 1));
  // The max with 0 stops a rounding-negative variance reaching sqrt.
  r.stdev = std::sqrt(std::max(0.0, sum2 * (1.0 / (m + 1)) - r.mean * r.mean));
  if (m > 0) r.mean_shift = static_cast<float>(sum_mean_shift * (1.0 / m));
  if (r.returned != "FINAL")
    for (int i = 0; i < n; ++i) {
      const int k = p.list[i] - 1;
      p.x[k] = a.xmin[k], p.y[k] = a.ymin[k], p.z[k] = a.zmin[k];
    }
  if (p.progress)
    wrdeb(*p.progress, 1, m + 1, m + 1, r.current, 0.0, ke, t, r.current + ke, r.last_mean_shift, r.max_shift);
  return r;
}

}  // namespace trv
