/*
 * Builds restraints from template data and appends them, unselected, to a restraint set. `addcc1`
 * makes a multi-Gaussian for one dihedral and `addcc3` a binormal for a pair of dihedrals; both
 * are weighted by the template-weighted bin probabilities. `addcc2` makes a Gaussian or
 * multi-Gaussian distance restraint from template values. `compress_last_restraint` then thins the
 * restraint just stored through `cmprcsr` or `cmprcsr2`, and drops it if nothing is left.
 * Multi-Gaussian parameters are n weights, n means, n sds; binormal ones are n weights, 2n means,
 * 2n sds, n correlations.
 */
#include "restraints/template_restraints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "data/allocators.h"
#include "data/capacities.h"
#include "data/checks.h"
#include "data/scalars.h"
#include "restraints/restraint_set.h"
#include "shell/messages.h"

namespace trv {

namespace {

// A weight not above this is dropped, and a largest weight not above it drops every component.
constexpr float MIN_COMPONENT_WEIGHT = 1.0e-4f;
// Two components whose means and sds both differ by less than this are merged.
constexpr float EQUAL_COMPONENTS = 1.0e-4f;

int room(const Array<int>& a) { return a.allocated ? a.ubound() : 0; }
int room(const Array<float>& a) { return a.allocated ? a.ubound() : 0; }
int records(const Array2<int>& a) { return a.allocated ? a.ubound(2) : 0; }

// The restraint capacity is the smallest of the record count and the three per-restraint index
// arrays.
int restraint_room(const RestraintSet& rs) {
  return std::min({records(rs.itcsr), room(rs.iatm), room(rs.ipcsr), room(rs.indcsr)});
}

// Appends the record, atoms and parameters of a restraint without
// selecting it; false (message 223 through the capacity check) when it does
// not fit.
int append_restraint(RestraintSet& rs, std::span<const int> atoms, std::span<const float> params, int form,
                     int modality, int feature, int group, int spare, std::string_view routine) {
  const int na = static_cast<int>(atoms.size()), np = static_cast<int>(params.size());
  ensure_restraint_room(rs, 1, na, np);
  const int maxcns = restraint_room(rs);
  check_restraint_capacity(rs.ncsr, 1, maxcns, rs.nprmcsr, np, room(rs.pcsr), rs.natmcsr, na, room(rs.indatm),
                           routine);
  // When the record or either pool is still too small after growing, nothing is stored and 0 is
  // returned. The sums are taken in 64 bits so large counts cannot wrap.
  if (rs.ncsr + 1 > maxcns || static_cast<int64_t>(rs.nprmcsr) + np > room(rs.pcsr) ||
      static_cast<int64_t>(rs.natmcsr) + na > room(rs.indatm))
    return 0;
  return store_restraint(rs, atoms, params, form, modality, feature, group, spare);
}

std::vector<float> column_of(std::span<const TemplateRow> rows, int c) {
  std::vector<float> v(rows.size());
  for (size_t j = 0; j < rows.size(); ++j) v[j] = rows[j][static_cast<size_t>(c)];
  return v;
}

std::vector<float> template_weights(std::span<const TemplateRow> rows, bool local) {
  std::vector<float> w(rows.size(), 0.0f);
  // The weights come from the local-similarity column when `local` is set, else from the identity
  // column.
  const std::vector<float> s = column_of(rows, local ? PROP_LOCAL : PROP_IDENTITY);
  if (local)
    wghts1l(s, w);
  else
    wghts1(s, w);
  return w;
}

void dihedral_atoms(const Array3<int>& idihres, int dtype, int ires, std::vector<int>& out) {
  for (int a = 1; a <= 4; ++a) out.push_back(idihres(a, dtype, ires));
}

// Missing entries read as 0.
float at(std::span<const float> v, size_t i) { return i < v.size() ? v[i] : 0.0f; }

}  // namespace

void ensure_restraint_room(RestraintSet& rs, int more, int atoms, int params) {
  // Only the shared `restraint_set` grows; any other set keeps its size.
  if (&rs != &restraint_set) return;
  const int64_t need_rsr = static_cast<int64_t>(rs.ncsr) + more;
  const int64_t need_atm = static_cast<int64_t>(rs.natmcsr) + atoms;
  const int64_t need_prm = static_cast<int64_t>(rs.nprmcsr) + params;
  if (need_rsr <= restraint_room(rs) && need_atm <= room(rs.indatm) && need_prm <= room(rs.pcsr)) return;
  // The pools are 3 and 20 times the restraint capacity.
  const int64_t want = std::max({need_rsr, (need_atm + 2) / 3, (need_prm + 19) / 20,
                                 2 * static_cast<int64_t>(std::max(cap::MAXCNS, 1))});
  // The count is saved and restored around the resize, so the stored restraints stay counted.
  const int saved = rs.ncsr;
  // The capacity is capped at INT32_MAX / 20 so that the 20-fold parameter pool still fits in an
  // int.
  size_restraint_arrays(0, static_cast<int>(std::min<int64_t>(want, INT32_MAX / 20)));
  rs.ncsr = saved;
}

bool addcc1(RestraintSet& rs, int dtype, int group, bool local, const BinParameters& bins, int dependent_bins,
            const Array3<int>& idihres, int ires, const TemplateData& t) {
  const int nb = bins.nbins;
  // The dependent dimension must have at least nb bins and more than one, or message 927 is given
  // and nothing is added.
  if (dependent_bins < nb || dependent_bins <= 1) {
    wrtmsg(927, "addcc1", Msg().I(1, dtype).I(2, nb).I(3, dependent_bins));
    return false;
  }
  std::vector<int> atoms;
  dihedral_atoms(idihres, dtype, ires, atoms);
  const int nt = static_cast<int>(t.rows.size());
  const std::vector<float> w = template_weights(t.rows, local);
  // Layout: p[0, nb) bin weights, p[nb, 2nb) means, p[2nb, 3nb) sds.
  std::vector<float> p(static_cast<size_t>(3 * nb), 0.0f);
  weighted_pdf_sum(std::span<float>(p).first(static_cast<size_t>(nb)), w, t.probs, nt, t.ld, bins.defaults, nb);
  for (int k = 0; k < nb; ++k) {
    p[static_cast<size_t>(nb + k)] = at(bins.means, static_cast<size_t>(k));
    p[static_cast<size_t>(2 * nb + k)] = at(bins.sds, static_cast<size_t>(k));
  }
  return append_restraint(rs, atoms, p, FORM_MULTI_GAUSSIAN, nb, FEAT_DIHEDRAL, group, 0, "addcc1") > 0;
}

bool addcc3(RestraintSet& rs, int dtype1, int dtype2, int group, bool local, const BinParameters& bins,
            int dependent_bins, const Array3<int>& idihres, int ires, const TemplateData& t) {
  const int nb = bins.nbins;
  if (dependent_bins < nb) {
    wrtmsg(927, "addcc3", Msg().I(1, dtype1).I(2, nb).I(3, dependent_bins));
    return false;
  }
  std::vector<int> atoms;
  dihedral_atoms(idihres, dtype1, ires, atoms);
  dihedral_atoms(idihres, dtype2, ires, atoms);
  const int nt = static_cast<int>(t.rows.size());
  const std::vector<float> w = template_weights(t.rows, local);
  // Layout: nb weights, then two interleaved means per bin, two interleaved sds per bin, and nb
  // correlations. With nb 3 that is 18 values: means at 3..8, sds at 9..14, correlations at
  // 15..17.
  std::vector<float> p(static_cast<size_t>(6 * nb), 0.0f);
  weighted_pdf_sum(std::span<float>(p).first(static_cast<size_t>(nb)), w, t.probs, nt, t.ld, bins.defaults, nb);
  for (int k = 0; k < nb; ++k) {
    const size_t two = static_cast<size_t>(2 * k);
    p[static_cast<size_t>(nb) + two] = at(bins.means, two);
    p[static_cast<size_t>(nb) + two + 1] = at(bins.means, two + 1);
    p[static_cast<size_t>(3 * nb) + two] = at(bins.sds, two);
    p[static_cast<size_t>(3 * nb) + two + 1] = at(bins.sds, two + 1);
    p[static_cast<size_t>(5 * nb + k)] = at(bins.corr, static_cast<size_t>(k));
  }
  return append_restraint(rs, atoms, p, FORM_BINORMAL, nb, FEAT_DIHEDRAL_PAIR, group, BINORMAL_SPARE, "addcc3") > 0;
}

bool addcc2(RestraintSet& rs, const DistanceDerivation& d, int a1, int a2, std::span<const TemplateRow> rows,
            const NumericParameterSets& sets) {
  const int group = d.group, m = d.sd_model;
  const bool local = d.local;
  const float p1 = d.sd_offset, p2 = d.sd_scale, q1 = d.gap1, q2 = d.gap2, q3 = d.gap3;
  const int n = static_cast<int>(rows.size());
  if (n < 1) return false;
  const int atoms[2] = {a1, a2};
  // One template gives a single Gaussian: its value as the mean and one sd from `stdevs`.
  if (n == 1) {
    float p[2] = {rows[0][PROP_VALUE], 0.0f};
    stdevs(rows, std::span<float>(p + 1, 1), m, sets, p1, p2, q1, q2, q3);
    return append_restraint(rs, atoms, p, FORM_GAUSSIAN, 1, FEAT_DISTANCE, group, 0, "addcc2") > 0;
  }
  // n templates give a multi-Gaussian of modality n: the template weights, the template values as
  // means, and n sds.
  std::vector<float> p(static_cast<size_t>(3 * n), 0.0f);
  const std::vector<float> w = template_weights(rows, local);
  for (int j = 0; j < n; ++j) {
    p[static_cast<size_t>(j)] = w[static_cast<size_t>(j)];
    p[static_cast<size_t>(n + j)] = rows[static_cast<size_t>(j)][PROP_VALUE];
  }
  stdevs(rows, std::span<float>(p).subspan(static_cast<size_t>(2 * n)), m, sets, p1, p2, q1, q2, q3);
  return append_restraint(rs, atoms, p, FORM_MULTI_GAUSSIAN, n, FEAT_DISTANCE, group, 0, "addcc2") > 0;
}

bool compress_last_restraint(RestraintSet& rs, float cutoff) {
  const int k = rs.ncsr;
  if (k < 1) return false;
  // Only the last restraint is handled, so its atoms and parameters sit at the ends of the pools
  // and can be given back by shrinking the counts.
  const int na = rs.itcsr(REC_NATOMS, k), np = rs.itcsr(REC_NPARAMS, k);
  const int form = rs.itcsr(REC_FORM, k);
  // The record is column k of `itcsr`. REC_* are 1-based, hence the - 1 in the compressors.
  std::span<int> rec(rs.itcsr.column(k), RESTRAINT_RECORD_LEN);
  std::span<float> p(&rs.pcsr(rs.ipcsr(k)), static_cast<size_t>(std::max(np, 0)));
  if (form == FORM_MULTI_GAUSSIAN)
    cmprcsr(rec, p, cutoff);
  else if (form == FORM_BINORMAL)
    cmprcsr2(rec, p, cutoff);
  // A restraint compressed to modality 0 is removed along with its atoms and parameters. Forms
  // other than these two are not compressed, but they are still checked here.
  if (rs.itcsr(REC_MODALITY, k) <= 0) {
    rs.natmcsr -= na;
    rs.nprmcsr -= np;
    --rs.ncsr;
    return false;
  }
  // Gives back the parameters the compression freed. For example, 30 parameters compressed to 9
  // lower `nprmcsr` by 21.
  rs.nprmcsr += rs.itcsr(REC_NPARAMS, k) - np;
  return true;
}

namespace {

float largest_weight(std::span<const float> p, int n) {
  float wmax = 0.0f;
  for (int i = 0; i < n; ++i) wmax = std::max(wmax, p[static_cast<size_t>(i)]);
  return wmax;
}

// Components kept by the weight, cut-off and defined-mean tests (0-based);
// the mean of component i at p[mean_at + mean_stride i].
std::vector<int> kept_components(std::span<const float> p, int n, float cutoff, float wmax, int mean_at,
                                 int mean_stride) {
  std::vector<int> keep;
  // A restraint whose weights are all negligible keeps nothing (no division
  // by a vanishing largest weight).
  if (!(wmax > MIN_COMPONENT_WEIGHT)) return keep;
  const float f = 1.0f / wmax;
  for (int i = 0; i < n; ++i) {
    const float w = p[static_cast<size_t>(i)];
    // A component is kept when its weight exceeds the minimum, its weight relative to the largest
    // reaches the cut-off, and its mean is defined. With wmax 0.5 and cut-off 0.1, a weight of
    // 0.04 (ratio 0.08) is dropped and 0.06 (ratio 0.12) is kept.
    if (w > MIN_COMPONENT_WEIGHT && !(cutoff > w * f) &&
        is_defined_real(p[static_cast<size_t>(mean_at + mean_stride * i)]))
      keep.push_back(i);
  }
  return keep;
}

void renormalise(std::span<float> w, std::string_view routine) {
  float sum = 0.0f;
  for (float x : w) sum += x;
  // A zero sum gives message 398 and leaves the weights unscaled.
  if (is_zero_real(sum)) {
    wrtmsg(398, routine, Msg().R(1, sum));
    return;
  }
  const float f = 1.0f / sum;
  for (float& x : w) x *= f;
}

}  // namespace

void cmprcsr(std::span<int> record, std::span<float> p, float cutoff) {
  const int n = record[REC_MODALITY - 1];
  if (n < 1 || static_cast<int>(p.size()) < 3 * n) return;
  // The largest weight is taken before the merging.
  const float wmax = largest_weight(p, n);
  // Equal components first: their weights go to the first of them.
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j)
      if (std::fabs(p[static_cast<size_t>(n + i)] - p[static_cast<size_t>(n + j)]) < EQUAL_COMPONENTS &&
          std::fabs(p[static_cast<size_t>(2 * n + i)] - p[static_cast<size_t>(2 * n + j)]) < EQUAL_COMPONENTS) {
        // The zeroed weight makes `kept_components` drop component j.
        p[static_cast<size_t>(i)] += p[static_cast<size_t>(j)];
        p[static_cast<size_t>(j)] = 0.0f;
      }
  const std::vector<int> keep = kept_components(p, n, cutoff, wmax, n, 1);
  const int m = static_cast<int>(keep.size());
  // When nothing is dropped the parameters stay as they were, without renormalising.
  if (m == n) return;
  std::vector<float> q(static_cast<size_t>(3 * m));
  for (int c = 0; c < m; ++c) {
    const int i = keep[static_cast<size_t>(c)];
    q[static_cast<size_t>(c)] = p[static_cast<size_t>(i)];
    q[static_cast<size_t>(m + c)] = p[static_cast<size_t>(n + i)];
    q[static_cast<size_t>(2 * m + c)] = p[static_cast<size_t>(2 * n + i)];
  }
  record[REC_MODALITY - 1] = m;
  record[REC_NPARAMS - 1] = 3 * m;
  // With no component left, the modality is 0, which makes `compress_last_restraint` remove the
  // restraint.
  if (m < 1) return;
  renormalise(std::span<float>(q).first(static_cast<size_t>(m)), "cmprcsr");
  std::copy(q.begin(), q.end(), p.begin());
  // A single survivor becomes a plain Gaussian. q is then [weight, mean, sd], so p becomes [mean,
  // sd].
  if (m == 1) {
    p[0] = q[1];
    p[1] = q[2];
    record[REC_FORM - 1] = FORM_GAUSSIAN;
    record[REC_NPARAMS - 1] = 2;
  }
}

void cmprcsr2(std::span<int> record, std::span<float> p, float cutoff) {
  const int n = record[REC_MODALITY - 1];
  if (n < 1 || static_cast<int>(p.size()) < 6 * n) return;
  // Here equal components are not merged, and the mean stride is 2, so the defined-mean test looks
  // at the first mean of each pair. A single survivor stays binormal.
  const std::vector<int> kept = kept_components(p, n, cutoff, largest_weight(p, n), n, 2);
  const int m = static_cast<int>(kept.size());
  if (m == n) return;
  std::vector<float> q(static_cast<size_t>(6 * m));
  for (int c = 0; c < m; ++c) {
    const int i = kept[static_cast<size_t>(c)];
    q[static_cast<size_t>(c)] = p[static_cast<size_t>(i)];
    q[static_cast<size_t>(m + 2 * c)] = p[static_cast<size_t>(n + 2 * i)];
    q[static_cast<size_t>(m + 2 * c + 1)] = p[static_cast<size_t>(n + 2 * i + 1)];
    q[static_cast<size_t>(3 * m + 2 * c)] = p[static_cast<size_t>(3 * n + 2 * i)];
    q[static_cast<size_t>(3 * m + 2 * c + 1)] = p[static_cast<size_t>(3 * n + 2 * i + 1)];
    q[static_cast<size_t>(5 * m + c)] = p[static_cast<size_t>(5 * n + i)];
  }
  record[REC_MODALITY - 1] = m;
  record[REC_NPARAMS - 1] = 6 * m;
  if (m < 1) return;
  renormalise(std::span<float>(q).first(static_cast<size_t>(m)), "cmprcsr2");
  std::copy(q.begin(), q.end(), p.begin());
}

}  // namespace trv
