#include "data/allocators.h"
#include "restraints/distance_restraints.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "alignment/block_routines.h"
#include "data/atom_lookups.h"
#include "data/capacities.h"
#include "data/checks.h"
#include "data/model_groups.h"
#include "data/residue_topology.h"
#include "data/residue_types.h"
#include "data/restraint_groups.h"
#include "libfiles/radii.h"
#include "libfiles/score_matrix.h"
#include "restraints/exclusion_hash.h"
#include "restraints/restraint_select.h"
#include "restraints/restraint_settings.h"
#include "restraints/table_statistics.h"
#include "restraints/template_restraints.h"
#include "shell/strings.h"
#include "structure/getdata.h"

namespace trv {

namespace {

constexpr int STRUCTURE_UNIT = 11;
constexpr float MEAN_SPREAD_LIMIT = 40.0f;

int position_in(std::string_view name, std::span<const std::string> names) {
  for (size_t i = 0; i < names.size(); ++i)
    if (equal_trimmed(names[i], name)) return static_cast<int>(i) + 1;
  return 0;
}

// Atoms of residue j of entry k: first index and count.
void template_residue_atoms(const AlignedStructures& S, const AlignmentData& A, int j, int k, int& first, int& n) {
  first = S.iatmr1n(j, k);
  const int last = j < A.nresn(k) ? S.iatmr1n(j + 1, k) - 1 : S.natmn(k);
  n = std::max(last - first + 1, 0);
}

}  // namespace

int match_atom_name(std::string_view name, int t1, int t2, std::span<const std::string> template_names,
                    const AtomEquivalenceLibrary& eqv) {
  // An ion or a water takes the one atom of a template group of its type
  // whatever its name, and the one atom of its name of a template residue
  // of unknown type ('X'), as the generation's letter check accepts them.
  const bool one_atom = !one_atom_group(t1, residue_topology_library).empty();
  if (t1 == t2)
    return one_atom ? one_atom_group_template_atom(name, template_names) : position_in(name, template_names);
  const int limit = eqv.neqv.allocated ? std::min(eqv.neqv.ubound(1), N_EQV_RESTYP) : 0;
  if (t1 < 1 || t2 < 1 || t1 > limit || t2 > limit) {
    const int blk = residue_type_library.block_type;
    if (blk > 0 && (t1 == blk || t2 == blk)) return position_in(name, template_names);
    if (one_atom && t2 == restyp_from_code('X') && template_names.size() == 1) return position_in(name, template_names);
    return 0;
  }
  // The list (t1, t2) holds the atoms of type t1, the list (t2, t1) their
  // equivalents of type t2, place by place.
  const int n = std::min(eqv.neqv(t1, t2), eqv.eqv_atoms.ubound(1));
  for (int g = 1; g <= n; ++g)
    if (equal_trimmed(eqv.eqv_atoms(g, t1, t2), name)) return position_in(eqv.eqv_atoms(g, t2, t1), template_names);
  return 0;
}

void r_distance(const DistanceDerivation& d) {
  use_structure_data(0);
  AtomSelectionSets& sel = atom_selection_sets;
  const int n2 = sel.nselatm[2], n3 = sel.nselatm[3];
  if (n2 < 1 || n3 < 1) return;
  const int t = d.t;
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  if (t < 1 || t > A.nresn.extent() || t > S.natmn.extent()) return;
  const ModelAtoms& M = model_atoms;
  const ModelResidues& R = model_residues;
  const int natm = M.natm, nres = R.nres;

  // Alignment positions of the model residues (the target's residues).
  const int ntarget = A.nresn(t);
  std::vector<int> pos(static_cast<size_t>(nres) + 1, 0);
  for (int r = 1; r <= std::min(nres, ntarget); ++r) pos[static_cast<size_t>(r)] = A.invaln(r, t);

  // The model as the target entry.
  const int rcap = S.iatmr1n.extent(1), acap = S.atmnamn.extent(1);
  for (int r = 1; r <= std::min(nres, rcap); ++r) {
    S.iatmr1n(r, t) = R.iatmr1(r);
    S.resnumn(r, t) = R.resnum(r);
  }
  for (int a = 1; a <= std::min(natm, acap); ++a) {
    S.atmnamn(a, t) = M.atmnam(a);
    S.elementn(a, t) = M.element(a);
  }
  A.nresn(t) = nres;
  S.natmn(t) = natm;

  // The templates' structure data and the identities.
  const int ntpl = t - 1;
  if (ntpl >= 1) {
    int naln = A.naln;
    rdabrk(STRUCTURE_UNIT, 1, false, naln, ntpl, d.files, d.dirs, d.water, d.hetero, d.hydrogen);
    getdata_neighbours(ntpl, template_restraint_settings.value1, 0);
    std::vector<float> radii(static_cast<size_t>(std::max(radii_library.ntypes, 1)), 0.0f);
    const int col = std::clamp(d.atom_model, 1, std::max(radii_library.nmodels, 1));
    for (int ty = 1; ty <= radii_library.ntypes && radii_library.radii.allocated; ++ty)
      radii[static_cast<size_t>(ty - 1)] = radii_library.radii(ty, col);
    mkapsa(1, ntpl, 1.4f, 0.1f, radii, d.acc_column, 1);
  }
  // The identities are counted over the alignment as read (the target's
  // own residue count).
  {
    std::vector<int> counts(static_cast<size_t>(t));
    for (int e = 1; e <= t; ++e) counts[static_cast<size_t>(e - 1)] = e == t ? ntarget : A.nresn(e);
    size_entry_pair_tables(t);
    identity_fraction_matrix(A.caln, A.naln, t, counts, S.fractglsim);
  }

  // Per model residue and template: the template residue, its
  // accessibility, local similarity and gap distance.
  const size_t nt = static_cast<size_t>(std::max(ntpl, 0));
  std::vector<int> tres((static_cast<size_t>(nres) + 1) * nt, 0);
  std::vector<float> tacc(tres.size(), 0.0f), tloc(tres.size(), 0.0f), tgap(tres.size(), 0.0f);
  for (int k = 1; k <= ntpl; ++k) {
    if (!S.accepts(k)) continue;
    // A chain break of the template counts as a gap.
    const std::vector<char> breaks = entry_chain_breaks(k);
    for (int r = 1; r <= nres; ++r) {
      const int p = pos[static_cast<size_t>(r)];
      if (p < 1 || p > A.naln) continue;
      const int j = A.ialn(p, k);
      if (j < 1 || j > A.nresn(k)) continue;
      const size_t at = static_cast<size_t>(r) * nt + static_cast<size_t>(k - 1);
      tres[at] = j;
      tacc[at] = S.acc(j, k);
      tloc[at] = neighbourhood_score(j, k, t);
      tgap[at] = static_cast<float>(indel_distance(p, k, t, A.naln, A.ialn, breaks));
    }
  }

  // Equivalent template atoms of each atom of sets 2 and 3.  A side-chain
  // atom of an amino acid whose template residue is of another type is
  // marked (as the negative index): a hetero group's place is taken from its
  // template contacts, and the template's His NE2 says nothing about where a
  // Trp's CE2 may lie beside a zinc.  Pairs of two amino acids take it.
  auto equivalents = [&](int set, int n) {
    std::vector<int> eq(static_cast<size_t>(n) * nt, 0);
    for (int i = 1; i <= n; ++i) {
      const int a = sel.indats(i, set);
      if (a < 1 || a > natm) continue;
      const int r = M.iresatm(a);
      if (r < 1 || r > nres) continue;
      for (int k = 1; k <= ntpl; ++k) {
        const int j = tres[static_cast<size_t>(r) * nt + static_cast<size_t>(k - 1)];
        if (j < 1) continue;
        int first = 0, na = 0;
        template_residue_atoms(S, A, j, k, first, na);
        if (na < 1) continue;
        const std::span<const std::string> names(&S.atmnamn(first, k), static_cast<size_t>(na));
        const int m = match_atom_name(M.atmnam(a), R.irestyp(r), A.irestypn(j, k), names, atom_equivalence_library);
        if (m < 1) continue;
        const bool other_side_chain =
            is_amino_acid_type(R.irestyp(r)) && R.irestyp(r) != A.irestypn(j, k) && !is_backbone_atom_name(M.atmnam(a));
        eq[static_cast<size_t>(i - 1) * nt + static_cast<size_t>(k - 1)] = other_side_chain ? -(first + m - 1) : first + m - 1;
      }
    }
    return eq;
  };
  const std::vector<int> eq2 = equivalents(2, n2), eq3 = equivalents(3, n3);

  // Under the signed span, a pair of atoms of one residue (span 0) would pass
  // in both orders when each atom is in both sets: it is taken once, the
  // smaller atom first.
  std::vector<unsigned char> in2(static_cast<size_t>(natm) + 1, 0), in3(in2.size(), 0);
  for (int i = 1; i <= n2; ++i)
    if (const int a = sel.indats(i, 2); a >= 1 && a <= natm) in2[static_cast<size_t>(a)] = 1;
  for (int i = 1; i <= n3; ++i)
    if (const int a = sel.indats(i, 3); a >= 1 && a <= natm) in3[static_cast<size_t>(a)] = 1;

  std::vector<TemplateRow> rows;
  rows.reserve(nt);
  std::vector<float> values;
  values.reserve(nt);
  RestraintSet& rs = restraint_set;
  const int64_t hash_k = cap::MAXATM;
  auto hetero = [&](int r) { return r >= 1 && r <= nres && !is_amino_acid_type(R.irestyp(r)); };
  for (int i2 = 1; i2 <= n2; ++i2) {
    const int a1 = sel.indats(i2, 2);
    if (a1 < 1 || a1 > natm) continue;
    const int r1 = M.iresatm(a1);
    const bool hetero1 = hetero(r1);
    for (int i3 = 1; i3 <= n3; ++i3) {
      const int a2 = sel.indats(i3, 3);
      if (a2 == a1 || a2 < 1 || a2 > natm) continue;
      const int r2 = M.iresatm(a2);
      if (!residue_span_test_signed(r2, r1, d.span_signed, d.span_lo, d.span_hi)) continue;
      if (d.span_signed && r1 == r2 && a2 < a1 && in2[static_cast<size_t>(a2)] && in3[static_cast<size_t>(a1)])
        continue;
      if (!pair_not_in_hash(std::min(a1, a2), std::max(a1, a2), exclusion_hash, hash_k)) continue;
      rows.clear();
      values.clear();
      // Between a hetero group and an amino acid, only atoms of the
      // template's own residue type pair (a side chain of another type
      // does not).
      const bool own_types_only = hetero1 != hetero(r2);
      for (int k = 1; k <= ntpl; ++k) {
        int b1 = eq2[static_cast<size_t>(i2 - 1) * nt + static_cast<size_t>(k - 1)];
        int b2 = eq3[static_cast<size_t>(i3 - 1) * nt + static_cast<size_t>(k - 1)];
        if (own_types_only && (b1 < 0 || b2 < 0)) continue;
        b1 = std::abs(b1);
        b2 = std::abs(b2);
        if (b1 < 1 || b2 < 1) continue;
        const size_t at1 = static_cast<size_t>(r1) * nt + static_cast<size_t>(k - 1);
        const size_t at2 = static_cast<size_t>(r2) * nt + static_cast<size_t>(k - 1);
        const float dx = S.xn(b1, k) - S.xn(b2, k), dy = S.yn(b1, k) - S.yn(b2, k), dz = S.zn(b1, k) - S.zn(b2, k);
        TemplateRow row{};
        row[PROP_VALUE] = std::sqrt(dx * dx + dy * dy + dz * dz);
        row[PROP_ACCESS] = 0.5f * (tacc[at1] + tacc[at2]);
        row[PROP_IDENTITY] = S.fractglsim(k, t);
        row[PROP_GAP1] = tgap[at1];
        row[PROP_GAP2] = tgap[at2];
        row[PROP_GAP] = 0.5f * (tgap[at1] + tgap[at2]);
        row[PROP_LOCAL] = 0.5f * (tloc[at1] + tloc[at2]);
        rows.push_back(row);
        values.push_back(row[PROP_VALUE]);
      }
      if (rows.empty() || !any_value_not_above(values, d.max_distance)) continue;
      if (!addcc2(rs, d, a1, a2, rows, numeric_parameter_sets)) continue;
      if (!compress_last_restraint(rs, d.cutoff)) continue;
      chk_rsr_mean(rs.itcsr, rs.pcsr, rs.ncsr, rs.ipcsr, MEAN_SPREAD_LIMIT, "r_distance");
      if (d.spline && rs.itcsr(REC_MODALITY, rs.ncsr) > 1) splinelast(rs, d.spline_grid, SwitchingSettings{});
      check_restraint_values(rs.indatm, natm, rs.itcsr, rs.ncsr, rs.iatm, rs.pcsr, rs.ipcsr, "r_distance");
    }
  }
}

}  // namespace trv
