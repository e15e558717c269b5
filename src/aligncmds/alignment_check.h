// Checks of an alignment against its structures, and the colouring of the
// model by the alignment.
//
// `check_alignment`: the target is the last entry, the templates the entries
// before it.  Two tables go to the log: alignment positions at which two
// templates, each later one superposed on each earlier one on the CA atoms of
// their aligned residues, have CA atoms more than 6.0 A apart; and pairs of
// consecutive target residues whose aligned residues of a template have CA
// atoms more than 8.0 A apart.  The templates are left superposed pairwise.
//
// `color_aln_model`: the model is entry 1 of a two-entry alignment; every
// atom of a model residue gets as its temperature factor 2.0 when entry 2 has
// no residue at the residue's position, else 1.0 when entry 1 has a gap next
// to it, else 0.0.
#pragma once

#include "aligncmds/structure_alignment.h"
#include "alignment/alignment_slot.h"
#include "structure/getdata.h"

namespace trv {

constexpr float TEMPLATE_PAIR_LIMIT = 6.0f;  // pairwise table: listed above it
// The target table lists the pairs above TARGET_GAP_LIMIT (structure/getdata.h).

// The command (code 95).  Messages 343, 335, 336, 337, 344.  `o` supplies the
// reading of the atom files only.
void check_alignment(AlignmentSlot& s, int header_reset, const StructureAlignOptions& o);

// The command (code 97) on the model of `model_residues` and `model_atoms`.
// Messages 345 (then nothing is marked when there are fewer than two entries
// or no current alignment), 346, 347; model residues beyond entry 1's count
// get 2.0.
void color_aln_model(const AlignmentSlot& s, int header_reset);

}  // namespace trv
