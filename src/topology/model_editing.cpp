// Residue mutation, atom reordering and segment renaming.
#include "topology/model_editing.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "data/atom_lookups.h"
#include "data/model_groups.h"
#include "data/model_segments.h"

#include "data/residue_types.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/strings.h"
#include "structure/dihedrals.h"
#include "topology/patch_module.h"

namespace trv {

namespace {

// Range of a signed residue number written in four columns, as the "(i4,' ')" format below needs.
constexpr int LOWEST_FOUR_COLUMN_NUMBER = -999;
constexpr int HIGHEST_FOUR_COLUMN_NUMBER = 9999;

}  // namespace

void mutate_model(int nres, std::span<const bool> picres, std::span<int> irestyp, std::span<const std::string> resnum,
                  std::span<const std::string> resnam, std::string_view name) {
  const std::string_view wanted = lstrip(name);
  // 0 means no residue type has this name.
  const int t = restyp_from_name4(wanted);
  if (t == 0) {
    wrtmsg(260, "mutate_model", Msg().S(1, trim(wanted)));
    return;
  }
  const std::string new_name = restyp_name4(t);
  // The loop stops at the shortest of nres and the two spans; only irestyp is written.
  const int n = std::min({nres, static_cast<int>(picres.size()), static_cast<int>(irestyp.size())});
  for (int i = 1; i <= n; ++i) {
    if (!picres[static_cast<size_t>(i - 1)]) continue;
    irestyp[static_cast<size_t>(i - 1)] = t;
    wrtmsg(491, "mutate_model",
           Msg().I(1, i).S(1, resnum[static_cast<size_t>(i - 1)]).S(2, resnam[static_cast<size_t>(i - 1)]).S(3, new_name));
  }
}

// Within each residue, library atom k is found among the current names and swapped into slot k.
// For example, with names [CB, CA, N] and library order N, CA, CB: k = 1 finds N at 3 and swaps it
// to 1, giving [N, CA, CB]; k = 2 and k = 3 already match.
void reorder_atoms(const ResidueTopologyLibrary& L) {
  ModelAtoms& A = model_atoms;
  ModelResidues& R = model_residues;
  const int natm = A.natm, nres = R.nres;
  if (natm < 1 || nres < 1) return;
  // order[p]: the atom (old index) that ends at position p.
  std::vector<int> order(static_cast<size_t>(natm) + 1);
  // Identity start; slot 0 is unused so positions stay 1-based.
  std::iota(order.begin(), order.end(), 0);
  std::vector<std::string> names;
  const std::span<const int> iatmr1 = cspan(R.iatmr1);
  for (int i = 1; i <= nres; ++i) {
    const int t = R.irestyp(i);
    // A residue of unknown type is skipped with message 255, so its atoms keep their places.
    if (t < 1 || t > L.rtf_natoms.extent()) {
      wrtmsg(255, "reorder_atoms", Msg().S(1, R.resnam(i)));
      continue;
    }
    const int first = R.iatmr1(i);
    const int na = residue_atom_count(iatmr1, i, nres, natm), nt = L.rtf_natoms(t);
    // A count mismatch is only reported; reordering still goes ahead for the atoms both share.
    if (na != nt && !(i == nres && na == nt + 1))
      wrtmsg(490, "reorder_atoms", Msg().I(1, i).S(1, R.resnam(i)).I(2, na).I(3, nt));
    // A residue whose atom range falls outside 1..natm is skipped.
    if (first < 1 || first + na - 1 > natm) continue;
    names.assign(static_cast<size_t>(na), std::string());
    for (int q = 0; q < na; ++q) names[static_cast<size_t>(q)] = A.atmnam(order[static_cast<size_t>(first + q)]);
    for (int k = 1; k <= std::min(na, std::min(nt, L.rtf_atom_name.extent(1))); ++k) {
      const std::string want(trim(L.rtf_atom_name(k, t)));
      // 0 when the library name is absent, else its 1-based position in names.
      const int j = find_word_in_list(want, names);
      if (j == 0) {
        // A missing O in the last residue gets message 488; every other missing atom gets 489.
        wrtmsg(i == nres && want == "O" ? 488 : 489, "reorder_atoms",
               Msg().I(1, i).S(1, R.resnam(i)).S(2, want));
        continue;
      }
      if (j == k) continue;
      std::swap(names[static_cast<size_t>(j - 1)], names[static_cast<size_t>(k - 1)]);
      std::swap(order[static_cast<size_t>(first + j - 1)], order[static_cast<size_t>(first + k - 1)]);
    }
  }
  // map inverts order (old index to new position); renumber_atoms runs only when some atom moved,
  // with domain, external and new counts all natm.
  std::vector<int> map(static_cast<size_t>(natm) + 1, 0);
  bool moved = false;
  for (int p = 1; p <= natm; ++p) {
    map[static_cast<size_t>(order[static_cast<size_t>(p)])] = p;
    moved = moved || order[static_cast<size_t>(p)] != p;
  }
  if (moved) renumber_atoms(map, natm, natm, natm);
  const DisulfideList& S = disulfide_list;
  std::vector<int> pairs;
  // The disulfide pairs are flattened to pass into the dihedral recomputation, which must follow
  // the renumbering because the atom indices changed.
  for (int k = 1; k <= std::min(S.nssb, MAXSSB); ++k)
    pairs.insert(pairs.end(), {S.pair[static_cast<size_t>(k)][0], S.pair[static_cast<size_t>(k)][1]});
  dihedral_atom_indices(nres, cspan(R.irestyp), cspan(A.atmnam), cspan(A.iresatm), iatmr1, natm,
                        library_dihedral_atoms(), static_cast<int>(pairs.size() / 2), pairs, R.idihres,
                        segment_breaks(model_segments, nres));
}

void rename_segments(int nsegm, std::span<const std::string> chains, int nchains, std::span<const int> first_residue,
                     std::span<const int> last_residue, std::span<std::string> resnum, std::span<std::string> chain,
                     int mvsprm, std::span<const int> starts, int nstarts, int nres) {
  int ns = nsegm;
  // Segments beyond mvsprm are left untouched.
  if (ns > mvsprm) {
    wrtmsg(223, "rename_segments", Msg().I(1, ns).I(2, mvsprm).S(1, "MVSPRM"));
    ns = mvsprm;
  }
  // A count mismatch is only reported; segments without a chain value get a blank id.
  if (nchains < nsegm)
    wrtmsg(615, "rename_segments", Msg().I(1, nchains).I(2, nsegm));
  else if (nchains > nsegm)
    wrtmsg(616, "rename_segments", Msg().I(1, nchains).I(2, nsegm));
  const int nr = std::min({nres, static_cast<int>(resnum.size()), static_cast<int>(chain.size())});
  for (int s = 1; s <= ns; ++s) {
    if (static_cast<size_t>(s) > first_residue.size() || static_cast<size_t>(s) > last_residue.size()) break;
    const int r1 = first_residue[static_cast<size_t>(s - 1)];
    // Segment ranges are clipped to the residues both spans can hold; an empty or invalid range is
    // skipped.
    const int r2 = std::min(last_residue[static_cast<size_t>(s - 1)], nr);
    if (r1 < 1 || r2 < r1) continue;
    char id = ' ';
    if (s <= nchains && static_cast<size_t>(s) <= chains.size() && !chains[static_cast<size_t>(s - 1)].empty())
      id = chains[static_cast<size_t>(s - 1)][0];
    int start = r1;
    if (s <= nstarts && static_cast<size_t>(s) <= starts.size() && starts[static_cast<size_t>(s - 1)] != UNDEFINED_INT)
      start = starts[static_cast<size_t>(s - 1)];
    // Computed in 64 bits so a start near the int limit cannot overflow. For start 9990 over 12
    // residues, 10001 exceeds 9999: message 223 is written, and the numbers stay while the chain
    // ids still change.
    const long long last_number = static_cast<long long>(start) + (r2 - r1);
    const bool fits = start >= LOWEST_FOUR_COLUMN_NUMBER && last_number <= HIGHEST_FOUR_COLUMN_NUMBER;
    if (!fits) {
      if (start < LOWEST_FOUR_COLUMN_NUMBER)
        wrtmsg(223, "rename_segments", Msg().I(1, start).I(2, LOWEST_FOUR_COLUMN_NUMBER).S(1, "residue number"));
      else
        wrtmsg(223, "rename_segments",
               Msg().I(1, static_cast<int>(std::min<long long>(last_number, 2147483647LL)))
                   .I(2, HIGHEST_FOUR_COLUMN_NUMBER)
                   .S(1, "residue number"));
    }
    for (int j = r1; j <= r2; ++j) {
      chain[static_cast<size_t>(j - 1)] = std::string(1, id);
      if (!fits) continue;
      const int number = start + (j - r1);
      // Right-justified in four columns plus a blank, so 7 becomes "   7 ".
      resnum[static_cast<size_t>(j - 1)] = fmt_string("(i4,' ')", {It(number)});
    }
  }
}

}  // namespace trv
