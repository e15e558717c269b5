// The actions of the restraint commands: reading and writing restraint
// files (31, 33), selecting (63), compacting (64), deleting one (65) and
// adding one restraint (66), renumbering restraint atoms onto the model (72)
// and defining symmetry (93).
#include <algorithm>
#include <string>
#include <vector>

#include "commands/action_frame.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/model_groups.h"
#include "data/restraint_file_groups.h"
#include "data/restraint_groups.h"
#include "energy/pick_atoms.h"
#include "energy/pseudo_atom_ops.h"
#include "restraints/reindex.h"
#include "restraints/restraint_edit.h"
#include "restraints/restraint_files.h"
#include "restraints/restraint_select.h"
#include "restraints/symmetry.h"
#include "shell/messages.h"
#include "shell/variables.h"

namespace trv {

namespace {

std::vector<std::string> string_values(TopVarId<std::string> n) {
  std::vector<std::string> v;
  if (!str_var_defined(n)) return v;
  const StrVar& s = top_var(n);
  for (int k = 1; k <= num_strvals(s); ++k) v.push_back(get_strval(s, k));
  return v;
}

std::vector<float> real_values(TopVarId<float> n) {
  std::vector<float> v;
  if (!real_var_defined(n)) return v;
  const RealVar& r = top_var(n);
  for (int k = 1; k <= num_realvals(r); ++k) v.push_back(get_realval(r, k));
  return v;
}

// Restraint capacities for `more` restraints, atoms and parameters beside
// the ones stored.
void size_restraints_for(long long more, long long atoms, long long params) {
  const RestraintSet& R = restraint_set;
  const long long need = std::max({static_cast<long long>(R.ncsr) + more + 10,
                                   (static_cast<long long>(R.natmcsr) + atoms + 2) / 3 + 1,
                                   (static_cast<long long>(R.nprmcsr) + params + 19) / 20 + 1});
  const int saved = R.ncsr;
  size_restraint_arrays(memory_verbosity(), static_cast<int>(std::min<long long>(need, 2000000000LL)));
  restraint_set.ncsr = saved;
}

}  // namespace

void append_pseudo_atoms_to_model() {
  // The pseudo atoms follow the real ones: room for them first.
  ensure_model_atoms(model_atoms.natm + pseudo_atom_list.npsd);
  add_pseudo_atoms(pseudo_atom_list, model_atoms.natm, span_of(model_atoms.iresatm), span_of(model_atoms.atmnam),
                   span_of(model_atoms.iattyp));
}

// Code 31: read restraints (counting pass, sizing, storing pass).
void read_restraints_action() {
  if (model_atoms.natm < 1) wrtmsg(594, "act31");
  const std::string file = find_input_name(var::FILE_NAME, ".C", EXT_RESTRAINTS);
  const bool add = lvar(var::ADD_RESTRAINTS);
  const RestraintCodeLimits lim = current_restraint_code_limits();
  const int before = restraint_set.ncsr;
  RestraintFileCounts counts;
  rdcsrs(READ_UNIT, file, restraint_set, lim, excluded_pairs, pseudo_atom_list, current_restraint_model(), add, true,
         &counts);
  restraint_set.ncsr = before;
  // Room for the file beside what is stored (a replaced set goes only once
  // the whole file has been read).
  size_restraints_for(counts.restraints, counts.atoms, counts.params);
  rdcsrs(READ_UNIT, file, restraint_set, lim, excluded_pairs, pseudo_atom_list, current_restraint_model(), add,
         false);
  append_pseudo_atoms_to_model();
  const PseudoAtomList& P = pseudo_atom_list;
  select_pseudo_atoms(model_atoms.natm, P.npsd, P.npsdatm.data() + 1, P.ipsdatm.data() + 1, P.indpsd.data() + 1);
}

// Code 33: write the selected restraints.
void write_restraints_action() {
  const std::string file = make_output_name(var::FILE_NAME, ".C");
  write_restraints(WRITE_UNIT, file, restraint_set, excluded_pairs, pseudo_atom_list, current_restraint_model(),
                   svar(var::RESTRAINT_FORMAT));
}

// Code 63: select restraints.
void select_restraints_action() {
  const std::vector<float> cut = real_values(var::STRENGTH_CUTOFFS);
  AtomSelectionSets& S = atom_selection_sets;
  const int nall = std::max(pseudo_atom_list.natm_with_pseudo, model_atoms.natm);
  const int nflags = S.picatm.allocated ? std::min(S.picatm.ubound(1), nall) : 0;
  std::vector<char> flag_store(static_cast<size_t>(nall), 0);
  for (int a = 1; a <= nflags; ++a) flag_store[static_cast<size_t>(a - 1)] = S.picatm(a, 1);
  const std::span<const bool> flags(reinterpret_cast<const bool*>(flag_store.data()), flag_store.size());
  pick_restraints(restraint_set, S.nselatm[1], cut, cspan(model_atoms.iresatm), nall,
                  ivar(var::RESTRAINT_SPAN_RANGE, 1), ivar(var::RESTRAINT_SPAN_RANGE, 2), 2, lvar(var::ADD_RESTRAINTS),
                  flags);
}

// Code 64: keep only the selected restraints.
void keep_selected_restraints_action() { delete_restraints(restraint_set); }

// Code 65: remove the restraints on the given atoms from the selection.
void delete_restraint_action() {
  const std::vector<std::string> specs = string_values(var::RESTRAINT_ATOMS);
  delete_restraint(restraint_set, specs, 1, true, current_restraint_model());
}

// Code 66: add one restraint, excluded pair or pseudo atom.
void add_restraint_action() {
  const std::vector<float> numbers = real_values(var::RESTRAINT_NUMBERS);
  const std::vector<std::string> specs = string_values(var::RESTRAINT_ATOMS);
  size_restraints_for(1, static_cast<long long>(specs.size()), static_cast<long long>(numbers.size()));
  add_restraint(restraint_set, current_restraint_code_limits(), excluded_pairs, pseudo_atom_list, numbers, specs,
                current_restraint_model());
}

// Code 72: move the restraints from the second model's atoms onto the model's.
void reindex_restraints_action() {
  const AtomNameTable model{model_residues.nres, model_atoms.natm, cspan(model_atoms.atmnam),
                            cspan(model_residues.iatmr1)};
  const AtomNameTable second{second_model_residues.nres, second_model_atoms.natm, cspan(second_model_atoms.atmnam),
                             cspan(second_model_residues.iatmr1)};
  reindex_restraints(restraint_set, model, second);
}

// Code 93: define symmetry from the atoms of selection sets 2 and 3.
void define_symmetry_action() {
  AtomSelectionSets& S = atom_selection_sets;
  std::vector<int> l2, l3;
  const int cap = S.indats.allocated ? S.indats.ubound(1) : 0;
  for (int k = 1; k <= std::min(S.nselatm[2], cap); ++k) l2.push_back(S.indats(k, 2));
  for (int k = 1; k <= std::min(S.nselatm[3], cap); ++k) l3.push_back(S.indats(k, 3));
  define_symmetry(l2, l3, lvar(var::SYMMETRY_APPEND, 1), lvar(var::SYMMETRY_APPEND, 2), rvar(var::SYMMETRY_WEIGHT),
                  symmetry_definitions, cap::MAXATM);
}

}  // namespace trv
