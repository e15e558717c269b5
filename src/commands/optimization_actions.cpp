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

enum : int {
  IVAR_SCHEDULE_STEP = 31,
  IVAR_NLOGN_USE = 33,
  IVAR_MAX_ITERATIONS = 36,
  IVAR_RAND_SEED = 37,
  IVAR_HOT_FLANK = 39,
  IVAR_ATOM_MODEL = 40,
  IVAR_N_SCHEDULE = 42,
  IVAR_METHOD = 47,
  IVAR_PROGRESS = 50,
  IVAR_EQUILIBRATE = 52,
  IVAR_SCHEDULE_SECTION = 62,
  IVAR_SPLINE_SELECTOR = 61,
  IVAR_SPLINE_MIN_POINTS = 64,
  IVAR_NONBONDED_SEL = 63,
  IVAR_PROFILE_WINDOW = 66,
  IVAR_REGION_SIZE = 79,
  RVAR_UPDATE_DYNAMIC = 31,
  RVAR_SPHERE_STDV = 33,
  RVAR_VIOL_CUT = 34,
  RVAR_DERIVATIVE_CUTS = 35,
  RVAR_MIN_ATOM_SHIFT = 42,
  RVAR_SYMMETRY_CUT = 43,
  RVAR_TEMPERATURE = 45,
  RVAR_TIME_STEP = 46,
  RVAR_RADII_FACTOR = 47,
  RVAR_LJ_SWITCH = 48,
  RVAR_COULOMB_SWITCH = 49,
  RVAR_HOT_RADIUS = 58,
  RVAR_CAP_SHIFT = 59,
  RVAR_OBJECTIVE = 60,
  RVAR_CONTACT_SHELL = 62,
  RVAR_DIELECTRIC = 65,
  RVAR_SPLINE_STEP = 68,
  RVAR_SPLINE_WIDTH = 69,
  RVAR_GROUP_FACTORS = 71,
  RVAR_VIOL_CUT2 = 75,
  RVAR_REGION_CUTOFF = 80,
  SVAR_OPTIONS = 38,
  SVAR_SELECTION_MODE = 55,
  SVAR_MD_RETURNED = 61,
  LVAR_SPHERE = 35,
  LVAR_LENNARD = 36,
  LVAR_COULOMB = 37,
  LVAR_PLOT_DATA = 39,
  LVAR_INIT_VELOCITIES = 55,
  LVAR_ALL_ATOMS = 61,
  LVAR_EACH_RESTRAINT = 63,
  LVAR_PAIRS = 64,
  LVAR_TREVANIX = 65,
  LVAR_NORMALIZE = 68,
  LVAR_COVALENT_CYS = 71,
  LVAR_ONE_ATOM = 73,
  LVAR_NO_TER = 75,
  LVAR_EXCLUDED = 77,
};

constexpr int AUX_UNIT = 18;
constexpr int PROFILE_UNIT = 17;
constexpr int LOG_UNIT = 6;

std::vector<float> real_values(int n) {
  std::vector<float> v;
  if (!real_var_defined(n)) return v;
  const RealVar& r = vars::reals.dat(n);
  for (int k = 1; k <= num_realvals(r); ++k) v.push_back(get_realval(r, k));
  return v;
}

int restraint_groups() { return std::clamp(feature_library.nphycns, 0, N_RESTRAINT_GROUPS); }

// The objective-function settings of the optimiser, energy, derivative-check
// and hot-atom commands.
EnergySettings energy_settings() {
  EnergySettings s;
  s.schedule_step = int_value_or(IVAR_SCHEDULE_STEP, 1, 1);
  s.n_schedule = int_value_or(IVAR_N_SCHEDULE, 1, 1);
  s.optimization_method = int_value_or(IVAR_METHOD, 1, -999);
  const int step = std::clamp(s.schedule_step, 1, std::clamp(s.n_schedule, 1, MAXSCH));
  s.step_method = optimization_schedule.method[static_cast<size_t>(step)];
  s.nonbonded_sel_atoms = int_value_or(IVAR_NONBONDED_SEL, 1, 1);
  s.nlogn_use = int_value_or(IVAR_NLOGN_USE, 1, 15);
  s.atom_model = int_value_or(IVAR_ATOM_MODEL, 1, 1);
  s.update_dynamic = real_value_or(RVAR_UPDATE_DYNAMIC, 1, 0.39f);
  s.lj_switch[0] = real_value_or(RVAR_LJ_SWITCH, 1, 6.5f);
  s.lj_switch[1] = real_value_or(RVAR_LJ_SWITCH, 2, 7.5f);
  s.coulomb_switch[0] = real_value_or(RVAR_COULOMB_SWITCH, 1, 6.5f);
  s.coulomb_switch[1] = real_value_or(RVAR_COULOMB_SWITCH, 2, 7.5f);
  s.contact_shell = real_value_or(RVAR_CONTACT_SHELL, 1, -999.0f);
  s.sphere_stdv = real_value_or(RVAR_SPHERE_STDV, 1, 0.05f);
  s.radii_factor = real_value_or(RVAR_RADII_FACTOR, 1, 0.82f);
  s.dielectric = real_value_or(RVAR_DIELECTRIC, 1, 1.0f);
  s.dynamic_pairs = log_value_or(LVAR_PAIRS, 1, false);
  s.dynamic_sphere = log_value_or(LVAR_SPHERE, 1, false);
  s.dynamic_coulomb = log_value_or(LVAR_COULOMB, 1, false);
  s.dynamic_lennard = log_value_or(LVAR_LENNARD, 1, false);
  s.dynamic_trevanix = log_value_or(LVAR_TREVANIX, 1, false);
  s.one_atom = log_value_or(LVAR_ONE_ATOM, 1, false);
  s.covalent_cys = log_value_or(LVAR_COVALENT_CYS, 1, false);
  for (int k = 0; k < 4; ++k) s.exclude[k] = log_value_or(LVAR_EXCLUDED, k + 1, true);
  s.span_lo = current_residue_span.first;
  s.span_hi = current_residue_span.last;
  return s;
}

// The per-type Lennard-Jones parameters of the parameter library (none when
// it was not read).
void lennard_jones_parameters(std::vector<float>& eps, std::vector<float>& radius) {
  const ParameterLibrary& P = parameter_library;
  eps.clear(), radius.clear();
  if (!P.nonbond_eps.allocated || !P.nonbond_rmin2.allocated) return;
  const int n = std::min(P.nonbond_eps.ubound(), P.nonbond_rmin2.ubound());
  for (int t = 1; t <= n; ++t) eps.push_back(P.nonbond_eps(t)), radius.push_back(P.nonbond_rmin2(t));
}

void set_objective_value(double v) {
  if (real_var_defined(RVAR_OBJECTIVE)) rvar(RVAR_OBJECTIVE, 1) = static_cast<float>(v);
}

}  // namespace

// Code 32: read a schedule file.
void act32() {
  const std::string file = find_input_name(SVAR_FILE_NAME, "S", EXT_SCHEDULES);
  const std::vector<float> global = real_values(RVAR_GROUP_FACTORS);
  if (read_schedule(READ_UNIT, file, optimization_schedule, restraint_groups(), global) == 0 &&
      int_var_defined(IVAR_N_SCHEDULE))
    ivar(IVAR_N_SCHEDULE) = optimization_schedule.nsteps;
}

// Code 49: build the schedule from a section of the schedule library.
void act49() {
  if (!command_used(34) && !command_used(53)) wrtmsg(586, "act49");
  const std::vector<float> factors = real_values(RVAR_GROUP_FACTORS);
  const int q = int_value_or(IVAR_SCHEDULE_SECTION, 1, 1);
  if (make_schedule(READ_UNIT, library_list::SCHED_LIB, q, optimization_schedule, restraint_groups(),
                    model_residues.nres, factors) == 0 &&
      int_var_defined(IVAR_N_SCHEDULE))
    ivar(IVAR_N_SCHEDULE) = optimization_schedule.nsteps;
  if (int_var_defined(IVAR_SCHEDULE_STEP)) {
    int& step = ivar(IVAR_SCHEDULE_STEP);
    step = std::min(step, int_value_or(IVAR_N_SCHEDULE, 1, 1));
    step = std::max(step, 1);
  }
}

// Code 50: write the schedule.
void act50() {
  const std::string file = make_output_name(SVAR_FILE_NAME, ".S");
  OptimizationSchedule s = optimization_schedule;
  s.nsteps = std::clamp(int_value_or(IVAR_N_SCHEDULE, 1, s.nsteps), 0, MAXSCH);
  write_schedule(WRITE_UNIT, file, s, restraint_groups());
}

// Code 39: optimise the model.
void act39() {
  size_pair_list(memory_verbosity(), 0);
  OptimizeSettings s;
  s.energy = energy_settings();
  lennard_jones_parameters(s.lj_eps, s.lj_radius);
  s.md.equilibrate = int_value_or(IVAR_EQUILIBRATE, 1, 10);
  s.md.returned = str_value_or_blank(SVAR_MD_RETURNED, 1);
  s.md.init_velocities = log_value_or(LVAR_INIT_VELOCITIES, 1, true);
  s.md.temperature = real_value_or(RVAR_TEMPERATURE, 1, 300.0f);
  s.md.time_step = real_value_or(RVAR_TIME_STEP, 1, 4.0f);
  s.md.cap_shift = real_value_or(RVAR_CAP_SHIFT, 1, 0.2f);
  s.seed = int_value_or(IVAR_RAND_SEED, 1, -1357);
  s.max_iterations = int_value_or(IVAR_MAX_ITERATIONS, 1, 200);
  s.min_atom_shift = real_value_or(RVAR_MIN_ATOM_SHIFT, 1, 0.01f);
  s.options = str_value_or_blank(SVAR_OPTIONS, 1);
  s.id1 = int_value_or(IVAR_NAME_NUMBER1, 1, 1);
  s.id2 = int_value_or(IVAR_NAME_NUMBER2, 1, 1);
  ProgressReport& p = s.progress;
  p.frequency = int_value_or(IVAR_PROGRESS, 1, 0);
  p.unit = AUX_UNIT;
  p.second_number = s.id2;
  p.root = str_value_or_blank(SVAR_NAME_ROOT, 1);
  p.part = str_value_or_blank(SVAR_FILE_ID, 1);
  p.extension = str_value_or_blank(SVAR_FILE_EXTENSION, 1);
  p.directory = str_value_or_blank(SVAR_OUTPUT_DIRECTORY, 1);
  const bool all_atoms = log_value_or(LVAR_ALL_ATOMS, 1, true);
  const bool noter = log_value_or(LVAR_NO_TER, 1, false);
  p.write_snapshot = [all_atoms, noter](const std::string& name) {
    std::vector<int> list;
    if (all_atoms) {
      for (int a = 1; a <= model_atoms.natm; ++a) list.push_back(a);
    } else {
      for (int k = 1; k <= atom_selection_sets.nselatm[1]; ++k) list.push_back(atom_selection_sets.indats(k, 1));
    }
    write_model(WRITE_UNIT, name, model_structure_view(), "PDB", model_remark_line, list, noter);
  };
  double value = real_value_or(RVAR_OBJECTIVE, 1, 0.0f);
  optimize(LOG_UNIT, s, value);
  if (int_var_defined(IVAR_RAND_SEED)) ivar(IVAR_RAND_SEED) = s.seed;
  set_objective_value(value);
}

// Code 40: evaluate the energy and report it.
void act40() {
  size_pair_list(memory_verbosity(), 0);
  EnergyCommand c;
  c.profile_file = make_output_name(SVAR_FILE_NAME, "P");
  c.energy = energy_settings();
  lennard_jones_parameters(c.lj_eps, c.lj_radius);
  c.log_unit = LOG_UNIT, c.profile_unit = PROFILE_UNIT;
  c.options = str_value_or_blank(SVAR_OPTIONS, 1);
  c.viol_cut = real_values(RVAR_VIOL_CUT);
  c.energy_cut = real_values(RVAR_VIOL_CUT2);
  c.command_factors = real_values(RVAR_GROUP_FACTORS);
  c.symmetry_cut = real_value_or(RVAR_SYMMETRY_CUT, 1, 1.0f);
  c.dmin = log_value_or(LVAR_PLOT_DATA, 1, false);
  c.normalize = log_value_or(LVAR_NORMALIZE, 1, false);
  c.window = int_value_or(IVAR_PROFILE_WINDOW, 1, 1);
  c.id1 = int_value_or(IVAR_NAME_NUMBER1, 1, 1);
  c.id2 = int_value_or(IVAR_NAME_NUMBER2, 1, 1);
  const double e = energy(c);
  if (int_var_defined(IVAR_PROFILE_WINDOW)) ivar(IVAR_PROFILE_WINDOW) = c.window;
  set_objective_value(e);
}

// Code 69: check the derivatives of the objective function.
void act69() {
  size_pair_list(memory_verbosity(), 0);
  DerivativeCheck d;
  d.abs_cut = real_value_or(RVAR_DERIVATIVE_CUTS, 1, 0.01f);
  d.rel_cut = real_value_or(RVAR_DERIVATIVE_CUTS, 2, 0.01f);
  d.restraint_factor = real_value_or(RVAR_DERIVATIVE_CUTS, 3, 1.0f);
  d.each_restraint = log_value_or(LVAR_EACH_RESTRAINT, 1, false);
  EnergySettings st = energy_settings();
  std::vector<float> eps, radius;
  lennard_jones_parameters(eps, radius);
  debug_function(d, st, eps, radius);
}

// Code 71: narrow selection set 1 to the hot atoms.
void act71() {
  HotAtomSettings s;
  s.energy = energy_settings();
  std::vector<float> eps, radius;
  lennard_jones_parameters(eps, radius);
  s.lj_eps = eps, s.lj_radius = radius;
  const std::vector<float> cuts = real_values(RVAR_VIOL_CUT);
  s.cuts = cuts;
  s.options = str_value_or_blank(SVAR_SELECTION_MODE, 1);
  s.extension = int_value_or(IVAR_HOT_FLANK, 1, 1);
  s.radius = real_value_or(RVAR_HOT_RADIUS, 1, 4.0f);
  s.id1 = int_value_or(IVAR_NAME_NUMBER1, 1, 1);
  s.id2 = int_value_or(IVAR_NAME_NUMBER2, 1, 1);
  pick_hot_atoms(LOG_UNIT, s);
}

// Code 106: mark a random compact region of surface atoms.
void act106() {
  int32_t seed = int_value_or(IVAR_RAND_SEED, 1, -1357);
  const int natm = model_atoms.natm;
  if (natm > 0)
    make_region(natm, model_atoms.biso.begin_ptr(), model_atoms.x.begin_ptr(), model_atoms.y.begin_ptr(),
                model_atoms.z.begin_ptr(), model_atoms.atmacc.begin_ptr(), real_value_or(RVAR_REGION_CUTOFF, 1, 10.0f),
                int_value_or(IVAR_REGION_SIZE, 1, 50), seed);
  else
    wrtmsg(647, "make_region", Msg().I(1, int_value_or(IVAR_REGION_SIZE, 1, 50)).I(2, 0));
  if (int_var_defined(IVAR_RAND_SEED)) ivar(IVAR_RAND_SEED) = seed;
}

// Code 46: open the auxiliary output file (the optimisers' progress
// records); an earlier one is closed first.
void act46() {
  if (unit_is_open(AUX_UNIT)) close_output(AUX_UNIT);
  const std::string file = make_output_name(SVAR_FILE_NAME, ".D");
  OutputOptions o;
  o.keep_at_end = true;
  open_output(AUX_UNIT, file, o);
}

// Code 121: delete a file (no name generation, no search).
void act121() { delete_file(svar(SVAR_FILE_NAME)); }

// Code 91: the selected restraints of one form, feature type and group
// become cubic splines of their energy.  The energy needs no preparation of
// the objective function: only the switched Lennard-Jones and Coulomb forms
// read it, and those have no range to tabulate.
void act91() {
  const int selector[3] = {int_value_or(IVAR_SPLINE_SELECTOR, 1, 4), int_value_or(IVAR_SPLINE_SELECTOR, 2, 1),
                           int_value_or(IVAR_SPLINE_SELECTOR, 3, 9)};
  SplineGrid grid;
  grid.dx = real_value_or(RVAR_SPLINE_STEP, 1, 0.5f);
  grid.width = real_value_or(RVAR_SPLINE_WIDTH, 1, 5.0f);
  grid.min_points = int_value_or(IVAR_SPLINE_MIN_POINTS, 1, 5);
  SplineTableNames names;
  names.residue_of_atom = model_atoms.iresatm.begin_ptr();
  names.residue_name = model_residues.resnam.begin_ptr();
  names.natm = model_atoms.natm;
  names.nres = model_residues.nres;
  spline_restraints(restraint_set, selector, grid, SwitchingSettings{}, str_value_or_blank(SVAR_OPTIONS, 1), names);
}

}  // namespace trv
