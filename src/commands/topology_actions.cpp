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

std::vector<std::string> str_values(TopVarId<std::string> n) {
  StrVar& v = top_var(n);
  std::vector<std::string> out;
  if (!v.val.allocated) return out;
  for (int k = 1; k <= std::min(num_strvals(v), v.val.ubound()); ++k) out.push_back(v.val(k));
  return out;
}

}  // namespace

// Code 54: the model's topology from its alignment entry.
void generate_topology_action() {
  if (!command_used(Command::READ_TOPOLOGY)) wrtmsg(589, "act54");
  const bool append = lvar(var::ADD_SEGMENTS);
  const int nres = model_residues.nres;
  const int request = append ? nres + std::max({ivar(var::RESIDUE_CAPACITY), alignment_data.naln, nres}) + 1 : 0;
  size_model_arrays(memory_verbosity(), request, 0, 1.0f);

  const std::vector<std::string> codes = str_values(var::ALIGN_CODES);
  const std::vector<std::string> files = str_values(var::ATOM_FILES);
  GenerationRequest req;
  req.append = append;
  req.model_code = svar(var::MODEL_ENTRY_CODE);
  req.default_patches = lvar(var::DEFAULT_PATCHES);
  req.codes = codes;
  req.atom_files = files;
  req.alignment_empty = alignment_state.deleted != 0;
  req.atom_model = ivar(var::ATOM_MODEL);
  req.unit = READ_UNIT;
  req.dirs = svar(var::ATOM_FILES_DIRECTORY);
  req.water = lvar(var::WATER_IO);
  req.hetero = lvar(var::HETATM_IO);
  req.hydrogen = lvar(var::HYDROGEN_IO);
  const int segments_before = append ? model_segments.nsegm : 0;
  gener(req, residue_topology_library);
  append_pseudo_atoms_to_model();
  if (model_segments.nsegm == 0) wrtmsg(590, "act54", Msg().S(1, strip(svar(var::MODEL_ENTRY_CODE))));
  // The residues the model joins where a template's chain has a gap, counted
  // in TEMPLATE_GAPS_JOINED.
  const int gaps = model_segments.nsegm > segments_before ? report_template_gaps(req) : 0;
  if (int_var_defined(var::TEMPLATE_GAPS_JOINED)) ivar(var::TEMPLATE_GAPS_JOINED) = gaps;
}

// Code 47: a patch applied to the residues named by RESIDUE_LIST.
void apply_patch_action() {
  const std::vector<std::string> specs = str_values(var::RESIDUE_LIST);
  std::vector<int> list(specs.size(), 0);
  if (!command_used(Command::GENERATE_TOPOLOGY) || !command_used(Command::READ_TOPOLOGY)) wrtmsg(583, "act47");
  const ModelResidues& R = model_residues;
  iresinda(specs, static_cast<int>(specs.size()), list, cspan(R.resnum), cspan(R.chain), R.nres);
  // A specification that names no residue (message 277) leaves the model alone.
  if (list.empty() || std::find(list.begin(), list.end(), 0) != list.end()) return;
  patch(list, fixed_len(svar(var::RESIDUE_TYPE_NAME), 4), residue_topology_library, ivar(var::ATOM_MODEL));
  append_pseudo_atoms_to_model();
  // A bridge changes the side-chain dihedrals across it.
  refresh_dihedral_table();
}

// Code 84: the model's own close cysteine pairs patched.
void patch_model_disulfides_action() {
  patch_ss_model(DISULFIDE_CUTOFF, MSS, residue_topology_library, ivar(var::ATOM_MODEL));
  append_pseudo_atoms_to_model();
}

// Code 94: the bridges of the templates patched into the model.
void patch_template_disulfides_action() {
  StrVar& work = top_var(var::DISTANCE_ATOMS);
  set_strval(work, 1, "CA", "act94");
  set_strval(work, 2, "SG", "act94");
  TemplateLoad load;
  load.unit = READ_UNIT;
  load.alignment_empty = alignment_state.deleted != 0;
  load.dirs = svar(var::ATOM_FILES_DIRECTORY);
  load.water = lvar(var::WATER_IO);
  load.hetero = lvar(var::HETATM_IO);
  load.hydrogen = lvar(var::HYDROGEN_IO);
  const std::vector<std::string> codes = str_values(var::ALIGN_CODES);
  AlignmentSlot slot =
      slot_view(alignment_data, alignment_state.nseq, top_var(var::ALIGN_CODES), top_var(var::ATOM_FILES));
  patch_ss_templates(load, slot, codes, residue_topology_library, ivar(var::ATOM_MODEL));
  append_pseudo_atoms_to_model();
}

// Code 98: equivalent side-chain atoms named by the IUPAC convention.
void standardize_atom_names_action() { iupac_model(ivar(var::ATOM_MODEL)); }

}  // namespace trv
