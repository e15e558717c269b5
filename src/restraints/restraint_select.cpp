/*
 * Rebuilds the restraint selection by putting each restraint through three tests: csrs compares
 * the strength parameter of its form with its group's cut-off, csrrng asks whether some pair of
 * its atoms lies within the residue span, and nselat counts how many of its atoms are selected.
 * pick_restraints first marks the old selection per restraint, because rewriting indcsr destroys
 * the old list and `keep` still needs it. It then scans the restraints in index order, so indcsr
 * stays increasing.
 */
#include "restraints/restraint_select.h"

#include <vector>

#include "data/checks.h"
#include "data/scalars.h"
#include "restraints/restraint_set.h"
#include "shell/messages.h"

namespace trv {

bool csrs(int form, int modality, std::span<const float> p, float cutoff) {
  // With no cut-off every form passes, even an unknown one, which then gets no message 235.
  if (is_undefined_real(cutoff)) return true;
  switch (form) {
    case FORM_LOWER_BOUND: case FORM_UPPER_BOUND: case FORM_GAUSSIAN:
      return p.size() >= 2 && p[P_SD - 1] < cutoff;
    case FORM_MULTI_GAUSSIAN:
      for (int i = 1; i <= modality; ++i) {
        // mg_sd gives a 1-based offset. For modality 2 the sds sit at offsets 5 and 6, which are
        // indices 4 and 5 here. An offset past the span is skipped rather than read.
        const size_t at = static_cast<size_t>(mg_sd(modality, i) - 1);
        if (at < p.size() && p[at] < cutoff) return true;
      }
      return false;
    case FORM_COSINE:
      return p.size() >= 2 && p[P_FORCE - 1] > cutoff;
    case FORM_LENNARD_JONES: case FORM_COULOMB: case FORM_NONE: case FORM_BINORMAL: case FORM_SPLINE:
      return true;
    default:
      wrtmsg(235, "csrstd", Msg().I(1, form));
      return false;
  }
}

bool csrrng(std::span<const int> atoms, std::span<const int> iresatm, int natm_all, int lo, int hi) {
  const int n = static_cast<int>(atoms.size());
  if (n < 2) return true;
  // An index must fit both natm_all and the length of iresatm, so an atom the residue array does
  // not cover counts as outside.
  auto valid = [&](int a) { return a >= 1 && a <= natm_all && static_cast<size_t>(a) <= iresatm.size(); };
  for (int i = 0; i < n - 1; ++i) {
    const int a = atoms[static_cast<size_t>(i)];
    if (!valid(a)) {
      wrtmsg(299, "csrrng", Msg().I(1, a).I(2, natm_all));
      continue;
    }
    for (int j = i + 1; j < n; ++j) {
      const int b = atoms[static_cast<size_t>(j)];
      if (!valid(b)) continue;
      // The difference is taken unsigned. Residues 9 and 5 give 4, which passes for lo = 2 and hi
      // = 4.
      if (residue_span_test_signed(iresatm[static_cast<size_t>(a - 1)], iresatm[static_cast<size_t>(b - 1)], false,
                                   lo, hi))
        return true;
    }
  }
  return false;
}

void pick_restraints(RestraintSet& rs, int nselected_atoms, std::span<const float> cutoffs,
                     std::span<const int> iresatm, int natm_all, int lo, int hi, int min_selected, bool keep,
                     std::span<const bool> flags) {
  check_two_counts(nselected_atoms, natm_all, "pick_restraints");
  // Sized ncsr + 1 so that it can be indexed 1-based by restraint number. Stale entries outside
  // 1..ncsr are ignored.
  std::vector<char> was(static_cast<size_t>(rs.ncsr) + 1, 0);
  for (int d = 1; d <= rs.nselcsr; ++d) {
    const int k = rs.indcsr(d);
    if (k >= 1 && k <= rs.ncsr) was[static_cast<size_t>(k)] = 1;
  }
  // The selection cannot outgrow indcsr. Once it is full, the later restraints are not examined.
  const int room = rs.indcsr.allocated ? rs.indcsr.ubound() : 0;
  rs.nselcsr = 0;
  for (int k = 1; k <= rs.ncsr && rs.nselcsr < room; ++k) {
    bool pick = keep && was[static_cast<size_t>(k)];
    if (!pick) {
      const int grp = rs.itcsr(REC_GROUP, k);
      // Group 0, or a group past the cut-off list, gets the undefined real, so csrs passes it.
      const float cut = grp >= 1 && static_cast<size_t>(grp) <= cutoffs.size() ? cutoffs[static_cast<size_t>(grp - 1)]
                                                                                : UNDEFINED_REAL;
      const std::span<const int> atoms = restraint_atoms(rs, k);
      pick = csrs(rs.itcsr(REC_FORM, k), rs.itcsr(REC_MODALITY, k), restraint_params(rs, k), cut) &&
             csrrng(atoms, iresatm, natm_all, lo, hi);
      if (pick) {
        const int ns = nselat(atoms, flags, natm_all);
        // A restraint whose atoms are all selected passes even when it has fewer atoms than
        // min_selected. For example, a 2-atom bond with both atoms selected passes with
        // min_selected 3.
        pick = ns == static_cast<int>(atoms.size()) || ns >= min_selected;
      }
    }
    if (pick) rs.indcsr(++rs.nselcsr) = k;
  }
  wrtmsg(612, "pick_restraints", Msg().I(1, nselected_atoms).I(2, rs.nselcsr));
  if (rs.nselcsr == 0) wrtmsg(613, "pick_restraints");
}

}  // namespace trv
