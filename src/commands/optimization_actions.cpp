// The actions of the optimisation commands: reading, building and writing
// the schedule (32, 49, 50), the optimiser (39), the energy evaluation (40),
// the derivative check (69), hot atoms (71), the random compact region
// (106), the auxiliary output file (46) and deleting a file (121).
#include <algorithm>
#include <string>
#include <vector>

#include "commands/action_frame.h"
#include "commands/command_table.h"
#include "commands/model_file_actions.h"
#include "data/allocators.h"
#include "data/model_groups.h"
#include "data/model_io_state.h"
#include "data/restraint_groups.h"
#include "energy/debug_function.h"
#include "energy/energy_report.h"
#include "energy/hot_atoms.h"
#include "energy/optimize.h"
#include "energy/schedule.h"
#include "restraints/splines.h"
#include "libfiles/model_writers.h"
#include "libfiles/read_parameters.h"
#include "libfiles/restraint_libs.h"
#include "shell/files.h"
#include "shell/library_list.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "shell/variables.h"

namespace trv {

namespace {

constexpr int AUX_UNIT = 18;
// Read only by the energy evaluation of code 40, which writes its profile file through this unit.
constexpr int PROFILE_UNIT = 17;
constexpr int LOG_UNIT = 6;

// Collects values 1 to num_realvals of the variable, in order. An undefined variable gives an
// empty vector rather than an error, so callers such as the schedule readers then receive no
// factors.
std::vector<float> real_values(TopVarId<float> n) {
  std::vector<float> v;
  if (!real_var_defined(n)) return v;
  const RealVar& r = top_var(n);
  for (int k = 1; k <= num_realvals(r); ++k) v.push_back(get_realval(r, k));
  return v;
}

// The feature library's group count is clamped to 0..N_RESTRAINT_GROUPS. A negative count gives 0
// and a count above the cap gives the cap. Codes 32, 49 and 50 pass this as the schedule's group
// count.
int restraint_groups() { return std::clamp(feature_library.nphycns, 0, N_RESTRAINT_GROUPS); }

// The objective-function settings of the optimiser, energy, derivative-check
// and hot-atom commands.
EnergySettings energy_settings() {
  EnergySettings s;
  s.schedule_step = int_value_or(var::SCHEDULE_STEP, 1, 1);
  s.n_schedule = int_value_or(var::N_SCHEDULE, 1, 1);
  s.optimization_method = int_value_or(var::OPTIMIZATION_METHOD, 1, -999);
  // The step indexes optimization_schedule.method, so it is kept within 1..min(N_SCHEDULE,
  // MAXSCH). For example, SCHEDULE_STEP 7 with N_SCHEDULE 5 gives step 5. An N_SCHEDULE of 0 caps
  // the range at 1, giving step 1.
  const int step = std::clamp(s.schedule_step, 1, std::clamp(s.n_schedule, 1, MAXSCH));
  s.step_method = optimization_schedule.method[static_cast<size_t>(step)];
  s.nonbonded_sel_atoms = int_value_or(var::NONBONDED_SEL_ATOMS, 1, 1);
  s.nlogn_use = int_value_or(var::NLOGN_USE, 1, 15);
  s.atom_model = int_value_or(var::ATOM_MODEL, 1, 1);
  s.update_dynamic = real_value_or(var::UPDATE_DYNAMIC, 1, 0.39f);
  s.lj_switch[0] = real_value_or(var::LENNARD_JONES_SWITCH, 1, 6.5f);
  s.lj_switch[1] = real_value_or(var::LENNARD_JONES_SWITCH, 2, 7.5f);
  s.coulomb_switch[0] = real_value_or(var::COULOMB_JONES_SWITCH, 1, 6.5f);
  s.coulomb_switch[1] = real_value_or(var::COULOMB_JONES_SWITCH, 2, 7.5f);
  s.contact_shell = real_value_or(var::CONTACT_SHELL, 1, -999.0f);
  s.sphere_stdv = real_value_or(var::SPHERE_STDV, 1, 0.05f);
  s.radii_factor = real_value_or(var::RADII_FACTOR, 1, 0.82f);
  s.dielectric = real_value_or(var::DIELECTRIC, 1, 1.0f);
  s.dynamic_pairs = log_value_or(var::DYNAMIC_PAIRS, 1, false);
  s.dynamic_sphere = log_value_or(var::DYNAMIC_SPHERE, 1, false);
  s.dynamic_coulomb = log_value_or(var::DYNAMIC_COULOMB, 1, false);
  s.dynamic_lennard = log_value_or(var::DYNAMIC_LENNARD, 1, false);
  s.dynamic_trevanix = log_value_or(var::DYNAMIC_TREVANIX, 1, false);
  s.one_atom = log_value_or(var::DYNAMIC_ONE_ATOM, 1, false);
  s.covalent_cys = log_value_or(var::COVALENT_CYS, 1, false);
  // EXCLUDED_PAIRS supplies four flags. Each flag is true wherever its value is absent.
  for (int k = 0; k < 4; ++k) s.exclude[k] = log_value_or(var::EXCLUDED_PAIRS, k + 1, true);
  // The residue span is the shared current_residue_span at the moment of the call, not a variable
  // of the command.
  s.span_lo = current_residue_span.first;
  s.span_hi = current_residue_span.last;
  return s;
}

// The per-type Lennard-Jones parameters of the parameter library (none when
// it was not read).
void lennard_jones_parameters(std::vector<float>& eps, std::vector<float>& radius) {
  const ParameterLibrary& P = parameter_library;
  // Both vectors are cleared first, so no earlier contents survive. The loop then fills both to
  // the same length n, the smaller of the two bounds, so that eps[t-1] and radius[t-1] belong to
  // the same type t.
  eps.clear(), radius.clear();
  if (!P.nonbond_eps.allocated || !P.nonbond_rmin2.allocated) return;
  const int n = std::min(P.nonbond_eps.ubound(), P.nonbond_rmin2.ubound());
  for (int t = 1; t <= n; ++t) eps.push_back(P.nonbond_eps(t)), radius.push_back(P.nonbond_rmin2(t));
}

void set_objective_value(double v) {
  // OBJECTIVE_VALUE is left untouched when it is not defined. Otherwise the double result is
  // narrowed to the variable's float.
  if (real_var_defined(var::OBJECTIVE_VALUE)) rvar(var::OBJECTIVE_VALUE, 1) = static_cast<float>(v);
}

}  // namespace

// Code 32: read a schedule file.
void read_schedule_action() {
  const std::string file = find_input_name(var::FILE_NAME, "S", EXT_SCHEDULES);
  const std::vector<float> global = real_values(var::GROUP_SCALE_FACTORS);
  // N_SCHEDULE takes the schedule's step count only when read_schedule returns 0 and the variable
  // exists. On any other return it keeps its old value.
  if (read_schedule(READ_UNIT, file, optimization_schedule, restraint_groups(), global) == 0 &&
      int_var_defined(var::N_SCHEDULE))
    ivar(var::N_SCHEDULE) = optimization_schedule.nsteps;
}

// Code 49: build the schedule from a section of the schedule library.
void make_schedule_action() {
  // Message 586 is issued, but the schedule is still made from the current residue count, which
  // may be that of no model.
  if (!command_used(Command::READ_MODEL) && !command_used(Command::BUILD_COORDINATES)) wrtmsg(586, "act49");
  const std::vector<float> factors = real_values(var::GROUP_SCALE_FACTORS);
  const int q = int_value_or(var::SCHEDULE_SECTION, 1, 1);
  if (make_schedule(READ_UNIT, library_list::SCHED_LIB, q, optimization_schedule, restraint_groups(),
                    model_residues.nres, factors) == 0 &&
      int_var_defined(var::N_SCHEDULE))
    ivar(var::N_SCHEDULE) = optimization_schedule.nsteps;
  // The step is lowered to N_SCHEDULE first, then raised to at least 1, so an empty schedule
  // leaves step 1. For example, step 12 with 8 schedule steps becomes 8.
  if (int_var_defined(var::SCHEDULE_STEP)) {
    int& step = ivar(var::SCHEDULE_STEP);
    step = std::min(step, int_value_or(var::N_SCHEDULE, 1, 1));
    step = std::max(step, 1);
  }
}

// Code 50: write the schedule.
void write_schedule_action() {
  const std::string file = make_output_name(var::FILE_NAME, ".S");
  // A copy is used so that clamping nsteps to 0..MAXSCH for the file leaves the stored schedule
  // untouched. N_SCHEDULE defaults to the schedule's own count.
  OptimizationSchedule s = optimization_schedule;
  s.nsteps = std::clamp(int_value_or(var::N_SCHEDULE, 1, s.nsteps), 0, MAXSCH);
  write_schedule(WRITE_UNIT, file, s, restraint_groups());
}

// Code 39: optimise the model.
void optimize_action() {
  size_pair_list(memory_verbosity(), 0);
  OptimizeSettings s;
  s.energy = energy_settings();
  lennard_jones_parameters(s.lj_eps, s.lj_radius);
  s.md.equilibrate = int_value_or(var::EQUILIBRATE, 1, 10);
  s.md.returned = str_value_or_blank(var::MD_RETURNED_MODEL, 1);
  s.md.init_velocities = log_value_or(var::INITIALIZE_VELOCITIES, 1, true);
  s.md.temperature = real_value_or(var::TEMPERATURE, 1, 300.0f);
  s.md.time_step = real_value_or(var::MD_TIME_STEP, 1, 4.0f);
  s.md.cap_shift = real_value_or(var::CAP_ATOM_SHIFT, 1, 0.2f);
  s.seed = int_value_or(var::RAND_SEED, 1, -1357);
  s.max_iterations = int_value_or(var::MAX_ITERATIONS, 1, 200);
  s.min_atom_shift = real_value_or(var::MIN_ATOM_SHIFT, 1, 0.01f);
  s.options = str_value_or_blank(var::OUTPUT, 1);
  s.id1 = int_value_or(var::ID1, 1, 1);
  s.id2 = int_value_or(var::ID2, 1, 1);
  ProgressReport& p = s.progress;
  p.frequency = int_value_or(var::PROGRESS_INTERVAL, 1, 0);
  // The progress records go to AUX_UNIT, the unit that code 46 opens.
  p.unit = AUX_UNIT;
  p.second_number = s.id2;
  p.root = str_value_or_blank(var::FILE_NAME_ROOT, 1);
  p.part = str_value_or_blank(var::FILE_IDENTIFIER, 1);
  p.extension = str_value_or_blank(var::FILE_EXTENSION, 1);
  p.directory = str_value_or_blank(var::OUTPUT_DIRECTORY, 1);
  const bool all_atoms = log_value_or(var::WRITE_ALL_ATOMS, 1, true);
  const bool noter = log_value_or(var::NO_TER, 1, false);
  // all_atoms and noter are captured by value, read once before optimize starts. The snapshots are
  // always written in PDB format, not in MODEL_FORMAT as code 37 writes.
  p.write_snapshot = [all_atoms, noter](const std::string& name) {
    std::vector<int> list;
    if (all_atoms) {
      for (int a = 1; a <= model_atoms.natm; ++a) list.push_back(a);
    } else {
      for (int k = 1; k <= atom_selection_sets.nselatm[1]; ++k) list.push_back(atom_selection_sets.indats(k, 1));
    }
    write_model(WRITE_UNIT, name, structure_view(model_atoms, model_residues, model_segments), "PDB", model_remark_line, list, noter);
  };
  // The objective value starts from OBJECTIVE_VALUE, or 0 when it is undefined, and is passed by
  // reference. Whatever optimize leaves in it, and in s.seed, is stored back in OBJECTIVE_VALUE
  // and RAND_SEED afterwards.
  double value = real_value_or(var::OBJECTIVE_VALUE, 1, 0.0f);
  optimize(LOG_UNIT, s, value);
  if (int_var_defined(var::RAND_SEED)) ivar(var::RAND_SEED) = s.seed;
  set_objective_value(value);
}

// Code 40: evaluate the energy and report it.
void evaluate_energy_action() {
  size_pair_list(memory_verbosity(), 0);
  EnergyCommand c;
  c.profile_file = make_output_name(var::FILE_NAME, "P");
  c.energy = energy_settings();
  lennard_jones_parameters(c.lj_eps, c.lj_radius);
  c.log_unit = LOG_UNIT, c.profile_unit = PROFILE_UNIT;
  c.options = str_value_or_blank(var::OUTPUT, 1);
  c.viol_cut = real_values(var::VIOL_REPORT_CUT);
  c.energy_cut = real_values(var::VIOL_REPORT_CUT2);
  c.command_factors = real_values(var::GROUP_SCALE_FACTORS);
  c.symmetry_cut = real_value_or(var::RANDOM_DEVIATION, 1, 1.0f);
  c.dmin = log_value_or(var::WRITE_PLOT_DATA, 1, false);
  c.normalize = log_value_or(var::NORMALIZE_PROFILE, 1, false);
  c.window = int_value_or(var::PROFILE_WINDOW, 1, 1);
  c.id1 = int_value_or(var::ID1, 1, 1);
  c.id2 = int_value_or(var::ID2, 1, 1);
  // c.window is written back to PROFILE_WINDOW after the call, so any value that energy leaves in
  // it becomes the variable's value.
  const double e = energy(c);
  if (int_var_defined(var::PROFILE_WINDOW)) ivar(var::PROFILE_WINDOW) = c.window;
  set_objective_value(e);
}

// Code 69: check the derivatives of the objective function.
void check_derivatives_action() {
  size_pair_list(memory_verbosity(), 0);
  DerivativeCheck d;
  // DERIVATIVE_CUTOFFS values 1 to 3 give the absolute cutoff, the relative cutoff and the
  // restraint factor. Their defaults are 0.01, 0.01 and 1.
  d.abs_cut = real_value_or(var::DERIVATIVE_CUTOFFS, 1, 0.01f);
  d.rel_cut = real_value_or(var::DERIVATIVE_CUTOFFS, 2, 0.01f);
  d.restraint_factor = real_value_or(var::DERIVATIVE_CUTOFFS, 3, 1.0f);
  d.each_restraint = log_value_or(var::CHECK_EACH_RESTRAINT, 1, false);
  EnergySettings st = energy_settings();
  std::vector<float> eps, radius;
  lennard_jones_parameters(eps, radius);
  debug_function(d, st, eps, radius);
}

// Code 71: narrow selection set 1 to the hot atoms.
void select_hot_atoms_action() {
  HotAtomSettings s;
  s.energy = energy_settings();
  std::vector<float> eps, radius;
  lennard_jones_parameters(eps, radius);
  // The settings take copies of the parameter vectors and of the cut list, so the local vectors
  // stay as filled here.
  s.lj_eps = eps, s.lj_radius = radius;
  const std::vector<float> cuts = real_values(var::VIOL_REPORT_CUT);
  s.cuts = cuts;
  s.options = str_value_or_blank(var::SELECTION_MODE, 1);
  s.extension = int_value_or(var::HOT_FLANK_RESIDUES, 1, 1);
  s.radius = real_value_or(var::HOT_NEIGHBOUR_RADIUS, 1, 4.0f);
  s.id1 = int_value_or(var::ID1, 1, 1);
  s.id2 = int_value_or(var::ID2, 1, 1);
  pick_hot_atoms(LOG_UNIT, s);
}

// Code 106: mark a random compact region of surface atoms.
void make_random_region_action() {
  // The seed defaults to -1357 when RAND_SEED is undefined and is written back only when the
  // variable exists. The next random command therefore continues from what make_region leaves in
  // it.
  int32_t seed = int_value_or(var::RAND_SEED, 1, -1357);
  const int natm = model_atoms.natm;
  if (natm > 0)
    make_region(natm, model_atoms.biso.begin_ptr(), model_atoms.x.begin_ptr(), model_atoms.y.begin_ptr(),
                model_atoms.z.begin_ptr(), model_atoms.atmacc.begin_ptr(),
                real_value_or(var::REGION_ACCESS_CUTOFF, 1, 10.0f), int_value_or(var::REGION_SIZE, 1, 50), seed);
  else wrtmsg(647, "make_region", Msg().I(1, int_value_or(var::REGION_SIZE, 1, 50)).I(2, 0));
  if (int_var_defined(var::RAND_SEED)) ivar(var::RAND_SEED) = seed;
}

// Code 46: open the auxiliary output file (the optimisers' progress
// records); an earlier one is closed first.
void open_auxiliary_file_action() {
  // Any file already open on AUX_UNIT is closed before the new one is opened, so earlier records
  // are ended and the unit is never opened twice.
  if (unit_is_open(AUX_UNIT)) close_output(AUX_UNIT);
  const std::string file = make_output_name(var::FILE_NAME, ".D");
  OutputOptions o;
  o.keep_at_end = true;
  open_output(AUX_UNIT, file, o);
}

// Code 121: delete a file (no name generation, no search).
void delete_file_action() { delete_file(svar(var::FILE_NAME)); }

// Code 91: the selected restraints of one form, feature type and group
// become cubic splines of their energy.  The energy needs no preparation of
// the objective function: only the switched Lennard-Jones and Coulomb forms
// read it, and those have no range to tabulate.
void spline_restraints_action() {
  // Each of the three selector values falls back to its own default (4, 1 and 9) when that value
  // of SPLINE_SELECTOR is not given.
  const int selector[3] = {int_value_or(var::SPLINE_SELECTOR, 1, 4), int_value_or(var::SPLINE_SELECTOR, 2, 1),
                           int_value_or(var::SPLINE_SELECTOR, 3, 9)};
  SplineGrid grid;
  // The grid defaults are a step of 0.5, a range width of 5 and at least 5 points.
  grid.dx = real_value_or(var::SPLINE_STEP, 1, 0.5f);
  grid.width = real_value_or(var::SPLINE_RANGE_WIDTH, 1, 5.0f);
  grid.min_points = int_value_or(var::SPLINE_MIN_POINTS, 1, 5);
  SplineTableNames names;
  // The raw pointers come with natm and nres, so spline_restraints can name each restraint's atoms
  // by residue without reading past the model's arrays.
  names.residue_of_atom = model_atoms.iresatm.begin_ptr();
  names.residue_name = model_residues.resnam.begin_ptr();
  names.natm = model_atoms.natm;
  names.nres = model_residues.nres;
  // Default switching settings are passed in place of energy_settings(), which this command never
  // builds.
  spline_restraints(restraint_set, selector, grid, SwitchingSettings{}, str_value_or_blank(var::OUTPUT, 1), names);
}

}  // namespace trv
