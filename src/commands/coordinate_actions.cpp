// Actions of the commands that build, transfer and edit the model's
// coordinates and naming: codes 43, 53, 60, 62, 67, 68, 77, 83, 92 and 101.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "alignment/alignment_slot.h"
#include "alignment/alignment_state.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "commands/command_support.h"
#include "data/model_groups.h"
#include "data/checks.h"
#include "data/model_segments.h"
#include "data/residue_topology.h"
#include "data/restraint_groups.h"
#include "libfiles/resdih.h"
#include "energy/atom_selection.h"
#include "energy/pseudo_atoms.h"
#include "libfiles/read_parameters.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "topology/build_coordinates.h"
#include "topology/describe.h"
#include "topology/edit_coordinates.h"
#include "topology/interpolate.h"
#include "topology/model_editing.h"
#include "topology/rotate_dihedrals.h"
#include "topology/transfer_xyz.h"

namespace trv {

namespace {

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

// The model's covalent neighbour counts as a span over its atoms.
std::span<const int> neighbour_counts() {
  const ModelAtoms& A = model_atoms;
  return std::span<const int>(A.natc.begin_ptr(), static_cast<size_t>(std::clamp(A.natm, 0, A.natc.extent())));
}

// Drops the pseudo atoms and deselects every restraint that names an atom
// beyond the real ones, so that no evaluation reads past the atoms.
void drop_pseudo_atoms(int natm) {
  PseudoAtomList& P = pseudo_atom_list;
  const int dropped = P.npsd;
  P.natm_with_pseudo = natm;
  P.npsd = 0;
  P.nindpsd = 0;
  RestraintSet& rs = restraint_set;
  int kept = 0, deselected = 0;
  const int nsel = std::min(rs.nselcsr, rs.indcsr.extent());
  for (int s = 1; s <= nsel; ++s) {
    const int q = rs.indcsr(s);
    bool beyond = false;
    if (q >= 1 && q <= rs.itcsr.extent(2)) {
      const int first = rs.iatm(q), n = rs.itcsr(5, q);
      for (int k = 0; k < n && !beyond; ++k) {
        const int idx = first + k;
        beyond = idx >= 1 && idx <= rs.indatm.extent() && rs.indatm(idx) > natm;
      }
    }
    if (beyond)
      ++deselected;
    else
      rs.indcsr(++kept) = q;
  }
  rs.nselcsr = std::min(rs.nselcsr, kept);
  if (dropped > 0 || deselected > 0) wrtmsg(696, "act53", Msg().I(1, dropped).I(2, deselected));
}

}  // namespace

// Code 53: coordinates of the undefined atoms (all atoms with BUILD_ALL_ATOMS)
// from the internal coordinates or by interpolation.
void build_coordinates_action() {
  if (!command_used(Command::GENERATE_TOPOLOGY) || !command_used(Command::READ_PARAMETERS)) wrtmsg(588, "act53");
  ModelAtoms& A = model_atoms;
  const ModelResidues& R = model_residues;
  const std::string method = svar(var::BUILD_METHOD);
  const bool rebuild = lvar(var::BUILD_ALL_ATOMS);
  int& seed = ivar(var::RAND_SEED);
  const int natm = std::clamp(A.natm, 0, A.x.extent());
  if (has_keyword(method, "INTERNAL_COORDINATES")) {
    build(rebuild, seed, model_build_input());
  } else {
    static const std::string methods[] = {"3D_INTERPOLATION", "ONE_STICK", "TWO_STICKS"};
    const int number = std::max(find_string_nocase(trim(method), methods), 1);
    if (natm > 0) interpolate_coordinates(rebuild, seed, A.x.begin_ptr(), A.y.begin_ptr(), A.z.begin_ptr(), natm, number);
  }
  drop_pseudo_atoms(A.natm);
  select_all_atoms(A.natm, A.natm, R.nres, atom_selection_sets);
}

// Code 43: dihedrals set from their restraints or turned at random.
void rotate_dihedrals_action() {
  if (!command_used(Command::GENERATE_TOPOLOGY)) wrtmsg(583, "act43");
  ModelAtoms& A = model_atoms;
  const ModelResidues& R = model_residues;
  check_two_counts(atom_selection_sets.nselatm_psd, A.natm, "act43");
  RotationModel m;
  m.x = A.x.begin_ptr();
  m.y = A.y.begin_ptr();
  m.z = A.z.begin_ptr();
  m.natm = A.natm;
  m.nres = R.nres;
  m.idihres = &R.idihres;
  m.irestyp = cspan(R.irestyp);
  m.picres = selected_residues();
  m.natc = neighbour_counts();
  m.iatc = &A.iatc;
  m.iresatm = cspan(A.iresatm);
  const std::vector<std::string> words(str_values(var::DIHEDRAL_TYPES).begin(), str_values(var::DIHEDRAL_TYPES).end());
  const ResidueDihedralLibrary& L = residue_dihedral_library;
  const std::span<const std::string> names =
      L.dihtyp_names.has_storage()
          ? std::span<const std::string>(L.dihtyp_names.begin_ptr(), static_cast<size_t>(L.dihtyp_names.extent()))
          : std::span<const std::string>();
  const std::string option = svar(var::DIHEDRAL_CHANGE);
  rotate_dihedrals(restraint_set, m, words, names, ivar(var::RAND_SEED), rvar(var::RANDOM_DEVIATION), option);
}

// Code 60: translation, matrix and axis turn of every atom, pseudo atoms included.
void transform_coordinates_action() {
  if (!command_used(Command::READ_MODEL) && !command_used(Command::BUILD_COORDINATES)) wrtmsg(586, "act60");
  float t[3], m[9], axis[3];
  for (int k = 0; k < 3; ++k) t[k] = rvar(var::TRANSLATION, k + 1);
  for (int k = 0; k < 9; ++k) m[k] = rvar(var::ROTATION_MATRIX, k + 1);
  for (int k = 0; k < 3; ++k) axis[k] = rvar(var::ROTATION_AXIS, k + 1);
  ModelAtoms& A = model_atoms;
  const int n = atoms_with_pseudo_atoms();
  if (n < 1) return;
  transform_coordinates(A.x.begin_ptr(), A.y.begin_ptr(), A.z.begin_ptr(), n, t, m, axis, rvar(var::ROTATION_ANGLE));
}

// Code 67: coordinates from the aligned templates.
void transfer_coordinates_action() {
  const std::string dirs = svar(var::ATOM_FILES_DIRECTORY);
  const std::string option = svar(var::CLUSTER_METRIC);
  const std::string outdir = svar(var::OUTPUT_DIRECTORY);
  TransferSettings s;
  s.cutoff = rvar(var::CLUSTER_CUT);
  s.option = option;
  s.alignment_empty = alignment_state.deleted != 0;
  s.codes = str_values(var::ALIGN_CODES);
  s.atom_files = str_values(var::ATOM_FILES);
  s.n = static_cast<int>(s.codes.size());
  s.dirs = dirs;
  s.water = lvar(var::WATER_IO);
  s.hetero = lvar(var::HETATM_IO);
  s.hydrogen = lvar(var::HYDROGEN_IO);
  s.output_directory = outdir;
  transfer_xyz(s);
}

// Code 68: random displacement of the selected atoms.
void randomize_coordinates_action() {
  ModelAtoms& A = model_atoms;
  const std::span<const int> list = selected_atoms();
  randomize_xyz(A.x.begin_ptr(), A.y.begin_ptr(), A.z.begin_ptr(), A.natm, list, static_cast<int>(list.size()),
                rvar(var::RANDOM_DEVIATION), ivar(var::RAND_SEED), cspan(model_residues.resnam), cspan(A.iresatm));
}

// Code 101: the selected atoms lose their coordinates.
void clear_coordinates_action() {
  ModelAtoms& A = model_atoms;
  const std::span<const int> list = selected_atoms();
  clear_coordinates(list, static_cast<int>(list.size()), A.x.begin_ptr(), A.y.begin_ptr(), A.z.begin_ptr());
}

// Code 62: the atoms of every residue in the order of the topology library.
void reorder_atoms_action() {
  if (!command_used(Command::READ_MODEL) && !command_used(Command::BUILD_COORDINATES)) wrtmsg(586, "act62");
  if (!command_used(Command::READ_TOPOLOGY)) wrtmsg(583, "act62");
  reorder_atoms(residue_topology_library);
}

// Code 77: the description report of the alignment's entries.
void describe_alignment_action() {
  const std::string dirs = svar(var::ATOM_FILES_DIRECTORY);
  const std::vector<std::string> codes(str_values(var::ALIGN_CODES).begin(), str_values(var::ALIGN_CODES).end());
  // Values 1 and 2 of the distance-atom variable serve as the report's work list.
  StrVar& atoms = top_var(var::DISTANCE_ATOMS);
  set_strval(atoms, 1, "CA", "act77");
  set_strval(atoms, 2, "SG", "act77");
  AlignmentSlot slot =
      slot_view(alignment_data, alignment_state.nseq, top_var(var::ALIGN_CODES), top_var(var::ATOM_FILES));
  DescribeSettings s;
  s.header_reset = alignment_state.deleted != 0;
  s.codes = codes;
  s.dirs = dirs;
  s.water = lvar(var::WATER_IO);
  s.hetero = lvar(var::HETATM_IO);
  s.hydrogen = lvar(var::HYDROGEN_IO);
  describe(slot, s);
}

// Code 83: the selected residues take a new residue type.
void mutate_residues_action() {
  ModelResidues& R = model_residues;
  const std::string name = svar(var::RESIDUE_TYPE_NAME);
  mutate_model(R.nres, selected_residues(), span_of(R.irestyp), cspan(R.resnum), cspan(R.resnam), name);
}

// Code 92: chain ids and residue numbers of the segments.
void rename_segments_action() {
  ModelResidues& R = model_residues;
  const ModelSegments& G = model_segments;
  const std::vector<std::string> chains(str_values(var::SEGMENT_CHAIN_IDS).begin(),
                                        str_values(var::SEGMENT_CHAIN_IDS).end());
  const std::vector<int> starts(int_values(var::SEGMENT_START_NUMBERS).begin(),
                                int_values(var::SEGMENT_START_NUMBERS).end());
  const int nseg = std::clamp(G.nsegm, 0, G.capacity());
  rename_segments(nseg, chains, static_cast<int>(chains.size()),
                  std::span<const int>(G.first_residue.data() + 1, static_cast<size_t>(nseg)),
                  std::span<const int>(G.last_residue.data() + 1, static_cast<size_t>(nseg)), span_of(R.resnum),
                  span_of(R.chain), vars::strs.mvprm, starts, static_cast<int>(starts.size()), R.nres);
}

}  // namespace trv
