/*
 * Narrows selection set 1 to the atoms near sufficiently violated restraints, and marks a random
 * compact patch of accessible atoms in the temperature factors. pick_hot_atoms evaluates the
 * objective once so the violation test sees current coordinates. It flags hot atoms, clears set
 * 1's atom flags and re-flags old members within the radius of a hot atom. It can widen the flags
 * to whole residues, then rebuilds the index list from the flags and adds pseudo atoms.
 * make_region grows a region from a random candidate, each round adding the free candidate nearest
 * the region's centroid.
 */
#include "energy/hot_atoms.h"

#include <algorithm>
#include <vector>

#include "data/atom_lookups.h"
#include "data/model_groups.h"
#include "data/restraint_groups.h"
#include "data/stats.h"
#include "energy/optimize.h"
#include "energy/pick_atoms.h"
#include "energy/pseudo_atoms.h"
#include "energy/violations.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/random.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Set 1 rebuilt from its atom flags, residue by residue, with its residue flags.
void rebuild_selection_from_flags() {
  // Residues and their atoms are walked in order, so the rebuilt index list is ascending; each
  // residue's flag is cleared first, so a residue with no flagged atom ends up unselected.
  AtomSelectionSets& S = atom_selection_sets;
  const int nres = model_residues.nres, natm = model_atoms.natm;
  int n = 0;
  for (int r = 1; r <= nres; ++r) {
    S.picres(r, 1) = false;
    const int last = residue_last_atom(cspan(model_residues.iatmr1), nres, natm, r);
    for (int a = model_residues.iatmr1(r); a <= last; ++a)
      if (S.picatm(a, 1)) {
        S.indats(++n, 1) = a;
        S.picres(r, 1) = true;
      }
  }
  // Only the count of real atoms is set here; pseudo atoms are appended afterwards by
  // select_pseudo_atoms.
  S.nselatm[1] = n;
}

}  // namespace

void pick_hot_atoms(int unit, HotAtomSettings& s) {
  EnergySetup& es = energy_setup;
  // preppdf has to come before objfunc: it fills the switching settings, exclusion hash and pair
  // settings that the evaluation and the violation test below read.
  preppdf(s.energy, s.lj_eps, s.lj_radius, es);
  double gs[N_RESTRAINT_GROUPS];
  double esym = 0.0;
  // With dflag and gflag 0 no gradient is computed and gs is not filled.
  const double e = objfunc(0, 0, gs, esym, es);
  report(unit, model_report_data(s.energy, es, s.id1, s.id2, e, esym));
  AtomSelectionSets& S = atom_selection_sets;
  const int natm = model_atoms.natm, nres = model_residues.nres;
  // The old count is kept, since the list copy below reads that many indices before set 1 is
  // rebuilt.
  const int nsel = S.nselatm[1];
  fmt_write(unit, "(a,i8)", {It(std::string_view("Number of initially selected atoms                    : ")), It(nsel)});
  // Hot atoms: the selected real atoms of the violated restraints.
  std::vector<char> hot(static_cast<size_t>(natm) + 1, 0);
  const RestraintSet& rs = restraint_set;
  const AtomView m = model_view();
  for (int q = 1; q <= rs.nselcsr; ++q) {
    const int k = rs.indcsr(q);
    if (k < 1 || k > rs.ncsr) continue;
    int g = 0;
    const RestraintView v = stored_restraint_view(rs, k, g);
    // Groups count from 1 while cuts counts from 0; a group beyond the span of cuts gets cut 0.
    const float cut = g >= 1 && static_cast<size_t>(g) <= s.cuts.size() ? s.cuts[static_cast<size_t>(g - 1)] : 0.0f;
    if (!heavy_violation_exceeds(cut, v, m, es.sw)) continue;
    for (int i = 0; i < v.natoms; ++i) {
      const int a = v.atoms[i];
      // Atoms outside set 1, and indices past natm such as pseudo atoms, never become hot.
      if (a >= 1 && a <= natm && S.picatm(a, 1)) hot[static_cast<size_t>(a)] = 1;
    }
  }
  const int nhot = static_cast<int>(std::count(hot.begin(), hot.end(), 1));
  fmt_write(unit, "(a,i8)", {It(std::string_view("Number of sufficiently violated selected atoms        : ")), It(nhot)});
  std::vector<int> list(static_cast<size_t>(nsel));
  for (int q = 1; q <= nsel; ++q) {
    list[static_cast<size_t>(q - 1)] = S.indats(q, 1);
    // Every old member's flag is cleared, so only atoms flagged again below stay selected.
    S.picatm(S.indats(q, 1), 1) = false;
  }
  // The neighbourhood of the hot atoms among the atoms of the old list.
  const float* x = model_atoms.x.begin_ptr();
  const float* y = model_atoms.y.begin_ptr();
  const float* z = model_atoms.z.begin_ptr();
  for (int h = 1; h <= natm; ++h) {
    if (!hot[static_cast<size_t>(h)]) continue;
    for (int a : list) {
      // Hot atoms are skipped here and flagged in the next loop; a > natm keeps the index inside
      // hot.
      if (a > natm || hot[static_cast<size_t>(a)]) continue;
      // Only atoms of the old list can join as neighbours, and the distance must be strictly below
      // the radius.
      if (point_distance(x[h - 1], y[h - 1], z[h - 1], x[a - 1], y[a - 1], z[a - 1]) < s.radius) S.picatm(a, 1) = true;
    }
  }
  for (int h = 1; h <= natm; ++h)
    if (hot[static_cast<size_t>(h)]) S.picatm(h, 1) = true;
  int nflag = 0;
  for (int a = 1; a <= natm; ++a) nflag += S.picatm(a, 1) ? 1 : 0;
  fmt_write(unit, "(a,f6.2,i5)",
            {It(std::string_view("Neighbourhood, number of initial hot atoms            : ")), It(s.radius), It(nflag)});
  // Residues.
  std::vector<char> touched(static_cast<size_t>(nres) + 1, 0);
  for (int r = 1; r <= nres; ++r) {
    // picres is reset for every residue; in RESIDUE mode it is set again from the touched
    // residues, otherwise rebuild_selection_from_flags sets it.
    S.picres(r, 1) = false;
    const int last = residue_last_atom(cspan(model_residues.iatmr1), nres, natm, r);
    for (int a = model_residues.iatmr1(r); a <= last; ++a)
      if (S.picatm(a, 1)) touched[static_cast<size_t>(r)] = 1;
  }
  if (has_keyword(s.options, "RESIDUE")) {
    fmt_write(unit, "(/a/)", {It(std::string_view("RESIDUE mode: Extending the selected residues"))});
    for (int r = 1; r <= nres; ++r)
      if (touched[static_cast<size_t>(r)])
        for (int t = std::max(1, r - s.extension); t <= std::min(nres, r + s.extension); ++t) S.picres(t, 1) = true;
    for (int r = 1; r <= nres; ++r) {
      if (!S.picres(r, 1)) continue;
      const int last = residue_last_atom(cspan(model_residues.iatmr1), nres, natm, r);
      // Every atom of a selected residue is flagged, including atoms that were never in set 1.
      for (int a = model_residues.iatmr1(r); a <= last; ++a) S.picatm(a, 1) = true;
    }
  }
  rebuild_selection_from_flags();
  const PseudoAtomList& P = pseudo_atom_list;
  // The +1 offsets hand over the arrays starting at their element 1.
  select_pseudo_atoms(natm, P.npsd, P.npsdatm.data() + 1, P.ipsdatm.data() + 1, P.indpsd.data() + 1);
  dispsel(unit, 1);
}

int make_region(int natm, float* biso, const float* x, const float* y, const float* z, const float* atmacc,
                float cut, int n, int32_t& seed) {
  std::vector<int> cand;
  for (int i = 1; i <= natm; ++i)
    if (atmacc[i - 1] > cut) cand.push_back(i);
  const int nc = static_cast<int>(cand.size());
  // Too few candidates only raises a warning; the region is then capped at nc below.
  if (nc < n) wrtmsg(647, "make_region", Msg().I(1, n).I(2, nc));
  // biso is zeroed before any return, so a call that finds no region leaves every atom at 0.0.
  for (int i = 0; i < natm; ++i) biso[i] = 0.0f;
  if (nc == 0 || n < 1) {
    wrtmsg(646, "make_region", Msg().I(1, n).I(2, 0).R(1, 0.0f));
    return 0;
  }
  std::vector<char> taken(static_cast<size_t>(nc), 0);
  std::vector<int> region;
  // first is a position in cand counted from 1, not an atom number, and message 646 reports it as
  // such.
  const int first = iran1(seed, 1, nc);
  region.push_back(first);
  taken[static_cast<size_t>(first - 1)] = 1;
  std::vector<float> rx, ry, rz;
  // Example: n 3 with 2 candidates: message 647, want 2, and a region of 2 atoms is returned.
  const int want = std::min(n, nc);
  while (static_cast<int>(region.size()) < want) {
    rx.clear(), ry.clear(), rz.clear();
    for (int p : region) {
      const int a = cand[static_cast<size_t>(p - 1)];
      rx.push_back(x[a - 1]), ry.push_back(y[a - 1]), rz.push_back(z[a - 1]);
    }
    const int nr = static_cast<int>(region.size());
    // The centroid is recomputed every round from all members, so the region grows around a moving
    // centre.
    const float cx = mean_value(rx.data(), nr), cy = mean_value(ry.data(), nr), cz = mean_value(rz.data(), nr);
    // With the strict comparison below, a tie goes to the lowest candidate position.
    float best = 9.9e30f;
    int pick = 0;
    for (int p = 1; p <= nc; ++p) {
      if (taken[static_cast<size_t>(p - 1)]) continue;
      const int a = cand[static_cast<size_t>(p - 1)];
      const float d = point_distance_squared(cx, cy, cz, x[a - 1], y[a - 1], z[a - 1]);
      if (d < best) best = d, pick = p;
    }
    // pick stays 0 only when no free candidate is left.
    if (pick == 0) break;
    taken[static_cast<size_t>(pick - 1)] = 1;
    region.push_back(pick);
  }
  float sum = 0.0f;
  for (int p : region) {
    const int a = cand[static_cast<size_t>(p - 1)];
    biso[a - 1] = 1.0f;
    // The summed accessibility of the region goes into message 646.
    sum += atmacc[a - 1];
  }
  wrtmsg(646, "make_region", Msg().I(1, n).I(2, first).R(1, sum));
  return static_cast<int>(region.size());
}

}  // namespace trv
