/*
 * Appends user-defined restraints to the shared restraint set, reading the shared atom selection
 * sets and model atoms. `r_user_distance` checks one record and its parameters first, then adds
 * that restraint on each admissible atom pair. `r_one_atom` looks up each selected atom's class
 * restraint in the atom-type restraint set and copies it. Before each `addone`, room is ensured,
 * and each routine ends by reporting how many restraints it added.
 */
#include "restraints/user_restraints.h"

#include <algorithm>
#include <vector>

#include "data/model_groups.h"
#include "data/restraint_groups.h"
#include "restraints/restraint_files.h"
#include "restraints/restraint_select.h"
#include "restraints/restraint_set.h"
#include "restraints/template_restraints.h"
#include "shell/messages.h"
#include "shell/numbers.h"

namespace trv {

// Leading values of `def` that form the integer record; the parameters follow them.
constexpr int USER_RECORD_VALUES = 7;

void r_user_distance(std::span<const float> def, bool span_signed, int span_lo, int span_hi) {
  RestraintSet& rs = restraint_set;
  const int before = rs.ncsr;
  int rec[USER_RECORD_VALUES] = {0, 0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < USER_RECORD_VALUES && i < def.size(); ++i) rec[i] = nearest_int(def[i]);
  // Example: 10 values give 3 parameters, so the record's parameter count must be 3.
  const int nparams = def.size() > USER_RECORD_VALUES ? static_cast<int>(def.size()) - USER_RECORD_VALUES : 0;
  // Checked before any append, so a rejected definition reports 0 added.
  if (def.size() < USER_RECORD_VALUES || rec[REC_NATOMS - 1] != 2 || rec[REC_NPARAMS - 1] != nparams) {
    wrtmsg(399, "r_user_distance");
    wrtmsg(436, "r_user_distance", Msg().I(1, 0).I(2, before).I(3, rs.ncsr));
    return;
  }
  const std::span<const float> params = def.subspan(USER_RECORD_VALUES);
  // Nothing a restraint file could not hold (as ADD_RESTRAINT).
  const std::string why = restraint_values_fault(rec[REC_FORM - 1], rec[REC_MODALITY - 1], params);
  if (!why.empty()) {
    wrtmsg(859, "r_user_distance", Msg().S(1, why));
    wrtmsg(436, "r_user_distance", Msg().I(1, 0).I(2, before).I(3, rs.ncsr));
    return;
  }
  const AtomSelectionSets& S = atom_selection_sets;
  const ModelAtoms& M = model_atoms;
  // Pairs are ordered: atoms in both sets can yield both (a, b) and (b, a); only a pair of an atom
  // with itself is skipped.
  for (int i = 1; i <= S.nselatm[2]; ++i) {
    const int a = S.indats(i, 2);
    // Out-of-range atom indices are skipped without a message.
    if (a < 1 || a > M.natm) continue;
    for (int j = 1; j <= S.nselatm[3]; ++j) {
      const int b = S.indats(j, 3);
      if (b == a || b < 1 || b > M.natm) continue;
      if (!residue_span_test_signed(M.iresatm(a), M.iresatm(b), span_signed, span_lo, span_hi)) continue;
      const int atoms[2] = {a, b};
      ensure_restraint_room(rs, 1, 2, nparams);
      addone(rs, atoms, params, rec[REC_FORM - 1], rec[REC_MODALITY - 1], rec[REC_FEATURE - 1], rec[REC_GROUP - 1]);
    }
  }
  wrtmsg(436, "r_user_distance", Msg().I(1, rs.ncsr - before).I(2, before).I(3, rs.ncsr));
}

void r_one_atom() {
  RestraintSet& rs = restraint_set;
  const int before = rs.ncsr;
  const AtomSelectionSets& S = atom_selection_sets;
  const ModelAtoms& M = model_atoms;
  const AtomClassLibrary& C = atom_class_library;
  const AtomTypeRestraintSet& T = atom_type_restraint_set;
  for (int i = 1; i <= S.nselatm[1]; ++i) {
    const int a = S.indats(i, 1);
    if (a < 1 || a > M.natm) continue;
    // An unallocated class table gives class 0, which is reported as an atom without a class.
    const int cls = M.iatta.allocated ? M.iatta(a) : 0;
    if (cls < 1 || !C.iarsr.allocated || cls > C.iarsr.ubound()) {
      const int r = M.iresatm(a);
      wrtmsg(599, "r_one_atom",
             Msg().S(1, r >= 1 && r <= model_residues.nres ? model_residues.resnam(r) : "").S(2, M.atmnam(a)));
      continue;
    }
    const int k = C.iarsr(cls);
    if (k < 1 || k > T.nacsr) {
      wrtmsg(600, "r_one_atom");
      continue;
    }
    if (T.itacsr(REC_NATOMS, k) != 1) {
      wrtmsg(601, "r_one_atom");
      continue;
    }
    // A negative parameter count is taken as 0.
    const int np = std::max(T.itacsr(REC_NPARAMS, k), 0);
    std::vector<float> p(static_cast<size_t>(np));
    // The parameters start at `ipacsr(k)` in the shared parameter store and are copied into a
    // local vector.
    for (int j = 0; j < np; ++j) p[static_cast<size_t>(j)] = T.pacsr(T.ipacsr(k) + j);
    const int atoms[1] = {a};
    ensure_restraint_room(rs, 1, 1, np);
    addone(rs, atoms, p, T.itacsr(REC_FORM, k), T.itacsr(REC_MODALITY, k), T.itacsr(REC_FEATURE, k),
           T.itacsr(REC_GROUP, k));
  }
  // The message order here is added, total, before, unlike message 436's added, before, total.
  wrtmsg(598, "r_one_atom", Msg().I(1, rs.ncsr - before).I(2, rs.ncsr).I(3, before));
}

}  // namespace trv
