// Residue-number transfer (code 48): the model's residues take the residue
// numbers and chain ids of the second model's residues they are aligned to.
#pragma once

#include <span>
#include <string>

#include "aligncmds/superpose_models.h"

namespace trv {

// The residues of one of the two structures: atom names (natm), residue
// types, residue numbers (5 characters, the fifth the insertion letter) and
// chain ids (1 character), nres each.
struct NumberingSide {
  std::span<const std::string> atom_names;
  std::span<const int> restyp;
  std::span<std::string> resnum;
  std::span<std::string> chain;
  int natm = 0;
  int nres = 0;
};

// Column 1 of the alignment stands for the second model (the source of the
// numbers), column 2 for the model (renumbered).  A model residue aligned to
// a gap takes the number of the residue before it with the next insertion
// letter ("A" after a blank; "~" stays "~").  Residue numbers that occur
// twice afterwards are reported (342).
void transfer_res_numb(int log_unit, ModelPairAlignment& aln, NumberingSide& model, const NumberingSide& model2);

// The residue number after `number` in a run of gap residues: the insertion
// letter (fifth character) advanced.
std::string next_insertion_number(std::string_view number);

}  // namespace trv
