// Actions of codes 54, 47, 84, 94 and 98: the model's topology generated from
// the alignment, a patch of the residue topology library applied to residues
// of the model, the disulfide bridges of the model and of its templates
// patched, and the IUPAC names of equivalent side-chain atoms.
#include <algorithm>
#include <string>
#include <vector>

#include "alignment/alignment_slot.h"
#include "alignment/alignment_state.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "data/allocators.h"
#include "data/alignment_groups.h"
#include "data/model_groups.h"
#include "data/model_segments.h"
#include "data/residue_topology.h"
#include "data/specs.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "structure/dihedrals.h"
#include "topology/disulfides.h"
#include "topology/iupac.h"
#include "topology/patch_module.h"

namespace trv {

namespace {

enum : int {
  SVAR_ALN_CODES = 36,
  SVAR_ALN_ATOM_FILES = 37,
  SVAR_DISTANCE_ATOMS = 50,
  SVAR_MODEL_CODE = 42,
  SVAR_PATCH_NAME = 47,
  SVAR_ATOM_FILE_DIRECTORIES = 67,
  SVAR_PATCH_RESIDUES = 72,
  LVAR_APPEND_MODEL = 41,
  LVAR_WATER = 45,
  LVAR_HETERO = 46,
  LVAR_HYDROGEN = 47,
  LVAR_DEFAULT_PATCHES = 51,
  IVAR_ATOM_MODEL = 40,
  IVAR_RESIDUE_CAPACITY = 78,
  CODE_GENERATE = 54,
  CODE_READ_TOPOLOGY = 56
};

std::vector<std::string> str_values(int n) {
  StrVar& v = vars::strs.dat(n);
  std::vector<std::string> out;
  if (!v.val.allocated) return out;
  for (int k = 1; k <= std::min(num_strvals(v), v.val.ubound()); ++k) out.push_back(v.val(k));
  return out;
}

}  // namespace

// Code 54: the model's topology from its alignment entry.
void act54() {
  if (!command_used(CODE_READ_TOPOLOGY)) wrtmsg(589, "act54");
  const bool append = lvar(LVAR_APPEND_MODEL);
  const int nres = model_residues.nres;
  const int request = append ? nres + std::max({ivar(IVAR_RESIDUE_CAPACITY), alignment_data.naln, nres}) + 1 : 0;
  size_model_arrays(memory_verbosity(), request, 0, 1.0f);

  const std::vector<std::string> codes = str_values(SVAR_ALN_CODES);
  GenerationRequest req;
  req.append = append;
  req.model_code = svar(SVAR_MODEL_CODE);
  req.default_patches = lvar(LVAR_DEFAULT_PATCHES);
  req.codes = codes;
  req.alignment_empty = alignment_state.deleted != 0;
  req.atom_model = ivar(IVAR_ATOM_MODEL);
  req.unit = READ_UNIT;
  req.dirs = svar(SVAR_ATOM_FILE_DIRECTORIES);
  req.water = lvar(LVAR_WATER);
  req.hetero = lvar(LVAR_HETERO);
  req.hydrogen = lvar(LVAR_HYDROGEN);
  gener(req, residue_topology_library);
  append_pseudo_atoms_to_model();
  if (model_segments.nsegm == 0) wrtmsg(590, "act54", Msg().S(1, strip(svar(SVAR_MODEL_CODE))));
}

// Code 47: a patch applied to the residues named by string variable 72.
void act47() {
  const std::vector<std::string> specs = str_values(SVAR_PATCH_RESIDUES);
  std::vector<int> list(specs.size(), 0);
  if (!command_used(CODE_GENERATE) || !command_used(CODE_READ_TOPOLOGY)) wrtmsg(583, "act47");
  const ModelResidues& R = model_residues;
  iresinda(specs, static_cast<int>(specs.size()), list, cspan(R.resnum), cspan(R.chain), R.nres);
  // A specification that names no residue (message 277) leaves the model alone.
  if (list.empty() || std::find(list.begin(), list.end(), 0) != list.end()) return;
  patch(list, fixed_len(svar(SVAR_PATCH_NAME), 4), residue_topology_library, ivar(IVAR_ATOM_MODEL));
  append_pseudo_atoms_to_model();
  // A bridge changes the side-chain dihedrals across it.
  refresh_dihedral_table();
}


// Code 84: the model's own close cysteine pairs patched.
void act84() {
  patch_ss_model(DISULFIDE_CUTOFF, MSS, residue_topology_library, ivar(IVAR_ATOM_MODEL));
  append_pseudo_atoms_to_model();
}

// Code 94: the bridges of the templates patched into the model.
void act94() {
  StrVar& work = vars::strs.dat(SVAR_DISTANCE_ATOMS);
  set_strval(work, 1, "CA", "act94");
  set_strval(work, 2, "SG", "act94");
  TemplateLoad load;
  load.unit = READ_UNIT;
  load.alignment_empty = alignment_state.deleted != 0;
  load.dirs = svar(SVAR_ATOM_FILE_DIRECTORIES);
  load.water = lvar(LVAR_WATER);
  load.hetero = lvar(LVAR_HETERO);
  load.hydrogen = lvar(LVAR_HYDROGEN);
  const std::vector<std::string> codes = str_values(SVAR_ALN_CODES);
  AlignmentSlot slot = slot_view(alignment_data, alignment_state.nseq, vars::strs.dat(SVAR_ALN_CODES),
                                 vars::strs.dat(SVAR_ALN_ATOM_FILES));
  patch_ss_templates(load, slot, codes, residue_topology_library, ivar(IVAR_ATOM_MODEL));
  append_pseudo_atoms_to_model();
}

// Code 98: equivalent side-chain atoms named by the IUPAC convention.
void act98() { iupac_model(ivar(IVAR_ATOM_MODEL)); }

}  // namespace trv
