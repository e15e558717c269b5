/*
 * Minimises an objective over the coordinates of listed atoms by conjugate gradients, and writes
 * the progress records of the optimisers. conmin copies the listed atoms' coordinates to and from
 * flat 3n vectors through Vars. It calls the problem's evaluate callback, which leaves the
 * gradient in the shared gradient arrays, and runs a cubic-interpolation line search along the
 * current direction. The next direction comes from a stored restart pair and the latest gradient
 * change. conmin calls wrdeb through its report lambda before each line search (mode 0) and once
 * at the end (mode 1).
 */
#include "energy/cg_routines.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/checks.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// A line search fails once alpha times the direction's length is at most EPS; the run converges
// when |g|^2 <= EPS^2 * max(1, |x|^2).
constexpr float EPS = 1.2e-7f;
constexpr float EPS2 = EPS * EPS;
constexpr float STEP_BOUND = 1.0e9f;
constexpr int MAX_SNAPSHOT = 9999;

// Keeps a step within ±1e9: for example, 3e9 becomes 1e9.
float clamp_step_length(float a) { return std::max(std::min(a, STEP_BOUND), -STEP_BOUND); }

// A near-zero denominator gives 0 rather than an infinity. A step of 0 then fails the alpha *
// dnorm <= EPS test at once, so the line search ends as failed.
float ratio(double a, double b) { return std::fabs(b) < 1e-15 ? 0.0f : static_cast<float>(a / b); }

// The variables as one vector of 3n floats, atom list[i] at 3i .. 3i + 2.
struct Vars {
  const CgProblem& p;
  void get(std::vector<float>& v) const {
    for (int i = 0; i < p.n; ++i) {
      // List entries are 1-based atom numbers; the coordinate arrays are 0-based.
      const int a = p.list[i] - 1;
      v[3 * i] = p.x[a], v[3 * i + 1] = p.y[a], v[3 * i + 2] = p.z[a];
    }
  }
  void set(const std::vector<float>& v) const {
    for (int i = 0; i < p.n; ++i) {
      const int a = p.list[i] - 1;
      p.x[a] = v[3 * i], p.y[a] = v[3 * i + 1], p.z[a] = v[3 * i + 2];
    }
  }
  void gradient(std::vector<float>& g) const {
    for (int i = 0; i < p.n; ++i) {
      const int a = p.list[i] - 1;
      g[3 * i] = p.gx[a], g[3 * i + 1] = p.gy[a], g[3 * i + 2] = p.gz[a];
    }
  }
};

double dot(const std::vector<float>& a, const std::vector<float>& b) {
  // The sum is kept in double to limit rounding over 3n float products.
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += static_cast<double>(a[i]) * b[i];
  return s;
}

// Largest and mean distance between the atoms of a and b.
void shift_statistics(const std::vector<float>& a, const std::vector<float>& b, int n, float& largest, float& mean) {
  double sum = 0.0;
  float big = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float dx = a[3 * i] - b[3 * i], dy = a[3 * i + 1] - b[3 * i + 1], dz = a[3 * i + 2] - b[3 * i + 2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    big = std::max(big, d);
    sum += d;
  }
  largest = big;
  // With no atoms the mean is 0, so the division by n never happens.
  mean = n > 0 ? static_cast<float>(sum / n) : 0.0f;
}

}  // namespace

void wrdeb(ProgressReport& r, int mode, int c1, int c2, double e, double v5, double v6, double v7, double v8,
           float mean_shift, float max_shift) {
  const int f = r.frequency;
  // A frequency of 0 or below turns off records and snapshots alike.
  if (f <= 0) return;
  const bool multiple = c1 % f == 0;
  // Mode 0 writes only on multiples of f. The final mode skips only a multiple that was just
  // written: with f = 10, a final c1 = 20 after a record at 20 is skipped, while a final c1 = 23
  // is written.
  if (mode == 0 ? !multiple : multiple && r.last_record == c1) return;
  // Updated even when no file is open, so the final record is still skipped correctly.
  r.last_record = c1;
  if (unit_is_open(r.unit)) {
    fmt_write(r.unit, "(2i7,f16.5,2f8.4,g16.5,f16.5,f9.2,f16.5)",
              {It(c1), It(c2), It(e), It(mean_shift), It(max_shift), It(v5), It(v6), It(v7), It(v8)});
  } else if (!r.warned_no_file) {
    wrtmsg(605, "wrdeb");
    r.warned_no_file = true;
  }
  // A snapshot needs both the option word and a writer callback.
  if (!has_keyword(r.options, "REPORT_PDB") || !r.write_snapshot) return;
  // For example, c1 = 30 and f = 10 give snapshot 3.
  const int number = c1 / f;
  if (number > MAX_SNAPSHOT || number < 0) {
    if (!r.warned_number) wrtmsg(663, "wrdeb", Msg().I(1, number));
    r.warned_number = true;
    return;
  }
  std::string name = "default";
  gennam2(r.root, r.part, ".B", number, r.second_number, name, r.extension);
  addpath(r.directory, name);
  r.write_snapshot(std::string(trim(name)));
}

CgResult conmin(const CgProblem& p, int maxit, float min_shift, int* counters, float& shift) {
  CgResult out;
  // A negative atom count is treated as 0, which gives empty vectors.
  const int n = std::max(p.n, 0);
  const size_t nv = static_cast<size_t>(3 * n);
  const int N = 3 * n;
  const Vars V{p};
  std::vector<float> x(nv), g(nv), d(nv), x0(nv), g0(nv), yv(nv), sv(nv);
  counters[1] = counters[2] = 0;
  // x0 holds the starting point before any evaluation, so the end block has a point to compare
  // even if the first evaluation ends the run.
  V.get(x0);
  float alpha = 1.0f;
  // dg is the previous line search's starting slope, used to scale the next first step; dg1 is the
  // current direction's starting slope.
  double dg = 1.0, dg1 = 0.0, gsq = 0.0, yy = 0.0, sy = 0.0;
  double f0 = 0.0;
  int nrst = 0, nfail = 0;
  bool rsw = true;
  bool x0_is_point = true;   // x0 holds a point (not a direction being built)
  bool error = false;
  auto report = [&](int mode) {
    if (p.progress)
      wrdeb(*p.progress, mode, counters[1], counters[2], f0, gsq, 0.0, 0.0, f0, out.mean_shift, out.max_shift);
  };
  // One evaluation of the search: false when the run must end.
  auto evaluate = [&]() {
    const double f = p.evaluate(1);
    ++counters[2];
    out.current = f;
    if (counters[2] == 1) out.initial = f;
    // The error test comes first, so status 3 wins over the evaluation limit.
    if (p.error_raised && p.error_raised()) {
      out.status = 3;
      error = true;
      return false;
    }
    // The evaluation that passes maxit still sets out.current, but its gradient is not copied.
    if (counters[2] > maxit) {
      out.status = 1;
      return false;
    }
    V.gradient(g);
    return true;
  };

  for (;;) {
    // A. Start or restart from the gradient at the current point.
    if (!evaluate()) break;
    V.get(x);
    rsw = true;
    // Each restart discards the conjugate history and uses steepest descent.
    for (size_t i = 0; i < nv; ++i) d[i] = -g[i];
    gsq = static_cast<float>(dot(g, g));
    dg1 = -gsq;
    if (gsq <= EPS2 * std::max(1.0, dot(x, x))) {
      out.status = 0;
      break;
    }
    // nrst = N makes the next accepted point store a fresh restart pair.
    nrst = N;
    bool restart = false, done = false;
    while (!restart && !done) {
      // B. A line search along d.
      f0 = out.current;
      const int evals_at_start = counters[2];
      report(0);
      // The first guess rescales the last step by the slope ratio. For example, alpha 0.5, dg -4
      // and dg1 -2 give 1.0. A count of nrst == 1 takes 1 instead.
      alpha = nrst == 1 ? 1.0f : clamp_step_length(ratio(dg * alpha, dg1));
      // After a restart the first trial moves the atoms by a total vector length of 1, because
      // alpha = 1/|g| and d = -g.
      if (rsw) alpha = clamp_step_length(ratio(1.0, std::sqrt(gsq)));
      // (ap, fp, dp) hold the previous trial's step, value and slope, starting from the line
      // search's origin.
      double ap = 0.0, fp = f0, dp = dg1;
      dg = dg1;
      ++counters[1];
      const double dnorm = std::sqrt(dot(d, d));
      V.get(x0);
      x0_is_point = true;
      g0 = g;
      // A step of 0, or one that is too small, fails before any trial.
      bool failed = alpha * dnorm <= EPS, accepted = false;
      while (!failed && !accepted) {
        // C. A trial point.
        for (size_t i = 0; i < nv; ++i) x[i] = x0[i] + alpha * d[i];
        V.set(x);
        if (!evaluate()) {
          done = true;
          break;
        }
        const double f = out.current;
        const double dal = dot(g, d);
        // The value rose while the slope is still negative, so the step overshot a maximum.
        // Cutting it to a third re-anchors the interpolation at the origin.
        if (f > f0 && dal < 0.0) {  // a relative maximum was passed
          alpha = clamp_step_length(alpha * 0.3333333f);
          ap = 0.0, fp = f0, dp = dg;
          failed = alpha * dnorm <= EPS;
          continue;
        }
        const double r = std::fabs(dal * (1.0 / dg));
        // These are sufficient decrease (1e-4) and |slope| <= 0.9|dg|. The first trial is never
        // accepted unless its slope is essentially zero, so most accepted searches use two or more
        // evaluations.
        if (f <= f0 + 1.0e-4 * alpha * dg && r <= 0.9 && (counters[2] - evals_at_start > 1 || r <= EPS)) {
          accepted = true;
          break;
        }
        // The cubic step.
        const double u1 = dp + dal + 3.0 * (fp - f) * (-1.0 / (ap - alpha));
        const double u2 = std::sqrt(std::max(u1 * u1 - dp * dal, 0.0));
        double at = alpha - (alpha - ap) * (dal + u2 - u1) / (dal - dp + 2.0 * u2);
        if (!std::isfinite(at)) at = 0.5 * (alpha + ap);
        // Opposite slopes bracket a minimum, so the step is kept inside [1.01 min, 0.99 max]. Two
        // positive slopes send it below the smaller step, and two negative slopes send it beyond
        // 1.01 times the larger step (otherwise it is doubled).
        if (dal * (1.0 / dp) <= 0.0) {
          if (!(at >= 1.01 * std::min<double>(alpha, ap) && at <= 0.99 * std::max<double>(alpha, ap)))
            at = (alpha + ap) * 0.5;
        } else if (dal > 0.0) {
          if (!(at > 0.0 && at < 0.99 * std::min<double>(alpha, ap))) at = std::min<double>(alpha, ap) * 0.5;
        } else {
          if (!(at > 1.01 * std::max<double>(alpha, ap))) at = 2.0 * std::max<double>(alpha, ap);
        }
        ap = alpha, fp = f, dp = dal;
        alpha = clamp_step_length(static_cast<float>(at));
        failed = alpha * dnorm <= EPS;
      }
      if (done) break;
      if (failed) {
        // F. The line search cannot move: restart from the gradient, at the
        // last trial point unless it is worse than the line search's start
        // (the base values of the line searches never rise).
        if (counters[2] > evals_at_start && out.current > f0) V.set(x0);
        // Failures are counted, with messages, only on searches along a pure gradient direction.
        if (rsw) {
          alpha = 1.0f;
          ++nfail;
          if (nfail == 1) wrtmsg(610, "conmin");
          if (nfail == 2) wrtmsg(611, "conmin");
        }
        restart = true;
        break;
      }
      // D. The accepted point.
      gsq = static_cast<float>(dot(g, g));
      // The shifts are measured between the accepted point x and the line search's start x0.
      shift_statistics(x, x0, n, out.max_shift, out.mean_shift);
      shift += out.max_shift;
      if (out.max_shift <= min_shift) {
        out.status = 0;
        done = true;
        break;
      }
      // d now holds the actual step s = alpha * d.
      for (size_t i = 0; i < nv; ++i) d[i] = alpha * d[i];
      // For example, g·g0 = 3 with |g|^2 = 10 gives 0.3 > 0.2, which forces a new restart pair.
      if (std::fabs(ratio(dot(g, g0), gsq)) > 0.2) nrst = N;
      if (nrst == N) {
        for (size_t i = 0; i < nv; ++i) yv[i] = g[i] - g0[i];
        sv = d;
        yy = dot(yv, yv);
        sy = dot(d, yv);
      }
      // Near-zero denominators give 0 rather than an infinity.
      const double inv_yy = std::fabs(yy) < 1e-30 ? 0.0 : 1.0 / yy;
      const double inv_sy = std::fabs(sy) < 1e-30 ? 0.0 : 1.0 / sy;
      const double sg = dot(sv, g), yg = dot(yv, g);
      {
        // x0 is reused for the new direction, built from the restart pair: -(sy/yy)g minus
        // multiples of yv and sv. It no longer holds a point, so the end block will not restore
        // it.
        const double u1 = -sg * inv_yy, u2 = -yg * inv_yy + 2.0 * sg * inv_sy, u3 = sy * inv_yy;
        for (size_t i = 0; i < nv; ++i)
          x0[i] = static_cast<float>(-u3 * g[i] - u1 * yv[i] - u2 * sv[i]);
        x0_is_point = false;
      }
      // Between restarts, a second update is applied with the latest gradient change delta and
      // step d on top of the restart-pair update.
      if (nrst != N) {
        std::vector<float>& delta = x;  // the trial point is no longer needed
        for (size_t i = 0; i < nv; ++i) delta[i] = g[i] - g0[i];
        const double ds = dot(delta, sv), dy = dot(delta, yv), u3 = dot(d, delta);
        const double u1 = -ds * inv_yy, u2 = -dy * inv_yy + 2.0 * ds * inv_sy, scale = sy * inv_yy;
        double u4 = 0.0;
        for (size_t i = 0; i < nv; ++i) {
          // g0 becomes the restart-pair update applied to delta, and u4 = delta · g0.
          g0[i] = static_cast<float>(scale * delta[i] + u1 * yv[i] + u2 * sv[i]);
          u4 += static_cast<double>(g0[i]) * delta[i];
        }
        const double inv_u3 = std::fabs(u3) < 1e-30 ? 0.0 : 1.0 / u3;
        const double dgv = dot(d, g), g0g = dot(g0, g);
        const double w1 = -dgv * inv_u3, w2 = -g0g * inv_u3 + dgv * inv_u3 * (1.0 + u4 * inv_u3);
        for (size_t i = 0; i < nv; ++i) x0[i] = static_cast<float>(x0[i] - w1 * g0[i] - w2 * d[i]);
        // x served as scratch for delta, so it is reloaded with the current coordinates.
        V.get(x);
      }
      d = x0;
      dg1 = dot(g, d);
      // The negated test also stops on NaN.
      if (!(dg1 <= 0.0)) {  // no descent direction (or not a number)
        out.status = 3;
        done = true;
        break;
      }
      // nrst counts steps since the last restart pair. When it reaches N, the next accepted point
      // stores a new pair.
      if (nrst == N) nrst = 0;
      ++nrst;
      rsw = false;
    }
    if (done) break;
    // Only a failed line search goes back to a gradient restart.
    if (!restart) break;
  }
  // E. The end: the better of the current point and the last line-search
  // start (when x0 holds a point and no error was raised).
  report(1);
  if (x0_is_point && !error && n > 0) {
    // d serves as scratch for the current coordinates. The comparing evaluation uses dflag 0 and
    // is not counted in counters[2]; x0 is kept only when strictly lower.
    V.get(d);
    V.set(x0);
    const double f = p.evaluate(0);
    if (f < out.current)
      out.current = f;
    else
      V.set(d);
  }
  return out;
}

}  // namespace trv
