// Template-derived restraints from the template statistics: one record
// appended from the templates' rows (a multi-Gaussian over the bins of a
// dihedral, a binormal mixture over the bins of a phi/psi pair, or one
// Gaussian per template for a distance), then pruned of weak components.
// These routines append to the restraint set and leave the selection to the
// derivation command.
#pragma once

#include <span>

#include "data/restraint_groups.h"
#include "libfiles/restraint_libs.h"
#include "restraints/distance_restraints.h"
#include "restraints/template_statistics.h"

namespace trv {

// Grows the shared restraint set (when `rs` is it) so that `more`
// restraints with `atoms` atoms and `params` parameters fit beside what is
// stored; the capacity at least doubles on each growth.
void ensure_restraint_room(RestraintSet& rs, int more, int atoms, int params);

// Bins of one template-derived dihedral or binormal restraint: the default
// probabilities (no template) and the means and standard deviations per bin
// (binormal: two columns, phi then psi, at [2 (k - 1)] and [2 (k - 1) + 1],
// and one correlation per bin).
struct BinParameters {
  int nbins = 0;
  std::span<const float> defaults, means, sds, corr;
};

// The template rows of one restraint and the bin probabilities of each
// template (template j's row at probs[(j - 1) ld]).
struct TemplateData {
  std::span<const TemplateRow> rows;
  std::span<const float> probs;
  int ld = 0;
};

// A multi-Gaussian dihedral restraint (form 4, feature 3) over the bins, on
// the four atoms of dihedral type `dtype` of residue `ires`.  A dependent bin
// count below the bins or not above 1 gives message 927 under "addcc1" and
// no restraint.  Returns false when nothing was appended.
bool addcc1(RestraintSet& rs, int dtype, int group, bool local, const BinParameters& bins, int dependent_bins,
            const Array3<int>& idihres, int ires, const TemplateData& t);
// A binormal restraint (form 9, feature 4, spare 4) on the phi atoms then the
// psi atoms (types dtype1, dtype2) of residue `ires`.  Message 927 under
// "addcc3" when the dependent bin count is below the bins.
bool addcc3(RestraintSet& rs, int dtype1, int dtype2, int group, bool local, const BinParameters& bins,
            int dependent_bins, const Array3<int>& idihres, int ires, const TemplateData& t);
// A distance restraint on (a1, a2) from n = rows.size() >= 1 templates: a
// Gaussian for one template, a multi-Gaussian of one component per template
// otherwise; standard deviations by `stdevs`.  Of the derivation it reads the
// group, the weighting (`local`), the standard-deviation model and its
// coefficients (sd_model, sd_offset, sd_scale, gap1..gap3).
bool addcc2(RestraintSet& rs, const DistanceDerivation& d, int a1, int a2, std::span<const TemplateRow> rows,
            const NumericParameterSets& sets);

// Prunes the restraint appended last (forms 4 and 9); removes it when no
// component is left.  Returns true when it stays.
bool compress_last_restraint(RestraintSet& rs, float cutoff);

// In-place pruning of one record (7 integers) and its parameters: equal
// components merged (form 4 only), components kept when their weight is
// above 1e-4, not below cutoff x the largest weight, and their mean defined;
// the kept weights renormalised; one kept Gaussian component becomes form 3.
// A largest weight of at most 1e-4 drops every component (modality 0).
void cmprcsr(std::span<int> record, std::span<float> p, float cutoff);
void cmprcsr2(std::span<int> record, std::span<float> p, float cutoff);

}  // namespace trv
