// The optimiser command and the optimisation report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "energy/cg_routines.h"
#include "energy/md.h"
#include "energy/objective.h"

namespace trv {

// What the report prints.  The optional items are printed only when set.
struct ReportData {
  int id1 = 1, id2 = 1;
  int nres = 0, natm = 0, nsel_real = 0, nall = 0, nsel_all = 0, ncsr = 0, nselcsr = 0;
  bool covalent_cys = false;
  int nonbonded_sel_atoms = 1, npairs = 0, pair_method = 6;
  float update_dynamic = 0.0f, lj_switch[2] = {0, 0}, coulomb_switch[2] = {0, 0};
  int span[2] = {0, 0};
  int nlogn_use = 0;
  float contact_shell = 0.0f;
  bool switches[5] = {false, false, false, false, false};  // pairs, sphere, Coulomb, Lennard-Jones, statistical
  int step = 1, nsteps = 1;
  float sphere_stdv = 0.0f, radii_factor = 0.0f;
  std::vector<std::string> group_names;   // the table of line 23 (empty: heading only)
  std::vector<float> group_factors;
  bool group_table = true;
  double energy = 0.0, symmetry = 0.0;
  std::optional<int> method;
  std::optional<float> min_atom_shift;
  std::optional<int> max_iterations;
  std::optional<double> initial;
  std::optional<int> exit_status;
  std::optional<std::array<int, 4>> counters;   // iterations, evaluations, non-updates, updates
  std::optional<float> final_shift;
  std::optional<float> temperature;
  std::optional<int> equilibrate;
  std::optional<bool> equilibrate_flag;
  std::optional<int> seed;
  std::optional<float> time_step, cap_shift;
  std::optional<std::pair<double, int>> highest, lowest;
  std::optional<std::pair<double, double>> mean_sd;
  std::optional<float> mean_shift;
  std::optional<std::string> returned;
};

void report(int unit, const ReportData& d);

// The report's common part for the model under `setup` (everything but the
// optional items): counts, settings, the schedule step's factors.
ReportData model_report_data(const EnergySettings& st, const EnergySetup& es, int id1, int id2, double energy,
                             double esym);

// Settings of the optimiser command.
struct OptimizeSettings {
  EnergySettings energy;
  std::vector<float> lj_eps, lj_radius;   // per atom type (may be empty)
  MdSettings md;
  int32_t seed = -1357;                    // RAND_SEED, in and out
  int max_iterations = 200;
  float min_atom_shift = 0.01f;
  std::string options;                     // "NO_REPORT", "REPORT_PDB"
  int id1 = 1, id2 = 1;
  ProgressReport progress;
};

// Prepares the evaluation, runs conjugate gradients (method 1, when set 1
// holds a real atom) or molecular dynamics (3, when it also has a selected
// restraint or a symmetry definition), prints the report unless "NO_REPORT"
// and rewrites the model's remark line.  An optimiser that is skipped still
// evaluates the objective once.  Method 2: message 202; others: 201; then
// nothing runs and `value` keeps what it held.  Returns the effective method.
int optimize(int unit, OptimizeSettings& s, double& value);

// "REMARK TREVANIX OBJECTIVE FUNCTION:" and the value in 15 columns with 4
// decimals, blank up to 80 characters.
std::string objective_remark(double value);

}  // namespace trv
