// The interaction lists of the model topology and its internal coordinates:
// library tuples resolved to model atoms, the bonded-neighbour table, and the
// angles and dihedrals derived from the bonds.
#include <algorithm>
#include <string>
#include <vector>

#include "data/allocators.h"
#include "data/atom_lookups.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "topology/patch_internal.h"
#include "topology/patch_module.h"

namespace trv {

using namespace topo;

namespace {

// The library list of a model list kind.
const RtfNameList& library_list(const ResidueTopologyLibrary& L, int kind) {
  // Any kind other than bonds, angles or dihedrals, including an unexpected value, yields the
  // improper list.
  switch (kind) {
    case TOP_BONDS: return L.rtf_bonds;
    case TOP_ANGLES: return L.rtf_angles;
    case TOP_DIHEDRALS: return L.rtf_dihedrals;
    default: return L.rtf_impropers;
  }
}

// True when one of the tuple's atoms lies in a residue other than r that is
// no link of r's chain (`chain_neighbour`): before the first ('-' names) or
// after the last ('+' names) residue of the segment, or a residue that is no
// amino acid (a water, an ion, a ligand).
bool links_outside_chain(const std::vector<std::string>& names, int tuple, int r) {
  std::string bare;
  for (int k = 0; k < tuple && static_cast<size_t>(k) < names.size(); ++k) {
    int num = 0, shift = 0;
    // A non-zero shift names an atom in residue r + shift, so only shifted atoms are tested; an
    // atom of r itself never makes the tuple leave the chain.
    atmparse2(names[static_cast<size_t>(k)], num, shift, bare);
    if (shift != 0 && !chain_neighbour(r, r + shift)) return true;
  }
  return false;
}

}  // namespace

// Appends one library tuple to the model list of `kind` when every atom name resolves against
// `base`; otherwise the tuple is dropped, with a listing at message level 3.
void getf(std::span<const int> base, int entry, std::span<const std::string> names, TopologyList kind) {
  const int n = list_tuple(kind);
  // An 'UNDF' name drops the tuple silently, before any capacity check or message.
  for (int k = 0; k < n && static_cast<size_t>(k) < names.size(); ++k)
    if (trim(names[static_cast<size_t>(k)]) == "UNDF") return;
  // A reference to the model's own count, so the increment below updates the shared list length.
  int& count = list_count(kind);
  // Growth is tried only when the list is full; if `list_room` fails, the tuple is reported and
  // lost while earlier entries stay.
  if (count + 1 > list_capacity(kind) && !list_room(kind, count + 1)) {
    wrtmsg(223, "getf", Msg().I(1, count + 1).I(2, list_capacity(kind)).S(1, list_capacity_name(kind)));
    return;
  }
  // Holds up to four atom indices, enough for dihedrals and impropers; unused slots stay zero.
  int idx[4] = {0, 0, 0, 0};
  bool all = true;
  for (int k = 0; k < n; ++k) {
    const std::string_view nm = static_cast<size_t>(k) < names.size() ? std::string_view(names[static_cast<size_t>(k)])
                                                                       : std::string_view();
    // A name with a leading blank is warned about but still resolved.
    if (!nm.empty() && nm[0] == ' ') wrtmsg(247, "getf");
    idx[k] = resolve_name(nm, base, contig_atoms());
    // `resolve_name` gives 0 for a name it cannot place, and one such atom spoils the whole tuple.
    if (idx[k] == 0) all = false;
  }
  if (!all) {
    if (msglevel_on(3)) {
      std::vector<int> ids;
      // The listing shows the library entry first, then the residues in `base`.
      ids.push_back(entry);
      ids.insert(ids.end(), base.begin(), base.end());
      std::vector<std::string> five;
      for (int k = 0; k < n; ++k)
        five.push_back(fixed_len(static_cast<size_t>(k) < names.size() ? names[static_cast<size_t>(k)] : "", 5));
      fmt_write(6, "(/a/a,999(i5,1x))",
                {It(std::string_view("getf_______W> RTF restraint not found in the atoms list:")),
                 It(std::string_view("              residue type, indices: ")), It(std::span<const int>(ids))});
      fmt_write(6, "(a,999(a5,1x))",
                {It(std::string_view("              atom names           : ")),
                 It(std::span<const std::string>(five))});
      fmt_write(6, "(a,999(i5,1x))",
                {It(std::string_view("              atom indices         : ")), It(std::span<const int>(idx, n))});
    }
    return;
  }
  // The count grows only after all atoms resolved, so a stored column always holds `n` non-zero
  // indices in rows 1 to `n`.
  ++count;
  Array2<int>& a = list_array(kind);
  for (int k = 0; k < n; ++k) a(k + 1, count) = idx[k];
}

// Feeds every tuple of one library entry, for each kind from TOP_BONDS through TOP_IMPROPERS, to
// `getf` against the caller's residue list, with no chain-link filter.
void topo::getf_entry_lists(std::span<const int> list, int entry, const ResidueTopologyLibrary& L) {
  std::vector<std::string> names(4);
  for (int kind = TOP_BONDS; kind <= TOP_IMPROPERS; ++kind) {
    const RtfNameList& lst = library_list(L, kind);
    // An entry outside the library list, or a list never allocated, adds nothing for that kind.
    if (entry < 1 || !lst.n.allocated || entry > lst.n.ubound()) continue;
    for (int i = 1; i <= lst.n(entry); ++i) {
      // The four-slot buffer is reused; the span passed on is cut to this list's tuple size.
      for (int k = 1; k <= lst.tuple; ++k) names[static_cast<size_t>(k - 1)] = lst.names(k, i, entry);
      getf(list, entry, std::span<const std::string>(names.data(), static_cast<size_t>(lst.tuple)),
           static_cast<TopologyList>(kind));
    }
  }
}

// Builds the four lists for the residues of the last segment only; without `append` all four
// counts restart at zero, while with it the new tuples follow the existing ones.
void mkilst(bool append, const ResidueTopologyLibrary& L) {
  ModelTopology& T = model_topology;
  if (!append) T.nbnd = T.nang = T.ndih = T.nimp = 0;
  const ModelSegments& S = model_segments;
  // With no segments the counts stay as set above, zeroed or kept.
  if (S.nsegm < 1) return;
  const int r1 = S.first_residue[static_cast<size_t>(S.nsegm)], r2 = S.last_residue[static_cast<size_t>(S.nsegm)];
  static constexpr TopologyList order[4] = {TOP_BONDS, TOP_IMPROPERS, TOP_ANGLES, TOP_DIHEDRALS};
  std::vector<std::string> names(4);
  for (const TopologyList kind : order) {
    const RtfNameList& lst = library_list(L, kind);
    for (int r = r1; r <= r2; ++r) {
      const int e = model_residues.irestyp(r);
      if (e < 1 || !lst.n.allocated || e > lst.n.ubound()) continue;
      // Names resolve relative to this one residue r.
      const int base[1] = {r};
      for (int i = 1; i <= lst.n(e); ++i) {
        for (int k = 1; k <= lst.tuple; ++k) names[static_cast<size_t>(k - 1)] = lst.names(k, i, e);
        // A segment's chain ends here: its last residue has no next residue
        // and its first no previous one, and a hetero group beside an amino
        // acid is no peptide neighbour, so such links ('+' or '-' atoms) are
        // no interactions of this chain.
        if (links_outside_chain(names, lst.tuple, r)) continue;
        getf(base, e, std::span<const std::string>(names.data(), static_cast<size_t>(lst.tuple)), kind);
      }
    }
  }
  // The counts are written only at message level 2.
  if (msglevel_on(2)) write_counts("mkilst______> segment topology constructed from sequence and RTF:");
}

// Rebuilds the bonded-neighbour table from the bond list: every in-range bond (i, j) adds j to i's
// row and i to j's. Example: bonds (3,7) and (3,9) give natc(3)=2 with iatc(1,3)=7 and
// iatc(2,3)=9.
void mkbnds() {
  ModelAtoms& A = model_atoms;
  const ModelTopology& T = model_topology;
  const int natm = A.natm;
  // Counts restart at zero, so stale neighbours from an earlier call vanish.
  for (int a = 1; a <= natm; ++a) A.natc(a) = 0;
  for (int b = 1; b <= T.nbnd; ++b) {
    const int i = T.iatb(1, b), j = T.iatb(2, b);
    // A bond with an index below 1 or above natm is reported and skipped, so the table never
    // indexes outside the atoms.
    if (std::min(i, j) < 1) {
      wrtmsg(299, "mkbnds", Msg().I(1, std::min(i, j)).I(2, natm));
      continue;
    }
    if (std::max(i, j) > natm) {
      wrtmsg(299, "mkbnds", Msg().I(1, std::max(i, j)).I(2, natm));
      continue;
    }
    const int ni = ++A.natc(i), nj = ++A.natc(j);
    if (ni > MAX_BONDED_NEIGHBOURS || nj > MAX_BONDED_NEIGHBOURS)
      wrtmsg(471, "mkbnds", Msg().I(1, i).I(2, j).I(3, ni).I(4, nj));
    // Only the first five neighbours are stored; the count stays at five.
    if (ni <= MAX_BONDED_NEIGHBOURS) A.iatc(ni, i) = j;
    else A.natc(i) = MAX_BONDED_NEIGHBOURS;
    if (nj <= MAX_BONDED_NEIGHBOURS) A.iatc(nj, j) = i;
    else A.natc(j) = MAX_BONDED_NEIGHBOURS;
  }
}

// Accepts an angle i-j-k in exactly one of its two directions: the three comparisons count one
// rise only for the cyclic orders of ascending atoms. Example: (2,5,9) gives 0+0+1=1 and is kept;
// (9,5,2) gives 1+1+0=2 and is dropped.
bool unqang(int i, int j, int k) {
  if (i == j || j == k) wrtmsg(247, "unqang", Msg().I(1, i).I(2, j));
  // i == k means the walk went back to its start, i-j-i, which is no angle.
  if (i == k) return false;
  const int rises = (j < i ? 1 : 0) + (k < j ? 1 : 0) + (i < k ? 1 : 0);
  return rises == 1;
}

// Replaces the angle list with every path i-j-k through the neighbour table, so `mkbnds` must run
// first; a failed growth returns with the list cut short.
void mkangs() {
  const ModelAtoms& A = model_atoms;
  ModelTopology& T = model_topology;
  T.nang = 0;
  for (int i = 1; i <= A.natm; ++i) {
    for (int p = 1; p <= A.natc(i); ++p) {
      const int j = A.iatc(p, i);
      for (int q = 1; q <= A.natc(j); ++q) {
        const int k = A.iatc(q, j);
        if (!unqang(i, j, k)) continue;
        if (T.nang + 1 > list_capacity(TOP_ANGLES) && !list_room(TOP_ANGLES, T.nang + 1)) {
          wrtmsg(223, "mkangs", Msg().I(1, T.nang + 1).I(2, list_capacity(TOP_ANGLES)).S(1, "MAXANG"));
          return;
        }
        ++T.nang;
        T.iata(1, T.nang) = i;
        T.iata(2, T.nang) = j;
        T.iata(3, T.nang) = k;
      }
    }
  }
}

// Replaces the dihedral list: for each bond j-k, every neighbour i of j is paired with every
// neighbour l of k, read from the table `mkbnds` built.
void mkdihs() {
  const ModelAtoms& A = model_atoms;
  ModelTopology& T = model_topology;
  T.ndih = 0;
  for (int b = 1; b <= T.nbnd; ++b) {
    const int j = T.iatb(1, b), k = T.iatb(2, b);
    // Bonds outside the atom range are skipped, as `mkbnds` also left them out of the table.
    if (j < 1 || k < 1 || j > A.natm || k > A.natm) continue;
    for (int p = 1; p <= A.natc(j); ++p) {
      const int i = A.iatc(p, j);
      for (int q = 1; q <= A.natc(k); ++q) {
        const int l = A.iatc(q, k);
        // Drops i == l (a three-membered ring) and walks back along the central bond itself.
        if (i == l || i == k || l == j) continue;
        if (T.ndih + 1 > list_capacity(TOP_DIHEDRALS) && !list_room(TOP_DIHEDRALS, T.ndih + 1)) {
          wrtmsg(223, "mkdihs", Msg().I(1, T.ndih + 1).I(2, list_capacity(TOP_DIHEDRALS)).S(1, "MAXDIH"));
          return;
        }
        ++T.ndih;
        T.iatd(1, T.ndih) = i;
        T.iatd(2, T.ndih) = j;
        T.iatd(3, T.ndih) = k;
        T.iatd(4, T.ndih) = l;
      }
    }
  }
}

// `mkbnds` always runs first, because both derived lists read its neighbour table.
void derive_lists(bool auto_angles, bool auto_dihedrals) {
  mkbnds();
  if (auto_angles) mkangs();
  if (auto_dihedrals) mkdihs();
}

// Appends the resolved internal-coordinate entries of one library entry; if growth still leaves
// too little room, this is reported and entries are added until the table is full.
void addics(std::span<const int> base, int entry, const ResidueTopologyLibrary& L) {
  InternalCoordinateTable& C = internal_coordinate_table;
  const RtfNameList& lst = L.rtf_ic_atoms;
  if (entry < 1 || !lst.n.allocated || entry > lst.n.ubound()) return;
  const int nics = lst.n(entry);
  if (C.nic + nics > C.iar.extent()) ensure_ic_room(C.nic + nics);
  const int cap = C.iar.extent();
  if (C.nic + nics > cap) wrtmsg(223, "addics", Msg().I(1, C.nic + nics).I(2, cap).S(1, "MAXLIC"));
  for (int i = 1; i <= nics; ++i) {
    int a[4];
    for (int k = 1; k <= 4; ++k) a[k - 1] = resolve_name(lst.names(k, i, entry), base, contig_atoms());
    // A '*' in the third name marks an improper entry, which changes which atom pairs must
    // resolve.
    const bool improper = lst.names(3, i, entry).find('*') != std::string::npos;
    // A proper entry needs atoms 1 and 2 or atoms 3 and 4; an improper one needs atoms 1 and 3 or
    // atoms 3 and 4. Unresolved atoms are stored as 0.
    const bool usable = improper ? ((a[0] > 0 && a[2] > 0) || (a[2] > 0 && a[3] > 0))
                                 : ((a[0] > 0 && a[1] > 0) || (a[2] > 0 && a[3] > 0));
    if (!usable) continue;
    if (C.nic + 1 > cap) return;
    const int n = ++C.nic;
    C.iar(n) = a[0];
    C.jar(n) = a[1];
    C.kar(n) = a[2];
    C.lar(n) = a[3];
    // The five library values go in the order b1, t1, p, t2, b2.
    C.b1ic(n) = L.rtf_ic_values(1, i, entry);
    C.t1ic(n) = L.rtf_ic_values(2, i, entry);
    C.pic(n) = L.rtf_ic_values(3, i, entry);
    C.t2ic(n) = L.rtf_ic_values(4, i, entry);
    C.b2ic(n) = L.rtf_ic_values(5, i, entry);
    C.tar(n) = improper;
  }
}

// Covers the same last-segment residues as `mkilst`, with no chain-link filter; residues whose
// type lies outside the library add nothing.
void segment_ics(bool append, const ResidueTopologyLibrary& L) {
  if (!append) internal_coordinate_table.nic = 0;
  const ModelSegments& S = model_segments;
  if (S.nsegm < 1) return;
  for (int r = S.first_residue[static_cast<size_t>(S.nsegm)]; r <= S.last_residue[static_cast<size_t>(S.nsegm)]; ++r) {
    const int base[1] = {r};
    addics(base, model_residues.irestyp(r), L);
  }
}

}  // namespace trv
