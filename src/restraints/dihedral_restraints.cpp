/*
 * Builds dihedral and binormal phi/psi restraints for the model residues of alignment entry t,
 * using the shared restraint set, alignment, model and prepared feature-table data.
 * `table_restraints` fills a `DihedralDerivation` from the command arguments and, when templates
 * take part, prepares the feature table and the identity fractions. It then hands index 8 or below
 * to `r_dihedral` and a higher index to `r_phi_psi_binormal`. Each generator walks the residues,
 * gathers one row and one slice of bin probabilities per usable template through `gather_rows`,
 * and appends, compresses and checks one restraint. For the omega type, `omgdel` runs before the
 * generator and `omgchk` reports cis peptides among the new restraints after it.
 */
#include "data/allocators.h"
#include "restraints/dihedral_restraints.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "alignment/block_routines.h"
#include "data/alignment_groups.h"
#include "data/checks.h"
#include "data/model_groups.h"
#include "data/model_segments.h"
#include "data/residue_types.h"
#include "data/restraint_groups.h"
#include "data/scalars.h"
#include "data/specs.h"
#include "libfiles/mainchain.h"
#include "libfiles/radii.h"
#include "libfiles/resdih.h"
#include "restraints/feature_tables.h"
#include "restraints/restraint_edit.h"
#include "restraints/restraint_files.h"
#include "restraints/restraint_set.h"
#include "restraints/restraint_settings.h"
#include "restraints/table_statistics.h"
#include "restraints/template_restraints.h"
#include "restraints/template_statistics.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "structure/dihedrals.h"
#include "structure/getdata.h"

namespace trv {

namespace {

// The spread limit given to `chk_rsr_mean` for every restraint that is kept.
constexpr float MEAN_SPREAD_LIMIT = 40.0f;  // chk_rsr_mean
// The unit through which `kdtrsr` reads the template structures.
constexpr int STRUCTURE_UNIT = 11;

// Clamps negative counts to 0, so `sz(-3)` is 0 and a span built from it is empty.
size_t sz(int n) { return static_cast<size_t>(std::max(n, 0)); }

// The prepared table as the template statistics read it (dimensions in
// file order).
PdfTableView table_view() {
  // The feature arrays are 1-based, so each span starts at element 1 and holds nfeat values; with
  // nfeat 2 it covers elements 1 and 2. The spans refer to the global tables and must not outlive
  // them.
  const FeatureTable& t = feature_table;
  const PreparedTable& p = prepared_table;
  PdfTableView v;
  v.ndim = p.nfeat;
  const size_t n = sz(p.nfeat);
  v.start = std::span<const int>(t.start.data() + 1, n);
  v.step = std::span<const int>(t.step.data() + 1, n);
  v.end = std::span<const int>(t.end.data() + 1, n);
  v.stride = std::span<const int>(p.strides.data() + 1, n);
  v.position = std::span<const int>(p.positions.data() + 1, n);
  v.cells = std::span<const float>(t.values);
  return v;
}

// `updtstat` for one row of bin probabilities: the bins by dimension moved
// to their list positions.
void classify_row(const PdfCase& c, const PdfTableView& /*table*/, std::span<int> bins, bool& out_of_range) {
  const PreparedTable& p = prepared_table;
  // `dims` holds the bins of the independent features in feature order; `positions[e]` is the
  // 1-based place of feature e in `bins`. A place outside `bins` leaves that entry 0 and is not
  // written back.
  std::array<int, MFEATCORR> dims{};
  for (int e = 1; e <= p.nindep; ++e) {
    const int q = p.positions[sz(e)];
    if (q >= 1 && q <= static_cast<int>(bins.size())) dims[sz(e - 1)] = bins[sz(q - 1)];
  }
  StatCase s;
  s.k = c.template_entry;
  s.j = c.template_residue;
  s.n = c.target_entry;
  s.i = c.model_residue;
  s.pos = c.position;
  int flag = 0;
  // `updtstat` may change `dims` and sets `flag` when a value falls outside the table, which is
  // reported through `out_of_range`.
  updtstat(flag, p.nindep, std::span<const int>(p.features.data() + 1, sz(p.nfeat)), dims, s);
  for (int e = 1; e <= p.nindep; ++e) {
    const int q = p.positions[sz(e)];
    if (q >= 1 && q <= static_cast<int>(bins.size())) bins[sz(q - 1)] = dims[sz(e - 1)];
  }
  out_of_range = flag != 0;
}

// The template rows and bin probabilities of model residue i (target entry
// t, alignment position pos); `weights` are the reference weights of the bins.
struct Rows {
  // One row per kept template. `probs` is flat with `ld` values per row, so the third row occupies
  // probs[2*ld] to probs[3*ld-1].
  std::vector<TemplateRow> rows;
  std::vector<float> probs;
  int ld = 0;
};

// The chain breaks of templates 1..t-1 (element k - 1 for template k).
std::vector<std::vector<char>> template_breaks(const DihedralDerivation& d) {
  std::vector<std::vector<char>> b;
  // Empty without a table; `gather_rows` returns before the break test in that case anyway.
  if (!d.from_table) return b;
  for (int k = 1; k < d.t; ++k) b.push_back(entry_chain_breaks(k));
  return b;
}

// `types`: the dihedral types of the restraint; a template whose residue has
// one of them across a chain break gives no row (as a gap there would not).
void gather_rows(const DihedralDerivation& d, int i, int pos, std::span<const float> weights,
                 std::span<const int> types, const std::vector<std::vector<char>>& breaks, Rows& out) {
  out.rows.clear();
  out.probs.clear();
  // `ld` is set before the early return, so callers always see at least 1, even when there are no
  // rows.
  out.ld = std::max(prepared_table.ndep_bins, 1);
  // No rows without a table, with fewer than two entries, or when the residue is not aligned (pos
  // < 1).
  if (!d.from_table || d.t < 2 || pos < 1) return;
  const AlignmentData& A = alignment_data;
  const AlignedStructures& S = aligned_structures;
  const PdfTableView view = table_view();
  const DihedralLibraryAtoms lib = library_dihedral_atoms();
  std::array<int, MFEATCORR> bins{};
  for (int k = 1; k < d.t; ++k) {
    const int j = A.ialn(pos, k);
    // A gap in template k at this position gives no row.
    if (j < 1) continue;
    if (static_cast<size_t>(k) <= breaks.size()) {
      const std::vector<char>& b = breaks[sz(k - 1)];
      bool across = false;
      // One crossing type is enough to drop the template. With the two binormal types, either phi
      // or psi across a break drops it.
      for (int t : types) across = across || dihedral_crosses_break(lib, A.irestypn(j, k), t, j, b);
      if (across) continue;
    }
    TemplateRow r{};
    // The row holds the global identity fraction of template k to the target and the local
    // neighbourhood score.
    r[PROP_IDENTITY] = S.fractglsim(k, d.t);
    r[PROP_LOCAL] = neighbourhood_score(j, k, d.t);
    out.rows.push_back(r);
    const size_t at = out.probs.size();
    // The slice grows by `ld` zeros that `getpdf` fills; with `ld` 3, the third kept template
    // writes probs[6] to probs[8].
    out.probs.resize(at + sz(out.ld), 0.0f);
    PdfCase c;
    c.template_entry = k;
    c.template_residue = j;
    c.target_entry = d.t;
    c.model_residue = i;
    c.position = pos;
    getpdf(c, weights, view, std::span<int>(bins.data(), sz(prepared_table.nfeat)),
           std::span<float>(out.probs.data() + at, sz(out.ld)), prepared_table.ndep_bins, &classify_row);
  }
}

bool atoms_selected(const int* atoms, int n, int min_selected) {
  const AtomSelectionSets& sel = atom_selection_sets;
  const int natm = model_atoms.natm;
  // Without an allocated selection, no atom set passes.
  if (!sel.picatm.allocated) return false;
  const std::span<const bool> flags(&sel.picatm(1, 1), sz(std::min(natm, sel.picatm.extent(1))));
  const int k = nselat(std::span<const int>(atoms, sz(n)), flags, natm);
  // Accepted when all n atoms are selected, or at least `min_selected`. With n 4 and min_selected
  // 1 one atom suffices; with min_selected 5 all four are needed.
  return k == n || k >= min_selected;
}

// The checks after a restraint was kept.
void check_last(std::string_view routine) {
  RestraintSet& rs = restraint_set;
  chk_rsr_mean(rs.itcsr, rs.pcsr, rs.ncsr, rs.ipcsr, MEAN_SPREAD_LIMIT, routine);
  check_restraint_values(rs.indatm, model_atoms.natm, rs.itcsr, rs.ncsr, rs.iatm, rs.pcsr, rs.ipcsr, routine);
}

bool equals_word(std::string_view value, std::string_view word) {
  // The comparison ignores case after `strip`, so "local" matches "LOCAL".
  const std::string_view v = strip(value);
  if (v.size() != word.size()) return false;
  for (size_t i = 0; i < v.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(v[i])) != std::toupper(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

}  // namespace

DihedralCounts r_dihedral(const DihedralDerivation& d) {
  use_structure_data(0);
  DihedralCounts n;
  const ModelResidues& R = model_residues;
  const AlignmentData& A = alignment_data;
  const ResidueDihedralLibrary& L = residue_dihedral_library;
  RestraintSet& rs = restraint_set;
  // Returns zero counts without the residue dihedral or class tables, without a target, or when
  // `dtype` is outside 2..MDIHTYP.
  if (!R.idihres.allocated || !L.nclass.allocated || d.t < 1 || d.dtype < 2 || d.dtype > MDIHTYP) return n;
  // Only residues known both to the model and to the target entry are visited.
  const int nres = std::min(R.nres, A.nresn(d.t));
  Rows rows;
  std::vector<float> weights;
  const std::vector<std::vector<char>> breaks = template_breaks(d);
  // A single type, so `gather_rows` tests only this dihedral for chain breaks.
  const int types[1] = {d.dtype};
  for (int i = 1; i <= nres; ++i) {
    const int* atoms = &R.idihres(1, d.dtype, i);
    // The four atom indices of the dihedral; a first index below 1 means the residue has no such
    // dihedral.
    if (atoms[0] < 1) continue;
    if (!atoms_selected(atoms, 4, d.min_selected)) continue;
    const int pos = A.invaln(i, d.t);
    const int type = A.irestypn(i, d.t);
    // A residue type outside the library, or one with no classes, is counted in `no_library`.
    const int nb = type >= 1 && type <= L.nclass.extent(2) ? L.nclass(d.dtype, type) : 0;
    if (nb < 1) {
      ++n.no_library;
      continue;
    }
    // Reference weights over the table's bins: the library's classes, 0 beyond.
    weights.assign(sz(std::max(prepared_table.ndep_bins, nb)), 0.0f);
    for (int k = 1; k <= nb; ++k) weights[sz(k - 1)] = L.class_weight(k, d.dtype, type);
    gather_rows(d, i, pos, weights, types, breaks, rows);
    BinParameters bins;
    bins.nbins = nb;
    // Weights, means and sds are consecutive runs of nb classes in the library arrays.
    bins.defaults = std::span<const float>(&L.class_weight(1, d.dtype, type), sz(nb));
    bins.means = std::span<const float>(&L.class_mean(1, d.dtype, type), sz(nb));
    bins.sds = std::span<const float>(&L.class_sd(1, d.dtype, type), sz(nb));
    TemplateData td;
    td.rows = rows.rows;
    td.probs = rows.probs;
    td.ld = rows.ld;
    // Without a table the restraint's own classes are all the bins there are.
    const int dependent = d.from_table ? prepared_table.ndep_bins : std::max(nb, 2);
    // A restraint counts as added only when `addcc1` and the compression both succeed.
    if (!addcc1(rs, d.dtype, d.group, d.local, bins, dependent, R.idihres, i, td)) continue;
    if (!compress_last_restraint(rs, d.cutoff)) continue;
    // The mean check runs before any spline conversion, and the spline is made only for restraints
    // still multimodal after compression.
    chk_rsr_mean(rs.itcsr, rs.pcsr, rs.ncsr, rs.ipcsr, MEAN_SPREAD_LIMIT, "r_dihedral");
    if (d.spline && rs.itcsr(REC_MODALITY, rs.ncsr) > 1) splinelast(rs, d.spline_grid, SwitchingSettings{});
    check_restraint_values(rs.indatm, model_atoms.natm, rs.itcsr, rs.ncsr, rs.iatm, rs.pcsr, rs.ipcsr,
                           "r_dihedral");
    ++n.added;
  }
  return n;
}

DihedralCounts r_phi_psi_binormal(const DihedralDerivation& d) {
  use_structure_data(0);
  DihedralCounts n;
  const ModelResidues& R = model_residues;
  const AlignmentData& A = alignment_data;
  const MainchainClassLibrary& C = mainchain_class_library;
  const MainchainClassWeights& W = mainchain_class_weights;
  RestraintSet& rs = restraint_set;
  // A context outside 1..4 gives message 235 and no restraints.
  if (d.context < 1 || d.context > 4) {
    wrtmsg(235, "r_phi_psi_binormal", Msg().I(1, d.context));
    return n;
  }
  // The class count is capped at MAXMNCH.
  const int nb = std::min(mainchain_class_maps.nclass, MAXMNCH);
  if (!R.idihres.allocated || !C.mean.allocated || !W.per_type.allocated || d.t < 1 || nb < 1) return n;
  const int nres = std::min(R.nres, A.nresn(d.t));
  Rows rows;
  const std::vector<std::vector<char>> breaks = template_breaks(d);
  const int types[2] = {d.dtype, d.dtype2};
  // `ref` is sized like the weights in `r_dihedral`; `w` holds one weight per class.
  std::vector<float> ref(sz(std::max(prepared_table.ndep_bins, nb)), 0.0f), w(sz(nb), 0.0f);
  auto per_type = [&](int k, int t) { return W.per_type(k, t); };
  for (int i = 1; i <= nres; ++i) {
    const int* phi = &R.idihres(1, d.dtype, i);
    const int* psi = &R.idihres(1, d.dtype2, i);
    // Both phi and psi must exist, and their eight atoms are tested for selection together.
    if (phi[0] < 1 || psi[0] < 1) continue;
    std::array<int, 8> atoms{};
    std::copy(phi, phi + 4, atoms.begin());
    std::copy(psi, psi + 4, atoms.begin() + 4);
    if (!atoms_selected(atoms.data(), 8, d.min_selected)) continue;
    const int type = A.irestypn(i, d.t);
    // At the ends the residue stands in for its missing neighbour: residue 1 is its own previous,
    // residue nres its own next.
    const int prev = A.irestypn(i > 1 ? i - 1 : 1, d.t);
    const int next = A.irestypn(i < nres ? i + 1 : nres, d.t);
    const int pos = A.invaln(i, d.t);
    // A type without weights or class parameters gets no restraint.
    bool known = type >= 1 && type <= MNCH_RESTYP && type <= C.mean.extent(3);
    if (known) {
      float sum = 0.0f;
      bool defined = false;
      for (int k = 1; k <= nb; ++k) {
        sum += per_type(k, type);
        defined = defined || is_defined_real(C.mean(1, k, type));
      }
      known = sum > 0.0f && defined;
    }
    if (!known) {
      ++n.no_library;
      continue;
    }
    // Reset each residue because `ref` is reused.
    std::fill(ref.begin(), ref.end(), 0.0f);
    for (int k = 1; k <= nb; ++k) ref[sz(k - 1)] = per_type(k, type);
    gather_rows(d, i, pos, ref, types, breaks, rows);
    // Class weights by the context level; a neighbour type outside the
    // tables takes the weights of the residue's type alone.
    const bool prev_ok = prev >= 1 && prev <= MNCH_RESTYP, next_ok = next >= 1 && next <= MNCH_RESTYP;
    double total = 0.0;
    // Context 1 uses the per-type weights, 2 the pair with the previous type, 3 the pair with the
    // next, and 4 combines both. Per-type 0.2, pair 0.3 and pair2 0.4 give 0.3*0.4/0.2 = 0.6
    // before normalisation.
    for (int k = 1; k <= nb; ++k) {
      float v = per_type(k, type);
      if (d.context == 2 && prev_ok) v = W.per_pair(k, type, prev);
      if (d.context == 3 && next_ok) v = W.per_pair2(k, type, next);
      if (d.context == 4 && prev_ok && next_ok)
        v = per_type(k, type) > 0.0f ? W.per_pair(k, type, prev) * W.per_pair2(k, type, next) / per_type(k, type)
                                     : 0.0f;
      w[sz(k - 1)] = v;
      total += v;
    }
    // Only context 4 is normalised to sum 1; a zero total falls back to the per-type weights.
    if (d.context == 4) {
      if (total > 0.0) {
        for (float& v : w) v = static_cast<float>(v / total);
      } else {
        for (int k = 1; k <= nb; ++k) w[sz(k - 1)] = per_type(k, type);
      }
    }
    BinParameters bins;
    bins.nbins = nb;
    bins.defaults = w;
    // Means and sds hold two values per class (phi and psi), 2*nb in all; the correlations hold
    // one per class.
    bins.means = std::span<const float>(&C.mean(1, 1, type), sz(2 * nb));
    bins.sds = std::span<const float>(&C.sd(1, 1, type), sz(2 * nb));
    bins.corr = std::span<const float>(&C.corr(1, type), sz(nb));
    TemplateData td;
    td.rows = rows.rows;
    td.probs = rows.probs;
    td.ld = rows.ld;
    const int dependent = d.from_table ? prepared_table.ndep_bins : nb;
    if (!addcc3(rs, d.dtype, d.dtype2, d.group, d.local, bins, dependent, R.idihres, i, td)) continue;
    if (!compress_last_restraint(rs, d.cutoff)) continue;
    check_last("r_phi_psi_binormal");
    ++n.added;
  }
  return n;
}

void omgdel() {
  RestraintSet& rs = restraint_set;
  const ModelResidues& R = model_residues;
  // The selection count before deletion gives the number of restraints removed for message 425.
  const int before = rs.nselcsr;
  const RestraintModelView view = current_restraint_model();
  std::array<std::string, 4> specs;
  // Peptide planes join neighbouring amino acids of one chain: none lies
  // across a chain break, nor next to a water, an ion or a ligand.
  const std::vector<char> breaks = segment_breaks(model_segments, R.nres);
  for (int i = 1; i < R.nres; ++i) {
    if (breaks[sz(i)] != 0 || !is_amino_acid_type(R.irestyp(i)) || !is_amino_acid_type(R.irestyp(i + 1))) continue;
    // A residue with an empty chain label takes a blank chain.
    const char chain = R.chain(i).empty() ? ' ' : R.chain(i)[0];
    specs[0] = atom_id_label("O", R.resnum(i), chain);
    specs[1] = atom_id_label("C", R.resnum(i), chain);
    specs[2] = atom_id_label("N", R.resnum(i + 1), chain);
    specs[3] = atom_id_label("CA", R.resnum(i + 1), chain);
    delete_restraint(rs, specs, 0, false, view);
  }
  // Squeezes the selection index list after the deletions, lowering `nselcsr`.
  compact_list(rs.indcsr, rs.nselcsr);
  wrtmsg(425, "omgdel", Msg().I(1, before - rs.nselcsr));
}

void omgchk(int first, int last) {
  const RestraintSet& rs = restraint_set;
  const ModelResidues& R = model_residues;
  const ModelAtoms& M = model_atoms;
  // Nothing is examined when first > last.
  for (int k = std::max(first, 1); k <= last; ++k) {
    const int form = rs.itcsr(REC_FORM, k), modality = rs.itcsr(REC_MODALITY, k);
    if (rs.itcsr(REC_FEATURE, k) != FEAT_DIHEDRAL) continue;
    const std::span<const float> p = restraint_params(rs, k);
    bool cis = false;
    // Two components: cis when the heavier one (p[0] against p[1]) has mean 0 (p[2] or p[3]).
    // Equal weights never count as cis.
    if (form == FORM_MULTI_GAUSSIAN && modality == 2 && p.size() >= 6) {
      cis = (p[0] > p[1] && is_zero_real(p[2])) || (p[0] < p[1] && is_zero_real(p[3]));
    } else if (form == FORM_GAUSSIAN && modality == 1 && p.size() >= 2) {
      // One component: cis when its mean p[0] is 0.
      cis = is_zero_real(p[0]);
    }
    if (!cis) continue;
    const std::span<const int> atoms = restraint_atoms(rs, k);
    if (atoms.empty() || atoms[0] < 1 || atoms[0] > M.natm) continue;
    const int r = M.iresatm(atoms[0]);
    // The second residue is clamped to nres for its labels, while the message numbers still use
    // r+1.
    const int r2 = std::min(r + 1, R.nres);
    wrtmsg(424, "omgchk", Msg().I(1, r).I(2, r + 1).Ia(1, atoms).S(1, trim(R.resnum(r))).S(2, trim(R.resnum(r2)))
                              .S(3, trim(R.resnam(r))).S(4, trim(R.resnam(r2))));
  }
}

int table_restraints(const MakeRestraintsArgs& a, int index, int base_selection) {
  use_structure_data(0);
  DihedralDerivation d;
  d.local = equals_word(a.weighting, "LOCAL");
  d.cutoff = a.cutoff;
  d.spline = a.spline;
  d.spline_grid.dx = a.spline_step;
  d.spline_grid.width = a.spline_width;
  d.spline_grid.min_points = a.spline_min_points;
  d.min_selected = a.min_selected;
  d.t = a.t;
  d.context = a.binormal_context;
  // The table is prepared only when templates take part.
  d.from_table = !a.library_only && a.t >= 2;
  if (d.from_table) {
    AlignmentData& A = alignment_data;
    std::vector<float> radii(sz(std::max(radii_library.ntypes, 1)), 0.0f);
    // The radii column is clamped into 1..nmodels, so atom_model 0 reads column 1.
    const int col = std::clamp(a.atom_model, 1, std::max(radii_library.nmodels, 1));
    for (int ty = 1; ty <= radii_library.ntypes && radii_library.radii.allocated; ++ty)
      radii[sz(ty - 1)] = radii_library.radii(ty, col);
    GetdataSettings s;
    s.unit = STRUCTURE_UNIT;
    s.codes = a.codes;
    s.atom_files = a.atom_files;
    s.dirs = a.dirs;
    s.water = a.water;
    s.hetero = a.hetero;
    s.hydrogen = a.hydrogen;
    s.type_radii = radii;
    s.acc_column = a.acc_column;
    s.cutoff = template_restraint_settings.value1;
    s.dihedral_atoms = library_dihedral_atoms();
    const std::string atom1 = a.table_atoms.size() >= 1 ? a.table_atoms[0] : std::string();
    // With one table atom given, both atoms are the same.
    const std::string atom2 = a.table_atoms.size() >= 2 ? a.table_atoms[1] : atom1;
    int naln = A.naln;
    // When `kdtrsr` fails, no restraints are made and the selection count comes back unchanged.
    if (kdtrsr(STRUCTURE_UNIT, index, a.t, atom1, atom2, a.residue_group, s, naln) != 0) return base_selection;
    // The identities of the rows, whatever the table's features.
    std::vector<int> counts(sz(a.t));
    for (int e = 1; e <= a.t; ++e) counts[sz(e - 1)] = A.nresn(e);
    size_entry_pair_tables(a.t);
    identity_fraction_matrix(A.caln, A.naln, a.t, counts, aligned_structures.fractglsim);
    // The neighbours of the template residues for the local similarity.
    if (d.local && !feature_table_definitions().item_flags[4]) getdata_neighbours(a.t - 1, template_restraint_settings.value1, 0);
  }
  DihedralCounts n;
  if (index <= 8) {
    d.dtype = index + 1;
    // Index 3 gives dtype 4 and group 13; index 8 gives dtype 9 and group 24.
    d.group = index == 8 ? 24 : index + 10;
    if (index == 3) {
      omgdel();
      // New restraints follow the selection as lowered by `omgdel`.
      base_selection = restraint_set.nselcsr;
    }
    // The first new restraint is recorded so that `omgchk` examines only restraints added here.
    const int first = restraint_set.ncsr + 1;
    n = r_dihedral(d);
    if (index == 3) omgchk(first, restraint_set.ncsr);
  } else {
    d.dtype = 2;
    d.dtype2 = 3;
    d.group = 25;
    n = r_phi_psi_binormal(d);
  }
  // Message 418 reports the residues whose type had no library entry.
  if (n.no_library > 0) wrtmsg(418, "make_restraints", Msg().I(1, n.no_library));
  return base_selection;
}

}  // namespace trv
