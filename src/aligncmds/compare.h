// Comparison of the structures of the current alignment (code 36): every
// entry superposed on the first, then compared pair by pair; tables of
// position, distance and dihedral RMS deviations, sequence identity and
// class substitutions on the log, the position variability, optional matrix
// and plot-data files and a residue-by-residue table.
//
// Works on slot 1 (`alignment_data`) and the entries' structure data
// (`aligned_structures`): with the fit switch on, entries 2..n stay
// superposed on entry 1; the folded side-chain angles (chi2 of ASP, TYR and
// PHE, chi3 of GLU) and their classes stay in the structure data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "alignment/alignment_slot.h"

namespace trv {

// The default cut-offs, by position in the cut-off list: position RMS,
// distance RMS, then one per dihedral type (degrees).  A shorter list is
// completed from here, a longer one is cut.
inline constexpr float COMPARE_DEFAULT_CUTOFFS[11] = {3.5f, 3.5f, 60.0f, 60.0f, 60.0f, 60.0f,
                                                      60.0f, 60.0f, 60.0f, 60.0f, 60.0f};

struct CompareOptions {
  int read_unit = 11;             // atom files
  int file_unit = 14;             // matrix and plot-data files
  int log_unit = 6;
  bool fit = true;                // superpose every entry on entry 1 first
  std::string fit_atoms = "CA";   // atom names of the fits and RMS values, or ALL
  std::string distance_atom = "CA";  // represents a residue in the per-position averages
  int variability_mode = 1;
  std::string output;             // report words: RMS, DRMS, SHORT
  std::vector<float> cutoffs;     // as given; completed from the defaults
  float contact_shell = 4.0f;     // distance limit of the per-position distance RMS
  bool plot_data = false;
  std::string matrix_file;        // the distance matrix file (RMS, DRMS)
  std::string output_directory;   // where the plot-data files go
  std::string dirs;               // atom-file directories
  bool water = false, hetero = false, hydrogen = false;
};

// The command.  Messages 343, 348 (wrong cut-off count; the command goes on),
// 349, 344; 336 (no entries) and 787 (an entry without a loaded structure)
// end it before anything is compared.
void compare(AlignmentSlot& s, int header_reset, const CompareOptions& o);

// The command's small routines.
// The value, or 0.0 when it is undefined.
float defined_or_default(float value);
// a in mode 1, b otherwise.
float pick_by_flag(float a, float b, int mode);
// One cell of the detailed table: the residue number, the residue letter,
// the main-chain class letter and one class digit per dihedral type.
struct AlignedCell {
  std::string digits;
  char mainchain = ' ';
  std::string resnum;
  char letter = ' ';
};
// The cell of entry e at position p.  r = ialn(p, e); a gap (r <= 0) gives
// " ----", the gap letter and "-" for the classes; otherwise the residue
// number, letter, main-chain class letter and one class digit per dihedral
// type.  Returns r.
int format_aligned_row(int p, int e, AlignedCell& cell, std::string_view digit_letters,
                       std::string_view class_letters, const Array2<int>& ialn, const Array2<std::string>& resnumn,
                       const Array2<int>& imnchw, const Array2<char>& ccaln, int ntypes, const Array3<int>& idihc);

}  // namespace trv
