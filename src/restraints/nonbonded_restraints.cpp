/*
 * Derives non-bonded pair restraints from the model's current coordinates. r_nonb_pair pairs each
 * atom of the first selection set with every higher-numbered atom. Each pair is filtered by
 * distance, exclusion, segment and residue span, then gets soft-sphere, Lennard-Jones or Coulomb
 * terms in restraint_set as the NonbondedDerivation flags ask. iatmsgm supplies segment numbers
 * for the intersegment check.
 */
#include "restraints/nonbonded_restraints.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "data/atom_types.h"
#include "data/capacities.h"
#include "data/model_groups.h"
#include "data/model_segments.h"
#include "data/restraint_file_groups.h"
#include "data/restraint_groups.h"
#include "libfiles/read_parameters.h"
#include "restraints/exclusion_hash.h"
#include "restraints/nonbonded_routines.h"
#include "restraints/restraint_select.h"
#include "restraints/restraint_set.h"
#include "restraints/template_restraints.h"
#include "shell/formatter.h"
#include "shell/messages.h"

namespace trv {

int iatmsgm(int atom) {
  const ModelSegments& G = model_segments;
  const int n = std::min(G.nsegm, G.capacity());
  // The first segment whose last atom reaches `atom` wins, so segments must be stored in
  // increasing atom order. The scan stops at the array capacity.
  for (int s = 1; s <= n; ++s)
    if (G.last_atom[static_cast<size_t>(s)] >= atom) return s;
  wrtmsg(247, "iatmsgm");
  return n + 1;
}

void r_nonb_pair(const NonbondedDerivation& d) {
  const ModelAtoms& M = model_atoms;
  const AtomSelectionSets& S = atom_selection_sets;
  const int natm = M.natm;
  const int64_t hash_k = cap::MAXATM;
  // With only14 the hash holds just the third exclusion source, otherwise all four. The free_pair
  // test below keeps hashed pairs in the 1-4 mode and skips them otherwise.
  build_exclusion_hash(excluded_pairs, model_topology, !d.only14, !d.only14, true, !d.only14, exclusion_hash,
                       cspan(M.iattyp), cspan(M.iresatm), undefined_atom_type, hash_k);
  const RadiiLibrary& L = radii_library;
  const int ntypes = L.ntypes;
  std::vector<float> lja, ljb;
  if (d.lennard_jones && ntypes >= 1) {
    const ParameterLibrary& P = parameter_library;
    // A type without parameter entries keeps depth 0. A zero depth makes both coefficients 0, so
    // such a type never gets a Lennard-Jones term.
    std::vector<float> eps(static_cast<size_t>(ntypes), 0.0f), rmin(static_cast<size_t>(ntypes), 0.0f);
    for (int t = 1; t <= ntypes; ++t) {
      if (P.nonbond_eps.allocated && t <= P.nonbond_eps.ubound()) eps[static_cast<size_t>(t - 1)] = P.nonbond_eps(t);
      if (P.nonbond_rmin2.allocated && t <= P.nonbond_rmin2.ubound())
        rmin[static_cast<size_t>(t - 1)] = P.nonbond_rmin2(t);
    }
    lja.assign(static_cast<size_t>(ntypes) * static_cast<size_t>(ntypes), 0.0f);
    ljb = lja;
    lnrdcrm(1.0f, eps, rmin, lja, ljb, ntypes);
  }
  const int col = std::clamp(d.atom_model, 1, std::max(L.nmodels, 1));
  auto radius = [&](int t) { return L.radii.allocated && t <= L.radii.ubound(1) ? L.radii(t, col) : 0.0f; };
  // Segments of the atoms, each found once.
  std::vector<int> seg(static_cast<size_t>(natm) + 1, 0);
  // Segments are looked up only when pairs across segments are forbidden, and then once per atom
  // rather than once per pair.
  if (!d.intersegment)
    for (int a = 1; a <= natm; ++a) seg[static_cast<size_t>(a)] = iatmsgm(a);
  const int nflags = S.picatm.allocated ? std::min(S.picatm.ubound(1), natm) : 0;
  const int nsel = std::min(S.nselatm[1], S.indats.allocated ? S.indats.ubound(1) : 0);
  const float shell2 = d.shell * d.shell;
  RestraintSet& rs = restraint_set;
  int nsphere = 0, nlj = 0, ncoul = 0;
  for (int i = 1; i <= nsel; ++i) {
    const int a = S.indats(i, 1);
    if (a < 1 || a > natm) continue;
    const float xa = M.x(a), ya = M.y(a), za = M.z(a);
    const int ra = M.iresatm(a);
    // Each unordered pair is met once, from its lower-numbered selected atom. With sel_atoms <= 0
    // the partner must also be flagged in picatm.
    for (int b = a + 1; b <= natm; ++b) {
      if (d.sel_atoms <= 0 && !(b <= nflags && S.picatm(b, 1))) continue;
      // The distance test first: the cheapest and the most selective.
      const float dx = xa - M.x(b), dy = ya - M.y(b), dz = za - M.z(b);
      const float r2 = dx * dx + dy * dy + dz * dz;
      // The squared test rejects far pairs cheaply with a small tolerance, and the sqrt test
      // decides near the edge. With shell 4, r2 = 16.01 passes the first test (limit about
      // 16.017), but sqrt gives about 4.00125, so the pair is dropped.
      if (r2 > shell2 * 1.001f + 1.0e-6f || !(std::sqrt(r2) < d.shell)) continue;
      const bool free_pair = pair_not_excluded(a, b, cspan(M.iattyp), cspan(M.iresatm), undefined_atom_type,
                                               exclusion_hash, hash_k);
      if (free_pair == d.only14) continue;
      if (!d.intersegment && seg[static_cast<size_t>(a)] != seg[static_cast<size_t>(b)]) continue;
      if (!residue_span_test_signed(ra, M.iresatm(b), d.span_signed, d.span_lo, d.span_hi)) continue;
      const int ta = M.iattyp(a), tb = M.iattyp(b);
      const bool typed = ta >= 1 && tb >= 1 && ta <= ntypes && tb <= ntypes;
      const int pair[2] = {a, b};
      if ((d.sphere || d.lennard_jones) && !typed) wrtmsg(597, "r_nonb_pair", Msg().I(1, ta).I(2, tb));
      if (d.sphere && typed) {
        // Example: radii 1.8 and 1.6 with factor 0.8 give a lower bound of 2.72.
        const float p[2] = {(radius(ta) + radius(tb)) * d.radii_factor, 1.0f};
        ensure_restraint_room(rs, 1, 2, 2);
        if (addone(rs, pair, p, FORM_LOWER_BOUND, 1, FEAT_DISTANCE, GRP_SOFT_SPHERE) > 0) ++nsphere;
      }
      if (d.lennard_jones && typed) {
        const size_t at = static_cast<size_t>(ta - 1) + static_cast<size_t>(ntypes) * static_cast<size_t>(tb - 1);
        const float p[2] = {lja[at], ljb[at]};
        if (std::fabs(p[0]) > 0.0f && std::fabs(p[1]) > 0.0f) {
          ensure_restraint_room(rs, 1, 2, 2);
          if (addone(rs, pair, p, FORM_LENNARD_JONES, 1, FEAT_DISTANCE, GRP_LENNARD_JONES) > 0) ++nlj;
        }
      }
      // Coulomb terms need only two nonzero charges, not atom types. Message 597 applies to
      // spheres and Lennard-Jones alone.
      if (d.coulomb) {
        const float p[2] = {M.charge(a), M.charge(b)};
        if (std::fabs(p[0]) > 0.0f && std::fabs(p[1]) > 0.0f) {
          ensure_restraint_room(rs, 1, 2, 2);
          if (addone(rs, pair, p, FORM_COULOMB, 1, FEAT_DISTANCE, GRP_COULOMB) > 0) ++ncoul;
        }
      }
    }
  }
  // The report gives the full size of the first selection set, even when the loop was capped by
  // the indats capacity.
  const int selected = S.nselatm[1];
  fmt_write(6, "(a,2i10/2(a,l10/),a,i10/a,f10.2/a,f15.5/ 3(a,i10/))",
            {It(std::string_view("r_nonb_pair____> All atoms, selected atoms    : ")), It(natm), It(selected),
             It(std::string_view("r_nonb_pair____> 1--4 pairs only              : ")), It(d.only14),
             It(std::string_view("r_nonb_pair____> Intersegment restraints      : ")), It(d.intersegment),
             It(std::string_view("r_nonb_pair____> NONBONDED_SEL_ATOMS          : ")), It(d.sel_atoms),
             It(std::string_view("r_nonb_pair____> CONTACT_SHELL                : ")), It(d.shell),
             It(std::string_view("r_nonb_pair____> RADII_FACTOR                 : ")), It(d.radii_factor),
             It(std::string_view("r_nonb_pair____> New soft sphere   restraints : ")), It(nsphere),
             It(std::string_view("r_nonb_pair____> New Lennard-Jones restraints : ")), It(nlj),
             It(std::string_view("r_nonb_pair____> New Coulomb       restraints : ")), It(ncoul)});
}

}  // namespace trv
