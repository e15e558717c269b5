/*
 * Turns a profile's rows of residue types into a 21-column int16 weight matrix.
 * profile_frequencies weights each row by its share of the residue variety at each position and
 * forms per-position weighted type frequencies. weight_matrix mixes those with pseudo-count
 * frequencies drawn from background_frequency and exp(lambda (R + moff)). It stores for each type
 * the rounded log-odds divided by lambda, minus moff.
 */
#include "sequences/profile_weights.h"

#include <algorithm>
#include <cmath>

#include "shell/numbers.h"

namespace trv {

// Indexed by residue type 1..20; entry 0 is never read.
const float background_frequency[21] = {0.0f,   0.074f, 0.025f, 0.054f, 0.054f, 0.047f, 0.074f,
                                        0.026f, 0.068f, 0.058f, 0.099f, 0.025f, 0.045f, 0.039f,
                                        0.034f, 0.052f, 0.057f, 0.051f, 0.073f, 0.013f, 0.032f};

void profile_frequencies(const int* types, size_t ld, int n, int npos, std::vector<float>& weights,
                         std::vector<float>& distinct, std::vector<float>& freq, std::vector<float>* increments) {
  const size_t np = static_cast<size_t>(std::max(npos, 0)), nr = static_cast<size_t>(std::max(n, 0));
  weights.assign(nr, 0.0f);
  distinct.assign(np, 0.0f);
  freq.assign(np * 21, 0.0f);
  if (increments) increments->assign(np, 0.0f);
  auto type_at = [&](size_t k, size_t r) { return types[k + ld * r]; };
  std::vector<int> cnt(21);
  for (size_t k = 0; k < np; ++k) {
    std::fill(cnt.begin(), cnt.end(), 0);
    for (size_t r = 0; r < nr; ++r) {
      const int t = type_at(k, r);
      if (t >= 1 && t <= 20) ++cnt[static_cast<size_t>(t)];
    }
    int nk = 0;
    for (int t = 1; t <= 20; ++t) nk += cnt[static_cast<size_t>(t)] > 0 ? 1 : 0;
    distinct[k] = static_cast<float>(nk);
    if (nk == 0) continue;
    for (size_t r = 0; r < nr; ++r) {
      const int t = type_at(k, r);
      if (t < 1 || t > 20) continue;
      // At a position with types A, A, C (nk = 2), each A row gains 1 / (2 * 2) = 0.25 and the C
      // row 1 / (2 * 1) = 0.5, so each position with a residue adds 1 in all.
      const float inc = 1.0f / (static_cast<float>(nk) * static_cast<float>(cnt[static_cast<size_t>(t)]));
      weights[r] += inc;
      if (increments) (*increments)[k] += inc;
    }
  }
  float sum = 0.0f;
  for (float w : weights) sum += w;
  // No residue anywhere: weights and freq stay all 0.
  if (sum <= 0.0f) return;
  const float scale = 1.0f / sum;
  for (float& w : weights) w *= scale;
  float total = 0.0f;
  for (float w : weights) total += w;
  for (size_t k = 0; k < np; ++k)
    for (size_t r = 0; r < nr; ++r) {
      const int t = type_at(k, r);
      if (t >= 1 && t <= 20) freq[k + np * static_cast<size_t>(t - 1)] += weights[r];
    }
  // A position's frequencies sum to the weight of the rows with a residue there, at most 1.
  for (float& f : freq) f /= total;
}

void weight_matrix(std::vector<int16_t>& W, int npos, int n, const int* R, const int* types, size_t ld, int moff,
                   float lambda) {
  const size_t np = static_cast<size_t>(std::max(npos, 0));
  W.assign(np * 21, 0);
  std::vector<float> w, distinct, f;
  profile_frequencies(types, ld, n, npos, w, distinct, f);
  // p(j) exp(lambda (R(j, a) + moff)), once for the matrix.
  float e[21][21];
  for (int j = 1; j <= 20; ++j)
    for (int a = 1; a <= 20; ++a)
      e[j][a] = background_frequency[j] *
                std::exp(lambda * static_cast<float>(R[(j - 1) * 21 + (a - 1)] + moff));
  const float inv_lambda = 1.0f / lambda;
  for (size_t k = 0; k < np; ++k) {
    int16_t* row = &W[k * 21];
    const float nk = distinct[k];
    if (nk <= 0.0f) {
      // A position without residues gets -moff for all 20 types.
      for (int j = 0; j < 20; ++j) row[j] = static_cast<int16_t>(std::clamp(-moff, -32768, 32767));
      continue;
    }
    // Observed frequencies weigh nk - 1 against 10 for pseudo-counts; a position with one type (nk
    // = 1) uses pseudo-counts only.
    const float inv_den = 1.0f / (nk - 1.0f + 10.0f);
    for (int j = 1; j <= 20; ++j) {
      float g = 0.0f;
      for (int a = 1; a <= 20; ++a) g += f[k + np * static_cast<size_t>(a - 1)] * e[j][a];
      const float q = ((nk - 1.0f) * f[k + np * static_cast<size_t>(j - 1)] + 10.0f * g) * inv_den *
                      (1.0f / background_frequency[j]);
      long v = -moff;
      // A q of 0 or less gives -moff; column index 20 is never written and stays 0.
      if (q > 0.0f) v = static_cast<long>(nearest_int(std::log(q) * inv_lambda)) - moff;
      row[j - 1] = static_cast<int16_t>(std::clamp<long>(v, -32768, 32767));
    }
  }
}

}  // namespace trv
