/*
 * Runs one optimisation of the selected atoms and reports on it. `optimize` first lets `preppdf`
 * fill the shared `energy_setup`, then dispatches on the effective method: 1 runs conjugate
 * gradients (`conmin`), 3 runs molecular dynamics (`md`), and any other method only writes a
 * message. Both optimisers work in place on the coordinates and gradient of `model_atoms` through
 * a `CgProblem` whose `evaluate` calls `objfunc`. Afterwards `objfunc` runs once more for the
 * symmetry energy, and `model_report_data` plus the run's results fill a `ReportData` that
 * `report` prints. The objective value always ends in `model_remark_line`.
 */
#include "energy/optimize.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "data/model_groups.h"
#include "data/model_io_state.h"
#include "data/restraint_groups.h"
#include "energy/pseudo_atoms.h"
#include "libfiles/restraint_libs.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Width every report label is padded or cut to, so all values start in the same column.
constexpr int LABEL_LEN = 50;

// The label is fixed to 50 characters and followed by ": ", so a value starts in column 53.
std::string label(std::string_view s) { return fixed_len(s, LABEL_LEN) + ": "; }

// The initializer list is copied into a vector because the formatter takes a span; the format
// consumes the label first, then the integers in list order.
void line_i(int unit, std::string_view fmt, std::string_view lab, std::initializer_list<int> v) {
  std::vector<int> values(v);
  fmt_write(unit, fmt, {It(label(lab)), It(std::span<const int>(values))});
}

void line_f(int unit, std::string_view fmt, std::string_view lab, std::initializer_list<float> v) {
  std::vector<float> values(v);
  fmt_write(unit, fmt, {It(label(lab)), It(std::span<const float>(values))});
}

}  // namespace

// Fields held in optionals print only when set, so a report shows only the lines the method that
// ran filled in; the other lines always print.
void report(int unit, const ReportData& d) {
  line_i(unit, "(//a,2i8)", "ID1, ID2", {d.id1, d.id2});
  line_i(unit, "(a,i8)", "Number of all residues in MODEL", {d.nres});
  line_i(unit, "(a,2i8)", "Number of all, selected real atoms", {d.natm, d.nsel_real});
  line_i(unit, "(a,2i8)", "Number of all, selected pseudo atoms", {d.nall, d.nsel_all});
  line_i(unit, "(a,2i8)", "Number of all static, selected restraints", {d.ncsr, d.nselcsr});
  fmt_write(unit, "(a,l8)", {It(label("COVALENT_CYS")), It(d.covalent_cys)});
  line_i(unit, "(a,i8)", "NONBONDED_SEL_ATOMS", {d.nonbonded_sel_atoms});
  line_i(unit, "(a,i8)", "Number of non-bonded pairs (excluding 1-2,1-3,1-4)", {d.npairs});
  // Only pair methods 1..6 have a text; any other value writes message 569 instead of this line.
  if (d.pair_method >= 1 && d.pair_method <= 6)
    fmt_write(unit, "(a)", {It(label("Dynamic pairs routine") + pair_method_text(d.pair_method))});
  else
    wrtmsg(569, "report", Msg().I(1, d.pair_method));
  if (d.method) line_i(unit, "(a,i8)", "Optimization method (OPTIMIZATON_METHOD)", {*d.method});
  line_f(unit, "(a,f8.3)", "Atomic shift for contacts update (UPDATE_DYNAMIC)", {d.update_dynamic});
  line_f(unit, "(a,2f8.3)", "LENNARD_JONES_SWITCH", {d.lj_switch[0], d.lj_switch[1]});
  line_f(unit, "(a,2f8.3)", "COULOMB_JONES_SWITCH", {d.coulomb_switch[0], d.coulomb_switch[1]});
  if (d.min_atom_shift) line_f(unit, "(a,f8.3)", "Atomic shift for convergence (MIN_ATOM_SHIFT)", {*d.min_atom_shift});
  if (d.max_iterations) line_i(unit, "(a,i8)", "Maximal number of iterations (MAX_ITERATIONS)", {*d.max_iterations});
  line_i(unit, "(a,2i8)", "RESIDUE_SPAN_RANGE", {d.span[0], d.span[1]});
  line_i(unit, "(a,i8)", "NLOGN_USE", {d.nlogn_use});
  line_f(unit, "(a,f8.3)", "CONTACT_SHELL", {d.contact_shell});
  fmt_write(unit, "(a,5l8)",
            {It(label("DYNAMIC_PAIRS,_SPHERE,_COULOMB,_LENNARD,_TREVANIX")),
             It(std::span<const bool>(d.switches, 5))});
  line_i(unit, "(a,2i8)", "SCHEDULE_STEP, N_SCHEDULE", {d.step, d.nsteps});
  line_f(unit, "(a,f8.3)", "SPHERE_STDV", {d.sphere_stdv});
  line_f(unit, "(a,f8.3)", "RADII_FACTOR", {d.radii_factor});
  if (d.group_table) {
    fmt_write(unit, "(a)", {It(fixed_len("All restraint types and their scaling factors", LABEL_LEN) + ":")});
    // Only as many rows as both lists have, so a shorter names list cannot be read past.
    const size_t g = std::min(d.group_names.size(), d.group_factors.size());
    for (size_t i = 0; i < g; ++i) {
      const int k = static_cast<int>(i + 1);
      // The trimmed name is right-aligned in 44 columns by prefixing spaces; a longer name gets no
      // padding (the count is clamped at 0).
      fmt_write(unit, "((2X,I2,1X,A44,' : ',F8.4))",
                {It(k), It(std::string(std::max<int>(0, 44 - len_trim(d.group_names[i])), ' ') +
                           std::string(trim(d.group_names[i]))),
                 It(d.group_factors[i])});
    }
  }
  if (d.initial) fmt_write(unit, "(a,F16.4)", {It(label("Initial value of energy before optimization")), It(*d.initial)});
  fmt_write(unit, "(a,f16.4)", {It(label("Current energy")), It(d.energy)});
  fmt_write(unit, "(a,f16.4)", {It(label("Symmetry term within energy")), It(d.symmetry)});
  if (d.exit_status) line_i(unit, "(a,i8)", "Optimizer exit status", {*d.exit_status});
  // Four lines in the order c[0], c[1], c[3], c[2], so updates are printed before non-updates.
  if (d.counters) {
    const auto& c = *d.counters;
    fmt_write(unit, "(3(a,i8/),a,i8)",
              {It(label("Number of iterations")), It(c[0]), It(label("Number of calls to energy function")), It(c[1]),
               It(label("Number of updates of dynamic contacts")), It(c[3]),
               It(label("Number of non-updates of dynamic contacts")), It(c[2])});
  }
  if (d.final_shift) line_f(unit, "(a,f8.3)", "Final maximal atomic shift", {*d.final_shift});
  if (d.temperature) line_f(unit, "(a,f8.3)", "TEMPERATURE", {*d.temperature});
  if (d.equilibrate) line_i(unit, "(a,i8)", "EQUILIBRATE", {*d.equilibrate});
  if (d.equilibrate_flag) fmt_write(unit, "(a,l8)", {It(label("EQUILIBRATE")), It(*d.equilibrate_flag)});
  if (d.seed) line_i(unit, "(a,i8)", "Seed for the random number generator (RAND_SEED)", {*d.seed});
  if (d.time_step) line_f(unit, "(a,f8.3)", "Molecular dynamics time step (MD_TIME_STEP)", {*d.time_step});
  if (d.cap_shift) line_f(unit, "(a,f8.3)", "CAP_ATOM_SHIFT", {*d.cap_shift});
  if (d.highest)
    fmt_write(unit, "(a,f16.4,i8)", {It(label("Maximal energy, step")), It(d.highest->first), It(d.highest->second)});
  if (d.lowest)
    fmt_write(unit, "(a,f16.4,i8)", {It(label("Minimal energy, step")), It(d.lowest->first), It(d.lowest->second)});
  if (d.mean_sd)
    fmt_write(unit, "(a,2f16.4)",
              {It(label("Average energy, stand.dev.")), It(d.mean_sd->first), It(d.mean_sd->second)});
  if (d.mean_shift) line_f(unit, "(a,f8.3)", "Average atomic shift along one axis", {*d.mean_shift});
  if (d.returned) fmt_write(unit, "(2a)", {It(label("MODEL returned")), It(*d.returned)});
  fmt_write(unit, "(//)", {});
}

// Fills every field that needs no optimiser result; `optimize` adds the run's own fields
// afterwards.
ReportData model_report_data(const EnergySettings& st, const EnergySetup& es, int id1, int id2, double energy,
                             double esym) {
  ReportData d;
  d.id1 = id1, d.id2 = id2;
  d.nres = model_residues.nres;
  d.natm = model_atoms.natm;
  d.nsel_real = atom_selection_sets.nselatm[1];
  // Taking the maximum keeps the pseudo-atom counts from falling below the real-atom counts when
  // no pseudo atoms were built.
  d.nall = std::max(model_atoms.natm, pseudo_atom_list.natm_with_pseudo);
  d.nsel_all = std::max(atom_selection_sets.nselatm_psd, d.nsel_real);
  d.ncsr = restraint_set.ncsr;
  d.nselcsr = restraint_set.nselcsr;
  d.covalent_cys = st.covalent_cys;
  d.nonbonded_sel_atoms = st.nonbonded_sel_atoms;
  d.npairs = dynamic_pair_list.npairs;
  d.pair_method = es.pair_method;
  d.update_dynamic = st.update_dynamic;
  d.lj_switch[0] = st.lj_switch[0], d.lj_switch[1] = st.lj_switch[1];
  d.coulomb_switch[0] = st.coulomb_switch[0], d.coulomb_switch[1] = st.coulomb_switch[1];
  d.span[0] = st.span_lo, d.span[1] = st.span_hi;
  d.nlogn_use = st.nlogn_use;
  d.contact_shell = st.contact_shell;
  d.switches[0] = st.dynamic_pairs, d.switches[1] = st.dynamic_sphere, d.switches[2] = st.dynamic_coulomb;
  d.switches[3] = st.dynamic_lennard, d.switches[4] = st.dynamic_trevanix;
  d.step = st.schedule_step, d.nsteps = st.n_schedule;
  d.sphere_stdv = st.sphere_stdv;
  d.radii_factor = st.radii_factor;
  const FeatureLibrary& F = feature_library;
  // The group count is clamped into 0..N_RESTRAINT_GROUPS; a name is empty when the name table is
  // unallocated or shorter than k, and each factor is the group's scale in the current schedule
  // step.
  const int g = std::clamp(F.nphycns, 0, N_RESTRAINT_GROUPS);
  for (int k = 1; k <= g; ++k) {
    d.group_names.push_back(F.phycns_names.allocated && k <= F.phycns_names.ubound() ? F.phycns_names(k) : "");
    d.group_factors.push_back(group_scale(k, es.step));
  }
  d.energy = energy, d.symmetry = esym;
  return d;
}

// Starts from 80 blanks so the remark is a fixed-width record however short the written text is.
std::string objective_remark(double value) {
  std::string rec(80, ' ');
  fmt_write_internal(rec, "(a,f15.4)", {It(std::string_view("REMARK TREVANIX OBJECTIVE FUNCTION:")), It(value)});
  return rec;
}

// Returns the effective method. `value` is in/out: when no optimiser runs because the method is
// unsupported, the incoming value goes unchanged into the remark.
int optimize(int unit, OptimizeSettings& s, double& value) {
  EnergySetup& es = energy_setup;
  preppdf(s.energy, s.lj_eps, s.lj_radius, es);
  const int method = es.method;
  // Method 2 gets message 202; any method other than 1 and 3 gets 201 with its number. Both return
  // before any evaluation.
  if (method == 2 || (method != 1 && method != 3)) {
    if (method == 2)
      wrtmsg(202, "optim");
    else
      wrtmsg(201, "optim", Msg().I(1, method));
    model_remark_line = objective_remark(value);
    return method;
  }
  // The atoms to move are selection set 1; its index column is the list the optimisers walk.
  const int nsel = atom_selection_sets.nselatm[1];
  double gs[N_RESTRAINT_GROUPS] = {};
  double esym = 0.0;
  CgProblem p;
  p.n = nsel;
  p.list = nsel > 0 ? atom_selection_sets.indats.column(1) : nullptr;
  p.x = model_atoms.x.begin_ptr(), p.y = model_atoms.y.begin_ptr(), p.z = model_atoms.z.begin_ptr();
  p.gx = model_atoms.dvx.begin_ptr(), p.gy = model_atoms.dvy.begin_ptr(), p.gz = model_atoms.dvz.begin_ptr();
  // Captures gs, esym and es by reference, so each evaluation leaves the latest symmetry energy in
  // esym; gflag 0 means gs is never filled.
  p.evaluate = [&](int dflag) { return objfunc(dflag, 0, gs, esym, es); };
  p.error_raised = [] { return recover(0); };
  s.progress.options = s.options;
  p.progress = &s.progress;
  ReportData extra;
  extra.method = method;
  extra.max_iterations = s.max_iterations;
  bool ran = false;
  // Conjugate gradients need at least one selected atom.
  if (method == 1 && nsel > 0) {
    const CgResult r = conmin(p, s.max_iterations, s.min_atom_shift, pair_counters, shift_since_update);
    value = r.current;
    extra.min_atom_shift = s.min_atom_shift;
    extra.exit_status = r.status;
    extra.initial = r.initial;
    extra.final_shift = r.max_shift;
    ran = true;
  } else if (method == 3 && nsel > 0 && (restraint_set.nselcsr > 0 || symmetry_definitions.nsym > 0)) {
    MdArrays a;
    a.vx = model_atoms.vx.begin_ptr(), a.vy = model_atoms.vy.begin_ptr(), a.vz = model_atoms.vz.begin_ptr();
    a.xmin = model_atoms.xmin.begin_ptr(), a.ymin = model_atoms.ymin.begin_ptr(), a.zmin = model_atoms.zmin.begin_ptr();
    MdSettings ms = s.md;
    ms.steps = s.max_iterations;
    // The dynamics moves only the selected atoms: the restraints among the
    // others keep their energy and give none of the moving atoms a force, so
    // each step evaluates only the restraints on moving atoms (a few percent
    // of a model's when a loop moves).
    RestraintSubset moving;
    // Only when some atoms stand still; with all atoms moving the full objective is kept. `moving`
    // stays in scope for the whole `md` call that uses it through the lambda.
    if (nsel < model_atoms.natm) {
      moving = moving_restraints(std::span<const int>(p.list, static_cast<size_t>(nsel)), es);
      p.evaluate = [&](int dflag) { return objfunc_subset(dflag, esym, es, moving); };
    }
    const MdResult r = md(p, a, ms, s.seed, pair_counters, shift_since_update);
    // When `md` reports that it did not run, `ran` stays false and the fallback evaluation below
    // sets the value.
    if (r.ran) {
      value = r.current;
      extra.initial = r.initial;
      extra.final_shift = r.max_shift;
      extra.temperature = ms.temperature;
      extra.equilibrate = ms.equilibrate;
      extra.equilibrate_flag = ms.init_velocities;
      extra.seed = s.seed;
      extra.time_step = ms.time_step;
      extra.cap_shift = ms.cap_shift;
      extra.highest = std::make_pair(r.highest, r.highest_step);
      extra.lowest = std::make_pair(r.lowest, r.lowest_step);
      extra.mean_sd = std::make_pair(r.mean, r.stdev);
      extra.mean_shift = r.mean_shift;
      extra.returned = r.returned;
      ran = true;
    }
  }
  // Covers method 1 or 3 with no selected atoms, dynamics with nothing to satisfy, and dynamics
  // that did not run.
  if (!ran) {
    // Nothing to move or to satisfy: the value of the model as it stands.
    value = objfunc(0, 0, gs, esym, es);
  } else {
    // The symmetry energy of the returned point.
    double g2[N_RESTRAINT_GROUPS];
    // The optimiser's `value` is kept and this result is discarded; only esym is refreshed. With
    // gflag 0, g2 is not written.
    objfunc(0, 0, g2, esym, es);
  }
  // pair_counters is read at indices 1..4 into c[0..3]: iterations, energy calls, non-updates,
  // updates.
  extra.counters = std::array<int, 4>{pair_counters[1], pair_counters[2], pair_counters[3], pair_counters[4]};
  // The NO_REPORT option suppresses the printed report but not the remark or the error check
  // below.
  if (!has_keyword(s.options, "NO_REPORT")) {
    ReportData d = model_report_data(s.energy, es, s.id1, s.id2, value, esym);
    d.method = extra.method;
    d.max_iterations = extra.max_iterations;
    d.min_atom_shift = extra.min_atom_shift;
    d.exit_status = extra.exit_status;
    d.initial = extra.initial;
    d.final_shift = extra.final_shift;
    d.counters = extra.counters;
    d.temperature = extra.temperature;
    d.equilibrate = extra.equilibrate;
    d.equilibrate_flag = extra.equilibrate_flag;
    d.seed = extra.seed;
    d.time_step = extra.time_step;
    d.cap_shift = extra.cap_shift;
    d.highest = extra.highest;
    d.lowest = extra.lowest;
    d.mean_sd = extra.mean_sd;
    d.mean_shift = extra.mean_shift;
    d.returned = extra.returned;
    // Method 1 reports MIN_ATOM_SHIFT even when conmin did not run.
    if (method == 1) d.min_atom_shift = s.min_atom_shift;
    report(unit, d);
  }
  // Set on every path that reaches here, after the report.
  model_remark_line = objective_remark(value);
  // An objective function that is not a number or infinite (coordinates
  // scattered beyond any restraint, a degenerate term) leaves the model
  // unusable: an error, never a normal end of the optimiser.
  if (!std::isfinite(value)) wrtmsg(664, "optimize", Msg().I(1, method));
  return method;
}

}  // namespace trv
