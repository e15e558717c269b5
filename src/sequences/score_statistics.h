// Score statistics of the profile search: a binned, weighted straight-line
// fit of the scores against the logarithm of the sequence length with outlier
// removal, z-scores, E-values under the standardised extreme-value (Gumbel)
// distribution, the z-score histogram with its expected density, a symmetric
// chi-square and a Kolmogorov-Smirnov test.  Single precision where the fit
// works, double precision for z-scores and E-values.
#pragma once

#include <vector>

namespace trv {

// A binning of scores y against x values (bins of width w in x).
struct ScoreBins {
  int k = 0;                          // kept bins
  std::vector<int> count;             // members of each bin
  std::vector<std::vector<float>> ys, xs;  // member scores and x values, input order
  std::vector<float> mean, sd, se, centre;
};

// Bins the n pairs; a bin is kept when it has members whose scores differ.
void bin_scores(const float* y, const float* x, int n, float w, ScoreBins& b);
void mean_sd_se(const float* v, int c, float& mean, float& sd, float& se);
// Weighted least-squares line y = A + B x through k points with errors e.
void fit_line(const float* x, const float* y, int k, const float* e, float& A, float& B, float& sa, float& sb,
              float& chi2, float& corr);
// The members of every bin whose standardised residual from the line lies in
// -3..5 (both kept), bin by bin.
void trim_bin_scores(const ScoreBins& b, float A, float B, std::vector<float>& ky, std::vector<float>& kx);
float sd_about_value(const float* v, int c, float centre);
float mean_abs_residual(int k, const float* y, const float* x, float A, float B);

// The length fit: A, B and the residual spread sigma.  `verbose` > 1 writes
// the fit tables on the log.  Messages 657 (under 3 bins) and 656 (under 10)
// at every fit.  Returns false when a fit had fewer than 2 bins or the
// spread is 0 (the statistics are then undefined).
bool regress_param(int verbose, const float* y, const int* L, int n, float& A, float& B, float& sigma);

void get_zscores(const float* y, const int* L, int n, float A, float B, float sigma, std::vector<double>& z);
void get_evalues(const std::vector<double>& z, int n, std::vector<double>& E);
// Bins of lower edge z0 and width w: centres and observed densities.
void get_zhist(const std::vector<double>& z, int n, float z0, float w, int nb, std::vector<float>& centres,
               std::vector<float>& observed);
void get_zdistr(const std::vector<float>& centres, int nb, std::vector<float>& expected);
float histogram_chi2(int nb, const std::vector<float>& observed, const std::vector<float>& expected);
// Sorts z in place; D and its probability.
void ks_evd_test(std::vector<double>& z, int n, float& D, float& probability);
double evd_cdf(double z);
double ks_probability(double lambda);

}  // namespace trv
