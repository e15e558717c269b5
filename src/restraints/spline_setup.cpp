// Completing a cubic-spline restraint of the atom-type restraint set.
#include "restraints/spline_setup.h"

#include "restraints/restraint_set.h"
#include "restraints/splines.h"

namespace trv {

void setup_spline_restraint(std::span<float> p, int new_count, std::span<const int> record, int& pool_count,
                            int modality, int& param_count) {
  if (record.empty() || record[REC_FORM - 1] != FORM_SPLINE) return;
  const int n = modality;
  if (n < 1 || p.size() < 2 * static_cast<size_t>(n) + SPLINE_HEADER) return;
  const std::span<const float> y(p.data() + SPLINE_HEADER, static_cast<size_t>(n));
  natural_spline_coefficients(p[P_SPL_DX - 1], y, std::span<float>(p.data() + SPLINE_HEADER + n, static_cast<size_t>(n)));
  spline_end_slopes(p.first(2 * static_cast<size_t>(n) + SPLINE_HEADER));
  param_count = new_count;
  pool_count += n;
}

}  // namespace trv
