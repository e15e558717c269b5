// Patches of the model topology and the renumbering of atoms they need.
#include <algorithm>
#include <string>
#include <vector>

#include "data/residue_types.h"
#include "data/restraint_file_groups.h"
#include "data/restraint_groups.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "topology/patch_internal.h"
#include "topology/patch_module.h"

namespace trv {

using namespace topo;

namespace {

// Moves elements 1..n of a per-atom array to their new indices.
template <class T>
void move_elements(Array<T>& a, std::span<const int> map, int n) {
  // Values go through a copy so that overlapping moves such as swaps read every source before
  // writing. An element whose map entry is 0 or out of bounds is discarded, and slots that nothing
  // maps to keep their old values. map[0] is never read.
  if (!a.allocated) return;
  const int m = std::min(n, a.ubound());
  std::vector<T> tmp(static_cast<size_t>(std::max(m, 0)));
  for (int i = 1; i <= m; ++i) tmp[static_cast<size_t>(i - 1)] = a(i);
  for (int i = 1; i <= m; ++i) {
    const int j = map[static_cast<size_t>(i)];
    if (j >= 1 && j <= a.ubound()) a(j) = std::move(tmp[static_cast<size_t>(i - 1)]);
  }
}

// Moves the rows 1..n of a (MAXATM, k) array.
template <class T>
void move_rows(Array2<T>& a, std::span<const int> map, int n) {
  // The same scatter as move_elements, once per column of the array.
  if (!a.allocated) return;
  const int m = std::min(n, a.ubound(1));
  std::vector<T> tmp(static_cast<size_t>(std::max(m, 0)));
  for (int c = a.lbound(2); c <= a.ubound(2); ++c) {
    for (int i = 1; i <= m; ++i) tmp[static_cast<size_t>(i - 1)] = a(i, c);
    for (int i = 1; i <= m; ++i) {
      const int j = map[static_cast<size_t>(i)];
      if (j >= 1 && j <= a.ubound(1)) a(j, c) = tmp[static_cast<size_t>(i - 1)];
    }
  }
}

// Drops the items of a tuple list that hold a 0, keeping their order.
int compact_items(Array2<int>& a, int count) {
  // Stable, in place: items (1,2), (0,3), (4,5) become (1,2), (4,5) with count 2.
  int kept = 0;
  const int n = a.extent(1);
  for (int k = 1; k <= count; ++k) {
    bool ok = true;
    for (int i = 1; i <= n; ++i) ok = ok && a(i, k) != 0;
    if (!ok) continue;
    ++kept;
    if (kept != k)
      for (int i = 1; i <= n; ++i) a(i, kept) = a(i, k);
  }
  return kept;
}

// The patch's deletion tuples of one list kind, resolved against `list`: the
// first item equal to a tuple, or to its reverse, is removed.
void delete_items(std::span<const int> list, const RtfNameList& del, int entry, int kind) {
  // Deletion names are resolved through the patch's residue list, and a tuple with an unresolved
  // name is ignored. Each tuple removes at most one item, matched forward or reversed, so a bond
  // (7,3) removes item (3,7). Matches are only marked first and then compacted once.
  if (entry < 1 || !del.n.allocated || entry > del.n.ubound()) return;
  Array2<int>& a = list_array(kind);
  int& count = list_count(kind);
  const int n = list_tuple(kind);
  for (int d = 1; d <= del.n(entry); ++d) {
    int idx[4] = {0, 0, 0, 0};
    bool all = true;
    for (int k = 1; k <= n; ++k) {
      idx[k - 1] = resolve_name(del.names(k, d, entry), list, contig_atoms());
      all = all && idx[k - 1] > 0;
    }
    if (!all) continue;
    for (int m = 1; m <= count; ++m) {
      bool fwd = true, rev = true;
      for (int k = 1; k <= n; ++k) {
        fwd = fwd && a(k, m) == idx[k - 1];
        rev = rev && a(k, m) == idx[n - k];
      }
      if (fwd || rev) {
        a(1, m) = 0;  // marked; dropped below
        break;
      }
    }
  }
  count = compact_items(a, count);
}

bool disulfide_recorded(int i, int j) {
  // The pair test ignores order and scans at most MAXSSB entries.
  for (int k = 1; k <= std::min(disulfide_list.nssb, MAXSSB); ++k) {
    const auto& p = disulfide_list.pair[static_cast<size_t>(k)];
    if ((p[0] == i && p[1] == j) || (p[0] == j && p[1] == i)) return true;
  }
  return false;
}

}  // namespace

// 0 passes through silently; an index outside 1..natm or beyond the map gives message 247 and 0. A
// removed atom also yields 0, via its map entry.
int newind(int a, std::span<const int> map, int natm) {
  if (a == 0) return 0;
  if (a < 1 || a > natm || static_cast<size_t>(a) >= map.size()) {
    wrtmsg(247, "newind", Msg().I(1, a).I(2, natm));
    return 0;
  }
  return map[static_cast<size_t>(a)];
}

// map takes old atoms 1..domain to new indices, with 0 meaning removed. external_natm is the
// real-atom count that other lists assume, their pseudo atoms being numbered after it; new_natm
// becomes the model's atom count. Per-atom arrays move first, then every list is renumbered and
// items that lost an atom are dropped.
void renumber_atoms(std::span<const int> map, int domain, int external_natm, int new_natm) {
  ModelAtoms& A = model_atoms;
  // Per-atom arrays.
  for (Array<float>* f : {&A.x, &A.y, &A.z, &A.biso, &A.charge, &A.radii, &A.atmacc, &A.vx, &A.vy, &A.vz, &A.dvx,
                          &A.dvy, &A.dvz, &A.xmin, &A.ymin, &A.zmin})
    move_elements(*f, map, domain);
  move_elements(A.atmnam, map, domain);
  move_elements(A.element, map, domain);
  for (Array<int>* v : {&A.iattyp, &A.iresatm, &A.iatta, &A.natngh, &A.natc}) move_elements(*v, map, domain);
  // Each atom's column of bonded neighbours moves with it, and every neighbour is itself mapped;
  // neighbours outside 1..domain become 0.
  if (A.iatc.allocated) {
    // Columns move with their atoms; the neighbours are renumbered.
    const int m = std::min(domain, A.iatc.ubound(2));
    std::vector<int> tmp(static_cast<size_t>(std::max(m, 0)) * MAX_BONDED_NEIGHBOURS);
    for (int i = 1; i <= m; ++i)
      for (int k = 1; k <= MAX_BONDED_NEIGHBOURS; ++k)
        tmp[static_cast<size_t>(i - 1) * MAX_BONDED_NEIGHBOURS + static_cast<size_t>(k - 1)] = A.iatc(k, i);
    for (int i = 1; i <= m; ++i) {
      const int j = map[static_cast<size_t>(i)];
      if (j < 1 || j > A.iatc.ubound(2)) continue;
      for (int k = 1; k <= MAX_BONDED_NEIGHBOURS; ++k) {
        const int v = tmp[static_cast<size_t>(i - 1) * MAX_BONDED_NEIGHBOURS + static_cast<size_t>(k - 1)];
        A.iatc(k, j) = (v >= 1 && v <= domain) ? map[static_cast<size_t>(v)] : 0;
      }
    }
  }
  A.natm = new_natm;

  // Topology lists: renumbered, items with a removed atom dropped.
  for (int kind = TOP_BONDS; kind <= TOP_IMPROPERS; ++kind) {
    Array2<int>& a = list_array(kind);
    int& count = list_count(kind);
    // Every list entry is renumbered through newind, and compact_items then drops any tuple that
    // now holds a 0.
    for (int k = 1; k <= count; ++k)
      for (int i = 1; i <= list_tuple(kind); ++i) a(i, k) = newind(a(i, k), map, domain);
    count = compact_items(a, count);
  }
  // Internal coordinates: a removed atom becomes 0.
  InternalCoordinateTable& C = internal_coordinate_table;
  // Internal coordinate entries keep their slots even when an atom is lost.
  for (int k = 1; k <= C.nic; ++k) {
    C.iar(k) = newind(C.iar(k), map, domain);
    C.jar(k) = newind(C.jar(k), map, domain);
    C.kar(k) = newind(C.kar(k), map, domain);
    C.lar(k) = newind(C.lar(k), map, domain);
  }

  // Pseudo atoms: one that lost a defining atom is removed (it cannot be
  // placed); the others are renumbered behind the new atoms.
  PseudoAtomList& P = pseudo_atom_list;
  // A pseudo atom is kept only if none of its defining real atoms maps to 0; the kept ones are
  // packed forward, their saved flag is cleared, and pseudo_map records each one's new rank.
  const int npsd = std::clamp(P.npsd, 0, MAXPSD);
  std::vector<int> pseudo_map(static_cast<size_t>(npsd) + 1, 0);
  int kept_pseudo = 0;
  for (int k = 1; k <= npsd; ++k) {
    const size_t ks = static_cast<size_t>(k);
    const int first = P.ipsdatm[ks], n = P.npsdatm[ks];
    bool lost = false;
    for (int i = first; i < first + n && i >= 1 && i <= MAXPSDATM; ++i) {
      int& a = P.indpsd[static_cast<size_t>(i)];
      if (a >= 1 && a <= external_natm) {
        a = map[static_cast<size_t>(a)];
        lost = lost || a == 0;
      }
    }
    if (lost) continue;
    const size_t to = static_cast<size_t>(pseudo_map[ks] = ++kept_pseudo);
    P.ipsdtyp[to] = P.ipsdtyp[ks];
    P.npsdatm[to] = P.npsdatm[ks];
    P.ipsdatm[to] = P.ipsdatm[ks];
    P.ipsdnum[to] = P.ipsdnum[ks];
    P.ipsdsav[to] = 0;
  }
  P.npsd = kept_pseudo;
  // Updated only when a count including pseudo atoms is in use.
  if (P.natm_with_pseudo > 0) P.natm_with_pseudo = new_natm + P.npsd;

  // Lists kept elsewhere refer to the atoms 1..external_natm and to the pseudo
  // atoms behind them.
  const auto ext = [&](int a) -> int {
    if (a >= 1 && a <= external_natm) return map[static_cast<size_t>(a)];
    if (a > external_natm && a - external_natm <= npsd) {
      const int k = pseudo_map[static_cast<size_t>(a - external_natm)];
      return k > 0 ? new_natm + k : 0;
    }
    if (a > external_natm) return new_natm + (a - external_natm);
    return a;
  };
  // The dihedral atom table: a dihedral that lost an atom becomes undefined.
  ModelResidues& R = model_residues;
  if (R.idihres.allocated) {
    for (int r = 1; r <= std::min(R.nres, R.idihres.ubound(3)); ++r)
      for (int t = 1; t <= N_DIHEDRAL_TYPES; ++t) {
        if (R.idihres(1, t, r) == -999) continue;
        bool lost = false;
        for (int k = 1; k <= ATOMS_PER_DIHEDRAL; ++k) {
          const int a = R.idihres(k, t, r);
          const int b = a >= 1 ? ext(a) : a;
          lost = lost || (a >= 1 && b == 0);
          R.idihres(k, t, r) = b;
        }
        if (lost) R.idihres(1, t, r) = -999;
      }
  }
  // Atom selections.
  AtomSelectionSets& S = atom_selection_sets;
  if (S.indats.allocated) {
    for (int s = 1; s <= N_SELECTION_SETS; ++s) {
      // Set 1 may extend past its real atoms, counted by nselatm_psd; kept_real counts the
      // survivors among the first nselatm entries.
      const int n = std::min(s == 1 ? std::max(S.nselatm[s], S.nselatm_psd) : S.nselatm[s], S.indats.ubound(1));
      int kept = 0, kept_real = 0;
      for (int k = 1; k <= n; ++k) {
        const int old = S.indats(k, s);
        const int b = ext(old);
        if (b < 1) continue;
        S.indats(++kept, s) = b;
        if (k <= S.nselatm[s]) ++kept_real;
      }
      if (s == 1 && S.nselatm_psd > 0) S.nselatm_psd = kept;
      S.nselatm[s] = kept_real;
    }
  }
  // Selection flags are moved for real atoms only.
  if (S.picatm.allocated) move_rows(S.picatm, map, std::min(domain, external_natm));
  // Restraints: a restraint that lost an atom leaves the selection and the
  // set (it would otherwise keep atom 0 for any later command that reads the
  // whole set); the others are renumbered and keep their order.
  RestraintSet& Q = restraint_set;
  // Atom indices are renumbered in place, and a restraint that lost an atom is dropped. The
  // restraint selection is then remapped through renumbered and compacted: with 3 restraints and
  // the 2nd lost, renumbered is {1, 0, 2}, so selection [2, 3] becomes [2]. Packing happens only
  // when something was dropped.
  if (Q.indatm.allocated && Q.iatm.allocated && Q.itcsr.allocated && Q.ncsr > 0) {
    const int ncsr = std::min(Q.ncsr, Q.iatm.ubound());
    std::vector<int> keep, renumbered(static_cast<size_t>(ncsr) + 1, 0);
    for (int k = 1; k <= ncsr; ++k) {
      const int p = Q.iatm(k), n = Q.itcsr(RESTRAINT_NATOMS_ROW, k);
      bool lost = false;
      for (int i = p; i < p + n && i >= 1 && i <= Q.indatm.ubound(); ++i) {
        const int a = Q.indatm(i);
        const int b = a >= 1 ? ext(a) : a;
        lost = lost || (a >= 1 && b == 0);
        Q.indatm(i) = b;
      }
      if (lost) continue;
      keep.push_back(k);
      renumbered[static_cast<size_t>(k)] = static_cast<int>(keep.size());
    }
    if (static_cast<int>(keep.size()) < Q.ncsr) {
      pack_restraints(Q, keep);
      if (Q.indcsr.allocated) {
        int kept = 0;
        for (int k = 1; k <= std::min(Q.nselcsr, Q.indcsr.ubound()); ++k) {
          const int c = Q.indcsr(k);
          const int r = c >= 1 && c <= ncsr ? renumbered[static_cast<size_t>(c)] : 0;
          if (r >= 1) Q.indcsr(++kept) = r;
        }
        Q.nselcsr = kept;
      }
    }
  }
  // Symmetry pairs: a pair that lost an atom is dropped, segments follow.
  SymmetryDefinitions& Y = symmetry_definitions;
  if (Y.iatsym1.allocated && Y.iatsym2.allocated && Y.nsym > 0) {
    const int n = std::min({Y.nsym, Y.iatsym1.ubound(), Y.iatsym2.ubound()});
    // before[k] counts the kept pairs ahead of pair k. With 4 pairs and pair 2 dropped, before is
    // 0, 1, 1, 2 and then 3 at slot n + 1, so a segment starting at pair 3 now starts at 2.
    std::vector<int> before(static_cast<size_t>(n) + 2, 0);  // kept pairs before pair k
    int kept = 0;
    for (int k = 1; k <= n; ++k) {
      before[static_cast<size_t>(k)] = kept;
      const int a = ext(Y.iatsym1(k)), b = ext(Y.iatsym2(k));
      if (a < 1 || b < 1) continue;
      ++kept;
      Y.iatsym1(kept) = a;
      Y.iatsym2(kept) = b;
      if (Y.wghsym.allocated) Y.wghsym(kept) = Y.wghsym(k);
    }
    before[static_cast<size_t>(n) + 1] = kept;
    for (int s = 1; s <= std::min(Y.nsegsym + 1, 100); ++s) {
      const int f = Y.isegsym[static_cast<size_t>(s)];
      if (f >= 1 && f <= n + 1) Y.isegsym[static_cast<size_t>(s)] = before[static_cast<size_t>(f)] + 1;
    }
    Y.nsym = kept;
  }
  // Excluded pairs and the non-bonded pair list.
  ExcludedPairs& X = excluded_pairs;
  int kept = 0;
  for (int k = 1; k <= std::min(X.nexcl, MAXEXCL); ++k) {
    const int a = ext(X.iexcl[static_cast<size_t>(k)][0]), b = ext(X.iexcl[static_cast<size_t>(k)][1]);
    if (a < 1 || b < 1) continue;
    // Surviving excluded pairs are stored with the smaller index first.
    X.iexcl[static_cast<size_t>(++kept)] = {std::min(a, b), std::max(a, b)};
  }
  X.nexcl = kept;
  DynamicPairList& D = dynamic_pair_list;
  if (D.iapairs.allocated) {
    kept = 0;
    // Dynamic pairs that lost an atom are dropped; order is kept.
    for (int k = 1; k <= std::min(D.npairs, D.iapairs.ubound(2)); ++k) {
      const int a = ext(D.iapairs(1, k)), b = ext(D.iapairs(2, k));
      if (a < 1 || b < 1) continue;
      ++kept;
      D.iapairs(1, kept) = a;
      D.iapairs(2, kept) = b;
    }
    D.npairs = kept;
  }
}

void patch(std::span<const int> list, std::string_view name, const ResidueTopologyLibrary& L, int atom_model) {
  // DISU is recognised when it is followed only by blanks; a duplicate bridge or a full bridge
  // list is rejected before the model is changed.
  const bool disu = name.substr(0, 4) == "DISU" && (name.size() == 4 || strip(name.substr(4)).empty());
  if (disu && list.size() >= 2) {
    if (disulfide_recorded(list[0], list[1])) {
      wrtmsg(481, "patch");
      return;
    }
    if (disulfide_list.nssb + 1 > MAXSSB) {
      wrtmsg(223, "patch", Msg().I(1, disulfide_list.nssb + 1).I(2, MAXSSB).S(1, "MAXSSB"));
      return;
    }
  }
  const int entry = restyp_from_name4(fixed_len(name, 4));
  // The patch must be a defined library entry; otherwise message 482 is written and nothing is
  // changed.
  if (entry < 1 || !L.rtf_defined.allocated || entry > L.rtf_defined.ubound() || !L.rtf_defined(entry)) {
    wrtmsg(482, "patch", Msg().S(1, strip(name)));
    return;
  }
  ModelAtoms& A = model_atoms;
  ModelResidues& R = model_residues;
  const int n0 = A.natm;
  {
    ContigGuard guard(n0);
    addatms(list, entry, true, L, atom_model);
    addics(list, entry, L);
    getf_entry_lists(list, entry, L);
  }
  const int n1 = A.natm;

  // Deleted atoms, among the atoms the model had before the patch.
  std::vector<char> removed(static_cast<size_t>(n1) + 1, 0);
  {
    ContigGuard guard(n0);
    // Deletions are resolved against the pre-patch atoms only, so a newly added atom is never
    // marked removed.
    for (int k = 1; k <= L.rtf_ndeleted_atoms(entry); ++k) {
      int r = 0;
      std::string bare;
      const int a = resolve_name(L.rtf_deleted_atom(k, entry), list, n0, r, bare);
      if (a >= 1 && a <= n0) removed[static_cast<size_t>(a)] = 1;
    }
  }

  // New indices, residue by residue: the residue's kept old atoms in order,
  // its new atoms at the place of its first removed atom (else behind).
  std::vector<std::vector<int>> added(static_cast<size_t>(R.nres) + 1);
  for (int a = n0 + 1; a <= n1; ++a) {
    const int r = A.iresatm(a);
    if (r >= 1 && r <= R.nres) added[static_cast<size_t>(r)].push_back(a);
  }
  std::vector<int> map(static_cast<size_t>(n1) + 1, 0);
  std::vector<int> first(static_cast<size_t>(R.nres) + 1, 0);
  int next = 1;
  // Each residue's kept atoms stay in order, and its new atoms go where its first removed atom
  // was, or after its old atoms. For old atoms 10..13 with 12 deleted and new atoms 51 and 52, the
  // order becomes 10, 11, 51, 52, 13. Removed atoms, and new atoms whose residue is out of range,
  // keep map 0 and are dropped.
  for (int r = 1; r <= R.nres; ++r) {
    first[static_cast<size_t>(r)] = next;
    const int a1 = std::max(R.iatmr1(r), 1);
    const int a2 = r < R.nres ? std::min(R.iatmr1(r + 1) - 1, n0) : n0;
    bool placed = false;
    const auto place = [&] {
      for (const int a : added[static_cast<size_t>(r)]) map[static_cast<size_t>(a)] = next++;
      placed = true;
    };
    for (int a = a1; a <= a2; ++a) {
      if (removed[static_cast<size_t>(a)]) {
        if (!placed) place();
        continue;
      }
      map[static_cast<size_t>(a)] = next++;
    }
    if (!placed) place();
  }
  for (int r = 1; r <= R.nres; ++r) R.iatmr1(r) = first[static_cast<size_t>(r)];
  // Domain is n1 so that new atoms move too; external n0, because lists elsewhere know only the
  // old atoms.
  renumber_atoms(map, n1, n0, next - 1);

  // Applied after renumbering, so names resolve to the final indices.
  for (int kind = TOP_BONDS; kind <= TOP_IMPROPERS; ++kind)
    delete_items(list, rtf_list(L, RTF_DELETED_BONDS + kind - 1), entry, kind);
  derive_lists(L.rtf_auto_angles, L.rtf_auto_dihedrals);

  // At message level 2, logs the residue numbers, residue names and the patch name with its blanks
  // removed.
  if (msglevel_on(2)) {
    std::vector<std::string> items;
    items.push_back("patch_______> segment topology patched using RTF: ");
    for (const int r : list) items.push_back(r >= 1 && r <= R.nres ? R.resnum(r) : std::string(5, ' '));
    items.push_back("; ");
    for (const int r : list) items.push_back(r >= 1 && r <= R.nres ? R.resnam(r) : std::string(4, ' '));
    items.push_back("; ");
    std::string pname(name);
    pname.erase(std::remove(pname.begin(), pname.end(), ' '), pname.end());
    items.push_back(pname);
    fmt_write(6, "(999(a,1x))", {It(std::span<const std::string>(items))});
    write_counts("");
  }
  refresh_segment_last_atoms();
  // The bridge is recorded only after the patch succeeds, with the smaller residue index first.
  if (disu && list.size() >= 2) {
    const int k = ++disulfide_list.nssb;
    disulfide_list.pair[static_cast<size_t>(k)] = {std::min(list[0], list[1]), std::max(list[0], list[1])};
  }
}

}  // namespace trv
