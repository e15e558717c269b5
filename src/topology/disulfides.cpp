// Disulfide bridges found in structures and patched into the model topology.
#include "topology/disulfides.h"

#include <algorithm>
#include <utility>

#include "alignment/alignment_core.h"
#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "data/model_groups.h"
#include "data/model_segments.h"
#include "data/residue_types.h"
#include "data/stats.h"
#include "shell/messages.h"
#include "structure/getdata.h"
#include "topology/patch_internal.h"
#include "topology/patch_module.h"

namespace trv {

namespace {

// Patches every pair with DISU. It then reports message 522 if the disulfide list is non-empty,
// and refreshes the dihedral table. The refresh also happens when the pair list is empty.
void apply_disulfides(const std::vector<std::array<int, 2>>& pairs, const ResidueTopologyLibrary& L,
                      int atom_model, const char* routine) {
  for (const auto& p : pairs) patch(std::span<const int>(p.data(), 2), "DISU", L, atom_model);
  if (disulfide_list.nssb > 0) wrtmsg(522, routine, Msg().I(1, disulfide_list.nssb));
  topo::refresh_dihedral_table();
}

// The partner of residue r in the disulfide list; 0 when r is not bridged.
int listed_partner(int r) {
  // Scans at most MAXSSB entries, starting at element 1. The first entry that names r decides its
  // partner.
  for (int k = 1; k <= std::min(disulfide_list.nssb, MAXSSB); ++k) {
    const auto& p = disulfide_list.pair[static_cast<size_t>(k)];
    if (p[0] == r) return p[1];
    if (p[1] == r) return p[0];
  }
  return 0;
}

// Gives column j over the column's full extent. An unallocated array or a column outside the
// bounds gives an empty span.
template <class T>
std::span<const T> column_span(const Array2<T>& a, int j) {
  if (!a.allocated || j < a.lbound(2) || j > a.ubound(2)) return {};
  return std::span<const T>(a.column(j), static_cast<size_t>(a.extent(1)));
}
template <class T>
std::span<T> column_span(Array2<T>& a, int j) {
  if (!a.allocated || j < a.lbound(2) || j > a.ubound(2)) return {};
  return std::span<T>(a.column(j), static_cast<size_t>(a.extent(1)));
}

}  // namespace

std::vector<std::array<int, 2>> fndss(int mss, int nres, int natm, std::span<const int> sg,
                                      std::span<const float> x, std::span<const float> y, std::span<const float> z,
                                      float cutoff) {
  std::vector<std::array<int, 2>> pairs;
  // Residues beyond the end of sg have no SG atom to test.
  const int n = std::min(nres, static_cast<int>(sg.size()));
  // Caps atom indices at the shortest of the three coordinate spans.
  const int have = static_cast<int>(std::min({x.size(), y.size(), z.size()}));
  // Called for each pair, so one out-of-range SG atom raises message 299 once for every pair it
  // takes part in.
  const auto usable = [&](int a) {
    if (a <= natm && a <= have) return true;
    wrtmsg(299, "fndss", Msg().I(1, a).I(2, natm));
    return false;
  };
  bool full = false;
  for (int i = 1; i < n; ++i) {
    const int a = sg[static_cast<size_t>(i - 1)];
    if (a <= 0) continue;
    for (int j = i + 1; j <= n; ++j) {
      const int b = sg[static_cast<size_t>(j - 1)];
      if (b <= 0) continue;
      if (!usable(a) || !usable(b)) continue;
      const size_t ia = static_cast<size_t>(a - 1), ib = static_cast<size_t>(b - 1);
      // Because the comparison is negated, a NaN distance never forms a pair.
      if (!(point_distance(x[ia], y[ia], z[ia], x[ib], y[ib], z[ib]) < cutoff)) continue;
      // Once mss pairs are held, every further close pair is dropped. Message 223 is written only
      // once and reports mss + 1 as the count asked for.
      if (static_cast<int>(pairs.size()) >= mss) {
        if (!full) wrtmsg(223, "fndss", Msg().I(1, mss + 1).I(2, mss).S(1, "MSS"));
        full = true;
        continue;
      }
      pairs.push_back({i, j});
    }
  }
  return pairs;
}

void patch_ss_model(float cutoff, int mss, const ResidueTopologyLibrary& L, int atom_model) {
  const ModelAtoms& A = model_atoms;
  const ModelResidues& R = model_residues;
  const int nres = R.nres, natm = A.natm;
  // sg is sized to the model's residue count. With no residues, fndatmi is not called and fndss
  // finds no pair.
  std::vector<int> sg(static_cast<size_t>(std::max(nres, 0)), 0);
  if (nres > 0) fndatmi(nres, natm, cspan(A.atmnam), cspan(R.iatmr1), "SG", sg);
  const std::vector<std::array<int, 2>> found =
      fndss(mss, nres, natm, sg, cspan(A.x), cspan(A.y), cspan(A.z), cutoff);
  // Compares every two found pairs on all four residue combinations and writes message 523 for
  // each shared residue. The pairs are still kept here and are filtered in the loop below.
  for (size_t p = 0; p < found.size(); ++p)
    for (size_t q = p + 1; q < found.size(); ++q)
      for (const int u : found[p])
        for (const int v : found[q])
          if (u == v) wrtmsg(523, "patch_ss_model");

  // A conflict-free set: the closest pairs first, each cysteine bridged once.
  std::vector<std::pair<float, std::array<int, 2>>> by_distance;
  for (const auto& p : found) {
    const int a = sg[static_cast<size_t>(p[0] - 1)], b = sg[static_cast<size_t>(p[1] - 1)];
    by_distance.push_back({point_distance(A.x(a), A.y(a), A.z(a), A.x(b), A.y(b), A.z(b)), p});
  }
  // The sort is stable, so pairs at equal distance keep the i-then-j order that fndss gives.
  std::stable_sort(by_distance.begin(), by_distance.end(),
                   [](const auto& u, const auto& v) { return u.first < v.first; });
  std::vector<std::array<int, 2>> chosen;
  // Indexed by residue number 1..nres; element 0 is unused.
  std::vector<char> bridged(static_cast<size_t>(nres) + 1, 0);
  for (const auto& [d, p] : by_distance) {
    (void)d;
    // A greedy choice in which the closest pair claims its cysteines. For example, (3,10) at 2.0 A
    // and (3,20) at 2.2 A keep only (3,10).
    if (bridged[static_cast<size_t>(p[0])] || bridged[static_cast<size_t>(p[1])]) continue;
    const int m0 = listed_partner(p[0]), m1 = listed_partner(p[1]);
    // A residue listed with another partner is passed over. A pair that matches its listing passes
    // this check.
    if ((m0 != 0 && m0 != p[1]) || (m1 != 0 && m1 != p[0])) continue;
    bridged[static_cast<size_t>(p[0])] = bridged[static_cast<size_t>(p[1])] = 1;
    chosen.push_back(p);
  }
  apply_disulfides(chosen, L, atom_model, "patch_ss_model");
}

void patch_ss_templates(const TemplateLoad& load, AlignmentSlot& slot, std::span<const std::string> codes,
                        const ResidueTopologyLibrary& L, int atom_model) {
  if (load.alignment_empty) wrtmsg(335, "patch_ss_templates");
  const int m = static_cast<int>(codes.size());
  // Entries 1..n of codes are the templates; entry m is the model.
  const int n = m - 1;
  std::vector<std::array<int, 2>> collected;
  // With no template, the function still writes message 522 when the disulfide list has pairs, and
  // rebuilds the dihedral table.
  if (n < 1) {
    wrtmsg(336, "patch_ss_template", Msg().I(1, m));
    apply_disulfides(collected, L, atom_model, "patch_ss_templates");
    return;
  }
  init_alignment_entries(load.header_reset, slot);
  AlignmentData& D = alignment_data;
  AlignedStructures& S = aligned_structures;
  // rdabrk updates naln through a reference, and the result is stored back in D.naln.
  int naln = D.naln;
  const std::vector<std::string> fields = strvals_of(slot.atom_files, n);
  rdabrk(load.unit, 1, load.alignment_empty, naln, n, codes, load.dirs, load.water, load.hetero, load.hydrogen,
         MAX_ENTRY_SEGMENTS, {fields, {}});
  D.naln = naln;

  const ModelResidues& R = model_residues;
  const int cys = residue_type_library.cysteine_type;
  constexpr int MAXSS = 50;
  for (int t = 1; t <= n; ++t) {
    if (t > S.accepts.ubound() || !S.accepts(t)) continue;
    // Caps the residue count to the rows of idsta1, because the CA and SG columns below are
    // written into it.
    const int nres = std::min(D.nresn(t), S.idsta1.ubound(1));
    const int natm = S.natmn(t);
    if (nres < 1) continue;
    fndatmi(nres, natm, column_span(S.atmnamn, t), column_span(S.iatmr1n, t), "CA", column_span(S.idsta1, t));
    fndatmi(nres, natm, column_span(S.atmnamn, t), column_span(S.iatmr1n, t), "SG", column_span(S.idsta2, t));
    const auto pairs = fndss(MSS, nres, natm, column_span(S.idsta2, t), column_span(S.xn, t), column_span(S.yn, t),
                             column_span(S.zn, t), DISULFIDE_CUTOFF);
    const auto model_residue = [&](int r) {
      // Maps template residue, to alignment position, to the residue of entry m at that position.
      // It returns 0 off the arrays or at a gap, and such a pair is skipped.
      const int pos = D.invaln(r, t);
      if (pos < 1 || pos > D.ialn.ubound(1) || m > D.ialn.ubound(2)) return 0;
      return D.ialn(pos, m);
    };
    for (const auto& p : pairs) {
      const int c1 = model_residue(p[0]), c2 = model_residue(p[1]);
      if (c1 < 1 || c2 < 1 || c1 > R.nres || c2 > R.nres) continue;
      if (R.irestyp(c1) != cys || R.irestyp(c2) != cys) continue;
      // Any model cysteine already in a collected pair blocks every later pair. Templates are
      // visited in code order, so the first one decides.
      bool taken = false;
      for (const auto& q : collected)
        taken = taken || q[0] == c1 || q[1] == c1 || q[0] == c2 || q[1] == c2;
      if (taken) continue;
      // The cap of MAXSS pairs applies across all templates together. Each pair beyond it writes
      // message 223.
      if (static_cast<int>(collected.size()) >= MAXSS) {
        wrtmsg(223, "patch_ss_templates", Msg().I(1, MAXSS + 1).I(2, MAXSS).S(1, "MAXSS"));
        continue;
      }
      collected.push_back({c1, c2});
    }
  }
  apply_disulfides(collected, L, atom_model, "patch_ss_templates");
}

}  // namespace trv
