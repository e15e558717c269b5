// Atom selection on command (module pick_atoms_module): the selection engine
// `selatm` (a sphere around an atom, a residue segment, a sphere around a
// segment, or the loops of the model in the current alignment, filtered by
// residue and atom types), `picka2` (flags to the ordered list), the pseudo
// atoms of set 1, and the listing of the selected residues.
//
// The module reads the model (`model_atoms`, `model_residues`) and the
// current alignment (`alignment_data`) and changes only the selection sets.
#pragma once

#include <string>

namespace trv {

// The options of one selection (the command's TOP values).
struct SelectionOptions {
  float radius = 0.0f;                 // sphere radius
  std::string central[2];              // residue specification or "INDEX"; atom name or index
  std::string res_types = "ALL";       // RES_TYPES
  std::string atom_types = "ALL";      // ATOM_TYPES
  std::string mode;                    // SELECTION_MODE ("RESIDUE")
  float slab[5] = {-999.0f, 999.0f, 0.0f, 0.0f, 0.0f};  // z slab (lower, upper), centre translation
  std::string kind;                    // "SPHERE", "SPHERE_SEGMENT", else a segment
  std::string status;                  // SELECTION_STATUS ("INITIALIZE", "REMOVE")
  std::string segment[2];              // first, last residue; "LOOPS" in the first
  std::string scope;                   // "ALL": every atom a candidate
  int loop_ext[2] = {0, 0};            // residues added around a loop and a deletion
  int loop_len[2] = {0, 9999};         // shortest and longest loop
  int model_entry = 0;                 // the model's entry in the alignment
};

// The selection command's body for set k (1..3): `selatm`, then `picka2`.
// Reports go to `out_unit` (the log).
void pick_atoms(int out_unit, const SelectionOptions& o, int k);
// New per-atom flags, list and count of set k (messages 580, 460, 461, 462).
void selatm(int out_unit, const SelectionOptions& o, int k);
// The list of set k rebuilt residue by residue from its atom flags, with the
// residue flags; a count other than the one given ends the run
// ("picka2, internal").
void picka2(int k);

// Appends to set 1 every pseudo atom (natm + i) one of whose defining atoms
// is among its real atoms; nselatm_psd becomes the list's length.  The
// definitions: npsdatm[i - 1] atoms starting at position ipsdatm[i - 1]
// (1-based) of indpsd.
void select_pseudo_atoms(int natm, int npseudo, const int* npsdatm, const int* ipsdatm, const int* indpsd);

// The runs of consecutive residues with a selected atom of set k, on the log.
void dispsel(int out_unit, int k);

}  // namespace trv
