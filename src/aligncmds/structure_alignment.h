// Structure-structure alignment of a two-entry alignment: least-squares
// superposition of structure 2 onto structure 1 alternating with dynamic
// programming on the distances between their fit atoms, until the
// superposition settles; optionally also from three gap-free starts (the
// N-termini, the C-termini and the centres together), the start that aligns
// most residue pairs winning.
//
// Works on the current alignment (`alignment_data`, entries 1 and 2) and the
// loaded structures (`aligned_structures`); structure 2 stays superposed on
// structure 1 and the fit-atom index of every residue is left in `idsta1`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "alignment/alignment_slot.h"

namespace trv {

// The options of the structure-alignment commands.
struct StructureAlignOptions {
  int unit = 11;                // reading unit of the atom files
  std::string dirs;             // atom-file directories
  bool water = false, hetero = false, hydrogen = false;
  int band_width = 100;         // diagonal of the dynamic programming
  int overhang = 0;
  bool local = false;
  float matrix_offset = 0.0f;
  float gap_intro = 0.0f;       // G1
  float gap_ext = 1.75f;        // G2; 2 x G2 is the equivalence cut-off
  bool align = true;            // the alignment switch (off: superposition only)
  std::string fit_atoms = "CA";
  bool similarity = false;      // score 20 - 20 / (5 d^2 + 1) instead of d
  std::string output;           // report words "LONG", "VERY_LONG"
  bool multi_start = false;
};

// What one alternation reports, for the caller and the tests.
struct StructureAlignResult {
  int pairs = 0;          // aligned residue pairs P
  int atom_pairs = 0;     // of those, with both fit atoms (A)
  int within_cut = 0;     // fitted atom pairs within the cut-off (C)
  int drms_pairs = 0;     // distance pairs within the cut-off (D)
  int cycles = 0;
  float score = 0.0f;     // of the last dynamic programming (0.0 without one)
  float rms_cut = 0.0f, rms_all = 0.0f, drms_cut = 0.0f, drms_all = 0.0f;
};

// Loads the structures of entries 1..n (`rdabrk`; each entry's atom file,
// or its code where the atom-file list has a blank).
void load_alignment_structures(AlignmentSlot& s, int header_reset, const StructureAlignOptions& o, int n);
// The fit atom of every residue of entries 1..n into `idsta1` (0 for none;
// all 0 for an entry without a loaded structure).
void find_fit_atoms(int n, std::string_view fit_atoms);

// The command (code 75).  Messages 316, 317, 319 (then nothing more is done),
// 320, 322-324; the alignment text is rebuilt and the header-reset flag
// cleared by the last report.
void align3d(AlignmentSlot& s, int& header_reset, const StructureAlignOptions& o);

// The gap-free alignment of entries 1 and 2 (residue counts n1, n2) that puts
// residue 1 of entry k at position sk; message 223 (and nothing written) when
// it would be longer than the rows of `ialn`.
void initaln(Array2<int>& ialn, int& naln, int n1, int n2, int s1, int s2);

// The alternation from the alignment in `ialn` (entries 1 and 2, fit atoms in
// `idsta1`).  `report`: the report, the alignment text, the cleared flag and
// the framework (entry 3); `vertical`: also the vertical alignment.  Returns P.
int inialign3d(AlignmentSlot& s, int& header_reset, const StructureAlignOptions& o, bool report, bool vertical,
               StructureAlignResult* result = nullptr);

}  // namespace trv
