// Multiple structure alignment: every structure entry of the current
// alignment is superposed onto a common framework (the mean of the entries'
// fit atoms at the positions where every entry has a residue) until the
// framework settles; optionally the entries are then re-aligned one by one
// by dynamic programming on their distances to the framework of the entries
// before them, in cycles, until the framework length stays.  The entries'
// coordinates are left fitted; the fitted structures may be written.
//
// The framework is kept as entry n + 1 of the alignment and structure arrays.
#pragma once

#include <string>

#include "aligncmds/structure_alignment.h"
#include "alignment/alignment_slot.h"

namespace trv {

struct MultiStructureOptions {
  StructureAlignOptions align;    // reading, dynamic programming, fit atoms, report words;
                                  // `align.align` is the re-alignment switch
  int write_unit = 14;
  bool write_fits = false;        // write each fitted structure
  bool copy_atom_files = false;   // as a copy of its atom file with new coordinates
  bool current_directory = true;  // off: beside the entry's atom file
  std::string old_suffix = ".pdb", new_suffix = ".fit";
  bool no_ter = false;            // handed to the plain writer
};

// What the last run did (for the tests).
struct MultiStructureResult {
  int cycles = 0;
  int framework_length = 0;
  std::vector<std::string> written;  // the fitted files written
};

// The command (code 79).  Messages 316, 327, 328, 329, 223, 330, 331, 332,
// 334, 247 and, for a fitted-file name that is the entry's own atom file,
// 571 (that file is not written).
void malign3d(AlignmentSlot& s, int& header_reset, const MultiStructureOptions& o,
              MultiStructureResult* result = nullptr);

}  // namespace trv
