// Actions of the commands that build, transfer and edit the model's
// coordinates and naming: codes 43, 53, 60, 62, 67, 68, 77, 83, 92 and 101.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "alignment/alignment_state.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "commands/command_support.h"
#include "data/model_groups.h"
#include "data/model_segments.h"
#include "energy/pseudo_atoms.h"
#include "shell/messages.h"
#include "shell/variables.h"
#include "topology/edit_coordinates.h"
#include "topology/model_editing.h"
#include "topology/transfer_xyz.h"

namespace trv {

namespace {

enum : int {
  IVAR_RANDOM_SEED = 37,
  IVAR_SEGMENT_START_NUMBERS = 41,
  RVAR_TRANSLATION = 36,
  RVAR_RANDOM_DEVIATION = 43,
  RVAR_ROTATION_MATRIX = 50,
  RVAR_ROTATION_ANGLE = 66,
  RVAR_ROTATION_AXIS = 67,
  RVAR_CLUSTER_CUT = 72,
  SVAR_RESIDUE_TYPE_NAME = 47,
  SVAR_ATOM_FILE_DIRECTORIES = 67,
  SVAR_SEGMENT_CHAIN_IDS = 71,
  SVAR_CLUSTER_METRIC = 74,
  LVAR_WATER = 45,
  LVAR_HETERO = 46,
  LVAR_HYDROGEN = 47
};

std::span<const std::string> str_values(int n) {
  StrVar& v = vars::strs.dat(n);
  return v.val.allocated ? std::span<const std::string>(v.val.begin_ptr(), static_cast<size_t>(num_strvals(v)))
                         : std::span<const std::string>();
}

std::span<const int> int_values(int n) {
  IntVar& v = vars::ints.dat(n);
  return v.val.allocated ? std::span<const int>(v.val.begin_ptr(), static_cast<size_t>(num_intvals(v)))
                         : std::span<const int>();
}

// The first `nselatm` atoms of the list of selection set 1.
std::span<const int> selected_atoms() {
  const AtomSelectionSets& S = atom_selection_sets;
  const int n = S.indats.has_storage() ? std::clamp(S.nselatm[1], 0, S.indats.extent(1)) : 0;
  return n > 0 ? std::span<const int>(S.indats.column(1), static_cast<size_t>(n)) : std::span<const int>();
}

// The residue flags of selection set 1 over the model's residues.
std::span<const bool> selected_residues() {
  const AtomSelectionSets& S = atom_selection_sets;
  const int n = S.picres.has_storage() ? std::clamp(model_residues.nres, 0, S.picres.extent(1)) : 0;
  return n > 0 ? std::span<const bool>(S.picres.column(1), static_cast<size_t>(n)) : std::span<const bool>();
}

// The model's atoms including the pseudo atoms that follow them.
int atoms_with_pseudo_atoms() {
  const int natm = model_atoms.natm;
  const int all = std::max(natm, pseudo_atom_list.natm_with_pseudo);
  return std::min(all, model_atoms.x.extent());
}

}  // namespace

// Code 60: translation, matrix and axis turn of every atom, pseudo atoms included.
void act60() {
  if (!command_used(34) && !command_used(53)) wrtmsg(586, "act60");
  float t[3], m[9], axis[3];
  for (int k = 0; k < 3; ++k) t[k] = rvar(RVAR_TRANSLATION, k + 1);
  for (int k = 0; k < 9; ++k) m[k] = rvar(RVAR_ROTATION_MATRIX, k + 1);
  for (int k = 0; k < 3; ++k) axis[k] = rvar(RVAR_ROTATION_AXIS, k + 1);
  ModelAtoms& A = model_atoms;
  const int n = atoms_with_pseudo_atoms();
  if (n < 1) return;
  transform_coordinates(A.x.begin_ptr(), A.y.begin_ptr(), A.z.begin_ptr(), n, t, m, axis, rvar(RVAR_ROTATION_ANGLE));
}

// Code 67: coordinates from the aligned templates.
void act67() {
  const std::string dirs = svar(SVAR_ATOM_FILE_DIRECTORIES);
  const std::string option = svar(SVAR_CLUSTER_METRIC);
  const std::string outdir = svar(SVAR_OUTPUT_DIRECTORY);
  TransferSettings s;
  s.cutoff = rvar(RVAR_CLUSTER_CUT);
  s.option = option;
  s.alignment_empty = alignment_state.deleted != 0;
  s.codes = str_values(VAR_ALN_CODES);
  s.n = static_cast<int>(s.codes.size());
  s.dirs = dirs;
  s.water = lvar(LVAR_WATER);
  s.hetero = lvar(LVAR_HETERO);
  s.hydrogen = lvar(LVAR_HYDROGEN);
  s.output_directory = outdir;
  transfer_xyz(s);
}

// Code 68: random displacement of the selected atoms.
void act68() {
  ModelAtoms& A = model_atoms;
  const std::span<const int> list = selected_atoms();
  randomize_xyz(A.x.begin_ptr(), A.y.begin_ptr(), A.z.begin_ptr(), A.natm, list, static_cast<int>(list.size()),
                rvar(RVAR_RANDOM_DEVIATION), ivar(IVAR_RANDOM_SEED), cspan(model_residues.resnam), cspan(A.iresatm));
}

// Code 101: the selected atoms lose their coordinates.
void act101() {
  ModelAtoms& A = model_atoms;
  const std::span<const int> list = selected_atoms();
  clear_coordinates(list, static_cast<int>(list.size()), A.x.begin_ptr(), A.y.begin_ptr(), A.z.begin_ptr());
}

// Code 83: the selected residues take a new residue type.
void act83() {
  ModelResidues& R = model_residues;
  const std::string name = svar(SVAR_RESIDUE_TYPE_NAME);
  mutate_model(R.nres, selected_residues(), span_of(R.irestyp), cspan(R.resnum), cspan(R.resnam), name);
}

// Code 92: chain ids and residue numbers of the segments.
void act92() {
  ModelResidues& R = model_residues;
  const ModelSegments& G = model_segments;
  const std::vector<std::string> chains(str_values(SVAR_SEGMENT_CHAIN_IDS).begin(),
                                        str_values(SVAR_SEGMENT_CHAIN_IDS).end());
  const std::vector<int> starts(int_values(IVAR_SEGMENT_START_NUMBERS).begin(),
                                int_values(IVAR_SEGMENT_START_NUMBERS).end());
  const int nseg = std::clamp(G.nsegm, 0, MAXSEG);
  rename_segments(nseg, chains, static_cast<int>(chains.size()),
                  std::span<const int>(G.first_residue.data() + 1, static_cast<size_t>(nseg)),
                  std::span<const int>(G.last_residue.data() + 1, static_cast<size_t>(nseg)), span_of(R.resnum),
                  span_of(R.chain), vars::strs.mvprm, starts, static_cast<int>(starts.size()), R.nres);
}

}  // namespace trv
