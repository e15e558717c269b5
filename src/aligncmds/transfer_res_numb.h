// Residue-number transfer (code 48): the model's residues take the residue
// numbers and chain ids of the second model's residues they are aligned to.
#pragma once

#include <span>
#include <string>

#include "aligncmds/superpose_models.h"

namespace trv {

// Column 1 of the alignment stands for the second model (the source of the
// numbers), column 2 for the model (renumbered).  A model residue aligned to
// a gap takes the number of the residue before it with the next insertion
// letter ("A" after a blank; "~" stays "~").  Residue numbers that occur
// twice afterwards are reported (342).  Both structures are read through
// atmnam, irestyp, resnum (5 characters, the fifth the insertion letter),
// chain, natm and nres; the model's resnum and chain change.
void transfer_res_numb(int log_unit, ModelPairAlignment& aln, const StructureRef& model, const StructureView& model2);

// The residue number after `number` in a run of gap residues: the insertion
// letter (fifth character) advanced.
std::string next_insertion_number(std::string_view number);

}  // namespace trv
