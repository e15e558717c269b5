// Superposition of the second model onto the model (code 35): symmetric
// side-chain atom swaps, the least-squares fit over equivalent atoms, the
// optional refinement of the equivalences by a distance cut-off, and the
// report.
#pragma once

#include <string>
#include <string_view>

#include "data/structure_view.h"
#include "data/superpose.h"
#include "shell/array.h"

namespace trv {

// The current alignment of slot 1 as the two-model commands see it (codes
// 35 and 48): columns 1 and 2 of ialn and caln, positions 1..naln (rows
// beyond ialn's extent are not read), and the codes of entries 1 and 2.
struct ModelPairAlignment {
  Array2<int>* ialn = nullptr;
  const Array2<char>* caln = nullptr;
  int* naln = nullptr;
  std::string code1, code2;
  bool current = true;  // false: no alignment current, residues pair by index
};

// The positions the two-model commands pair residues over.  With no
// alignment current: residue i with residue i for i up to the shorter
// structure (columns 1 and 2 of ialn and naln are overwritten).  Otherwise
// the codes of both entries on the log (output-control flag 2) and each
// column checked against its structure (340 for an index beyond it, 339 for
// a letter that differs).  `heading_format` writes the heading of the code
// lines.  Returns the number of positions.
int model_pair_positions(int log_unit, ModelPairAlignment& aln, const int* restyp1, int nres1, const int* restyp2,
                         int nres2, std::string_view routine, std::string_view heading_format);

struct SuperposeOptions {
  bool fit = true;
  bool refine = false;
  float cutoff = 3.5f;            // distance cut-off
  std::string swap_types;         // one-letter codes whose symmetric atoms may swap
  std::string reference_atom;     // blank: every residue pair takes part in the first pass
  float reference_distance = 3.5f;
};

// The statistics of the last fitting pass (the centroids are those of its
// atom pairs; the fit is the identity until a pass), and the refinement
// passes done.
struct SuperposeResult : FitResult {
  int refinement_passes = 0;
  SuperposeResult() : FitResult(FitResult::identity()) {}
};
// The command: the correspondence (by index when no alignment is current:
// columns 1 and 2 of ialn and naln are then overwritten), the swaps, the
// fitting passes (the second model moves) and the report on `log_unit`.
// `picked` holds the selection flag of every model atom (set 1).  Both
// structures are read through x, y, z, atmnam, iatmr1, irestyp, natm and
// nres; only the second model's coordinates are changed.
SuperposeResult superpose(int log_unit, ModelPairAlignment& aln, const StructureView& model,
                          const StructureRef& model2, const bool* picked, int nselatm,
                          const SuperposeOptions& options);

// Swaps the symmetric atoms of the second model's residues whose types are
// listed in `swap_types`, residue by residue, where that lowers or keeps the
// residue's RMS deviation from the model.
void match(const StructureView& model, const StructureRef& model2, std::string_view swap_types);

// Exchanges the symmetric atom pairs of a residue of type `restyp` (x, y, z
// and names start at its first atom; n atoms).  Applied twice it restores the
// coordinates.
void try_symmetric_swaps(float* x, float* y, float* z, const std::string* names, int n, int restyp);

// Exchanges the coordinates of the first atoms named `a` and `b` among the n
// names, when both are there.
void swap_atom_coords(float* x, float* y, float* z, const std::string* names, int n, std::string_view a,
                      std::string_view b);

}  // namespace trv
