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

// Returns an empty list when the variable is undefined; otherwise it copies values 1 through
// num_strvals in their given order.
std::vector<std::string> strings_of(TopVarId<std::string> n) {
  std::vector<std::string> v;
  if (!str_var_defined(n)) return v;
  const StrVar& s = top_var(n);
  for (int k = 1; k <= num_strvals(s); ++k) v.push_back(get_strval(s, k));
  return v;
}

// The same as strings_of but for real values: an undefined variable gives an empty list.
std::vector<float> reals_of(TopVarId<float> n) {
  std::vector<float> v;
  if (!real_var_defined(n)) return v;
  const RealVar& r = top_var(n);
  for (int k = 1; k <= num_realvals(r); ++k) v.push_back(get_realval(r, k));
  return v;
}

// These take the k-th value only when that value is defined, else the default. For example,
// RESTRAINT_SPAN_RANGE given with one value sets span_lo and leaves span_hi at 99999.
int int_or(TopVarId<int> n, int k, int dflt) { return int_var_defined(n, k) ? ivar(n, k) : dflt; }
float real_or(TopVarId<float> n, int k, float dflt) { return real_var_defined(n, k) ? rvar(n, k) : dflt; }
bool log_or(TopVarId<bool> n, int k, bool dflt) { return log_var_defined(n, k) ? lvar(n, k) : dflt; }
// Unlike the other helpers, this one checks the whole variable and not a k-th value.
std::string str_or(TopVarId<std::string> n, const char* dflt) {
  return str_var_defined(n) ? svar(n) : std::string(dflt);
}

// Specifications as given: a value list whose only value is blank counts
// as none.
std::vector<std::string> given(std::vector<std::string> v) {
  // A list of one value made only of spaces, such as "   ", becomes empty. A list of two values
  // stays as it is, even if one of them is blank.
  if (v.size() == 1 && v[0].find_first_not_of(' ') == std::string::npos) v.clear();
  return v;
}

}  // namespace

// Code 55: derive restraints.
void make_restraints_action() {
  // Message 591 is reported when the topology generation command has not been used before this
  // one.
  if (!command_used(Command::GENERATE_TOPOLOGY)) wrtmsg(591, "act55");
  size_restraint_arrays(memory_verbosity(), 0);
  MakeRestraintsArgs a;
  const Array<int>& marks = command_table::used;
  // The marks of the command numbers "top.ini" defined.
  const int ncodes = marks.allocated ? std::min(command_table::ncom, marks.ubound()) : 0;
  // a.used[c-1] holds the mark of command c, with 0 for numbers below the array's lower bound.
  // When the mark array is unallocated, ncodes is 0 and the list stays empty.
  for (int c = 1; c <= ncodes; ++c) a.used.push_back(c >= marks.lbound() ? marks(c) : 0);
  a.codes = given(strings_of(var::ALIGN_CODES));
  a.dirs = str_or(var::ATOM_FILES_DIRECTORY, ".");
  a.atom_files = strings_of(var::ATOM_FILES);
  // This count is taken after given() has run, so a lone blank code leaves t at 0.
  a.t = static_cast<int>(a.codes.size());
  a.water = log_or(var::WATER_IO, 1, false);
  a.hetero = log_or(var::HETATM_IO, 1, false);
  a.hydrogen = log_or(var::HYDROGEN_IO, 1, false);
  a.residue_group = int_or(var::RESIDUE_GROUP, 1, 1);
  a.table_atoms = strings_of(var::DISTANCE_ATOMS);
  a.type = str_or(var::RESTRAINT_TYPE, "");
  a.atom_specs = given(strings_of(var::RESTRAINT_ATOMS));
  a.add = log_or(var::ADD_RESTRAINTS, 1, false);
  a.span_lo = int_or(var::RESTRAINT_SPAN_RANGE, 1, 0);
  a.span_hi = int_or(var::RESTRAINT_SPAN_RANGE, 2, 99999);
  a.distance_group = int_or(var::DISTANCE_GROUP, 1, 9);
  a.weighting = str_or(var::TEMPLATE_WEIGHTING, "");
  a.sd_model = int_or(var::DISTANCE_SD_MODEL, 1, 1);
  a.max_distance = real_or(var::MAX_TEMPLATE_DISTANCE, 1, 10.0f);
  a.cutoff = real_or(var::COMPONENT_CUTOFF, 1, 0.01f);
  a.spline = log_or(var::SPLINE_NEW_RESTRAINTS, 1, false);
  a.span_signed = log_or(var::SIGNED_RESIDUE_SPAN, 1, false);
  a.radii_factor = real_or(var::RADII_FACTOR, 1, 0.8f);
  a.atom_model = int_or(var::ATOM_MODEL, 1, 1);
  a.nonbonded_sel_atoms = int_or(var::NONBONDED_SEL_ATOMS, 1, 1);
  a.intersegment = log_or(var::INTERSEGMENT_PAIRS, 1, true);
  a.contact_shell = real_or(var::CONTACT_SHELL, 1, 4.0f);
  a.residues = given(strings_of(var::RESIDUE_LIST));
  a.user = reals_of(var::RESTRAINT_NUMBERS);
  a.library_only = log_or(var::CLASS_LIBRARY_ONLY, 1, false);
  a.spline_step = real_or(var::SPLINE_STEP, 1, 0.5f);
  a.spline_min_points = int_or(var::SPLINE_MIN_POINTS, 1, 5);
  a.spline_width = real_or(var::SPLINE_RANGE_WIDTH, 1, 5.0f);
  a.binormal_context = int_or(var::BINORMAL_CONTEXT, 1, 1);
  a.acc_column = int_or(var::ACCESSIBILITY_COLUMN, 1, 1);
  a.sd_coef[0] = real_or(var::SD_COEFFICIENTS, 1, 0.0f);
  a.sd_coef[1] = real_or(var::SD_COEFFICIENTS, 2, 1.0f);
  // Each of the three gap coefficients defaults to 0 on its own.
  for (int k = 1; k <= 3; ++k) a.gap_coef[k - 1] = real_or(var::SD_GAP_COEFFICIENTS, k, 0.0f);
  a.sheet_pairing = int_or(var::SHEET_PAIRING, 1, 1);
  for (int k = 1; k <= 2; ++k) {
    // The default here is the field's own starting value in MakeRestraintsArgs, so an undefined
    // value leaves that value unchanged.
    a.lj_switch[k - 1] = real_or(var::LENNARD_JONES_SWITCH, k, a.lj_switch[k - 1]);
    a.coulomb_switch[k - 1] = real_or(var::COULOMB_JONES_SWITCH, k, a.coulomb_switch[k - 1]);
  }
  // Each of the four excluded-pair sources stays on unless it is set to false.
  for (int k = 1; k <= 4; ++k) a.excluded_sources[k - 1] = log_or(var::EXCLUDED_PAIRS, k, true);
  a.min_selected = int_or(var::MIN_SELECTED_ATOMS, 1, 1);
  // Every setting is gathered before the derivation runs; none is read afterwards.
  make_restraints(a);
}

}  // namespace trv
