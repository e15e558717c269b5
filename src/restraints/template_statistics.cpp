/*
 * Turns the per-template property rows of one restraint into the numbers its restraint is built
 * from: `getpdf` asks a classifier for the bins of the independent features, reads one table cell
 * per bin of the dependent feature and normalises that row over the bins the reference weights
 * allow. `weighted_pdf_sum` mixes those rows with the template weights from `wghts1` or `wghts1l`.
 * `stdevs` turns each row into a distance standard deviation through the `stdev` polynomial. No
 * call keeps state between calls; each works only on its arguments.
 */
#include "restraints/template_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shell/messages.h"

namespace trv {

namespace {

// Bins whose reference weight falls below this are impossible in `getpdf`: they get 0 and are left
// out of the sum.
constexpr float MIN_REFERENCE_WEIGHT = 1.0e-6f;
// A row of possible bins summing below this is replaced by a uniform row.
constexpr float MIN_PDF_SUM = 1.0e-4f;
// Below this weight sum the weights are left as they are, not normalised.
constexpr float MIN_WEIGHT_SUM = 1.0e-5f;
constexpr float GLOBAL_QUADRATIC = 3.2646539f;
constexpr double LOCAL_FACTOR = -4.983197, LOCAL_EXPONENT = 1.799637;
constexpr float LOCAL_OFFSET = 0.033123f;
// Floor of every standard deviation; NaN results are also mapped to it.
constexpr float MIN_SD = 0.001f;

// Normalises raw weights in place (shared tail of wghts1 and wghts1l).
void normalise_weights(std::span<float> w, std::string_view routine) {
  // `!(t >= 0)` catches negative weights and NaN alike; each is reported and set to 0, so it adds
  // nothing to the sum.
  for (float& t : w)
    if (!(t >= 0.0f)) {
      wrtmsg(395, routine, Msg().R(1, t));
      t = 0.0f;
    }
  float sum = 0.0f;
  for (float t : w) sum += t;
  // Example: all weights 0 gives sum 0 < 1e-5, message 396, and the weights stay all zero.
  if (sum < MIN_WEIGHT_SUM) {
    wrtmsg(396, routine, Msg().R(1, sum));
    return;
  }
  const float f = 1.0f / sum;
  for (float& t : w) t *= f;
}

// Features a model's polynomial may take: 3 (models 1, 2) or 4 (3 to 6).
int model_feature_room(int m) { return m <= 2 ? 3 : 4; }

}  // namespace

// Never sets `out_of_range`, and never touches the bins.
void updtstat_least(const PdfCase& /*c*/, const PdfTableView& table, std::span<int> /*bins*/, bool& out_of_range) {
  out_of_range = false;
  if (table.ndim > 1) wrtmsg(202, "updtstat");
}

void getpdf(const PdfCase& c, std::span<const float> reference_weights, const PdfTableView& table,
            std::span<int> bins, std::span<float> row, int expected, PdfClassifier classify) {
  std::fill(row.begin(), row.end(), 0.0f);
  const int n = table.ndim;
  // A table whose per-dimension lists are shorter than `ndim` leaves the row all zeros.
  if (n < 1 || static_cast<int>(table.start.size()) < n || static_cast<int>(table.step.size()) < n ||
      static_cast<int>(table.stride.size()) < n || static_cast<int>(table.end.size()) < n ||
      static_cast<int>(table.position.size()) < n)
    return;
  bool out_of_range = false;
  (classify ? classify : updtstat_least)(c, table, bins, out_of_range);
  if (out_of_range) wrtmsg(389, "getpdf");
  const int d = n - 1;
  // A zero step counts as 1, so the bin count and cell index never divide by zero.
  const int step = table.step[static_cast<size_t>(d)] == 0 ? 1 : table.step[static_cast<size_t>(d)];
  // Example: start 1, end 10, step 3 gives (10 - 1 + 3) / 3 = 4 bins, at 1, 4, 7 and 10.
  const int nb = (table.end[static_cast<size_t>(d)] - table.start[static_cast<size_t>(d)] + step) / step;
  const int dep_pos = table.position[static_cast<size_t>(d)];
  const int ncells = static_cast<int>(table.cells.size());
  // Only as many bins as `row` holds are read; the full count `nb` is still checked against
  // `expected` below.
  const int stored = std::min(nb, static_cast<int>(row.size()));
  for (int k = 1; k <= stored; ++k) {
    // Writing the dependent bin into its tuple slot makes the cell index below walk along the
    // dependent dimension.
    if (dep_pos >= 1 && dep_pos <= static_cast<int>(bins.size()))
      bins[static_cast<size_t>(dep_pos - 1)] = table.start[static_cast<size_t>(d)] + (k - 1) * step;
    // 1-based cell: 1 + sum over dimensions of ((bin - start) / step) x stride; offsets 2 and 3
    // with strides 1 and 5 give 1 + 2 + 15 = 18.
    int64_t cell = 1;
    bool valid = true;
    for (int e = 0; e < n; ++e) {
      const int p = table.position[static_cast<size_t>(e)];
      if (p < 1 || p > static_cast<int>(bins.size())) {
        valid = false;
        break;
      }
      const int se = table.step[static_cast<size_t>(e)] == 0 ? 1 : table.step[static_cast<size_t>(e)];
      cell += static_cast<int64_t>((bins[static_cast<size_t>(p - 1)] - table.start[static_cast<size_t>(e)]) / se) *
              table.stride[static_cast<size_t>(e)];
    }
    if (!valid || cell < 1 || cell > ncells) {
      // The 64-bit index is clamped only so that it fits the integer message field.
      wrtmsg(390, "getpdf", Msg().I(1, static_cast<int>(std::clamp<int64_t>(cell, INT32_MIN, INT32_MAX))).I(2, ncells));
      row[static_cast<size_t>(k - 1)] = 0.0f;
    } else {
      row[static_cast<size_t>(k - 1)] = table.cells[static_cast<size_t>(cell - 1)];
    }
  }
  if (nb != expected) wrtmsg(391, "getpdf", Msg().I(1, expected).I(2, nb));
  // Bins beyond the reference weights given count as impossible.
  auto possible = [&](int k) {
    return k <= static_cast<int>(reference_weights.size()) &&
           reference_weights[static_cast<size_t>(k - 1)] >= MIN_REFERENCE_WEIGHT;
  };
  double sum = 0.0;
  int counted = 0;
  for (int k = 1; k <= stored; ++k) {
    if (!possible(k)) {
      row[static_cast<size_t>(k - 1)] = 0.0f;
      continue;
    }
    sum += row[static_cast<size_t>(k - 1)];
    ++counted;
  }
  if (counted == 0) wrtmsg(392, "getpdf", Msg().I(1, expected));
  // A case that left the table has no row of its own: every possible bin
  // is equally likely, as for a row that sums to nothing.
  const bool uniform = out_of_range || !(static_cast<float>(sum) >= MIN_PDF_SUM);
  if (!uniform) {
    const float f = 1.0f / static_cast<float>(sum);
    for (int k = 1; k <= stored; ++k) row[static_cast<size_t>(k - 1)] *= f;
    return;
  }
  // The out-of-range case was already reported as 389, so 393 is only for a small sum.
  if (!out_of_range) wrtmsg(393, "getpdf", Msg().R(1, sum));
  for (int k = 1; k <= stored; ++k)
    row[static_cast<size_t>(k - 1)] = counted > 0 && possible(k) ? 1.0f / static_cast<float>(counted) : 0.0f;
}

void weighted_pdf_sum(std::span<float> dest, std::span<const float> weights, std::span<const float> probs,
                      int ntemplates, int ld, std::span<const float> defaults, int nbins) {
  const int nb = std::min(nbins, static_cast<int>(dest.size()));
  for (int i = 1; i <= nb; ++i) {
    // With no templates the defaults are copied, and bins past the defaults get 0.
    if (ntemplates < 1) {
      dest[static_cast<size_t>(i - 1)] =
          i <= static_cast<int>(defaults.size()) ? defaults[static_cast<size_t>(i - 1)] : 0.0f;
      continue;
    }
    double s = 0.0;
    for (int j = 1; j <= ntemplates; ++j) {
      const size_t at = static_cast<size_t>(j - 1) * static_cast<size_t>(ld) + static_cast<size_t>(i - 1);
      // Template or probability entries outside the spans contribute nothing.
      if (static_cast<size_t>(j - 1) < weights.size() && at < probs.size())
        s += static_cast<double>(weights[static_cast<size_t>(j - 1)]) * probs[at];
    }
    dest[static_cast<size_t>(i - 1)] = static_cast<float>(s);
  }
}

void wghts1(std::span<const float> s, std::span<float> w) {
  const size_t n = std::min(s.size(), w.size());
  if (n == 0) return;
  // Example: s = 0.5 gives 0.5 + 3.2646539 x 0.25 ≈ 1.316 before normalisation.
  for (size_t j = 0; j < n; ++j) w[j] = s[j] + GLOBAL_QUADRATIC * s[j] * s[j];
  normalise_weights(w.first(n), "wghts1");
}

void wghts1l(std::span<const float> s, std::span<float> w) {
  const size_t n = std::min(s.size(), w.size());
  if (n == 0) return;
  for (size_t j = 0; j < n; ++j)
    w[j] = static_cast<float>(std::exp(LOCAL_FACTOR * std::pow(static_cast<double>(s[j]), LOCAL_EXPONENT))) +
           LOCAL_OFFSET;
  normalise_weights(w.first(n), "wghts1l");
}

double stdev(std::span<const float> x, int n, std::span<const float> a, int k) {
  n = std::clamp(n, 0, static_cast<int>(x.size()));
  k = std::clamp(k, 0, static_cast<int>(a.size()));
  int used = 0;
  double s = 0.0;
  // Coefficients are consumed in term order, and once k are used every further term is dropped.
  auto take = [&](double term) {
    if (used >= k) return false;
    s += static_cast<double>(a[static_cast<size_t>(used)]) * term;
    ++used;
    return true;
  };
  take(1.0);
  for (int i = 0; i < n; ++i) take(x[static_cast<size_t>(i)]);
  // Quadratic terms x_i x_j with i <= j; for n = 2 and k = 6 the terms are 1, x1, x2, x1², x1x2
  // and x2², which uses up every coefficient.
  if (used != k)
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) take(static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(j)]);
  if (used != k)
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j)
        for (int l = j; l < n; ++l)
          take(static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(j)] * x[static_cast<size_t>(l)]);
  // Exactly one degree's count consumes every coefficient; any other count
  // stopped part-way or left coefficients over.
  const int lin = 1 + n, quad = lin + n * (n + 1) / 2, cub = quad + n * (n + 1) * (n + 2) / 6;
  if (k != lin && k != quad && k != cub) wrtmsg(399, "stdev");
  return s;
}

bool sd_model_usable(int m, const NumericParameterSets& sets) {
  if (m == SD_MODEL_CONSTANT) return true;
  // Models 1 to 6 need parameter set m and allocated counts.
  if (m < 1 || m > 6 || m > sets.nsets || !sets.nvars.allocated || !sets.ncoef.allocated) return false;
  // The feature count may not exceed what the 3- or 4-entry `x` array built in `stdevs` holds.
  return sets.nvars(m) >= 0 && sets.nvars(m) <= model_feature_room(m) && sets.ncoef(m) >= 1;
}

void stdevs(std::span<const TemplateRow> rows, std::span<float> out, int m, const NumericParameterSets& sets,
            float p1, float p2, float q1, float q2, float q3) {
  const size_t n = std::min(rows.size(), out.size());
  const bool usable = sd_model_usable(m, sets);
  if (!usable) wrtmsg(235, "stdevs", Msg().I(1, m));
  std::span<const float> coef;
  int nv = 0, nc = 0;
  if (usable && m != SD_MODEL_CONSTANT) {
    nv = sets.nvars(m);
    // The coefficient count is capped by the length of the coefficient column.
    nc = std::min(sets.ncoef(m), sets.coef.ubound(1));
    coef = std::span<const float>(sets.coef.column(m), static_cast<size_t>(nc));
  }
  for (size_t i = 0; i < n; ++i) {
    const TemplateRow& c = rows[i];
    float sd = MIN_SD;
    if (usable) {
      if (m == SD_MODEL_CONSTANT) {
        sd = p1;
      } else {
        // Gap term: a gap of 1 gives 0.6 x 3 = 1.8; gaps of 4 or more give 0.
        const float g = 0.6f * std::max(4.0f - c[PROP_GAP], 0.0f);
        float x[4];
        if (m <= 2) {
          x[0] = c[PROP_IDENTITY];
          x[1] = 0.01f * c[PROP_ACCESS];
          x[2] = 0.1f * c[PROP_VALUE];
        } else {
          // The gap is capped at 20, so this feature is at most 2.
          x[0] = 0.1f * std::min(c[PROP_GAP], 20.0f);
          x[1] = c[PROP_IDENTITY];
          x[2] = 0.01f * c[PROP_ACCESS];
          x[3] = 0.1f * c[PROP_VALUE];
        }
        const float poly = static_cast<float>(stdev(std::span<const float>(x, static_cast<size_t>(model_feature_room(m))), nv, coef, nc));
        // Models 3 to 6 also add 2 q1 plus q2 times each residue's shortfall of its gap distance
        // below q3.
        sd = (g + poly) * p2 + p1;
        if (m >= 3)
          sd += 2.0f * q1 + q2 * (std::max(q3 - c[PROP_GAP1], 0.0f) + std::max(q3 - c[PROP_GAP2], 0.0f));
      }
    }
    // `sd == sd` is false only for NaN; NaN and any value up to 0.001 both become 0.001.
    out[i] = sd <= MIN_SD || !(sd == sd) ? MIN_SD : sd;
  }
}

bool any_value_not_above(std::span<const float> values, float limit) {
  // NaN is not above any limit, so a NaN value makes this true.
  for (float v : values)
    if (!(v > limit)) return true;
  return false;
}

bool usepdf(int kind, int a, int b, int c, int d, int e, int f, int g, int h) {
  // The counts pass when a and d are both at least 2, or when a is 1 and b equals d; both kinds
  // also need c equal to d.
  const bool counts = (a >= 2 && d >= 2) || (a == 1 && b == d);
  if (kind == 3) return counts && e >= 1 && f >= 1 && g >= 1 && h >= 1 && c == d;
  if (kind == 2) return counts && e >= 1 && f >= 1 && c == d;
  wrtmsg(394, "usepdf", Msg().I(1, kind));
  return false;
}

}  // namespace trv
