/*
 * Fits scores against the logarithm of the sequence length and turns them into z-scores, E-values
 * and goodness-of-fit measures. regress_param drives the fit: it bins the scores by log length,
 * fits a weighted line through the bin means, repeatedly trims members and rebins, then drops
 * whole bins that lie far from the line and refits. ScoreBins carries each binning from bin_scores
 * to fit_line and the trimming steps, and bin_scores clears it on every call. Callers pass the
 * resulting A, B and sigma to get_zscores; the z-scores then feed get_evalues, get_zhist with
 * get_zdistr and histogram_chi2, and ks_evd_test.
 */
#include "sequences/score_statistics.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"

namespace trv {

namespace {

// Constants of the standardised extreme-value distribution, as stored.
constexpr double EVD_PI = 3.14159274;
constexpr double EVD_C6 = 0.40824827560698684;
constexpr double EVD_GAMMA = 0.577215672;
constexpr float EVD_SCALE = 1.28254986f;
constexpr float EVD_LOCATION = -0.450053215f;
// Bin width on the log-length axis, used for every binning in regress_param.
constexpr float FIT_BIN = 0.1f;

// The candidate bin (1-based) of x, or 0 when it lies in none of the nb bins
// lo + (b - 1) w <= x < lo + b w.
int bin_of(float x, float lo, float w, int nb) {
  // The floor gives an estimate, and the loop checks it against the exact float edges, moving one
  // bin at a time for at most three tries. Example: lo = 2.0, w = 0.1, x = 2.35 gives floor(3.5) +
  // 1 = 4, the bin from 2.3 to 2.4.
  int b = static_cast<int>(std::floor((x - lo) / w)) + 1;
  for (int tries = 0; tries < 3; ++tries) {
    if (b >= 1 && b <= nb) {
      const float a = lo + static_cast<float>(b - 1) * w, z = lo + static_cast<float>(b) * w;
      if (x < a) {
        --b;
        continue;
      }
      if (!(x < z)) {
        ++b;
        continue;
      }
      return b;
    }
    break;
  }
  // Far outside or at an edge the estimate missed: the plain test.
  for (int j = 1; j <= nb; ++j)
    if (lo + static_cast<float>(j - 1) * w <= x && x < lo + static_cast<float>(j) * w) return j;
  // Values outside all nb bins give 0, and callers drop them.
  return 0;
}

// Writes one row per kept bin: tag, bin number, member count, then centre, mean, sd, se and the
// line's value at the centre.
void fit_table(const ScoreBins& b, float A, float B, std::string_view tag) {
  for (int i = 0; i < b.k; ++i) {
    const float v[5] = {b.centre[static_cast<size_t>(i)], b.mean[static_cast<size_t>(i)], b.sd[static_cast<size_t>(i)],
                        b.se[static_cast<size_t>(i)], A + B * b.centre[static_cast<size_t>(i)]};
    const int no = i + 1, c = b.count[static_cast<size_t>(i)];
    fmt_write(6, "(a2,2x,2i8,5(f10.4,1x))", {It(tag), It(no), It(c), It(std::span<const float>(v, 5))});
  }
}

struct Fit {
  float A = 0.0f, B = 0.0f, sa = 0.0f, sb = 0.0f, chi2 = 0.0f, corr = 0.0f;
  bool ok = false;
};

void check_bins(int k) {
  // Both conditions hold when k < 3, so both messages are written; neither stops the fit.
  if (k < 3) wrtmsg(657, "regress_param", Msg().I(1, k));
  if (k < 10) wrtmsg(656, "regress_param", Msg().I(1, k));
}

Fit fit_bins(const ScoreBins& b) {
  Fit f;
  check_bins(b.k);
  // With fewer than 2 bins no line can be fitted, and ok stays false.
  if (b.k < 2) return f;
  fit_line(b.centre.data(), b.mean.data(), b.k, b.se.data(), f.A, f.B, f.sa, f.sb, f.chi2, f.corr);
  // A degenerate fit (for example, equal centres, giving delta = 0) yields non-finite A or B and
  // is reported as failed.
  f.ok = std::isfinite(f.A) && std::isfinite(f.B);
  return f;
}

void fit_parameters(int k, const Fit& f) {
  const float v[6] = {f.A, f.B, f.sa, f.sb, f.chi2, f.corr};
  fmt_write(6, "(a,2x,i8,6f10.4)", {It(std::string_view("FIT PARAMETERS:")), It(k), It(std::span<const float>(v, 6))});
}

}  // namespace

void mean_sd_se(const float* v, int c, float& mean, float& sd, float& se) {
  float sum = 0.0f;
  for (int i = 0; i < c; ++i) sum += v[i];
  mean = sum / static_cast<float>(c);
  float ss = 0.0f;
  for (int i = 0; i < c; ++i) ss += (mean - v[i]) * (mean - v[i]);
  // Divides by c - 1, so c must be at least 2; bin_scores only calls it for such bins.
  sd = std::sqrt((1.0f / static_cast<float>(c - 1)) * ss);
  se = sd * (1.0f / std::sqrt(static_cast<float>(c)));
}

void bin_scores(const float* y, const float* x, int n, float w, ScoreBins& b) {
  b = ScoreBins{};
  if (n < 1) return;
  float lo = x[0], hi = x[0];
  for (int i = 1; i < n; ++i) {
    lo = std::min(lo, x[i]);
    hi = std::max(hi, x[i]);
  }
  // Number of bins of width w from lo, at least 1. Example: lo = 3.0, hi = 3.92, w = 0.1 gives 9.2
  // + 1, which rounds to 10 bins covering 3.0 to 4.0.
  const int nc = std::max(nearest_int((1.0f / w) * (hi - lo) + 1.0f), 1);
  std::vector<std::vector<int>> members(static_cast<size_t>(nc) + 1);
  for (int i = 0; i < n; ++i) {
    const int j = bin_of(x[i], lo, w, nc);
    if (j > 0) members[static_cast<size_t>(j)].push_back(i);
  }
  for (int j = 1; j <= nc; ++j) {
    const auto& m = members[static_cast<size_t>(j)];
    const int c = static_cast<int>(m.size());
    if (c == 0) continue;
    float sum = 0.0f;
    for (int i : m) sum += y[i];
    const float mean = sum / static_cast<float>(c);
    float ss = 0.0f;
    for (int i : m) ss += (mean - y[i]) * (mean - y[i]);
    // A single member, or members with equal scores, give spread 0, and the bin is skipped. So
    // every kept bin has c >= 2 and se > 0, which fit_line needs because it divides by se.
    const float spread = ss > 0.0f ? std::sqrt(ss / static_cast<float>(c - 1)) : 0.0f;
    if (!(spread > 0.0f)) continue;
    std::vector<float> ys, xs;
    for (int i : m) {
      ys.push_back(y[i]);
      xs.push_back(x[i]);
    }
    float mm, sd, se;
    mean_sd_se(ys.data(), c, mm, sd, se);
    b.count.push_back(c);
    b.ys.push_back(std::move(ys));
    b.xs.push_back(std::move(xs));
    b.mean.push_back(mm);
    b.sd.push_back(sd);
    b.se.push_back(se);
    // The centre is the midpoint of the bin's edges, not the mean of its x values.
    b.centre.push_back(0.5f * ((lo + static_cast<float>(j - 1) * w) + (lo + static_cast<float>(j) * w)));
  }
  b.k = static_cast<int>(b.count.size());
}

void fit_line(const float* x, const float* y, int k, const float* e, float& A, float& B, float& sa, float& sb,
              float& chi2, float& corr) {
  float S = 0.0f, Sx = 0.0f, Sy = 0.0f, Sxx = 0.0f, Sxy = 0.0f;
  for (int i = 0; i < k; ++i) {
    // Each point is weighted by 1 / e squared, so bins with a smaller standard error pull the line
    // harder.
    const float u = 1.0f / (e[i] * e[i]);
    S += u;
    Sx += u * x[i];
    Sy += u * y[i];
    Sxx += u * x[i] * x[i];
    Sxy += u * x[i] * y[i];
  }
  const float delta = S * Sxx - Sx * Sx;
  A = (Sxx * Sy - Sx * Sxy) / delta;
  B = (S * Sxy - Sx * Sy) / delta;
  sa = std::sqrt(Sxx / delta);
  sb = std::sqrt(S / delta);
  // Computed from the weighted sums only, without the y values.
  corr = -Sx / std::sqrt(S * Sxx);
  chi2 = 0.0f;
  for (int i = 0; i < k; ++i) {
    // chi2 sums the squared residuals, each divided by its point's error.
    const float r = (y[i] - A - B * x[i]) / e[i];
    chi2 += r * r;
  }
}

float sd_about_value(const float* v, int c, float centre) {
  float ss = 0.0f;
  for (int i = 0; i < c; ++i) ss += (v[i] - centre) * (v[i] - centre);
  // Spread about a given value instead of the mean, with c - 1 in the denominator.
  return std::sqrt((1.0f / static_cast<float>(c - 1)) * ss);
}

float mean_abs_residual(int k, const float* y, const float* x, float A, float B) {
  float s = 0.0f;
  for (int i = 0; i < k; ++i) s += std::fabs(y[i] - (A + B * x[i]));
  return (1.0f / static_cast<float>(k)) * s;
}

void trim_bin_scores(const ScoreBins& b, float A, float B, std::vector<float>& ky, std::vector<float>& kx) {
  ky.clear();
  kx.clear();
  for (int i = 0; i < b.k; ++i) {
    const auto& ys = b.ys[static_cast<size_t>(i)];
    const auto& xs = b.xs[static_cast<size_t>(i)];
    const float p = B * b.centre[static_cast<size_t>(i)] + A;
    // The spread about the line's value at the bin centre scales the residuals of that bin's
    // members.
    const float q = sd_about_value(ys.data(), static_cast<int>(ys.size()), p);
    for (size_t m = 0; m < ys.size(); ++m) {
      const float r = (ys[m] - p) * (1.0f / q);
      // The window is asymmetric: members up to 5 spreads above the line are kept, but only 3
      // below.
      if (r >= -3.0f && r <= 5.0f) {
        ky.push_back(ys[m]);
        kx.push_back(xs[m]);
      }
    }
  }
}

bool regress_param(int verbose, const float* y, const int* L, int n, float& A, float& B, float& sigma) {
  A = B = sigma = 0.0f;
  std::vector<float> x(static_cast<size_t>(std::max(n, 0)));
  // The lengths must be positive; log of 0 gives -inf.
  for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = std::log(static_cast<float>(L[i]));
  ScoreBins b;
  bin_scores(y, x.data(), n, FIT_BIN, b);
  Fit f = fit_bins(b);
  if (!f.ok) return false;
  if (verbose > 1) {
    fit_parameters(b.k, f);
    fit_table(b, f.A, f.B, "A:");
  }
  std::vector<float> ky, kx;
  int previous = n;
  // At most five trim passes. Each pass trims against the previous fit, rebins the kept scores and
  // refits, and the loop stops early once a pass keeps as many scores as the one before.
  for (int pass = 1; pass <= 5; ++pass) {
    trim_bin_scores(b, f.A, f.B, ky, kx);
    const int kept = static_cast<int>(ky.size());
    bin_scores(ky.data(), kx.data(), kept, FIT_BIN, b);
    f = fit_bins(b);
    if (!f.ok) return false;
    if (verbose > 1) {
      fit_parameters(b.k, f);
      const int v[4] = {n, previous, kept, previous - kept};
      fmt_write(6, "(a,2x,4i8)", {It(std::string_view("NUMBER OF SCORES: ")), It(std::span<const int32_t>(v, 4))});
    }
    if (kept == previous) break;
    previous = kept;
  }
  if (verbose > 1) fit_table(b, f.A, f.B, "B:");
  // r is the mean absolute distance of the bin means from the line. It scales the bin-level cut
  // below.
  const float r = mean_abs_residual(b.k, b.mean.data(), b.centre.data(), f.A, f.B);
  if (verbose > 1) free_write(6, {It(std::string_view("AVERAGE RESIDUAL STANDARD ERROR: ")), It(r)});
  ky.clear();
  kx.clear();
  for (int i = 0; i < b.k; ++i)
    if (std::fabs(b.mean[static_cast<size_t>(i)] - (f.A + f.B * b.centre[static_cast<size_t>(i)])) <= 3.0f * r) {
      ky.insert(ky.end(), b.ys[static_cast<size_t>(i)].begin(), b.ys[static_cast<size_t>(i)].end());
      kx.insert(kx.end(), b.xs[static_cast<size_t>(i)].begin(), b.xs[static_cast<size_t>(i)].end());
    }
  bin_scores(ky.data(), kx.data(), static_cast<int>(ky.size()), FIT_BIN, b);
  f = fit_bins(b);
  if (!f.ok) return false;
  if (verbose > 1) {
    fit_parameters(b.k, f);
    fit_table(b, f.A, f.B, "C:");
  }
  float ss = 0.0f;
  int N = 0;
  for (int i = 0; i < b.k; ++i) {
    const float line = f.A + f.B * b.centre[static_cast<size_t>(i)];
    for (float v : b.ys[static_cast<size_t>(i)]) {
      ss += (v - line) * (v - line);
      ++N;
    }
  }
  // sigma is the root mean square of every remaining member score about the line at its bin
  // centre, divided by N rather than N - 1.
  sigma = N > 0 ? std::sqrt((1.0f / static_cast<float>(N)) * ss) : 0.0f;
  if (verbose > 1) free_write(6, {It(std::string_view("AVERAGE RESIDUAL STANDARD DEVIATION: ")), It(sigma)});
  A = f.A;
  B = f.B;
  // A sigma of 0 would make the z-scores divide by zero, so it counts as failure.
  return sigma > 0.0f && std::isfinite(sigma);
}

void get_zscores(const float* y, const int* L, int n, float A, float B, float sigma, std::vector<double>& z) {
  z.assign(static_cast<size_t>(std::max(n, 0)), 0.0);
  const float inv = 1.0f / sigma;
  for (int i = 0; i < n; ++i)
    z[static_cast<size_t>(i)] = static_cast<double>((y[i] - (B * std::log(static_cast<float>(L[i])) + A)) * inv);
}

void get_evalues(const std::vector<double>& z, int n, std::vector<double>& E) {
  E.assign(z.size(), 0.0);
  for (size_t i = 0; i < z.size(); ++i)
    E[i] = static_cast<double>(n) * (1.0 - std::exp(-std::exp(-EVD_GAMMA - z[i] * EVD_PI * EVD_C6)));
}

double evd_cdf(double z) { return std::exp(-std::exp(-EVD_GAMMA - z * EVD_PI * EVD_C6)); }

void get_zhist(const std::vector<double>& z, int n, float z0, float w, int nb, std::vector<float>& centres,
               std::vector<float>& observed) {
  centres.assign(static_cast<size_t>(std::max(nb, 0)), 0.0f);
  observed.assign(static_cast<size_t>(std::max(nb, 0)), 0.0f);
  for (size_t i = 0; i < z.size(); ++i) {
    const int b = bin_of(static_cast<float>(z[i]), z0, w, nb);
    if (b > 0) observed[static_cast<size_t>(b - 1)] += 1.0f;
  }
  // The counts become densities: divided by the number of scores n and the bin width, so they
  // compare with get_zdistr. Scores outside every bin are not counted, but still count in n.
  const float scale = 1.0f / (static_cast<float>(n) * w);
  for (int b = 1; b <= nb; ++b) {
    observed[static_cast<size_t>(b - 1)] *= scale;
    // Equals z0 + (b - 0.5) w. Example: z0 = -2, w = 0.5, b = 1 gives -1.75.
    centres[static_cast<size_t>(b - 1)] =
        0.5f * (static_cast<float>(b) * w + static_cast<float>(b - 1) * w + 2.0f * z0);
  }
}

void get_zdistr(const std::vector<float>& centres, int nb, std::vector<float>& expected) {
  expected.assign(static_cast<size_t>(std::max(nb, 0)), 0.0f);
  for (int b = 0; b < nb; ++b) {
    const float t = (centres[static_cast<size_t>(b)] - EVD_LOCATION) * (-EVD_SCALE);
    // Extreme-value density with the stored scale and location, evaluated at each centre.
    expected[static_cast<size_t>(b)] = EVD_SCALE * std::exp(t - std::exp(t));
  }
}

float histogram_chi2(int nb, const std::vector<float>& observed, const std::vector<float>& expected) {
  float chi = 0.0f;
  for (int b = 0; b < nb; ++b) {
    const float o = observed[static_cast<size_t>(b)], e = expected[static_cast<size_t>(b)];
    // Symmetric chi-square: each bin is divided by o + e. Bins where both are zero are skipped to
    // avoid 0 / 0.
    if (o + e > 0.0f) chi += (o - e) * (o - e) * (1.0f / (o + e));
  }
  return chi;
}

void ks_evd_test(std::vector<double>& z, int n, float& D, float& probability) {
  // Only the first n values are sorted, and the loop below reads exactly those, so n must not
  // exceed z.size().
  std::sort(z.begin(), z.begin() + std::min<size_t>(static_cast<size_t>(std::max(n, 0)), z.size()));
  double d = 0.0, fo = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double fn = static_cast<double>(j) * (1.0 / static_cast<double>(n));
    const double F = evd_cdf(z[static_cast<size_t>(j - 1)]);
    // The empirical step function jumps at each sorted z, so both its value before (fo) and after
    // (fn) the jump are compared with the model.
    d = std::max({d, std::fabs(fn - F), std::fabs(fo - F)});
    fo = fn;
  }
  D = static_cast<float>(d);
  const double sn = std::sqrt(static_cast<double>(n));
  // With n = 0 the loop does not run, D is 0 and the probability is set to 1.
  probability = n > 0 ? static_cast<float>(ks_probability((sn + 0.12 + 0.11 / sn) * D)) : 1.0f;
}

double ks_probability(double lambda) {
  const double a = -2.0 * lambda * lambda;
  double sum = 0.0, s = 2.0, t0 = 0.0;
  for (int j = 1; j <= 100; ++j) {
    // Alternating series 2 exp(-2 lambda^2) - 2 exp(-8 lambda^2) + ..., with term j carrying
    // exp(-2 j^2 lambda^2).
    const double term = s * std::exp(a * j * j);
    sum += term;
    // Stops once a term is at most 0.1% of the previous one, or negligible next to the sum.
    if (std::fabs(term) <= 0.001 * t0 || std::fabs(term) <= 1.0e-8 * sum) return sum;
    s = -s;
    t0 = std::fabs(term);
  }
  // No convergence within 100 terms, for example lambda = 0 where every term is ±2, yields
  // probability 1.
  return 1.0;
}

}  // namespace trv
