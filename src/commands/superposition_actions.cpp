// Actions of the two-model commands and the residue cross-reference: codes
// 35 (superposition), 48 (residue-number transfer) and 105.
#include <algorithm>
#include <span>
#include <string>

#include "aligncmds/superpose_models.h"
#include "aligncmds/transfer_res_numb.h"
#include "aligncmds/write_pdb_xref.h"
#include "alignment/alignment_state.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "commands/command_support.h"
#include "data/alignment_groups.h"
#include "data/allocators.h"
#include "data/model_groups.h"
#include "data/structure_view.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/variables.h"

namespace trv {

namespace {

constexpr int LOG_UNIT = 6;

template <class T>
std::span<T> first_n(Array<T>& a, int n) {
  return a.allocated ? std::span<T>(a.begin_ptr(), static_cast<size_t>(std::clamp(n, 0, a.ubound())))
                     : std::span<T>();
}

// The current alignment's first two entries, or room for the correspondence
// by index when no alignment is current.  False (message 336, nothing
// changed) when a model has no atoms or the alignment has fewer than two
// entries.
bool model_pair_alignment(std::string_view routine, ModelPairAlignment& aln) {
  AlignmentData& A = alignment_data;
  const int nentries = num_strvals(top_var(var::ALIGN_CODES));
  aln.current = alignment_state.deleted == 0;
  const int natm = model_atoms.natm, natm2 = second_model_atoms.natm;
  if (natm < 1 || natm2 < 1 || (aln.current && nentries < 2)) {
    wrtmsg(336, routine, Msg().I(1, nentries).I(2, natm).I(3, natm2));
    return false;
  }
  if (!aln.current) {
    size_alignment_arrays(memory_verbosity(), 2);
    const int shorter = std::min(model_residues.nres, second_model_residues.nres);
    if (!A.ialn.allocated || A.ialn.ubound(1) < shorter) size_model_arrays(memory_verbosity(), shorter, 0, 1.0f);
  }
  if (!A.ialn.allocated || A.ialn.ubound(2) < 2) {
    wrtmsg(336, routine, Msg().I(1, nentries).I(2, natm).I(3, natm2));
    return false;
  }
  aln.ialn = &A.ialn;
  aln.caln = &A.caln;
  aln.naln = &A.naln;
  if (aln.current) {
    aln.code1 = svar(var::ALIGN_CODES, 1);
    aln.code2 = svar(var::ALIGN_CODES, 2);
  }
  return true;
}

}  // namespace

// Code 35: the second model superposed onto the model.
void superpose_models_action() {
  ModelPairAlignment aln;
  if (!model_pair_alignment("act35", aln)) return;
  StructureRef model2 = structure_ref(second_model_atoms, second_model_residues);
  SuperposeOptions o;
  o.fit = lvar(var::FIT);
  o.refine = lvar(var::REFINE_EQUIVALENCES);
  o.cutoff = rvar(var::RMS_CUTOFFS);
  o.swap_types = svar(var::SWAP_RESIDUE_TYPES);
  o.reference_atom = svar(var::REFERENCE_ATOM);
  o.reference_distance = rvar(var::REFERENCE_DISTANCE);
  superpose(LOG_UNIT, aln, structure_ref(model_atoms, model_residues).view(), model2, atom_selection_sets.picatm.column(1),
            atom_selection_sets.nselatm[1], o);
}

// Code 48: the model's residues numbered after the second model's.
void transfer_residue_numbers_action() {
  ModelPairAlignment aln;
  if (!model_pair_alignment("act48", aln)) return;
  transfer_res_numb(LOG_UNIT, aln, structure_ref(model_atoms, model_residues), structure_ref(second_model_atoms, second_model_residues).view());
}

// Code 105: the residue cross-reference file of the model.
void write_residue_cross_ref_action() {
  const std::string file = make_output_name(var::FILE_NAME, ".X");
  ModelResidues& R1 = model_residues;
  // The range values are checked against the alignment's codes (592); the
  // range found there is not used.
  ResidueRangeSpec unused;
  const std::span<const std::string> codes = str_values(var::ALIGN_CODES);
  const std::span<const std::string> files = str_values(var::ATOM_FILES);
  getchnrng(svar(var::MODEL_RANGE, 1), svar(var::MODEL_RANGE, 2), alignment_state.deleted, codes, files,
            alignment_data.range, alignment_data.alnchn, static_cast<int>(codes.size()), unused, cspan(R1.resnum),
            cspan(R1.chain), R1.nres);
  // Copies: the labels put in place of a specification that names no residue
  // stay out of the variable (they would narrow the next model read).
  std::string first = svar(var::MODEL_RANGE, 1), last = svar(var::MODEL_RANGE, 2);
  write_pdb_xref(WRITE_UNIT, file, first_n(R1.resnum, R1.nres), first_n(R1.chain, R1.nres),
                 first_n(R1.resnam, R1.nres), R1.nres, first, last);
}

}  // namespace trv
