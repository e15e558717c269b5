// Shared set-up of the restraint tests: a fresh store after its first
// allocation, with restraint arrays of a chosen capacity.
#pragma once

#include <vector>

#include "../data/data_fixture.h"
#include "data/capacities.h"
#include "data/restraint_groups.h"
#include "restraints/restraint_set.h"

namespace rsr_test {

// An empty restraint set with room for at least `n` restraints (MAXCNS =
// max(20 MAXATM, 10, n), the pools 3 and 20 times that).
inline void fresh_restraints(int n = 0) {
  data_test::fresh_store();
  trv::restraint_set.ncsr = trv::restraint_set.nselcsr = 0;
  trv::restraint_set.natmcsr = trv::restraint_set.nprmcsr = 0;
  trv::size_restraint_arrays(0, n);
}

// Restraint k's atoms and parameters as vectors.
inline std::vector<int> atoms_of(int k) {
  auto s = trv::restraint_atoms(trv::restraint_set, k);
  return {s.begin(), s.end()};
}
inline std::vector<float> params_of(int k) {
  auto s = trv::restraint_params(trv::restraint_set, k);
  return {s.begin(), s.end()};
}
inline std::vector<int> record_of(int k) {
  std::vector<int> r;
  for (int i = 1; i <= 7; ++i) r.push_back(trv::restraint_set.itcsr(i, k));
  return r;
}
inline std::vector<int> selection() {
  std::vector<int> s;
  for (int i = 1; i <= trv::restraint_set.nselcsr; ++i) s.push_back(trv::restraint_set.indcsr(i));
  return s;
}

}  // namespace rsr_test
