/*
 * Compacts a restraint set to the chosen restraints. The record, atom run and parameter run of
 * each kept restraint are copied out, then written back in `keep` order. Offsets into the pooled
 * atom and parameter arrays are rebuilt as they are written.
 */
#include "data/restraint_groups.h"

#include <vector>

namespace trv {

int pack_restraints(RestraintSet& rs, std::span<const int> keep) {
  // Scratch copies of the kept records and runs: `keep` may name the
  // restraints in any order, so nothing is overwritten while still unread.
  const size_t n = keep.size();
  std::vector<int> records(n * RESTRAINT_RECORD_LEN), atoms;
  std::vector<float> params;
  for (size_t d = 0; d < n; ++d) {
    const int e = keep[d];
    for (int i = 1; i <= RESTRAINT_RECORD_LEN; ++i) records[d * RESTRAINT_RECORD_LEN + (i - 1)] = rs.itcsr(i, e);
    // The atoms of restraint e are the run that starts at iatm(e), with its length taken from
    // record row 5. A restraint named twice in `keep` is copied twice.
    for (int i = 0; i < rs.itcsr(RESTRAINT_NATOMS_ROW, e); ++i) atoms.push_back(rs.indatm(rs.iatm(e) + i));
    for (int i = 0; i < rs.itcsr(RESTRAINT_NPARAMS_ROW, e); ++i) params.push_back(rs.pcsr(rs.ipcsr(e) + i));
  }
  int na = 0, np = 0;
  for (size_t d = 0; d < n; ++d) {
    const int k = static_cast<int>(d) + 1;
    for (int i = 1; i <= RESTRAINT_RECORD_LEN; ++i) rs.itcsr(i, k) = records[d * RESTRAINT_RECORD_LEN + (i - 1)];
    // Runs are laid back to back. For example, kept restraints with 3 and 2 atoms get starts 1 and
    // 4, and natmcsr becomes 5.
    rs.iatm(k) = na + 1;
    rs.ipcsr(k) = np + 1;
    na += rs.itcsr(RESTRAINT_NATOMS_ROW, k);
    np += rs.itcsr(RESTRAINT_NPARAMS_ROW, k);
  }
  for (size_t i = 0; i < atoms.size(); ++i) rs.indatm(static_cast<int>(i) + 1) = atoms[i];
  for (size_t i = 0; i < params.size(); ++i) rs.pcsr(static_cast<int>(i) + 1) = params[i];
  rs.natmcsr = na;
  rs.nprmcsr = np;
  rs.ncsr = static_cast<int>(n);
  return rs.ncsr;
}

}  // namespace trv
