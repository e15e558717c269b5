#include "energy/objective.h"

#include <algorithm>
#include <cmath>

#include "data/atom_types.h"
#include "data/checks.h"
#include "data/residue_types.h"
#include "data/model_groups.h"
#include "data/restraint_groups.h"
#include "data/scalars.h"
#include "data/specs.h"
#include "data/contact.h"
#include "energy/exclusions.h"
#include "energy/pseudo_atom_ops.h"
#include "energy/pseudo_atoms.h"
#include "libfiles/pdb_writer.h"
#include "libfiles/radii.h"
#include "data/capacities.h"
#include "restraints/nonbonded_routines.h"
#include "restraints/restraint_set.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "data/model_segments.h"

namespace trv {

namespace {

constexpr int N_GROUPS = N_RESTRAINT_GROUPS;
constexpr int MSG_NO_DENSITY = 207;

inline bool group_in_table(int g) { return g >= 1 && g <= N_GROUPS; }

}  // namespace

// The model as the features read it.
AtomView model_view() {
  AtomView m;
  ModelAtoms& A = model_atoms;
  m.x = A.x.begin_ptr();
  m.y = A.y.begin_ptr();
  m.z = A.z.begin_ptr();
  m.atmacc = A.atmacc.begin_ptr();
  m.natngh = A.natngh.begin_ptr();
  m.nall = std::max(A.natm, pseudo_atom_list.natm_with_pseudo);
  return m;
}

namespace {

// The excluded-pair test of the pair list: the hash built by preppdf.
bool hash_not_excluded(const void* ctx, int i, int j) {
  const EnergySetup& es = *static_cast<const EnergySetup*>(ctx);
  return model_pair_not_excluded(i, j, es.exclusion_k);
}

// The pair search of the model with the setup's settings.
PairSearch model_search(const EnergySetup& es) {
  PairSearch s;
  s.x = model_atoms.x.begin_ptr();
  s.y = model_atoms.y.begin_ptr();
  s.z = model_atoms.z.begin_ptr();
  s.natm = model_atoms.natm;
  s.iresatm = model_atoms.iresatm.begin_ptr();
  s.iatmr1 = model_residues.iatmr1.begin_ptr();
  s.nres = model_residues.nres;
  s.lo = es.span_lo;
  s.hi = es.span_hi;
  s.cutoff = es.cutoff;
  s.covalent_cys = es.covalent_cys;
  s.links = disulfide_list.nssb > 0 ? &disulfide_list.pair[1][0] : nullptr;
  s.nlinks = disulfide_list.nssb;
  s.indats = atom_selection_sets.indats.allocated ? atom_selection_sets.indats.column(1) : nullptr;
  s.nselatm = atom_selection_sets.nselatm[1];
  s.picatm = atom_selection_sets.picatm.allocated ? atom_selection_sets.picatm.column(1) : nullptr;
  if (es.exclusions) {
    s.not_excluded = hash_not_excluded;
    s.exclusion_ctx = &es;
  }
  return s;
}

// True when restraint k's parameters define a density (or the form needs none).
bool parameters_usable(int form, int n, const float* p) {
  switch (form) {
    case FORM_LOWER_BOUND:
    case FORM_UPPER_BOUND:
    case FORM_GAUSSIAN: return p[1] > 0.0f;
    case FORM_MULTI_GAUSSIAN:
      for (int i = 1; i <= n; ++i)
        if (!(p[mg_sd(n, i) - 1] > 0.0f)) return false;
      return true;
    case FORM_BINORMAL:
      for (int k = 1; k <= n; ++k)
        if (!(p[bn_sd1(n, k) - 1] > 0.0f) || !(p[bn_sd2(n, k) - 1] > 0.0f) ||
            !(std::fabs(p[bn_rho(n, k) - 1]) < 1.0f))
          return false;
      return true;
    case FORM_SPLINE: return n >= 2 && p[P_SPL_DX - 1] > 0.0f;
    default: return true;
  }
}

void switching(float& on, float& off, float& c3, float& c6) {
  if (off - on < 1e-6f) {
    off = on + 0.5f;
    wrtmsg(205, "preppdf", Msg().R(1, off));
  }
  const float w = std::max(off - on, 0.01f);
  c3 = 1.0f / (w * w * w);
  c6 = 6.0f * c3;
}

// The atom type whose radius an atom of `element` (upper case) takes: the
// type of the element's name for the one-letter elements (C, N, O, S) and
// the metals the radii library names so (MG, ZN, FE); the ion's type where
// the library names it otherwise (calcium CAL, sodium SOD, potassium POT,
// chlorine CLA, caesium CES); none for any other element, though a type may
// carry its symbol (CA and CD are carbons there, OS an oxygen, CS a sulfur's
// carbon).
std::string_view element_radius_type(std::string_view element) {
  static constexpr std::pair<std::string_view, std::string_view> IONS[] = {
      {"CA", "CAL"}, {"NA", "SOD"}, {"K", "POT"}, {"CL", "CLA"}, {"CS", "CES"},
      {"MG", "MG"},  {"ZN", "ZN"},  {"FE", "FE"}};
  for (const auto& [symbol, type] : IONS)
    if (element == symbol) return type;
  return element.size() == 1 ? element : std::string_view();
}

// The contacts of hetero groups with amino acids (empty vectors when the
// model has no hetero group).  A block residue's atoms have no atom type: each
// takes the radius of the atom type of its element (element_radius_type; the
// element it keeps from its template, model_groups.h), or the undefined
// type's when its element has none.  A distance
// restraint joining a hetero atom and an amino acid's atom is a template
// contact: the place restraints pair only the atoms of the template's own
// residue type, so its means are distances of the same two atoms there.
void hetero_contact_setup(const RadiiLibrary& R, int col, float factor, EnergySetup& es) {
  es.hetero_side.clear();
  es.hetero_radius.clear();
  es.template_contacts.clear();
  const ModelAtoms& M = model_atoms;
  const ModelResidues& MR = model_residues;
  const int natm = M.natm;
  bool any = false;
  for (int r = 1; r <= MR.nres && !any; ++r) any = !is_amino_acid_type(MR.irestyp(r));
  if (!any || natm < 1) return;
  es.hetero_side.assign(static_cast<size_t>(natm), 0);
  es.hetero_radius.assign(static_cast<size_t>(natm), 0.0f);
  auto type_radius = [&](int t) {
    return t >= 1 && t <= es.ntypes ? es.radius[static_cast<size_t>(t - 1)] : 0.0f;
  };
  for (int a = 1; a <= natm; ++a) {
    const int r = M.iresatm(a);
    if (r < 1 || r > MR.nres) continue;
    const size_t at = static_cast<size_t>(a - 1);
    if (is_amino_acid_type(MR.irestyp(r))) {
      es.hetero_side[at] = 1;
      continue;
    }
    es.hetero_side[at] = 2;
    int t = M.iattyp(a);
    if (t == undefined_atom_type) {
      const std::string element = kept_atom_element(M.element(a), M.atmnam(a), MR.resnam(r));
      const std::string_view type = element_radius_type(element);
      const int e = type.empty() ? 0 : atom_type_index(type);
      if (e > 0 && R.radii.allocated && e <= R.radii.ubound(1) && col <= R.radii.ubound(2)) {
        es.hetero_radius[at] = R.radii(e, col) * factor;
        continue;
      }
    }
    es.hetero_radius[at] = type_radius(t);
  }
  const RestraintSet& rs = restraint_set;
  for (int k = 1; k <= rs.ncsr; ++k) {
    if (rs.itcsr(REC_FEATURE, k) != FEAT_DISTANCE || rs.itcsr(REC_NATOMS, k) != 2) continue;
    const int form = rs.itcsr(REC_FORM, k), n = rs.itcsr(REC_MODALITY, k);
    if (form != FORM_GAUSSIAN && form != FORM_MULTI_GAUSSIAN) continue;
    const int a = rs.indatm(rs.iatm(k)), b = rs.indatm(rs.iatm(k) + 1);
    if (a < 1 || b < 1 || a > natm || b > natm) continue;
    if (es.hetero_side[static_cast<size_t>(a - 1)] + es.hetero_side[static_cast<size_t>(b - 1)] != 3) continue;
    const int mean0 = rs.ipcsr(k) + (form == FORM_MULTI_GAUSSIAN ? n : 0);
    const int nmeans = form == FORM_MULTI_GAUSSIAN ? n : 1;
    float best = 8.5e37f;
    for (int c = 0; c < nmeans; ++c)
      if (mean0 + c <= rs.pcsr.ubound()) best = std::min(best, rs.pcsr(mean0 + c));
    es.template_contacts.emplace_back(contact_key(std::min(a, b), std::max(a, b), natm), best);
  }
  std::sort(es.template_contacts.begin(), es.template_contacts.end());
  // One entry a pair: its smallest distance.
  std::vector<std::pair<int64_t, float>> merged;
  for (const auto& c : es.template_contacts) {
    if (!merged.empty() && merged.back().first == c.first)
      merged.back().second = std::min(merged.back().second, c.second);
    else
      merged.push_back(c);
  }
  es.template_contacts = std::move(merged);
}

}  // namespace

int64_t contact_key(int i, int j, int natm) { return static_cast<int64_t>(i) * (natm + 1) + j; }

float template_contact(int i, int j, const EnergySetup& es) {
  const int64_t key = contact_key(std::min(i, j), std::max(i, j), model_atoms.natm);
  const auto it = std::lower_bound(es.template_contacts.begin(), es.template_contacts.end(),
                                   std::pair<int64_t, float>(key, -8.5e37f));
  return it != es.template_contacts.end() && it->first == key ? it->second : -1.0f;
}

bool hetero_protein_pair(int i, int j, const EnergySetup& es) {
  if (es.hetero_side.empty()) return false;
  const size_t a = static_cast<size_t>(i - 1), b = static_cast<size_t>(j - 1);
  return a < es.hetero_side.size() && b < es.hetero_side.size() && es.hetero_side[a] + es.hetero_side[b] == 3;
}

bool hetero_contact_bound(int i, int j, const EnergySetup& es, HeteroContact& c) {
  c = HeteroContact{};
  const bool i_hetero = es.hetero_side[static_cast<size_t>(i - 1)] == 2;
  const int h = i_hetero ? i : j, p = i_hetero ? j : i;
  const int tp = model_atoms.iattyp(p);
  if (tp < 1 || tp > es.ntypes) return false;
  const float rh = es.hetero_radius[static_cast<size_t>(h - 1)], rp = es.radius[static_cast<size_t>(tp - 1)];
  if (rh < 1e-4f || rp < 1e-4f) return false;
  // Metal radii are small (iron 0.65 A): a contact closer than the floor is
  // a metal's coordination, which only a template holds.
  c.bound = std::max(rh + rp, HETERO_CONTACT_FLOOR);
  c.stdv = es.sphere_stdv;
  // A template contact keeps its template distance, less a margin, and a
  // stiffer bound: its place restraints alone would give way to the push off
  // a mutated neighbour.
  const float t = template_contact(i, j, es);
  if (t >= 0.0f && t < std::max(c.bound, HELD_CONTACT_RANGE)) {
    c.held = t;
    c.bound = t - HELD_CONTACT_MARGIN;
    c.stdv = es.sphere_stdv * HELD_CONTACT_STDV_FACTOR;
  }
  return true;
}

double hetero_contact_pair(int dflag, int i, int j, float scale, const EnergySetup& es, const AtomView& m,
                           float* dvx, float* dvy, float* dvz) {
  HeteroContact c;
  if (!hetero_contact_bound(i, j, es, c)) return 0.0;
  const int atoms[2] = {i, j};
  const float prm[2] = {c.bound, c.stdv};
  const RestraintView r{.form = FORM_LOWER_BOUND, .n = 1, .ftype = FEAT_DISTANCE, .atoms = atoms, .natoms = 2, .p = prm};
  return featpdf2(dflag, scale, r, es.sw, m, dvx, dvy, dvz);
}

float group_scale(int group, int step) {
  if (!group_in_table(group)) return 1.0f;
  if (step < 1 || step > MAXSCH) return 0.0f;
  return optimization_schedule.factor[static_cast<size_t>(step)][static_cast<size_t>(group)];
}

void preppdf(EnergySettings& st, std::span<const float> lj_eps, std::span<const float> lj_radius,
             EnergySetup& es) {
  const int natm = model_atoms.natm;
  clamp_index_in_range(st.schedule_step, st.n_schedule, "preppdf");
  check_two_counts(atom_selection_sets.nselatm_psd, natm, "preppdf");
  check_two_counts_alt(restraint_set.ncsr, restraint_set.nselcsr, "preppdf");
  check_exclusive_flags(st.dynamic_sphere, st.dynamic_lennard, st.dynamic_trevanix, "preppdf");
  es.method = is_undefined_int(st.optimization_method) ? st.step_method : st.optimization_method;
  es.step = std::max(st.schedule_step, 1);
  // The pairs excluded from the non-bonded terms.
  es.exclusion_k = cap::MAXATM;
  es.exclusions = exclusion_hash.nentries.allocated;
  if (es.exclusions)
    build_model_exclusions(st.exclude, es.exclusion_k);
  es.coulomb_factor = safe_ratio(4170.0444f, 12.566371f * st.dielectric);
  auto first_step_on = [&](bool on, int group) { return on && group_scale(group, 1) > 0.0f; };
  es.dynamic_pairs = st.dynamic_pairs || first_step_on(st.dynamic_sphere, GRP_SOFT_SPHERE) ||
                     first_step_on(st.dynamic_lennard, GRP_LENNARD_JONES) ||
                     first_step_on(st.dynamic_coulomb, GRP_COULOMB) || first_step_on(st.dynamic_trevanix, GRP_STAT_PAIR);
  auto step_on = [&](bool on, int group) { return on && group_scale(group, es.step) > 0.0f; };
  es.sphere = step_on(st.dynamic_sphere, GRP_SOFT_SPHERE);
  es.lennard = step_on(st.dynamic_lennard, GRP_LENNARD_JONES);
  es.coulomb = step_on(st.dynamic_coulomb, GRP_COULOMB);
  es.stat_pair = step_on(st.dynamic_trevanix, GRP_STAT_PAIR);
  es.one_atom = step_on(st.one_atom, GRP_ONE_ATOM);
  // Scaled radii of the atom types.
  const RadiiLibrary& R = radii_library;
  es.ntypes = R.ntypes;
  es.radius.assign(static_cast<size_t>(std::max(es.ntypes, 1)), 0.0f);
  es.sphere_contact = 0.0f;
  if (es.ntypes > 0 && R.radii.allocated) {
    const int col = std::clamp(st.atom_model, 1, std::max(R.radii.ubound(2), 1));
    scale_radii(std::span<const float>(R.radii.column(col), static_cast<size_t>(es.ntypes)), es.ntypes,
                st.radii_factor, es.radius, es.sphere_contact);
  }
  {
    const int col = std::clamp(st.atom_model, 1, std::max(R.radii.ubound(2), 1));
    // Radii of the same table: the contact distance above covers them.
    hetero_contact_setup(R, col, st.radii_factor, es);
  }
  // Radius check of the selected atoms.
  const int nsel = atom_selection_sets.nselatm[1];
  if (st.dynamic_sphere && group_scale(GRP_SOFT_SPHERE, 1) > 0.0f && nsel > 0) {
    for (int k = 1; k <= nsel; ++k) {
      const int t = model_atoms.iattyp(atom_selection_sets.indats(k, 1));
      if (t < 1 || t > es.ntypes) {
        wrtmsg(203, "preppdf", Msg().I(1, t));
        continue;
      }
      if (t != undefined_atom_type && es.radius[static_cast<size_t>(t - 1)] < 1e-4f)
        wrtmsg(204, "preppdf", Msg().I(1, t).R(1, es.radius[static_cast<size_t>(t - 1)]));
    }
  }
  SwitchingSettings& sw = es.sw;
  switching(st.lj_switch[0], st.lj_switch[1], sw.ljc3, sw.ljc6);
  sw.ljon = st.lj_switch[0];
  sw.ljoff = st.lj_switch[1];
  // Lennard-Jones coefficients of every pair of atom types (form 5 with the
  // per-type well depths and radii).
  const int nt = static_cast<int>(std::min(lj_eps.size(), lj_radius.size()));
  es.lj_a.assign(static_cast<size_t>(nt) * nt, 0.0f);
  es.lj_b.assign(static_cast<size_t>(nt) * nt, 0.0f);
  if (nt > 0) lnrdcrm(1.0f, lj_eps, lj_radius, es.lj_a, es.lj_b, nt);
  switching(st.coulomb_switch[0], st.coulomb_switch[1], sw.cc3, sw.cc6);
  sw.con = st.coulomb_switch[0];
  sw.coff = st.coulomb_switch[1];
  sw.cf = es.coulomb_factor;
  es.sphere_stdv = st.sphere_stdv;
  es.cutoff = contact_cutoff(st.contact_shell, es.sphere_contact, st.lj_switch[1], st.coulomb_switch[1],
                             st.stat_range, st.dynamic_sphere, st.dynamic_lennard, st.dynamic_coulomb,
                             st.dynamic_trevanix);
  for (int k = 1; k <= 4; ++k) pair_counters[k] = 0;
  es.pair_method = pair_method_choice(natm, nsel, model_residues.nres, st.span_hi, st.nlogn_use,
                                      st.nonbonded_sel_atoms, es.cutoff);
  es.update_dynamic = st.update_dynamic;
  es.span_lo = st.span_lo;
  es.span_hi = st.span_hi;
  es.covalent_cys = st.covalent_cys;
  dynamic_pair_list.npairs = 0;
  es.final_shift = es.mean_shift = 0.0f;
  shift_since_update = es.dynamic_pairs ? SHIFT_PRESET : 0.0f;
  // Selected restraints whose parameters make no density take no part in
  // the energy: each is named once.
  const RestraintSet& rs = restraint_set;
  for (int j = 1; j <= rs.nselcsr; ++j) {
    const int k = rs.indcsr(j);
    if (k < 1 || k > rs.ncsr) continue;
    const int form = rs.itcsr(REC_FORM, k), n = rs.itcsr(REC_MODALITY, k);
    const int need = form_parameter_count(form, n);
    if (need > 0 && rs.itcsr(REC_NPARAMS, k) < need) continue;
    if (!parameters_usable(form, n, &rs.pcsr(rs.ipcsr(k))))
      wrtmsg(MSG_NO_DENSITY, "preppdf", Msg().I(1, k).I(2, form));
  }
}

double soft_sphere_pair(int dflag, int i, int j, const EnergySetup& es, const AtomView& m, float* dvx, float* dvy,
                        float* dvz) {
  const int ti = model_atoms.iattyp(i), tj = model_atoms.iattyp(j);
  if (ti < 1 || ti > es.ntypes || tj < 1 || tj > es.ntypes) return 0.0;
  const float ri = es.radius[static_cast<size_t>(ti - 1)], rj = es.radius[static_cast<size_t>(tj - 1)];
  if (ri < 1e-4f || rj < 1e-4f) return 0.0;
  const int atoms[2] = {i, j};
  const float p[2] = {ri + rj, es.sphere_stdv};
  const RestraintView r{.form = FORM_LOWER_BOUND, .n = 1, .ftype = FEAT_DISTANCE, .atoms = atoms, .natoms = 2, .p = p};
  return featpdf2(dflag, group_scale(GRP_SOFT_SPHERE, es.step), r, es.sw, m, dvx, dvy, dvz);
}

double coulomb_pair(int dflag, int i, int j, const EnergySetup& es, const AtomView& m, float* dvx, float* dvy,
                    float* dvz) {
  const int atoms[2] = {i, j};
  const float p[2] = {model_atoms.charge(i), model_atoms.charge(j)};
  const RestraintView r{.form = FORM_COULOMB, .n = 1, .ftype = FEAT_DISTANCE, .atoms = atoms, .natoms = 2, .p = p};
  return featpdf2(dflag, group_scale(GRP_COULOMB, es.step), r, es.sw, m, dvx, dvy, dvz);
}

double lennard_jones_pair(int dflag, int i, int j, const EnergySetup& es, const AtomView& m, float* dvx, float* dvy,
                          float* dvz) {
  const int nt = static_cast<int>(std::lround(std::sqrt(static_cast<double>(es.lj_a.size()))));
  const int ti = model_atoms.iattyp(i), tj = model_atoms.iattyp(j);
  if (ti < 1 || ti > nt || tj < 1 || tj > nt) return 0.0;
  const size_t e = static_cast<size_t>(ti - 1) + static_cast<size_t>(nt) * static_cast<size_t>(tj - 1);
  const int atoms[2] = {i, j};
  const float p[2] = {es.lj_a[e], es.lj_b[e]};
  const RestraintView r{.form = FORM_LENNARD_JONES, .n = 1, .ftype = FEAT_DISTANCE, .atoms = atoms, .natoms = 2, .p = p};
  return featpdf2(dflag, group_scale(GRP_LENNARD_JONES, es.step), r, es.sw, m, dvx, dvy, dvz);
}

namespace {

// Atom-type restraint k on the given atoms.
double atom_type_restraint(int dflag, int k, const int* atoms, int natoms, float scale, const EnergySetup& es,
                           const AtomView& m, float* dvx, float* dvy, float* dvz) {
  const AtomTypeRestraintSet& T = atom_type_restraint_set;
  if (!T.itacsr.allocated || k > T.itacsr.ubound(2)) return 0.0;
  const RestraintView r{.form = T.itacsr(REC_FORM, k),
                        .n = T.itacsr(REC_MODALITY, k),
                        .ftype = T.itacsr(REC_FEATURE, k),
                        .atoms = atoms,
                        .natoms = natoms,
                        .p = &T.pacsr(T.ipacsr(k))};
  return featpdf2(dflag, scale, r, es.sw, m, dvx, dvy, dvz);
}

}  // namespace

double statistical_pair(int dflag, int i, int j, const EnergySetup& es, const AtomView& m, float* dvx, float* dvy,
                        float* dvz) {
  const int ci = model_atoms.iatta(i), cj = model_atoms.iatta(j);
  const Array2<int>& t2 = atom_class_library.iarsr2;
  if (ci < 1 || cj < 1 || !t2.allocated || ci > t2.ubound(1) || cj > t2.ubound(2)) return 0.0;
  const int k = t2(ci, cj);
  if (k < 1) return 0.0;
  const int atoms[2] = {i, j};
  return atom_type_restraint(dflag, k, atoms, 2, group_scale(GRP_STAT_PAIR, es.step), es, m, dvx, dvy, dvz);
}

double pair_energy(int dflag, int i, int j, int gflag, double* gs, const EnergySetup& es, const AtomView& m,
                   float* dvx, float* dvy, float* dvz) {
  double e = 0.0;
  // A hetero atom and an amino acid's atom: the hetero contact in place of
  // the soft sphere, and beside the statistical term when the soft sphere is
  // off (a block atom has no atom class, an ion none of its own).
  const bool hetero = hetero_protein_pair(i, j, es);
  if (es.sphere) {
    const double t = hetero ? hetero_contact_pair(dflag, i, j, group_scale(GRP_SOFT_SPHERE, es.step), es, m, dvx, dvy, dvz)
                            : soft_sphere_pair(dflag, i, j, es, m, dvx, dvy, dvz);
    if (gflag) gs[GRP_SOFT_SPHERE - 1] += t;
    e += t;
  }
  if (es.coulomb) {
    const double t = coulomb_pair(dflag, i, j, es, m, dvx, dvy, dvz);
    if (gflag) gs[GRP_COULOMB - 1] += t;
    e += t;
  }
  if (es.lennard) {
    const double t = lennard_jones_pair(dflag, i, j, es, m, dvx, dvy, dvz);
    if (gflag) gs[GRP_LENNARD_JONES - 1] += t;
    e += t;
  }
  if (es.stat_pair) {
    double t = statistical_pair(dflag, i, j, es, m, dvx, dvy, dvz);
    if (hetero && !es.sphere)
      t += hetero_contact_pair(dflag, i, j, group_scale(GRP_STAT_PAIR, es.step), es, m, dvx, dvy, dvz);
    if (gflag) gs[GRP_STAT_PAIR - 1] += t;
    e += t;
  }
  return e;
}

double one_atom_energy(int dflag, int a, int gflag, double* gs, const EnergySetup& es, const AtomView& m,
                       float* dvx, float* dvy, float* dvz) {
  if (!es.one_atom) return 0.0;
  const int c = model_atoms.iatta(a);
  const Array<int>& t1 = atom_class_library.iarsr;
  if (c < 1 || !t1.allocated || c > t1.ubound()) return 0.0;
  const int k = t1(c);
  if (k < 1) return 0.0;
  const double e = atom_type_restraint(dflag, k, &a, 1, group_scale(GRP_ONE_ATOM, es.step), es, m, dvx, dvy, dvz);
  if (gflag) gs[GRP_ONE_ATOM - 1] += e;
  return e;
}

double symmetry_energy(int dflag, int nseg, const int* starts, int npairs, const int* s1, const int* s2,
                       const float* w, const AtomView& m, float* dvx, float* dvy, float* dvz) {
  double e = 0.0;
  for (int s = 1; s <= nseg; ++s) {
    const int first = starts[s - 1];
    const int last = s < nseg ? starts[s] - 1 : npairs;
    for (int j = first; j <= last; ++j)
      for (int k = j + 1; k <= last; ++k) {
        const int a = s1[j - 1], b = s1[k - 1], a2 = s2[j - 1], b2 = s2[k - 1];
        const float ux = m.x[a - 1] - m.x[b - 1], uy = m.y[a - 1] - m.y[b - 1], uz = m.z[a - 1] - m.z[b - 1];
        const float vx = m.x[a2 - 1] - m.x[b2 - 1], vy = m.y[a2 - 1] - m.y[b2 - 1], vz = m.z[a2 - 1] - m.z[b2 - 1];
        const float d1 = std::sqrt(ux * ux + uy * uy + uz * uz);
        const float d2 = std::sqrt(vx * vx + vy * vy + vz * vz);
        const float t = (d1 - d2) * w[j - 1] * w[k - 1];
        e += static_cast<double>(d1 - d2) * t;
        if (dflag) {
          const float g1 = safe_ratio(2.0f * t, d1), g2 = safe_ratio(2.0f * t, d2);
          dvx[a - 1] += g1 * ux, dvy[a - 1] += g1 * uy, dvz[a - 1] += g1 * uz;
          dvx[b - 1] -= g1 * ux, dvy[b - 1] -= g1 * uy, dvz[b - 1] -= g1 * uz;
          dvx[a2 - 1] -= g2 * vx, dvy[a2 - 1] -= g2 * vy, dvz[a2 - 1] -= g2 * vz;
          dvx[b2 - 1] += g2 * vx, dvy[b2 - 1] += g2 * vy, dvz[b2 - 1] += g2 * vz;
        }
      }
  }
  return e;
}

namespace {

// Feature types whose value follows from the coordinates of the
// restraint's own atoms alone.
bool own_atoms_feature(int ftype) {
  switch (ftype) {
    case FEAT_DISTANCE:
    case FEAT_ANGLE:
    case FEAT_DIHEDRAL:
    case FEAT_DIHEDRAL_PAIR:
    case FEAT_MIN_DISTANCE:
    case FEAT_X:
    case FEAT_Y:
    case FEAT_Z:
    case FEAT_DIHEDRAL_DIFFERENCE: return true;
    default: return false;
  }
}

double objfunc_over(int dflag, int gflag, double* gs, double& esym, const EnergySetup& es,
                    const RestraintSubset* subset) {
  // 1. The pair list, when due.
  if (es.dynamic_pairs) {
    const PairSearch s = model_search(es);
    pair_list_update(pair_counters, es.dynamic_pairs, shift_since_update, es.update_dynamic, es.pair_method, s,
                     dynamic_pair_list, model_atoms.natngh.begin_ptr());
  } else {
    ++pair_counters[3];
  }
  // 2. A raised error status stops the evaluation here.
  if (recover(0)) return OBJFUNC_ERROR;
  if (gflag)
    for (int g = 0; g < N_GROUPS; ++g) gs[g] = 0.0;
  const AtomView m = model_view();
  float* dvx = model_atoms.dvx.begin_ptr();
  float* dvy = model_atoms.dvy.begin_ptr();
  float* dvz = model_atoms.dvz.begin_ptr();
  // 5. Every atom's gradient starts from zero (the report of the gradient
  // never shows stale sums).
  if (dflag) {
    std::fill(dvx, dvx + m.nall, 0.0f);
    std::fill(dvy, dvy + m.nall, 0.0f);
    std::fill(dvz, dvz + m.nall, 0.0f);
  }
  // 4. The pseudo atoms of the moving list follow their defining atoms.
  const AtomSelectionSets& A = atom_selection_sets;
  const bool moving_pseudo = pseudo_atom_list.npsd > 0 && A.indats.allocated && A.nselatm_psd > A.nselatm[1];
  if (moving_pseudo)
    pseudo(model_atoms.x.begin_ptr(), model_atoms.y.begin_ptr(), model_atoms.z.begin_ptr(), model_atoms.natm,
           std::span<const int>(A.indats.column(1), static_cast<size_t>(A.nselatm_psd)), A.nselatm[1], A.nselatm_psd,
           pseudo_atom_list);
  double total = subset ? subset->rest : 0.0, ungrouped = 0.0;
  // 6. The selected static restraints (or those of the subset), in list
  // order.
  const RestraintSet& rs = restraint_set;
  const int nvisit = subset ? static_cast<int>(subset->entries.size()) : rs.nselcsr;
  for (int q = 1; q <= nvisit; ++q) {
    const int j = subset ? subset->entries[static_cast<size_t>(q - 1)] : q;
    const int k = rs.indcsr(j);
    if (k < 1 || k > rs.ncsr) {
      wrtmsg(565, "objfunc", Msg().I(1, rs.ncsr).I(2, rs.nselcsr).I(3, j).I(4, k));
      continue;
    }
    int group = 0;
    const RestraintView v = stored_restraint_view(rs, k, group);
    const double e = featpdf2(dflag, group_scale(group, es.step), v, es.sw, m, dvx, dvy, dvz);
    if (gflag && group_in_table(group))
      gs[group - 1] += e;
    else if (gflag)
      ungrouped += e;
    else
      total += e;
  }
  // 7. The dynamic pair terms, in list order.
  if (es.sphere || es.coulomb || es.lennard || es.stat_pair) {
    const DynamicPairList& L = dynamic_pair_list;
    const int* p = L.iapairs.allocated ? L.iapairs.begin_ptr() : nullptr;
    for (int q = 0; q < L.npairs; ++q)
      total += pair_energy(dflag, p[2 * q], p[2 * q + 1], gflag, gs, es, m, dvx, dvy, dvz);
  }
  // 8. The one-atom terms of the real atoms of set 1.
  if (es.one_atom) {
    const int nsel = atom_selection_sets.nselatm[1];
    for (int q = 1; q <= nsel; ++q)
      total += one_atom_energy(dflag, atom_selection_sets.indats(q, 1), gflag, gs, es, m, dvx, dvy, dvz);
  }
  // 9. The symmetry term.
  esym = 0.0;
  const SymmetryDefinitions& S = symmetry_definitions;
  if (S.nsym > 0 && S.nsegsym > 0 && S.iatsym1.allocated)
    esym = symmetry_energy(dflag, std::min(S.nsegsym, 100), S.isegsym.data() + 1, S.nsym, S.iatsym1.begin_ptr(),
                           S.iatsym2.begin_ptr(), S.wghsym.begin_ptr(), m, dvx, dvy, dvz);
  // 10. The gradient of the pseudo atoms goes to their defining atoms.
  if (dflag && moving_pseudo) {
    const AtomSelectionSets& sel = atom_selection_sets;
    dpseudo(m.x, m.y, m.z, model_atoms.natm, dvx, dvy, dvz,
            std::span<const int>(sel.indats.column(1), static_cast<size_t>(sel.nselatm_psd)), sel.nselatm[1],
            sel.nselatm_psd, pseudo_atom_list);
  }
  // With the group sums the total is their sum (plus restraints of groups
  // outside the table, plus the symmetry term).
  if (gflag) {
    total = ungrouped;
    for (int g = 0; g < N_GROUPS; ++g) total += gs[g];
  }
  total += esym;
  return total;
}

}  // namespace

double objfunc(int dflag, int gflag, double* gs, double& esym, const EnergySetup& es) {
  return objfunc_over(dflag, gflag, gs, esym, es, nullptr);
}

double objfunc_subset(int dflag, double& esym, const EnergySetup& es, const RestraintSubset& subset) {
  return objfunc_over(dflag, 0, nullptr, esym, es, &subset);
}

RestraintSubset moving_restraints(std::span<const int> moving, const EnergySetup& es) {
  RestraintSubset sub;
  const RestraintSet& rs = restraint_set;
  const int natm = model_atoms.natm;
  std::vector<char> moves(static_cast<size_t>(std::max(natm, 0)) + 1, 0);
  for (const int a : moving)
    if (a >= 1 && a <= natm) moves[static_cast<size_t>(a)] = 1;
  const AtomView m = model_view();
  for (int j = 1; j <= rs.nselcsr; ++j) {
    const int k = rs.indcsr(j);
    bool keep = !rs.itcsr.allocated || k < 1 || k > rs.ncsr;
    RestraintView v{};
    int group = 0;
    if (!keep) {
      v = stored_restraint_view(rs, k, group);
      keep = v.form < 1 || v.form > 10 || !own_atoms_feature(v.ftype) || v.natoms < 1;
      for (int q = 0; q < v.natoms && !keep; ++q) {
        const int a = v.atoms[q];
        keep = a < 1 || a > natm || moves[static_cast<size_t>(a)] != 0;
      }
    }
    if (keep)
      sub.entries.push_back(j);
    else
      sub.rest += featpdf2(0, group_scale(group, es.step), v, es.sw, m, nullptr, nullptr, nullptr);
  }
  return sub;
}

}  // namespace trv
