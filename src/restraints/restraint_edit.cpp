/*
 * Edits the restraint set from command records. add_restraint reads one numeric record with atom
 * specifications and stores an exclusion, a pseudo atom or a restraint depending on its shape.
 * delete_restraint deselects restraints by their atoms, and delete_restraints packs the set down
 * to the selection. Every refusal writes a message and returns false or returns early.
 */
#include "restraints/restraint_edit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "data/checks.h"
#include "data/scalars.h"
#include "data/specs.h"
#include "restraints/restraint_set.h"
#include "shell/messages.h"

namespace trv {

namespace {

// Resolves every specification to one atom; false when any is not found.
bool resolve_specs(std::span<const std::string> specs, std::vector<int>& atoms, const RestraintModelView& m) {
  atoms.assign(specs.size(), 0);
  // An empty list succeeds with no atoms. Otherwise a single unresolved specification fails the
  // whole list, whatever flag the resolver set.
  if (specs.empty()) return true;
  bool all = false;
  atom_indices_of_specs(specs, static_cast<int>(specs.size()), atoms, all, m.resnum, m.chain, m.nres, m.atmnam,
                        m.iatmr1, m.natm);
  for (int a : atoms)
    if (a < 1) all = false;
  return all;
}

bool add_excluded_pair(ExcludedPairs& ex, std::span<const std::string> specs, const RestraintModelView& m) {
  int at[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    std::vector<int> one;
    // Each end is resolved separately so message 445 can name which one failed, and both ends are
    // checked before returning.
    if (static_cast<size_t>(k) < specs.size()) resolve_specs(specs.subspan(static_cast<size_t>(k), 1), one, m);
    at[k] = one.empty() ? 0 : one[0];
    if (at[k] < 1) wrtmsg(445, "add_restraint", Msg().S(1, k == 0 ? "1" : "2"));
  }
  if (at[0] < 1 || at[1] < 1) return false;
  if (ex.nexcl + 1 > MAXEXCL) {
    wrtmsg(223, "add_restraint", Msg().I(1, ex.nexcl + 1).I(2, MAXEXCL).S(1, "MAXEXCL"));
    return false;
  }
  // The smaller atom is stored first, so specs giving 7 and 3 store (3, 7). Slots start at 1.
  ex.iexcl[static_cast<size_t>(++ex.nexcl)] = {std::min(at[0], at[1]), std::max(at[0], at[1])};
  return true;
}

bool add_pseudo_atom(PseudoAtomList& ps, std::span<const float> numbers, std::span<const std::string> specs,
                     const RestraintModelView& m) {
  const int num = nearest_int(numbers[0]), kind = nearest_int(numbers[1]), n = nearest_int(numbers[2]);
  if (kind < 1 || kind > N_PSEUDO_KINDS) {
    wrtmsg(235, "add_restraint", Msg().I(1, kind));
    return false;
  }
  if (!pseudo_definition_fits(kind, n) || static_cast<size_t>(n) != specs.size()) {
    wrtmsg(399, "add_restraint");
    return false;
  }
  std::vector<int> atoms;
  if (!resolve_specs(specs, atoms, m)) {
    wrtmsg(442, "add_restraint", Msg().Sa(1, specs));
    return false;
  }
  return append_pseudo_atom(ps, num, kind, atoms, "add_restraint");
}

}  // namespace

bool add_restraint(RestraintSet& rs, const RestraintCodeLimits& lim, ExcludedPairs& ex, PseudoAtomList& ps,
                   std::span<const float> numbers, std::span<const std::string> specs,
                   const RestraintModelView& m) {
  const size_t nn = numbers.size();
  // The record's shape decides its meaning. A first number rounding to 0 is an exclusion, exactly
  // three numbers is a pseudo atom, and anything else is a restraint of seven header values plus
  // np parameters.
  if (nn >= 1 && nearest_int(numbers[0]) == 0) return add_excluded_pair(ex, specs, m);
  if (nn == 3) return add_pseudo_atom(ps, numbers, specs, m);
  // A restraint.
  if (nn < 7) {
    wrtmsg(399, "add_restraint");
    return false;
  }
  int r[7];
  for (int i = 0; i < 7; ++i) r[i] = nearest_int(numbers[static_cast<size_t>(i)]);
  const int form = r[0], n = r[1], feat = r[2], grp = r[3], na = r[4], np = r[5];
  // Example: {3, 1, 1, 9, 2, 2, 0, 3.8, 0.1} splits into form 3, n 1, feature 1, group 9, two
  // atoms, two parameters and spare 0. Its length is 9 = 7 + 2, and it needs two specifications.
  if (np < 0 || nn != 7 + static_cast<size_t>(np) || na < 0 || static_cast<size_t>(na) != specs.size()) {
    wrtmsg(399, "add_restraint");
    return false;
  }
  if (form < 1 || form > lim.nforms || feat < 1 || feat > lim.nfeatures || grp < 0 || grp > lim.ngroups) {
    check_restraint_codes(form, feat, grp, lim.nforms, lim.nfeatures, lim.ngroups, rs.ncsr + 1, "add_restraint");
    return false;
  }
  bool fits = true;
  // For a form other than FORM_NONE, np must equal the form's parameter count, and when that count
  // is 3n, n must be at least 1.
  if (form != FORM_NONE) fits = np == form_parameter_count(form, n) && (form_parameter_count(form, n) != 3 * n || n >= 1);
  if (fits && (form == FORM_MULTI_GAUSSIAN || form == FORM_BINORMAL || form == FORM_SPLINE || form == FORM_COSINE))
    fits = n >= 1;
  if (fits && form != FORM_NONE && feat != FEAT_UNSUPPORTED) fits = feature_atoms_fit(feat, na);
  if (!fits) {
    wrtmsg(399, "add_restraint");
    return false;
  }
  // Nothing the restraint file could not hold (the reader refuses the same).
  const std::string why = restraint_values_fault(form, n, numbers.subspan(7));
  if (!why.empty()) {
    wrtmsg(859, "add_restraint", Msg().S(1, why));
    return false;
  }
  std::vector<int> atoms;
  if (!resolve_specs(specs, atoms, m)) {
    wrtmsg(442, "add_restraint", Msg().Sa(1, specs));
    return false;
  }
  const int k = addone(rs, atoms, numbers.subspan(7), form, n, feat, grp);
  if (k == 0) return false;
  // The spare value is stored only after addone succeeds, because k = 0 means nothing was added.
  rs.itcsr(REC_SPARE, k) = r[6];
  return true;
}

void delete_restraint(RestraintSet& rs, std::span<const std::string> specs, int severity, bool compact,
                      const RestraintModelView& m) {
  std::vector<int> atoms;
  if (!resolve_specs(specs, atoms, m)) {
    wrtmsg(442, "delete_restraint", Msg().Sa(1, specs).sev(0));
    return;
  }
  const int n = static_cast<int>(atoms.size());
  int removed = 0;
  // A restraint matches when it has exactly as many atoms as given and contains every one, in any
  // order. It stays in the set; only its selection slot is zeroed.
  for (int d = 1; d <= rs.nselcsr; ++d) {
    const int k = rs.indcsr(d);
    if (k < 1 || rs.itcsr(REC_NATOMS, k) != n) continue;
    const std::span<const int> ka = restraint_atoms(rs, k);
    bool all = true;
    for (int a : atoms) all = all && std::find(ka.begin(), ka.end(), a) != ka.end();
    if (all) {
      rs.indcsr(d) = 0;
      ++removed;
    }
  }
  // Without compact, the zeroed slots stay in place and no count message is written. Later loops
  // skip slots below 1.
  if (compact) {
    compact_list(rs.indcsr, rs.nselcsr);
    wrtmsg(441, "delete_restraint", Msg().I(1, removed).sev(severity));
  }
}

bool same_dihedral_atoms(const int* a, const int* b) {
  return (a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]) ||
         (a[0] == b[3] && a[1] == b[2] && a[2] == b[1] && a[3] == b[0]);
}

namespace {

// A dihedral in a canonical direction (the lesser of its two readings).
struct DihedralKey {
  std::array<int, 4> a;
  bool operator==(const DihedralKey&) const = default;
};
DihedralKey key_of(const int* x) {
  std::array<int, 4> f{x[0], x[1], x[2], x[3]}, r{x[3], x[2], x[1], x[0]};
  // Example: (4, 3, 2, 1) and (1, 2, 3, 4) share the key (1, 2, 3, 4).
  return {std::min(f, r)};
}
struct DihedralHash {
  size_t operator()(const DihedralKey& k) const {
    uint64_t h = 1469598103934665603ull;
    for (int v : k.a) h = (h ^ static_cast<uint32_t>(v)) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

}  // namespace

void drop_covered_cosine_dihedrals(RestraintSet& rs) {
  // Later coverers are collected walking the selection backwards.
  std::unordered_set<DihedralKey, DihedralHash> covered;
  bool dropped = false;
  // Walking backwards means only terms later in the selection can cover a cosine dihedral. A
  // cosine term on (5, 6, 7, 8) at position 1 is dropped when position 2 holds a non-improper,
  // non-cosine dihedral on (8, 7, 6, 5). It is kept when the two terms are in the opposite order.
  for (int d = rs.nselcsr; d >= 1; --d) {
    const int k = rs.indcsr(d);
    if (k < 1) continue;
    const int form = rs.itcsr(REC_FORM, k), feat = rs.itcsr(REC_FEATURE, k);
    const std::span<const int> a = restraint_atoms(rs, k);
    if (form == FORM_COSINE) {
      if (feat == FEAT_DIHEDRAL && a.size() >= 4 && covered.count(key_of(a.data()))) {
        rs.indcsr(d) = 0;
        dropped = true;
      }
      continue;  // a cosine term covers nothing
    }
    if (rs.itcsr(REC_GROUP, k) == GRP_IMPROPER) continue;
    if (feat == FEAT_DIHEDRAL && a.size() >= 4) covered.insert(key_of(a.data()));
    if (feat == FEAT_DIHEDRAL_PAIR && a.size() >= 8) {
      covered.insert(key_of(a.data()));
      covered.insert(key_of(a.data() + 4));
    }
  }
  if (dropped) compact_list(rs.indcsr, rs.nselcsr);
}

void delete_restraints(RestraintSet& rs) {
  drop_covered_cosine_dihedrals(rs);
  const int old = rs.ncsr;
  // The selection, in its current order, is the keep list. Afterwards every remaining restraint is
  // selected.
  const std::vector<int> keep(rs.indcsr.begin_ptr(), rs.indcsr.begin_ptr() + std::max(rs.nselcsr, 0));
  pack_restraints(rs, keep);
  for (int d = 1; d <= rs.ncsr; ++d) rs.indcsr(d) = d;
  rs.nselcsr = rs.ncsr;
  wrtmsg(443, "delete_restraints", Msg().I(1, old).I(2, rs.ncsr));
}

}  // namespace trv
