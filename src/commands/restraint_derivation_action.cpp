// The action of the restraint derivation command (55): its settings from
// the TOP variables, in the order the derivation takes them.
#include <algorithm>
#include <string>
#include <vector>

#include "commands/action_frame.h"
#include "commands/actions.h"
#include "top/top_program.h"
#include "data/allocators.h"
#include "restraints/make_restraints.h"
#include "shell/messages.h"
#include "shell/variables.h"

namespace trv {

namespace {

enum : int {
  SVAR_CODES = 36, SVAR_DIRS = 67, SVAR_FILES = 37, SVAR_TABLE_ATOMS = 50, SVAR_TYPE = 43, SVAR_ATOM_SPECS = 53,
  SVAR_WEIGHTING = 49, SVAR_RESIDUES = 72,
  LVAR_WATER = 45, LVAR_HETERO = 46, LVAR_HYDROGEN = 47, LVAR_ADD = 40, LVAR_SPLINE = 57, LVAR_SPAN_SIGNED = 70,
  LVAR_INTERSEGMENT = 52, LVAR_LIBRARY_ONLY = 74, LVAR_EXCLUDED = 77,
  IVAR_RESIDUE_GROUP = 35, IVAR_SPAN = 67, IVAR_DISTANCE_GROUP = 59, IVAR_SD_MODEL = 43, IVAR_ATOM_MODEL = 40,
  IVAR_NONBONDED_SEL = 63, IVAR_SPLINE_POINTS = 64, IVAR_CONTEXT = 73, IVAR_ACC_COLUMN = 44, IVAR_PAIRING = 65,
  IVAR_MIN_SELECTED = 56,
  RVAR_MAX_DISTANCE = 53, RVAR_CUTOFF = 51, RVAR_RADII_FACTOR = 47, RVAR_SHELL = 62, RVAR_USER = 55,
  RVAR_SPLINE_STEP = 68, RVAR_SPLINE_WIDTH = 69, RVAR_SD_COEF = 63, RVAR_GAP_COEF = 95, RVAR_LJ_SWITCH = 48,
  RVAR_COULOMB_SWITCH = 49
};

constexpr int TOPOLOGY_CODE = 54;

std::vector<std::string> strings_of(int n) {
  std::vector<std::string> v;
  if (!str_var_defined(n)) return v;
  const StrVar& s = vars::strs.dat(n);
  for (int k = 1; k <= num_strvals(s); ++k) v.push_back(get_strval(s, k));
  return v;
}

std::vector<float> reals_of(int n) {
  std::vector<float> v;
  if (!real_var_defined(n)) return v;
  const RealVar& r = vars::reals.dat(n);
  for (int k = 1; k <= num_realvals(r); ++k) v.push_back(get_realval(r, k));
  return v;
}

int int_or(int n, int k, int dflt) { return int_var_defined(n, k) ? ivar(n, k) : dflt; }
float real_or(int n, int k, float dflt) { return real_var_defined(n, k) ? rvar(n, k) : dflt; }
bool log_or(int n, int k, bool dflt) { return log_var_defined(n, k) ? lvar(n, k) : dflt; }
std::string str_or(int n, const char* dflt) { return str_var_defined(n) ? svar(n) : std::string(dflt); }

// Specifications as given: a value list whose only value is blank counts
// as none.
std::vector<std::string> given(std::vector<std::string> v) {
  if (v.size() == 1 && v[0].find_first_not_of(' ') == std::string::npos) v.clear();
  return v;
}

}  // namespace

// Code 55: derive restraints.
void act55() {
  if (!command_used(TOPOLOGY_CODE)) wrtmsg(591, "act55");
  size_restraint_arrays(memory_verbosity(), 0);
  MakeRestraintsArgs a;
  const Array<int>& marks = command_table::used;
  // The marks of the command numbers "top.ini" defined.
  const int ncodes = marks.allocated ? std::min(command_table::ncom, marks.ubound()) : 0;
  for (int c = 1; c <= ncodes; ++c) a.used.push_back(c >= marks.lbound() ? marks(c) : 0);
  a.codes = given(strings_of(SVAR_CODES));
  a.dirs = str_or(SVAR_DIRS, ".");
  a.atom_files = strings_of(SVAR_FILES);
  a.t = static_cast<int>(a.codes.size());
  a.water = log_or(LVAR_WATER, 1, false);
  a.hetero = log_or(LVAR_HETERO, 1, false);
  a.hydrogen = log_or(LVAR_HYDROGEN, 1, false);
  a.residue_group = int_or(IVAR_RESIDUE_GROUP, 1, 1);
  a.table_atoms = strings_of(SVAR_TABLE_ATOMS);
  a.type = str_or(SVAR_TYPE, "");
  a.atom_specs = given(strings_of(SVAR_ATOM_SPECS));
  a.add = log_or(LVAR_ADD, 1, false);
  a.span_lo = int_or(IVAR_SPAN, 1, 0);
  a.span_hi = int_or(IVAR_SPAN, 2, 99999);
  a.distance_group = int_or(IVAR_DISTANCE_GROUP, 1, 9);
  a.weighting = str_or(SVAR_WEIGHTING, "");
  a.sd_model = int_or(IVAR_SD_MODEL, 1, 1);
  a.max_distance = real_or(RVAR_MAX_DISTANCE, 1, 10.0f);
  a.cutoff = real_or(RVAR_CUTOFF, 1, 0.01f);
  a.spline = log_or(LVAR_SPLINE, 1, false);
  a.span_signed = log_or(LVAR_SPAN_SIGNED, 1, false);
  a.radii_factor = real_or(RVAR_RADII_FACTOR, 1, 0.8f);
  a.atom_model = int_or(IVAR_ATOM_MODEL, 1, 1);
  a.nonbonded_sel_atoms = int_or(IVAR_NONBONDED_SEL, 1, 1);
  a.intersegment = log_or(LVAR_INTERSEGMENT, 1, true);
  a.contact_shell = real_or(RVAR_SHELL, 1, 4.0f);
  a.residues = given(strings_of(SVAR_RESIDUES));
  a.user = reals_of(RVAR_USER);
  a.library_only = log_or(LVAR_LIBRARY_ONLY, 1, false);
  a.spline_step = real_or(RVAR_SPLINE_STEP, 1, 0.5f);
  a.spline_min_points = int_or(IVAR_SPLINE_POINTS, 1, 5);
  a.spline_width = real_or(RVAR_SPLINE_WIDTH, 1, 5.0f);
  a.binormal_context = int_or(IVAR_CONTEXT, 1, 1);
  a.acc_column = int_or(IVAR_ACC_COLUMN, 1, 1);
  a.sd_coef[0] = real_or(RVAR_SD_COEF, 1, 0.0f);
  a.sd_coef[1] = real_or(RVAR_SD_COEF, 2, 1.0f);
  for (int k = 1; k <= 3; ++k) a.gap_coef[k - 1] = real_or(RVAR_GAP_COEF, k, 0.0f);
  a.sheet_pairing = int_or(IVAR_PAIRING, 1, 1);
  for (int k = 1; k <= 2; ++k) {
    a.lj_switch[k - 1] = real_or(RVAR_LJ_SWITCH, k, a.lj_switch[k - 1]);
    a.coulomb_switch[k - 1] = real_or(RVAR_COULOMB_SWITCH, k, a.coulomb_switch[k - 1]);
  }
  for (int k = 1; k <= 4; ++k) a.excluded_sources[k - 1] = log_or(LVAR_EXCLUDED, k, true);
  a.min_selected = int_or(IVAR_MIN_SELECTED, 1, 1);
  make_restraints(a);
}

}  // namespace trv
